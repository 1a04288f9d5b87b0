// The expedition race's result on the wire against the test game server: the saved result carries the race
// applied to the standing and the items the carry-over and the board handed out in this play, each item
// once: a failed save keeps them for the next one, a saved one does not send them again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fixtures/game_server.h"
#include "fixtures/temp_dir.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_events.h"
#include "flow/server/server_results.h"
#include "flow/server/server_session.h"
#include "net/client.h"

namespace vl {
namespace {

using pb::Message;
using pb::Writer;

const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");
constexpr const char* kCode = "11112222333344445556";

// The item pairs of the expedition block (ghost block field 26, its repeated field 6) of a saved result.
std::vector<std::pair<uint64_t, uint64_t>> sent_items(const Message& expedition) {
    std::vector<std::pair<uint64_t, uint64_t>> items;
    for (const Message& m : expedition.ms(6)) items.emplace_back(m.u(1, 0), m.u(2, 0));
    return items;
}

TEST(ExpeditionResultServer, TheRaceAndThePlaysItemsGoOutOnce) {
    test::GameServer server;
    test::configure_client(server, kCode);
    server_session_reset();
    server.with_state([](test::GsState& s) {
        test::GsUser& user = s.add_user(kCode);
        s.add_car(user.id, test::gs_car_message("Alpha", 1, 2, 3, 10, 10, 8));
    });
    FlowContext ctx;
    net_install_events(ctx);
    ASSERT_TRUE(net_card_touch(ctx));
    net_wait(ctx, true);
    ASSERT_EQ(ctx.card.cars.size(), 1u);

    // A won expedition race against the wanted car 880 (5 bonus points), with the carry-over's ticket piece
    // and a board prize of an earlier race waiting.
    ctx.mode = 3;
    ctx.ghost_mode = 7;
    ctx.expedition_id = 12;
    ctx.expedition_score = 40;
    ctx.expedition_sugoroku = 7;
    ctx.pick.car_id = 880;
    ctx.pick.wanted = 880;
    ctx.pick.wanted_score = 5;
    ctx.race_goal = true;
    ctx.lead_first = 250;
    ctx.expedition_items = {{202, 2}, {27, 101}};
    test::HttpReply down;
    down.status = 500;
    down.content_type = "text/plain";
    down.body = "down";
    server.fail_next("save_game_result", 1, down);
    net_save_result(ctx);
    net_wait(ctx, true);
    EXPECT_EQ(ctx.expedition_items.size(), 2u) << "a failed save hands nothing over";
    ctx.net_error = -1;

    net_save_result(ctx);
    net_wait(ctx, true);
    std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 2u);
    Message save;
    ASSERT_TRUE(save.parse(saves[1]));
    const Message ghost = save.m(25);
    EXPECT_EQ(ghost.u(4, 0), 13u) << "an expedition race";
    const Message expedition = ghost.m(26);
    EXPECT_EQ(expedition.u(1, 0), 12u);
    EXPECT_EQ(expedition.u(2, 0), uint64_t(ctx.expedition_sugoroku));
    EXPECT_GT(ctx.expedition_sugoroku, 7) << "the race's moves were added";
    EXPECT_EQ(expedition.u(3, 0), 6u) << "one for the win and the wanted car's 5";
    EXPECT_EQ(expedition.u(4, 0), 46u);
    EXPECT_EQ(expedition.u(5, 0), 880u);
    EXPECT_EQ(sent_items(expedition), (std::vector<std::pair<uint64_t, uint64_t>>{{202, 2}, {27, 101}}));
    EXPECT_TRUE(ctx.expedition_items.empty()) << "handed over";

    // The next race of the play sends only what the board gave since.
    ctx.expedition_race_applied = false;
    ctx.expedition_items = {{202, 2}};
    net_save_result(ctx);
    net_wait(ctx, true);
    saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 3u);
    ASSERT_TRUE(save.parse(saves[2]));
    EXPECT_EQ(sent_items(save.m(25).m(26)), (std::vector<std::pair<uint64_t, uint64_t>>{{202, 2}}));

    // Outside an expedition race no item list goes out, and the items wait for one.
    ctx.ghost_mode = 1;
    ctx.expedition_items = {{202, 2}};
    net_save_result(ctx);
    net_wait(ctx, true);
    saves = server.bodies("save_game_result");
    ASSERT_EQ(saves.size(), 4u);
    ASSERT_TRUE(save.parse(saves[3]));
    EXPECT_TRUE(sent_items(save.m(25).m(26)).empty());
    EXPECT_EQ(ctx.expedition_items.size(), 1u);
    net::configure(net::Config{});
    server_session_reset();
}

}  // namespace
}  // namespace vl
