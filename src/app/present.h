// Presentation: the finished picture of a frame goes into the window, scaled by the window filter, with the
// brightness setting applied, and the 1360x768 stage is located in the window so that window positions can
// be turned into stage positions. Also saving targets as PNG files and the window-shot test hooks
// (VL_WINDOW_SHOT). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/render_res.h"  // is_stage_aspect
#include "config/window_modes.h"
#include "gpu/render_target.h"
#include "platform/gfx.h"

namespace vl {

constexpr float kStageWidth = 1360.0f;
constexpr float kStageHeight = 768.0f;

// A rectangle in window pixels from the top left, and whether the picture in it is sampled nearest.
struct PresentRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool nearest = false;
};


// Where a w x h picture goes in a W x H window under the filter: scaled by the smaller ratio (in whole steps
// for "integer" when at least 1, with nearest sampling; "nearest" samples nearest at any scale), centred.
PresentRect present_rect(float window_w, float window_h, float picture_w, float picture_h, ScaleFilter filter);
// present_rect, except that with the linear filter a picture within 1% of the window's aspect fills it.
PresentRect picture_in_window(int picture_w, int picture_h, float window_w, float window_h, ScaleFilter filter);
// The stage's place in the window for a w x h picture drawn at `picture` (the whole rectangle for a 16:9
// picture or one of no size; else the letterboxed stage inside it). Keeps the picture's nearest flag.
PresentRect stage_in_window(const PresentRect& picture, int picture_w, int picture_h);

// The stage rectangle of the last picture, for window_to_stage.
void set_picture_rect(const PresentRect& rect);
PresentRect picture_rect();
// Window pixels to stage units (1360x768 from the top left); sx, sy are written either way (-1, -1 while no
// stage rectangle is known). True when the point lies on the stage.
bool window_to_stage(float x, float y, float& sx, float& sy);

// The fragment stage of the blits: the source's colour at uv, opaque.
extern const char* const kBlitFragmentSource;

// The presentation's GPU objects, made on first use: the blit pipeline (given by the renderer's start), the
// brightness pipeline and the level it was made for, the stage-edge pipeline and its target.
struct PresentPipelines {
    gfx::Shader blit_shader;
    gfx::Pipeline blit;
    gfx::Pipeline brightness;
    int32_t brightness_level = 100;
    gfx::Pipeline stage_edges;
    RenderTarget edge_target;
    PresentRect stage;  // the stage rectangle of the last picture
};

// What one picture's presentation needs besides the target.
struct PresentFrame {
    ScaleFilter filter = ScaleFilter::linear;
    int brightness = 100;  // percent; drawn as 50..150
    // Draws the program's own 2D layers (pause menu, notices, performance overlay) into the target before
    // it is shown.
    std::function<void(const RenderTarget&)> layers;
    // Called after the window pass, just before the frame is committed (profiler and overlay bookkeeping).
    std::function<void()> before_commit;
    // Called after the commit (window shots).
    std::function<void(const RenderTarget&)> after_commit;
};

// Puts the target into the window: layers, the window pass (black around the picture), the stage
// rectangle, brightness, commit.
void present(const RenderTarget& target, const PresentFrame& frame, PresentPipelines& pipes);

// For a picture wider than 16:9, a copy whose side margins repeat the stage's edge columns (so that
// full-width backgrounds do not end in bars); otherwise the picture itself.
const RenderTarget& fill_stage_edges(const RenderTarget& picture, PresentPipelines& pipes);

// Releases what present and fill_stage_edges made (the blit shader and pipeline stay).
void release_present(PresentPipelines& pipes);

// Reads the target back and writes it as a PNG (alpha forced opaque when asked); logs "wrote %s (%dx%d)"
// once it is written whole, else "could not write %s (why)" and notes the failed output (output_failed), so
// that the run ends with status 1. True when written.
bool save_rt(const RenderTarget& target, const std::string& path, bool opaque);

// ---------------------------------------------------------------------------------------------------------
// Window shots (VL_WINDOW_SHOT): "KEY:PATH" entries separated by ","; KEY is SCREEN[#N]+DELAY (the picture
// DELAY pictures after the N-th entry of the screen) or a picture number.
struct WindowShot {
    bool by_picture = false;
    long long picture = 0;   // picture-number shots
    std::string screen;      // screen shots
    int occurrence = 1;      // N, at least 1
    long long delay = 0;
    std::string path;
    bool done = false;
};
std::vector<WindowShot> parse_window_shots(const std::string& text);

// When each screen was entered (the picture counter at each entry, in order), as the key script keeps it.
using ScreenEntries = std::map<std::string, std::vector<long long>>;

// Serves the screen shots for one picture: a shot is taken once its screen's N-th entry is the latest and
// the picture counter reaches that entry's picture + DELAY while the screen is shown; a shot whose screen
// was left (or entered again) first is dropped with a log line. `take(shot)` saves it. Each shot is taken
// or dropped once.
void serve_screen_shots(std::vector<WindowShot>& shots, const ScreenEntries& entries,
                        const std::string& current_screen, long long picture,
                        const std::function<void(const WindowShot&)>& take);
// Serves the picture-number shots: take(shot) for each not yet done whose number is the picture counter.
void serve_picture_shots(std::vector<WindowShot>& shots, long long picture,
                         const std::function<void(const WindowShot&)>& take);
// A screen shot: the PNG and, beside it (extension replaced by ".txt"), "picture, screen, size" and the
// footer-glyph report. False (noted as a failed output) when either could not be written whole.
bool save_screen_shot(const RenderTarget& target, const WindowShot& shot, long long picture,
                      const std::string& screen, const std::string& glyph_report);

// The values of the picture-number shot's log line.
struct ShotReport {
    long long picture = 0;
    int render_w = 0, render_h = 0;
    std::string render_name;
    int msaa = 1;
    int fb_w = 0, fb_h = 0, window_w = 0, window_h = 0;
    double px_per_pt = 1;
    int screen_w = 0, screen_h = 0, screen_pts_w = 0, screen_pts_h = 0, usable_w = 0, usable_h = 0;
    double backing = 1;
    PresentRect picture_rect, stage_rect;
    int swap_interval = 1, display_hz = 0;
    double link_hz = 0;
};
std::string window_shot_line(const ShotReport& r);

}  // namespace vl
