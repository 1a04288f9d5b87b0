// Turning the render-size setting into real targets: the size from the setting and the window, the sample
// count lowered until the targets fit the memory budget, the scene, post-processing and flow targets made
// anew, the targets that depend on the render size refitted, and one log line. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "config/render_res.h"
#include "gpu/render_target.h"

namespace vl {

// What a refit reads and remakes (the application object's members, passed in).
struct RenderRefit {
    RenderResSetting setting;        // the render-size setting in force
    int msaa = 1;                    // the sample count asked for
    int window_w = 0, window_h = 0;  // the window in pixels; 0 takes the window layer's
    SceneTargets* scene = nullptr;   // remade at the new size and sample count
    RenderTarget* flow_target = nullptr;  // remade (RGBA8, no depth, one sample) when it exists
    std::function<void(int width, int height)> post_init;  // post-processing re-initialised for the size
    // The race session's, mini map's and mirror's targets refitted; true when any was remade.
    std::function<bool()> refit_dependents;
    // Hands the remade dependent textures to the HUD (called when refit_dependents answered true).
    std::function<void()> update_hud;
};

struct RefitResult {
    bool changed = false;  // set_render_res saw a change (or force remade the targets)
    int width = 0, height = 0, samples = 1;
    std::string log;       // the line that was logged ("" when none)
};

// Sizes the targets for the setting: mode 2 its fixed size, mode 1 the window scaled by its percent, mode 0
// 1360x768; the device's sample count nearest below the asked one, halved while the targets' estimate
// exceeds 2e9 bytes. Without a change and without `force` nothing is remade. The line "vorlyn: render ..."
// is logged except for a forced 1360x768 single-sample result when one sample was asked.
RefitResult refit_render_res(RenderRefit& refit, const char* reason, bool force);

// The settings' render scale and MSAA after the settings panel or pause menu changed them: a positive
// render scale other than the one in force becomes mode 1 at that scale (and the old render text is
// dropped); the MSAA number is checked ("vorlyn: unknown msaa %d (1, 2, 4, 8)" keeps the old count). Then,
// when the GPU layer is set up, refit_render_res("settings", false). Returns whether a refit ran.
struct RenderSettings {
    int options_render_scale = 0;     // the options' render_scale
    int options_msaa = 1;             // the options' msaa
    std::string* options_render_res_text = nullptr;  // emptied when the scale takes over
    int* render_scale = nullptr;      // the scale in force
};
bool apply_render_settings(RenderSettings& settings, RenderRefit& refit);

}  // namespace vl
