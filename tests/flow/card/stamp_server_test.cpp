// The stamps on the wire against the test game server: the race start's ghost-battle information gives the
// challengers' stamps, and the result marks every raced car whose stamp was received and sends the pressed
// sheet and the car's changed stamp.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/game_server.h"
#include "fixtures/temp_dir.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_play.h"
#include "flow/server/server_results.h"
#include "flow/server/server_session.h"
#include "net/client.h"

namespace vl {
namespace {

using pb::Message;
using pb::Writer;

const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");
constexpr const char* kCode = "11112222333344445555";

TEST(StampServer, ChallengersComeWithTheRaceAndReceivedStampsGoBackWithTheResult) {
    test::GameServer server;
    test::configure_client(server, kCode);
    server_session_reset();
    server.with_state([](test::GsState& s) {
        test::GsUser& user = s.add_user(kCode);
        test::GsCar& car = s.add_car(user.id, test::gs_car_message("Alpha", 1, 2, 3, 10, 10, 8));
        // Two challengers: car 777 sent design 12, car 778 design 30.
        car.battle_info = Writer().s(3, Writer().s(1, Writer().u(1, 777).bytes).u(3, 12).bytes)
                              .s(3, Writer().s(1, Writer().u(1, 778).bytes).u(3, 30).bytes)
                              .bytes;
    });
    FlowContext ctx;
    ASSERT_TRUE(net_card_touch(ctx));
    net_wait(ctx, true);
    ASSERT_EQ(ctx.card.cars.size(), 1u);
    ctx.mode = 3;
    ctx.ghost_mode = 1;
    ctx.stamp_senders = {5};
    net_start_play(ctx);
    net_wait(ctx, true);
    EXPECT_EQ(ctx.challenger_stamps, (std::vector<std::pair<uint32_t, int>>{{777, 12}, {778, 30}}));
    EXPECT_TRUE(ctx.stamp_senders.empty()) << "emptied at every race start";

    // Raced 777 and 779, received 777's stamp; the sheet and the new own stamp go out.
    ctx.picks.resize(2);
    ctx.picks[0].car_id = 777;
    ctx.picks[1].car_id = 779;
    ctx.lead_count = 2;
    ctx.leads[0] = ctx.leads[1] = 100;
    ctx.race_goal = true;
    ctx.stamp_senders = {777};
    ctx.stamps_added = 2;
    ctx.rg_stamp_earned = 1;
    FlowCar& car = ctx.card.cars[0];
    car.stamp_sheet = {12, 0};
    car.rg_stamp = 2;
    net_save_result(ctx);
    net_wait(ctx, true);
    const std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 1u);
    Message save;
    ASSERT_TRUE(save.parse(saves[0]));
    const Message ghost = save.m(25);
    const std::vector<Message> raced = ghost.ms(1);
    ASSERT_EQ(raced.size(), 2u);
    EXPECT_EQ(raced[0].u(2, 0), 777u);
    EXPECT_EQ(raced[0].u(5, 9), 1u) << "its stamp was received";
    EXPECT_EQ(raced[1].u(5, 9), 0u);
    EXPECT_EQ(ghost.us(6), (std::vector<uint64_t>{12, 0}));
    EXPECT_EQ(ghost.u(23, 0), 2u);
    net::configure(net::Config{});
    server_session_reset();
}

}  // namespace
}  // namespace vl
