// The window controller against a fake window glue (full-screen transitions that complete, fail or never
// happen; borderless; resizes), and one real borderless round trip through the window layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/window_ctl.h"
#include "platform/window.h"
#include "platform/window_glue.h"

namespace vl {
namespace {

// A desktop whose full screen can complete at once, fail, or ignore the request; borderless is refused in
// the full screen and entered by the glue itself once the full screen is left with the request pending.
class FakeGlue : public WindowGlue {
public:
    // The controller learns about transitions from these counters: each one begun raises a will_
    // count and ends in a did_ count or in failures, while native holds the state that resulted.
    GlueFsState fs;
    bool bl = false, pending = false, locked = false, content_fits = true, refuse_borderless = false;
    int fail_next = 0;     // the next toggles fail
    bool ignore = false;   // toggles are dropped without a word
    double t = 100.0;
    DisplayInfo d;
    std::vector<std::string> calls;
    // The starting -1 marks a value never handed over. These three and off keep only the last
    // set_swap_interval call, which is not written to calls.
    int interval = -1, link = -1;
    bool off = false;

    GlueFsState fs_state() override { return fs; }
    // Begun transitions are weighed against ended ones, so a failure closes a transition just as a
    // completion does. One failed entry gives 0 + 0 + 1 < 1 + 0, which is false. toggle_fullscreen
    // settles its transition before it returns, so the controller does not find one half done
    // here.
    bool in_transition() override {
        return fs.did_enter + fs.did_exit + fs.failures < fs.will_enter + fs.will_exit;
    }
    // The call is recorded before the outcome is chosen, so the tests can count attempts that
    // failed or were dropped. A dropped one moves no counter, and from the counters alone the
    // controller cannot tell that it was ever asked for.
    void toggle_fullscreen() override {
        calls.push_back(fs.native ? "leave space" : "enter space");
        if (ignore) return;
        const bool enter = !fs.native;
        ++(enter ? fs.will_enter : fs.will_exit);
        if (fail_next > 0) {
            --fail_next;
            ++fs.failures;
            return;
        }
        ++(enter ? fs.did_enter : fs.did_exit);
        fs.native = enter;
        // This has to come after native is cleared, because borderless() changes nothing while
        // native is set. The request is taken back first, so one request enters borderless once.
        if (!enter && pending) {
            pending = false;
            borderless(true);
        }
    }
    // The return value is the state after the call, not whether the call succeeded; a refusal
    // shows only as a value that differs from the one asked for. Refused and repeated requests
    // leave no entry in calls, so each entry there is a real change.
    bool borderless(bool on) override {
        if (fs.native || on == bl || (on && refuse_borderless)) return bl;
        calls.push_back(on ? "borderless on" : "borderless off");
        bl = on;
        return bl;
    }
    void borderless_after_exit(bool on) override { pending = on; }
    bool borderless_on() override { return bl; }
    // A size that does not fit is recorded too, but leaves the window size in d as it was, so
    // display() goes on reporting the real one.
    bool set_content_px(int w, int h) override {
        calls.push_back("content " + std::to_string(w) + "x" + std::to_string(h));
        if (!content_fits) return false;
        d.window_w = w;
        d.window_h = h;
        return true;
    }
    void set_swap_interval(int i, bool o, int l) override {
        interval = i;
        off = o;
        link = l;
    }
    DisplayInfo display() override { return d; }
    bool screen_locked() override { return locked; }
    double now() override { return t; }
};

class WindowCtlTest : public ::testing::Test {
protected:
    // The controller needs its glue before the first tick. Capturing stderr from here lets log()
    // return the controller's messages; since log() also ends the capture, a test that reads the
    // log a second time must start a new capture first.
    void SetUp() override {
        ctl.glue = &glue;
        glue.d.window_w = 1360;
        glue.d.window_h = 768;
        testing::internal::CaptureStderr();
    }
    std::string log() { return testing::internal::GetCapturedStderr(); }
    // Ticks n pictures, 1/60 s apart.
    void ticks(int n) {
        // The clock moves after each tick, so the last of n ticks runs (n - 1)/60 s after the
        // first. The tests that wait for a time limit depend on this.
        for (int i = 0; i < n; ++i) {
            ctl.tick();
            glue.t += 1.0 / 60;
        }
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    // Declared before ctl, which points to it, so that it is destroyed after the controller.
    FakeGlue glue;
    WindowCtl ctl;
};

// No tick runs here, so only the bookkeeping of requests is tested. The repeated request(true) is
// dropped, which leaves four that count: space, windowed, borderless, windowed. set_mode adds
// none, as the window is wanted windowed at that point.
TEST_F(WindowCtlTest, RequestsLogOnceAndFollowTheMode) {
    ctl.request(true);
    ctl.request(true);
    EXPECT_EQ(ctl.wanted, kFullscreenSpace);
    EXPECT_EQ(ctl.requests, 1);
    ctl.request(false);
    ctl.mode = FullscreenMode::borderless;
    ctl.request(true);
    EXPECT_EQ(ctl.wanted, kBorderless);
    // Changing the mode while windowed changes only the mode.
    ctl.request(false);
    ctl.set_mode(FullscreenMode::native);
    EXPECT_EQ(ctl.wanted, kWindowed);
    EXPECT_EQ(ctl.requests, 4);
    const std::string text = log();
    EXPECT_EQ(count(text, "vorlyn: display: asked for fullscreen space\n"), 1) << text;
    EXPECT_EQ(count(text, "vorlyn: display: asked for borderless\n"), 1) << text;
    EXPECT_EQ(count(text, "vorlyn: display: asked for windowed\n"), 2) << text;
}

// The order in calls is the point: borderless is refused inside the space, so the space must be
// left first, and on the way back borderless must be off before the space is entered. Borderless
// is not the space, hence two "entered" lines but a single "left".
TEST_F(WindowCtlTest, SpaceToBorderlessLeavesTheSpaceFirstAndBackGoesThroughWindowed) {
    ctl.request(true);
    ticks(2);
    ASSERT_TRUE(glue.fs.native);
    EXPECT_EQ(ctl.actual_state, kFullscreenSpace);
    EXPECT_FALSE(ctl.busy());

    // While full screen is wanted, a change of mode moves the wanted state at once, without a new
    // request.
    ctl.set_mode(FullscreenMode::borderless);
    EXPECT_EQ(ctl.wanted, kBorderless);
    ticks(2);
    EXPECT_TRUE(glue.bl);
    EXPECT_FALSE(glue.fs.native);
    EXPECT_EQ(ctl.actual(), kBorderless);
    EXPECT_TRUE(ctl.is_fullscreen());

    ctl.set_mode(FullscreenMode::native);  // borderless -> windowed -> space
    ticks(3);
    EXPECT_EQ(glue.calls, (std::vector<std::string>{"enter space", "leave space", "borderless on", "borderless off",
                                                    "enter space"}));
    EXPECT_EQ(ctl.actual(), kFullscreenSpace);
    const std::string text = log();
    EXPECT_EQ(count(text, "vorlyn: display: entered the fullscreen space\n"), 2) << text;
    EXPECT_EQ(count(text, "vorlyn: display: left the fullscreen space\n"), 1) << text;
    EXPECT_NE(text.find("vorlyn: display: borderless off\n"), std::string::npos) << text;
}

// Two failures use up the first try and the only retry; the two spare ticks would show a third
// attempt. Giving in means that wanted falls back to the state the window is really in, which ends
// busy().
TEST_F(WindowCtlTest, AFailedTransitionIsTriedOnceMoreThenGivenIn) {
    glue.fail_next = 2;
    ctl.request(true);
    ticks(4);
    EXPECT_EQ(glue.calls, (std::vector<std::string>{"enter space", "enter space"}));
    EXPECT_EQ(ctl.wanted, kWindowed);
    EXPECT_FALSE(ctl.busy());
    std::string text = log();
    EXPECT_EQ(count(text, "vorlyn: display: the desktop did not enter the fullscreen space\n"), 2) << text;
    EXPECT_EQ(count(text, "vorlyn: display: trying once more\n"), 1) << text;
    EXPECT_NE(text.find("vorlyn: display: staying windowed\n"), std::string::npos) << text;

    // One failure, then success: the retry enters.
    testing::internal::CaptureStderr();
    // The new request gets a retry of its own, although the one before had used its up.
    glue.fail_next = 1;
    ctl.request(true);
    ticks(3);
    EXPECT_TRUE(glue.fs.native);
    EXPECT_EQ(ctl.wanted, kFullscreenSpace);
    text = log();
    EXPECT_NE(text.find("trying once more\nvorlyn: display: entered the fullscreen space\n"), std::string::npos)
        << text;

    // A locked screen is not tried again.
    testing::internal::CaptureStderr();
    // Only one failure is set, so a second toggle would succeed and leave the space. That native
    // is still set afterwards therefore proves that no retry was made.
    glue.fail_next = 1;
    glue.locked = true;
    ctl.request(false);
    ticks(3);
    EXPECT_TRUE(glue.fs.native);
    EXPECT_EQ(ctl.wanted, kFullscreenSpace);
    text = log();
    EXPECT_NE(text.find("did not leave the fullscreen space (the screen is locked)\n"
                        "vorlyn: display: staying fullscreen space\n"),
              std::string::npos)
        << text;
}

// With the toggle dropped no counter moves, so only the clock can end the wait. The request is
// made at 100.0 s; at 101.99 the controller still waits, and at 102.01 it is past two seconds and
// gives up.
TEST_F(WindowCtlTest, ATransitionThatNeverHappensIsGivenUpAfterTwoSeconds) {
    glue.ignore = true;
    ctl.request(true);
    ctl.tick();
    EXPECT_EQ(ctl.transition, 1);
    EXPECT_TRUE(ctl.busy());
    glue.t += 1.99;
    ctl.tick();
    EXPECT_EQ(ctl.wanted, kFullscreenSpace) << "still waiting";
    glue.t += 0.02;
    ctl.tick();
    EXPECT_EQ(ctl.wanted, kWindowed);
    EXPECT_EQ(ctl.transition, 0);
    EXPECT_EQ(glue.calls.size(), 1u) << "asked once, not again after giving up";
    const std::string text = log();
    EXPECT_NE(text.find("vorlyn: display: the fullscreen space did not happen; staying windowed\n"), std::string::npos)
        << text;
}

// Five ticks leave room for the request to be repeated, yet the refusal is logged once, because
// wanted goes back to windowed with it.
TEST_F(WindowCtlTest, ARefusedBorderlessIsNotAskedForAgain) {
    glue.refuse_borderless = true;
    ctl.mode = FullscreenMode::borderless;
    ctl.request(true);
    ticks(5);
    EXPECT_EQ(ctl.wanted, kWindowed);
    EXPECT_FALSE(ctl.busy());
    const std::string text = log();
    EXPECT_EQ(count(text, "vorlyn: display: borderless refused; staying windowed\n"), 1) << text;
    EXPECT_EQ(text.find("borderless on"), std::string::npos) << text;
}

TEST_F(WindowCtlTest, ChangesMadeByTheSystemBecomeTheWantedState) {
    ticks(1);
    // Counters and native change together, as after a finished transition, but without
    // toggle_fullscreen. Had wanted stayed windowed, the controller would have toggled back, and
    // calls would not be empty.
    ++glue.fs.will_enter;
    ++glue.fs.did_enter;
    glue.fs.native = 1;
    ticks(1);
    EXPECT_EQ(ctl.wanted, kFullscreenSpace);
    ++glue.fs.will_exit;
    ++glue.fs.did_exit;
    glue.fs.native = 0;
    ticks(1);
    EXPECT_EQ(ctl.wanted, kWindowed);
    EXPECT_TRUE(glue.calls.empty()) << "the controller did not fight the change";
    const std::string text = log();
    EXPECT_NE(text.find("vorlyn: display: entered the fullscreen space by the system\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vorlyn: display: left the fullscreen space by the system\n"), std::string::npos) << text;
}

// The size is set before the request but no tick runs between them, so it is still waiting when
// the space is entered. It is applied once the window is back, and size_w at 0 then means that
// none is waiting.
TEST_F(WindowCtlTest, PendingSizesAndThePlayersResize) {
    ctl.set_window_size(1280, 720);
    ctl.request(true);
    ticks(2);
    EXPECT_EQ(glue.calls, (std::vector<std::string>{"enter space"})) << "a size waits for the window";
    ctl.request(false);
    ticks(2);
    EXPECT_EQ(glue.calls.back(), "content 1280x720");
    EXPECT_EQ(ctl.size_w, 0);

    // The player drags the window: taken once it has stood for more than half a second.
    glue.d.window_w = 1500;
    glue.d.window_h = 844;
    // The first tick sees the new size and the 30th comes 29/60 s later, about 0.48 s, which is
    // too early. Two more reach 31/60 s, about 0.52 s, and the size is offered.
    ticks(30);  // 0.5 s
    EXPECT_EQ(ctl.take_user_size().width, 0);
    ticks(2);
    const WinSize user = ctl.take_user_size();
    EXPECT_EQ(user.width, 1500);
    EXPECT_EQ(user.height, 844);
    EXPECT_EQ(ctl.take_user_size().width, 0) << "taken once";
    ticks(60);
    EXPECT_EQ(ctl.take_user_size().width, 0) << "the known size moved with it";

    // A size that does not fit is refused; the known size becomes the window's real one.
    glue.content_fits = false;
    // The 40 ticks last longer than the half second a player's resize needs. If the known width
    // had become 9000, the unchanged 1500x844 window would now be taken for a resize by the
    // player.
    ctl.set_window_size(9000, 5000);
    ticks(40);
    EXPECT_EQ(ctl.known_w, 1500);
    EXPECT_EQ(ctl.take_user_size().width, 0);
    const std::string text = log();
    EXPECT_NE(text.find("vorlyn: display: window 1280x720 pixels\n"), std::string::npos) << text;
    EXPECT_EQ(count(text, "vorlyn: display: window resized to 1500x844 by the player\n"), 1) << text;
    EXPECT_NE(text.find("vorlyn: display: window 9000x5000 does not fit the screen; unchanged\n"), std::string::npos)
        << text;
}

TEST_F(WindowCtlTest, VsyncPlanReachesTheGlue) {
    // 60 pictures a second on a 120 Hz display means one swap every second refresh, hence interval
    // 2.
    ctl.apply_vsync("60", "auto", 120);
    EXPECT_EQ(glue.interval, 2);
    EXPECT_FALSE(glue.off);
    ctl.fps_cap = 45;
    // With vsync off the glue still gets interval 1, and the off flag carries the difference; only
    // the log speaks of interval 0. The cap of 45 becomes the link rate.
    ctl.apply_vsync("60", "off", 60);
    EXPECT_EQ(glue.interval, 1);
    EXPECT_TRUE(glue.off);
    EXPECT_EQ(glue.link, 45);
    EXPECT_EQ(ctl.link_rate, 45);
    const std::string text = log();
    EXPECT_NE(text.find("vorlyn: display: swap interval 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vorlyn: display: swap interval 0 (vsync off: display sync off, the display link at 60 Hz)\n"),
              std::string::npos)
        << text;
}

// The real window layer on SDL's offscreen video driver: borderless on, no content resizing meanwhile, and
// off again at the old size; then the desktop's full screen, left for borderless through the glue's pending
// request. The exit status says which check failed.
int borderless_round_trip() {
    // SDL picks its video driver when video starts, so this must be set before the window is
    // opened.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    window::Desc desc;
    desc.width = 640;
    desc.height = 360;
    if (!window::open(desc, nullptr)) return 3;
    WindowCtl& ctl = *window_ctl();
    // The window layer's own controller is put back to its defaults through the reference, so the
    // checks start from a known state.
    ctl = WindowCtl{};
    ctl.mode = FullscreenMode::borderless;
    ctl.request(true);
    ctl.tick();
    if (!vl_sapp_borderless_on() || !ctl.is_fullscreen()) return 4;
    // A content resize must be refused while borderless is on; one that went through would also
    // spoil the check for the old size below.
    if (vl_sapp_set_content_px(320, 180)) return 5;
    ctl.request(false);
    ctl.tick();
    if (vl_sapp_borderless_on() || ctl.is_fullscreen()) return 6;
    int32_t w = 0, h = 0;
    vl_content_px(&w, &h);
    std::fprintf(stderr, "content %dx%d\n", w, h);
    if (w != 640 || h != 360) return 7;
    ctl.mode = FullscreenMode::native;
    ctl.request(true);
    ctl.tick();
    if (ctl.actual() != kFullscreenSpace) return 8;
    ctl.set_mode(FullscreenMode::borderless);
    // Leaving the full screen and entering borderless gets two ticks; after them the pending
    // request must be used up and no transition may be open.
    ctl.tick();
    ctl.tick();
    if (ctl.actual() != kBorderless || vl_sapp_borderless_pending() || ctl.busy()) return 9;
    return 0;
}

// The GL driver keeps allocations until the process ends, so the window lives in a child that ends
// without the leak check.
TEST(WindowCtlDeathTest, RealBorderlessRoundTrip) {
    // _Exit skips exit handlers and static destructors, and stderr is unbuffered, so no message is
    // lost. The pattern is matched against the child's stderr and also fixes the order of the
    // steps; (.|\n)* lets other lines stand between them.
    EXPECT_EXIT(std::_Exit(borderless_round_trip()), testing::ExitedWithCode(0),
                "borderless on\n(.|\n)*borderless off\n(.|\n)*content 640x360\n(.|\n)*"
                "entered the fullscreen space\n(.|\n)*left the fullscreen space\n");
}

}  // namespace
}  // namespace vl
