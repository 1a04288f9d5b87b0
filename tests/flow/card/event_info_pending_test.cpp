// The events' standing asked while the card touch's answer is still queued (a mode select entered before
// any screen waited for the server): each call applies the pending answers before it looks at the card and
// its car's server id, so the events open as they would a moment later.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/game_server.h"
#include "fixtures/temp_dir.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_events.h"
#include "flow/server/server_expedition.h"
#include "flow/server/server_koshien.h"
#include "flow/server/server_session.h"
#include "net/client.h"

namespace vl {
namespace {

using W = pb::Writer;

const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");
constexpr const char* kCode = "11112222333344445557";

uint64_t g_now = 0;
uint64_t test_now() { return g_now; }

struct PendingTouch {
    test::GameServer server;
    FlowContext ctx;

    PendingTouch() {
        add_event_handlers(server);
        test::configure_client(server, kCode);
        server_session_reset();
        event_schedule_reset();
        set_event_clock(test_now);
        // Competition: qualifying 100..200 (the player qualified); Koshien: round 1 from 10 to 20; the
        // expedition runs 100..1000.
        W times;
        times.u(1, 4);
        const int fields[10] = {2, 3, 4, 5, 6, 7, 9, 10, 15, 16};
        for (int i = 0; i < 10; ++i) times.u(fields[i], uint64_t(10 * (i + 1)));
        const std::string competition = W().u(1, 2).u(2, 100).u(3, 200).u(4, 300).u(5, 1300).u(6, 1500).bytes;
        const std::string koshien = W().s(1, times.bytes).u(3, 1).u(4, 1).u(5, 1).bytes;
        const std::string expedition = W().u(1, 9).u(2, 100).u(3, 1000).u(4, 2000).s(5, "KOR").bytes;
        server.with_state([&](test::GsState& s) {
            test::GsUser& user = s.add_user(kCode);
            s.add_car(user.id, test::gs_car_message("Alpha", 1, 2, 3));
            s.blobs["register_system_info"] = W().s(12, competition).s(37, koshien).s(30, expedition).bytes;
            s.blobs["load_ghost_competition_info"] = W().u(2, 1).u(5, 1).bytes;
            s.blobs["load_ghost_koshien_info"] = W().u(2, 1).u(5, 1234).bytes;
            s.blobs["load_ghost_expedition_info"] = W().u(2, 5).u(3, 7).bytes;
        });
    }
    ~PendingTouch() {
        net_wait(ctx, true);
        net::configure(net::Config());
        server_session_reset();
        event_schedule_reset();
        set_event_clock(nullptr);
    }
    // Touches the card and leaves its answer queued.
    void touch() {
        ASSERT_TRUE(net_card_touch(ctx));
        ASSERT_EQ(net_car_id(ctx), 0u) << "the car's server id comes with the answer, not applied yet";
    }
};

TEST(EventInfoPending, EachEventAppliesTheQueuedCardTouchBeforeItLooksAtTheCard) {
    {
        PendingTouch p;
        p.touch();
        g_now = 150;
        EXPECT_TRUE(net_competition_info(p.ctx));
        EXPECT_EQ(p.ctx.competition_id, 2);
    }
    {
        PendingTouch p;
        p.touch();
        g_now = 15;
        EXPECT_TRUE(net_koshien_info(p.ctx));
        EXPECT_EQ(p.ctx.koshien_result, 1234);
    }
    {
        PendingTouch p;
        p.touch();
        g_now = 500;
        EXPECT_TRUE(net_expedition_info(p.ctx));
        EXPECT_EQ(p.ctx.expedition_id, 9);
        EXPECT_EQ(p.ctx.expedition_sugoroku, 5);
    }
}

}  // namespace
}  // namespace vl
