// Pacing one picture: the frame pacer's logic steps for the time since the last picture, and around it the
// run's picture and step counters, the display-rate re-read, the window controller's tick, the render
// refit after a stable window size, the test hooks, the pacing and framebuffer logs, and --quit-after.
#pragma once

#include <string>

namespace vl {

// What one picture brings from the clock and the window.
struct PaceFrame {
    double now = 0;                  // steady clock, seconds
    double duration = 0;             // the window layer's smoothed length of the last frame
    double duration_unfiltered = 0;  // the same without smoothing
    int fb_w = 0, fb_h = 0;          // the framebuffer in pixels
    bool fullscreen = false;
};

// The switches of the environment, read once per run.
struct PaceEnv {
    double pace_hz = 0;         // VL_PACE_HZ: above 0, a fixed rate for tests and recordings
    std::string test_resize;    // VL_TEST_RESIZE: "N:WxH"
    std::string render_switch;  // VL_RENDER_SWITCH: "N:RES:MSAA" items joined by ","
    bool window_log = false;    // VL_WINDOW_LOG set
    // VL_QUIT_AFTER_PICTURES: above 0, the run ends after that many pictures as after --quit-after, so that
    // a test of the real program sees a fixed number of pictures however slow the machine is.
    int64_t quit_pictures = 0;
    // VL_QUIT_GATE: a file whose appearance ends the run at the next picture, so that a test ends a run on
    // an event it watches from outside (a beat that reached its server) instead of after a time.
    std::string quit_gate;
    static PaceEnv from_environment();
};

// The framebuffer state last logged (-1 before the first picture, which therefore always logs).
struct PaceLogState {
    int fw = -1, fh = -1, fs = -1, ff = -1;
};

// One picture on the application object G: returns the logic steps to run now (0..4).
int pace_picture_with(const PaceFrame& frame, const PaceEnv& env, PaceLogState& log);
// The same with the steady clock, the window layer and the environment of this run.
int pace_picture();
// The end of a run that --quit-after, VL_QUIT_AFTER_PICTURES (only at a `picture` of the run's count) or
// VL_QUIT_GATE asks for at this moment (steady seconds `t`): logged, and the quit requested. Part of every paced
// picture, also of those of a wait.
void pace_quit_check(const PaceEnv& env, double t, bool picture);
// The switches of this run (read once).
const PaceEnv& pace_env();

// The clock of the shell's interface timers (notices, the pause menu's pad repeats, the mouse cursor's
// hiding), in seconds: the steady clock, or under VL_PACE_HZ the pictures shown at that rate, so that a
// paced run (tests, recordings) sees the same timers however fast the machine draws its pictures.
double shell_now();

// Refits the render targets to the render-size setting in force (G's setting and sample count) for a window
// of w x h pixels (0: the window's own size); `reason` goes into the log line.
void refit_app_render_res(const char* reason, bool force, int window_w = 0, int window_h = 0);
// Makes the options' render scale and sample count take effect (as the settings do) and refits.
void apply_app_render_settings(int window_w = 0, int window_h = 0);

}  // namespace vl
