/*
 * Drives pace_picture_with, which takes one picture's time, frame length and framebuffer size
 * together with a PaceEnv of settings, and returns the number of game steps for that picture. Most
 * tests go through the fixture's picture(), then read the counters in G, the render size or the
 * text captured from standard error. G outlives a test, so SetUp puts the fields used here back to
 * known values, and TearDown frees the render targets made on the dummy GPU.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "app/pace.h"
#include "app/window_ctl.h"
#include "gpu/resolution.h"
#include "platform/gfx.h"
#include "service/crash_notes.h"
#include "base/crash_record.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

// Pacing works on the application object G; each test starts from a fresh run and the dummy GPU.
class Pacing : public ::testing::Test {
protected:
    // A test that steers pacing through a further field of G needs that field reset here as well,
    // or the result depends on which test ran before.
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_render_res(1360, 768, 1);
        *window_ctl() = WindowCtl{};
        G.pacer = FramePacer{};
        G.pictures = G.game_frames = G.pictures_paused = G.frames_not_run = 0;
        G.run_start = G.last_picture = 0;
        G.quit_after = 0;
        G.refit_streak = 0;
        G.render_res = RenderResSetting{};
        G.render_scale = G.options.render_scale = 100;
        G.msaa = G.options.msaa = 1;
        G.use_flow = false;
        G.flow_frames = -1;
        G.racing = false;
        G.flow.frame = 0;
        G.flow.screen_name.clear();
    }
    void TearDown() override {
        // The targets go before gfx::shutdown(), while the GPU layer they were made with is still
        // up. The post chain's entries are also emptied, so that the next test does not find
        // handles from a closed device.
        destroy_scene_targets(G.scene_targets);
        for (RenderTarget& t : G.post_chain.targets) {
            destroy_render_target(t);
            t = RenderTarget{};
        }
        gfx::shutdown();
    }

    // One picture of a 1600x900 window at `now` seconds.
    int picture(double now, const PaceEnv& env, int fb_w = 1600, int fb_h = 900) {
        // The frame length stays 1/60 s however far apart the `now` values of two calls are, so a
        // test can move the clock by a second without asking for sixty steps.
        PaceFrame f;
        f.now = now;
        f.duration = 1.0 / 60;
        f.duration_unfiltered = 1.0 / 60;
        f.fb_w = fb_w;
        f.fb_h = fb_h;
        return pace_picture_with(f, env, log_);
    }

    // One state for all pictures of a test: a new one for each call would hide whether a line is
    // logged once or repeated.
    PaceLogState log_;
};

TEST_F(Pacing, FixedRateGivesOneStepPerPictureAndCountsThem) {
    PaceEnv env;
    env.pace_hz = 60;
    // The pictures are only 1 ms apart, yet each gives a full step: at a fixed rate the clock does
    // not decide the count.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(picture(100.0 + i * 0.001, env), 1);
    EXPECT_EQ(G.pictures, 10);
    EXPECT_EQ(G.game_frames, 10);
    // The run starts at the first picture's `now`, not at zero; run times are measured from there.
    EXPECT_EQ(G.run_start, 100.0);
    EXPECT_EQ(g_crash_rire.picture.load(), 10);
    // G.flow.frame is 0 here, but the flow is not in use, and the crash record shows that as -1.
    EXPECT_EQ(g_crash_rire.frame.load(), -1);
    EXPECT_EQ(crash_screen(), "");
}

TEST_F(Pacing, QuitAfterLineCountsPausesAndTheFlow) {
    PaceEnv env;
    env.pace_hz = 60;
    G.quit_after = 2;
    G.use_flow = true;
    G.flow.frame = 41;
    G.flow.screen_name = "attract";
    testing::internal::CaptureStderr();
    // The run starts at 10.0, so 11.0 is 1 s in and 12.0 is exactly 2 s, which is enough to end
    // it. The line then counts 3 pictures but 2 game frames, because it is written before the
    // third picture's step is added.
    picture(10.0, env);
    picture(11.0, env);
    G.pictures_paused = 2;
    G.frames_not_run = 1;
    picture(12.0, env);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("--quit-after 2.0 s: 2 pictures"), std::string::npos) << "not before 2 s have passed";
    EXPECT_NE(err.find("vorlyn: --quit-after 2.0 s: 3 pictures, 2 game frames (the flow at frame 41) "
                       "(2 pictures paused, 1 frames not run)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(crash_screen(), "attract");
}

TEST_F(Pacing, TheRunEndsAtThePictureAfterItsQuitGateAppears) {
    test::TempDir dir;
    PaceEnv env;
    env.pace_hz = 60;
    env.quit_gate = dir.file("quit");
    testing::internal::CaptureStderr();
    picture(10.0, env);
    const std::string before = testing::internal::GetCapturedStderr();
    EXPECT_EQ(before.find("VL_QUIT_GATE"), std::string::npos) << before;
    // An empty file is enough, as its presence is the signal. Both counts in the line are 2:
    // unlike the --quit-after line, it includes the step of the picture that ends the run.
    test::write_text(env.quit_gate, "");
    testing::internal::CaptureStderr();
    picture(10.1, env);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("vorlyn: VL_QUIT_GATE open: 2 pictures, 2 game frames\n"), std::string::npos) << err;
}

TEST_F(Pacing, FramebufferIsLoggedOnTheFirstPictureAndOnChanges) {
    PaceEnv env;
    env.pace_hz = 60;
    testing::internal::CaptureStderr();
    picture(1.0, env);
    picture(1.1, env);
    picture(1.2, env, 1920, 1080);
    const std::string err = testing::internal::GetCapturedStderr();
    // Keeping 1360:768 exactly would give about 1594x900; the expected line has the picture fill
    // the whole 1600x900 framebuffer instead.
    EXPECT_NE(err.find("vorlyn: picture 1: framebuffer 1600x900, the 1360x768 picture at 1600x900 (linear, linear)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("vorlyn: picture 2: framebuffer"), std::string::npos);
    EXPECT_NE(err.find("vorlyn: picture 3: framebuffer 1920x1080,"), std::string::npos) << err;
}

TEST_F(Pacing, WindowFollowingRenderSizeRefitsOnTheEighthSettledPicture) {
    PaceEnv env;
    env.pace_hz = 60;
    // Mode 1 takes its size from the framebuffer and the percentage, so the 1360x768 in the
    // setting has no part in the 640x360 expected below.
    G.render_res = RenderResSetting{1, 1360, 768, 50};
    testing::internal::CaptureStderr();
    // 1280x720 at 50 % asks for 640x360; the render size stays until eight pictures in a row asked for it.
    for (int i = 1; i <= 7; ++i) {
        picture(i * 0.01, env, 1280, 720);
        EXPECT_EQ(render_res().width, 1360) << "picture " << i;
    }
    picture(0.08, env, 1280, 720);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(render_res().width, 640);
    EXPECT_EQ(render_res().height, 360);
    const RenderTarget& post = G.post_chain.targets[Post::kTargets - 1];
    EXPECT_EQ(post.width, 640) << "post-processing is made again with the targets";
    EXPECT_EQ(post.height, 360);
    // The refit clears the streak, so a later change of size starts counting from zero again.
    EXPECT_EQ(G.refit_streak, 0);
    picture(0.09, env, 1280, 720);
    EXPECT_EQ(G.refit_streak, 0) << "the render size matches now";
}

TEST_F(Pacing, ResizeAndRenderSwitchHooksActOnTheirPicture) {
    PaceEnv env;
    env.pace_hz = 60;
    env.test_resize = "2:640x360";
    // Each item is picture:size:msaa. Both items for picture 3 run in order: the first sets
    // 800x600 with msaa 2, the second has no usable size and leaves 800x600 alone, but its msaa 1
    // still replaces the 2.
    env.render_switch = "x:native:1,3:800x600:2,3:bad:1";
    testing::internal::CaptureStderr();
    picture(1.0, env);
    picture(1.1, env);
    picture(1.2, env);
    const std::string err = testing::internal::GetCapturedStderr();
    // No window is open here, so the resize is refused.
    EXPECT_NE(err.find("vorlyn: picture 2: VL_TEST_RESIZE 640x360: refused\n"), std::string::npos) << err;
    EXPECT_NE(err.find("vorlyn: picture 3: VL_RENDER_SWITCH 3:800x600:2: buffers"), std::string::npos) << err;
    EXPECT_NE(err.find("vorlyn: picture 3: VL_RENDER_SWITCH 3:bad:1: buffers"), std::string::npos) << err;
    EXPECT_EQ(G.render_res.mode, 2);
    EXPECT_EQ(G.render_res.width, 800);
    EXPECT_EQ(G.options.msaa, 1) << "the last item of the picture wins";
    EXPECT_EQ(render_res().width, 800);
    EXPECT_EQ(render_res().height, 600);
}

TEST_F(Pacing, StepsFollowTheMeasuredFrameWithoutAFixedRate) {
    PaceEnv env;  // no VL_PACE_HZ: the window layer's frame length counts
    PaceFrame f;
    f.fb_w = 1600;
    f.fb_h = 900;
    int total = 0;
    for (int i = 0; i < 40; ++i) {
        f.now = i / 30.0;
        f.duration = 1.0 / 30;  // a 30 Hz display: two steps a picture
        total += pace_picture_with(f, env, log_);
    }
    // Only the sum is checked: 40 pictures of 1/30 s are 80 steps of 1/60 s. Rounding may move a
    // step to a neighbouring picture, but none may be lost or added over the run.
    EXPECT_EQ(total, 80);
    EXPECT_EQ(G.game_frames, 80);
}

}  // namespace
}  // namespace vl
