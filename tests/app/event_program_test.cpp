// The event title, entry and result in runs of the program: one cabinet whose LAN link has no node of its
// own, and two cabinets of one event group on one machine (unicast on loopback, ports of their own).

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "link_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

// One cabinet whose LAN link has no node of its own (none configured): nobody can hear it, so the title
// takes the no-link road and the entry at once, instead of waiting for a group that can never count it.
TEST(EventProgram, WithoutANodeOnTheLinkTheEventTitleSaysNoLinkAndTakesTheEntry) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir home;
    const std::string ini = home.file("operator.ini");
    test::write_text(ini, "[test]\nevent_mode = 1\nevent_mode_count = 2\n");
    const test::RaceRun r = test::run_vorlyn(
        {"--data", game.root(), "--config", ini, "--card-file", "none", "--flow-start", "attract", "--flow-frames",
         "200", "--flow-input", "event_attract+10:gas", "--versus-port", "0", "--versus-multicast", "off"},
        {"VL_QUIT_AFTER_PICTURES=2"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "versus: link open: node -1, group 1, port 0, 0 unicast peer(s)")) << r.err;
    EXPECT_TRUE(has(r.err, ": event mode 1 (attract: B141_0_3 sync, no link, B141_1 title)\n")) << r.err;
    EXPECT_FALSE(has(r.err, "B141_0_3 waiting (")) << r.err;
    EXPECT_TRUE(has(r.err, ": event mode: entry\n")) << r.err;
    EXPECT_TRUE(has(r.err, "screen event_entry")) << r.err;
}

// Two cabinets of event group 1 sync on the title, both enter, each sees the other's entry and goes on
// through the card screen (as guests), match as a versus, race (the result is given) and end on the
// event's result and game over. A cabinet on the entry screen announces -1, which holds any cabinet still
// syncing its title below 100 for good. The second cabinet starts once the first is on its title. Which of
// the two hears the other at 100 first depends on when each one's status reaches the other, so the titles
// take the entry press only once both have synced (a gate the test opens on that line of both logs): neither
// leaves its title before the other has heard it there.
TEST(EventProgram, TwoCabinetsSyncTheTitleEnterAndRace) {
    test::FakeGame game;
    test::write_game_folder(game, {});
    test::TempDir homes[2], gates;
    const int ports[2] = {test::free_port(), test::free_port()};
    const auto args = [&](int node) {
        const std::string ini = homes[node].file("operator.ini");
        test::write_text(ini, "[test]\nevent_mode = 1\nevent_mode_count = 2\n");
        std::vector<std::string> a = {"--data", game.root(), "--config", ini, "--card-file", "none", "--flow-start",
                                      "attract", "--flow-frames", test::kLinkFlowFrames, "--flow-until", "event_game_over",
                                      "--flow-input", "event_attract+0/30^synced:gas,event_entry+4/30:gas"};
        test::add_link_args(a, node, {ports[0], ports[1]});
        return a;
    };
    const std::vector<std::string> env = {"VL_QUIT_AFTER_PICTURES=2", "VL_VS_SETUP=0", "VL_RACE_SAVE=off",
                                          "VL_FLOW_GATES=" + gates.path()};
    std::vector<std::string> a_env = env, b_env = env;
    a_env.push_back("VL_FLOW_RACE_RESULT=0");
    b_env.push_back("VL_FLOW_RACE_RESULT=1");
    const std::vector<std::string> a = args(0), b = args(1);
    const std::string home_a = homes[0].path(), home_b = homes[1].path();
    std::atomic<int> pids[2] = {0, 0};
    std::future<test::RaceRun> first = std::async(std::launch::async, [a, a_env, home_a, &pids] {
        return test::run_linked(a, a_env, home_a, &pids[0]);
    });
    const bool on_title = test::log_reaches(home_a, "event mode 1 (attract: B141_0_3 sync on the link", first);
    std::future<test::RaceRun> second = std::async(std::launch::async, [b, b_env, home_b, &pids] {
        return test::run_linked(b, b_env, home_b, &pids[1]);
    });
    test::LinkWatch watch({{home_a, &first, &pids[0]}, {home_b, &second, &pids[1]}});
    // Opened whatever comes, so that a cabinet that never syncs does not hold the other for good.
    const bool synced =
        watch.reaches(0, "B141_0_3 sync end (2 cabinets)") && watch.reaches(1, "B141_0_3 sync end (2 cabinets)");
    test::write_text(gates.file("synced"), "");
    watch.finish();
    const test::RaceRun ra = first.get(), rb = second.get();
    ASSERT_TRUE(watch.report.empty()) << watch.report;
    ASSERT_TRUE(on_title) << ra.err;
    ASSERT_TRUE(synced) << ra.err << "\n" << rb.err;
    for (const test::RaceRun* r : {&ra, &rb}) {
        test::expect_no_sanitizer_report(r->err);
        for (const char* line : {"B141_0_3 sync end (2 cabinets): sync_id 113", ": event mode: entry\n",
                                 "event mode: entry (B141_2_1) (B141_2_2)",
                                 "B141_2_1 playMax 2 allowCount 2 denyCount 0 -> IsEntryGoToRace", "screen card",
                                 "screen versus_wait", "matched in", "screen post_race", "screen event_result",
                                 "event mode: not save (bookkeeping only)", "reached event_game_over (--flow-until)"})
            EXPECT_TRUE(has(r->err, line)) << line << "\n" << r->err;
    }
}

}  // namespace
}  // namespace vl
