// The attract loop's show-off page with a car from another cabinet on the LAN link, as two runs of the
// program on one machine (unicast on loopback, ports of their own): the second cabinet accepts challengers
// on its mode select (menu timers off) and announces its car; once it says so, the first starts in the
// attract loop, skips the title, and the show-off page that follows shows the rival's car turning in its
// place, with the rival's name and car in the page's log line. Without the second cabinet the loop goes
// from the title to the time-attack ranking. The loop picks its page by what it has heard on the link, so a
// run beside the second is held up at its first step until the second has heard it (a gate the test opens on
// that line of the second's log, written after the second's own status went out): from its next step on it
// knows the second's car.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "fixtures/picture_file.h"
#include "link_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

using vl::test::has;

class ShowOffProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game, {}); }

    std::vector<std::string> node_args(int node) const {
        std::vector<std::string> args = {"--data", game.root()};
        test::add_link_args(args, node, {ports[0], ports[1]});
        return args;
    }

    // The attract loop from its title (skipped at step 60), a picture a step, `pictures` of them; the shot at
    // its step 140. The run is link node `node` on the first port; beside the second cabinet (`waiting`, its
    // log in `home_b`) it is held up at its first step until the second hears that node.
    test::RaceRun attract(const std::string& shot, int pictures, std::vector<std::string> env = {}, int node = 0,
                          std::future<test::RaceRun>* waiting = nullptr, const std::string& home_b = "") {
        std::vector<std::string> a = {"--data", game.root(), "--versus-node", std::to_string(node), "--versus-port",
                                      std::to_string(ports[0]), "--versus-multicast", "off", "--versus-peer",
                                      "127.0.0.1:" + std::to_string(ports[1])};
        a.insert(a.end(), {"--flow-start", "attract", "--flow-input", "60:view"});
        env.insert(env.end(), {"VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures), "VL_WINDOW_SHOT=attract+140:" + shot,
                               "VL_ATTRACT_LOG=1"});
        if (!waiting) return test::run_linked(a, env, homes[0].path());
        const std::string gate = "heard" + std::to_string(node);
        env.insert(env.end(), {"VL_FLOW_GATES=" + gates.path(), "VL_HOLD_UP=attract+0^" + gate});
        std::atomic<int> pid{0};
        const std::string home = homes[0].path();
        std::future<test::RaceRun> run =
            std::async(std::launch::async, [a, env, home, &pid] { return test::run_linked(a, env, home, &pid); });
        std::atomic<int> none{0};
        test::LinkWatch watch({{home, &run, &pid}, {home_b, waiting, &none}});
        // Opened whatever comes, so that a run the second never hears ends all the same.
        watch.reaches(1, "versus: node 1 hears node " + std::to_string(node) + " at sync_id ");
        test::write_text(gates.file(gate), "");
        while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready && !watch.stopped()) {
        }
        test::RaceRun r = run.get();
        if (!watch.report.empty()) ADD_FAILURE() << watch.report;
        return r;
    }

    test::FakeGame game;
    test::TempDir homes[2], out, gates;
    const int ports[2] = {test::free_port(), test::free_port()};
};

TEST_F(ShowOffProgram, TheAttractShowsTheCarOfACabinetWaitingOnTheLink) {
    // The first run has no cabinet beside it: the title leads to the time-attack ranking.
    const std::string alone_shot = out.file("alone.png");
    const test::RaceRun alone = attract(alone_shot, 150);
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_FALSE(has(alone.err, "show-off page")) << alone.err;
    EXPECT_TRUE(has(alone.err, "attract page 1 starts")) << alone.err;

    // The second cabinet: its card's car, accepting challengers until the test ends it.
    const std::string card = test::write_cabinet_card(homes[1], "KEI");
    const std::string ini = homes[1].file("operator.ini");
    test::write_text(ini, "[game]\nmenu_timers = off\n");
    std::vector<std::string> b = node_args(1);
    b.insert(b.end(), {"--config", ini, "--card-file", card, "--flow-frames", test::kLinkFlowFrames, "--flow-start",
                       "intrusion_mode_select", "--flow-input",
                       "intrusion_mode_select+40:right,intrusion_mode_select+45:gas"});
    const std::string home_b = homes[1].path();
    std::atomic<int> pid_b{0};
    std::future<test::RaceRun> second = std::async(std::launch::async, [b, home_b, &pid_b] {
        return test::run_linked(b, {"VL_VS_SETUP=0"}, home_b, &pid_b);
    });
    const bool accepting = test::log_reaches(home_b, "intrusion mode select: accept challenges (sync_id 3)", second);

    test::RaceRun shown, plain;
    const std::string shot = out.file("shown.png"), plain_shot = out.file("shown_no_car.png");
    if (accepting) {
        // Each run a node of its own, so that the second hears each anew.
        shown = attract(shot, 420, {}, 0, &second, home_b);  // on to the page's end
        plain = attract(plain_shot, 150, {"VL_MENU_CAR=0"}, 2, &second, home_b);
    }
    if (const int pid = pid_b.load(); pid > 0) kill(pid, SIGTERM);
    const test::RaceRun waiting = second.get();
    ASSERT_TRUE(accepting) << waiting.err;
    EXPECT_EQ(waiting.err.find("AddressSanitizer"), std::string::npos) << waiting.err;
    ASSERT_EQ(shown.status, 0) << shown.err;
    ASSERT_EQ(plain.status, 0) << plain.err;

    for (const test::RaceRun* r : {&shown, &plain}) {
        EXPECT_TRUE(has(r->err, "flow: attract: B041_9_1 (show-off page) after child 0: PLC_CP9A6_GSR \"KEI\"\n"))
            << r->err;
        EXPECT_TRUE(has(r->err, "attract page 6 starts")) << r->err;
        EXPECT_FALSE(has(r->err, "has no atlas cmn_car_dummy")) << r->err;
        EXPECT_FALSE(has(r->err, "menu car: could not load")) << r->err;
        test::expect_no_sanitizer_report(r->err);
    }
    // The page goes out after its hold and the loop goes on to the time-attack ranking.
    const size_t end = shown.err.find("flow: attract: B041_9_1 in at ");
    ASSERT_NE(end, std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("attract page 1 starts", end), std::string::npos) << shown.err;
    const test::PictureFile with_car = test::read_picture(shot), no_car = test::read_picture(plain_shot),
                            without = test::read_picture(alone_shot);
    ASSERT_FALSE(with_car.empty()) << shown.err;
    ASSERT_FALSE(no_car.empty()) << plain.err;
    ASSERT_FALSE(without.empty()) << alone.err;
    const int w = with_car.w, h = with_car.h;
    // The car turns in the middle of its place; the page around it is the same with and without the car.
    EXPECT_GT(test::differing_pixels(with_car, no_car, 0.3f, 0.3f, 0.7f, 0.7f), w * h / 120) << "no car\n" << shown.err;
    EXPECT_LT(test::differing_pixels(with_car, no_car, 0, 0, 0.08f, 1), w * h / 500) << "the car reaches the side";
    // Alone, the loop shows another page there.
    EXPECT_GT(test::differing_pixels(with_car, without, 0.3f, 0.3f, 0.7f, 0.7f), w * h / 120) << alone.err;
}

}  // namespace
}  // namespace vl
