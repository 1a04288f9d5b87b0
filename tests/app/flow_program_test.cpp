// The menu flow in the real program (bin/vorlyn beside this test binary, headless, the test screens of
// VL_TEST_SCREENS): a --flow-input script walks the screens in a --flow-frames batch, the network error
// window holds a screen until confirmed, the connecting window comes and goes, a screen's race request
// fades out and hands over, and the menu picture is drawn with the screen's layout.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "race_runs.h"

namespace vl {
namespace {

// The flow step number of the first log line that matches `pattern` (its first group); -1 when none.
int frame_of(const std::string& err, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(err, m, std::regex(pattern))) return -1;
    return std::stoi(m[1]);
}

TEST(FlowProgram, AScriptWalksTheScreensThroughTheNetworkWindows) {
    test::RaceFolder f;
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--flow-start", "probe_menu", "--flow-frames", "200", "--flow-input",
         "probe_menu+5:right,probe_menu+10:confirm,probe_net+20:confirm,probe_net+45:confirm,probe_net#1+90:gas"},
        {"VL_TEST_SCREENS=1", "VL_QUIT_AFTER_PICTURES=1"}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(frame_of(r.err, R"(flow: frame (\d+): screen probe_menu\n)"), 0) << r.err;
    EXPECT_EQ(frame_of(r.err, R"(probe: frame (\d+): cursor 1)"), 5) << r.err;
    EXPECT_EQ(frame_of(r.err, R"(probe: frame (\d+): chose item 1)"), 10) << r.err;
    // The screen raised an error of kind 7 on entry: the window opens on the next step with row 4's texts.
    EXPECT_EQ(frame_of(r.err, R"(flow: frame (\d+): network error window \(kind 4: サーバーに接続できません / 店員をお呼びください\))"), 11)
        << r.err;
    // The script counts probe_net's steps from step 11, the first it sees the screen. The confirm at +20
    // comes 20 steps into the window, too early; the one at +45 starts closing, 30 steps to go.
    const int closed = frame_of(r.err, R"(flow: frame (\d+): network error window closed)");
    EXPECT_EQ(closed, 11 + 45 + 30) << r.err;
    // The screen was not ticked under the window: its requests for the connecting window start after it,
    // and end when gas (+90) takes the flow back to probe_menu.
    EXPECT_EQ(frame_of(r.err, R"(flow: frame (\d+): connecting window \(B021_17, layout 3\))"), closed + 1) << r.err;
    EXPECT_NE(r.err.find("flow: frame 101: screen probe_menu\n"), std::string::npos) << r.err;
    EXPECT_EQ(frame_of(r.err, R"(flow: frame (\d+): connecting window out)"), 102) << r.err;
    EXPECT_NE(r.err.find("flow: 200 frames, screen probe_menu"), std::string::npos) << r.err;
}

TEST(FlowProgram, AScreensRaceRequestFadesOutAndHandsTheRaceOver) {
    test::RaceFolder f(300.0f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const test::RaceRun r = test::run_vorlyn(
        {"--data", f.game.root(), "--flow-start", "probe_menu", "--flow-frames", "700", "--flow-input",
         "probe_menu+1:confirm,probe_net+40:confirm,probe_net+80:brake", "--drive", f.template_path(),
         "--drive-keys", "0-700:gas"},
        {"VL_TEST_SCREENS=1", "VL_QUIT_AFTER_PICTURES=1", "VL_RACE_SAVE=off"}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const int brake = frame_of(r.err, R"(flow: frame (\d+): input brake \(probe_net\+80\))");
    ASSERT_GT(brake, 0) << r.err;
    // 30 steps of fade after the request; the step that completes it hands over (whether the race side
    // then runs the race is its own matter).
    EXPECT_EQ(frame_of(r.err, R"(flow: frame (\d+): race (?:started|could not start))"), brake + 30) << r.err;
}

TEST(FlowProgram, TheMenuPictureShowsTheScreensLayout) {
    test::RaceFolder f;
    test::write_menu_layer_movie(f.game.root(), "vl_menu");
    const std::string shot = f.work.file("menu.png");
    const test::RaceRun r =
        test::run_vorlyn({"--data", f.game.root(), "--flow-start", "probe_menu"},
                         {"VL_TEST_SCREENS=1", "VL_QUIT_AFTER_PICTURES=12", "VL_WINDOW_SHOT=10:" + shot}, f.work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << r.err;
    // The layout's squares are drawn over the black picture, the gaps between them are not.
    using M = test::MenuLayerMovie;
    const float sx = p.w / 1360.0f, sy = p.h / 768.0f;
    const auto bright = [&](float x, float y) {
        const int px = int(x * sx), py = int(y * sy);
        return p.at(px, py, 0) + p.at(px, py, 1) + p.at(px, py, 2);
    };
    for (int i = 0; i < M::kItems; ++i) {
        EXPECT_GT(bright(M::kLeft + i * M::kPitch + M::kSize / 2, M::kTop + M::kSize / 2), 600) << i << "\n" << r.err;
        EXPECT_LT(bright(M::kLeft + i * M::kPitch + M::kSize + 25, M::kTop + M::kSize / 2), 60) << i;
    }
}

}  // namespace
}  // namespace vl
