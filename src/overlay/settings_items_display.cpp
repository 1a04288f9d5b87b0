// The DISPLAY tab: window mode and size, render scale, anti-aliasing and vsync wait for Apply (they edit
// the working copy); frame rate, brightness, the performance overlay and the text act at once.
#include <algorithm>
#include <cstdio>

#include "config/render_res.h"
#include "data/lang.h"
#include "overlay/settings_items.h"

namespace vl::settings_rows {
namespace {

// Without a display hook a default DisplayInfo comes back. The rows below read a width under 1 as
// unknown, so they can still be built when nothing is known about the display.
DisplayInfo display_now() {
    const SettingsItemsGlue& g = settings_items_glue();
    return g.display ? g.display() : DisplayInfo{};
}

// An unset hook counts as not fullscreen. This is the state in use, which can differ from
// panel.edit.fullscreen while a mode change waits for Apply.
bool fullscreen_now() {
    const SettingsItemsGlue& g = settings_items_glue();
    return g.fullscreen_now && g.fullscreen_now();
}

// Folds two options into one position: 0 windowed, 1 native, 2 borderless. While fullscreen is
// false the stored kind is not looked at, so position 0 covers both kinds.
void mode_row(Rows& rows) {
    add_choice(
        rows, "display.mode", "Display Mode", {"Windowed", "Fullscreen", "Borderless"},
        "Fullscreen: its own macOS space. Borderless: a window over the whole screen. Both use the display's "
        "native resolution (F11 / Alt+Enter).",
        [](const AppOptions& o) { return !o.fullscreen ? 0 : o.fullscreen_mode == FullscreenMode::borderless ? 2 : 1; },
        [](AppOptions& o, int i) {
            o.fullscreen = i != 0;
            // Windowed keeps the stored kind of full screen for the next time.
            if (i != 0) o.fullscreen_mode = i == 2 ? FullscreenMode::borderless : FullscreenMode::native;
        },
        true);
}

// Builds one of two rows under the same id: plain information while the pending mode is
// fullscreen, otherwise a list of window sizes with a Custom entry at its end.
void resolution_row(const SettingsPanel& panel, Rows& rows) {
    const DisplayInfo di = display_now();
    const AppOptions& w = panel.edit;  // follows a pending mode change at once
    if (w.fullscreen) {
        std::string value = di.screen_w < 1 ? tr("the display's") : wxh(di.screen_w, di.screen_h) + "  " + tr("(native)");
        add_info(rows, "display.resolution", "Resolution", std::move(value),
                 "Fullscreen uses the display's native resolution. Render Scale below draws fewer (or more) pixels.");
        return;
    }
    // Keeps the presets that fit the usable area in both directions. With an unknown area
    // (usable_w under 1) every preset stays in.
    std::vector<WinSize> listed;
    for (const WinSize& s : window_size_presets())
        if (di.usable_w < 1 || (s.width <= di.usable_w && s.height <= di.usable_h)) listed.push_back(s);
    // On a display smaller than all presets the first one is offered anyway, so the list has at
    // least one size before Custom.
    if (listed.empty()) listed.push_back(window_size_presets().front());

    // Labels run parallel to listed, plus one more for Custom. With 4 listed sizes, positions 0 to
    // 3 are presets and 4 is Custom; the getter and setter below rely on this.
    std::vector<std::string> texts;
    for (const WinSize& s : listed) {
        std::string t = wxh(s.width, s.height);
        if (s.width == di.screen_w && s.height == di.screen_h) t += "  " + tr("(native)");
        texts.push_back(std::move(t));
    }
    // A stored width under 1 means no size was chosen, so the window's present size stands in for
    // the label.
    const WinSize shown = w.window_size.width >= 1 ? w.window_size : WinSize{di.window_w, di.window_h};
    const bool is_listed = std::find(listed.begin(), listed.end(), shown) != listed.end();
    // The label carries the size only when it is known and not already in the list: a 1400 by 800
    // window is named here if no preset matches it.
    texts.push_back(is_listed || shown.width < 1 ? tr("Custom (resize the window)")
                                                 : tr("Custom ($1)", {wxh(shown.width, shown.height)}));

    std::string help = tr("The window's size in pixels.");
    if (di.screen_w > 0) help += " " + tr("This display: $1 pixels.", {wxh(di.screen_w, di.screen_h)});
    help += " " + tr("Only sizes that fit are listed; fullscreen uses the whole screen.");

    add_choice(
        rows, "display.resolution", "Resolution", {}, "",
        [listed](const AppOptions& o) {
            // A size that is not found gives end(), and end() minus begin() is listed.size(),
            // exactly the position of the Custom entry.
            const auto it = std::find(listed.begin(), listed.end(), o.window_size);
            return int(it - listed.begin());
        },
        [listed](AppOptions& o, int i) {
            // The lambdas hold their own copy of listed, because they are called after this
            // function has returned.
            if (i >= 0 && size_t(i) < listed.size()) {
                o.window_size = listed[size_t(i)];
                return;
            }
            // Custom: the size the window has now, when it is a window and its size is known.
            const DisplayInfo now = display_now();
            // In fullscreen, or with an unknown window size, choosing Custom leaves window_size as
            // it was.
            if (!fullscreen_now() && now.window_w > 0) o.window_size = WinSize{now.window_w, now.window_h};
        },
        true);
    // The labels are built at run time, so they are put in after add_choice. rows.back() must
    // still be this row: adding another row in between would send the labels there.
    rows.back().choices = std::move(texts);
    rows.back().help = std::move(help);
}

void render_scale_row(const SettingsPanel& panel, Rows& rows) {
    const DisplayInfo di = display_now();
    int pic_w = 0, pic_h = 0;
    // Takes both the mode in use and the pending mode and size, so the pixel counts in the labels
    // follow a change before it is applied.
    expected_framebuffer(di, fullscreen_now(), panel.edit.fullscreen, panel.edit.window_size, pic_w, pic_h);
    // A floor of 2 by 2 keeps the scaling below from working on an empty picture when the size is
    // unknown.
    pic_w = std::max(pic_w, 2);
    pic_h = std::max(pic_h, 2);
    std::vector<double> steps;
    std::vector<std::string> texts;
    // steps and texts grow together, so a position means the same entry in both; the getter
    // returns a position in steps that is shown through texts.
    for (int s : render_scale_steps()) {
        int rw = 0, rh = 0;
        scaled_render_size(pic_w, pic_h, s, rw, rh);
        std::string t = std::to_string(s) + "%  (" + wxh(rw, rh) + ")";
        if (s > 100) t += tr(" supersampling");
        texts.push_back(std::move(t));
        steps.push_back(s);
    }
    add_choice(
        rows, "display.render_scale", "Render Scale", {},
        "The game is drawn at this share of the output's pixels, then scaled to fit. 100% = sharpest (1:1), "
        "lower = faster, above 100% = supersampling.",
        [steps](const AppOptions& o) { return nearest_step(steps, o.render_scale <= 0 ? 100 : o.render_scale); },
        [steps](AppOptions& o, int i) {
            // A position outside the list changes nothing, neither the scale nor the fixed render
            // size.
            if (i < 0 || size_t(i) >= steps.size()) return;
            o.render_scale = int32_t(steps[size_t(i)]);
            o.render_res_text.clear();  // a chosen scale replaces a configured fixed render size
        },
        true);
    rows.back().choices = std::move(texts);
}

// Positions are powers of two: 1 << 0 stores 1 for Off and 1 << 3 stores 8. The getter rounds
// down, so a configured 6 shows as 4x and both 0 and 1 show as Off.
void msaa_row(Rows& rows) {
    add_choice(
        rows, "display.msaa", "Anti-aliasing", {"Off", "2x MSAA", "4x MSAA", "8x MSAA"},
        "Smooths the 3D scene's edges (multisampling).",
        [](const AppOptions& o) { return o.msaa >= 8 ? 3 : o.msaa >= 4 ? 2 : o.msaa >= 2 ? 1 : 0; },
        [](AppOptions& o, int i) { o.msaa = 1 << std::clamp(i, 0, 3); }, true);
}

void vsync_row(Rows& rows) {
    // Same order as the labels and the getter's numbers; reordering one means reordering all
    // three. Being static, the list is usable from a lambda without a capture. Text the getter
    // does not recognise shows as Auto.
    static const std::vector<std::string> kValues = {"auto", "1", "2", "off"};
    add_choice(
        rows, "display.vsync", "V-Sync", {"Auto", "Every refresh", "Every 2nd refresh", "Off"},
        "Auto: one picture per 60 Hz game frame (every 2nd refresh on 120 Hz). Off: no waiting for the display "
        "(less input lag, the picture may tear).",
        [](const AppOptions& o) { return o.vsync == "1" ? 1 : o.vsync == "2" ? 2 : vsync_is_off(o.vsync) ? 3 : 0; },
        [](AppOptions& o, int i) { o.vsync = kValues[size_t(std::clamp(i, 0, 3))]; }, true);
}

// Picks the help by the display's refresh rate: a known rate of 1 to 89 Hz gets the text saying
// that 60 is used, anything else the text with the time budget per picture.
std::string frame_rate_help(const SettingsPanel& panel) {
    const int r = display_now().hz;
    if (r >= 1 && r <= 89)
        return tr("This display refreshes at $1 Hz: 120 and Match display need a 120 Hz (or faster) display, so 60 "
                  "is used here.",
                  {std::to_string(r)});
    // An unknown or lower rate is reckoned as 120 Hz, which also keeps the division below away
    // from zero.
    const int h = r > 120 ? r : 120;
    // With 60 selected, the budget is worked out for 120, since the text describes what the faster
    // settings would need.
    const std::string rate = panel.rire->frame_rate == "60" ? "120" : panel.rire->frame_rate;
    char budget[32];
    // Refreshes per picture times the length of one refresh. An interval of 1 at 120 Hz gives 1000
    // / 120 = 8.3 ms, an interval of 2 at 240 Hz the same.
    std::snprintf(budget, sizeof budget, "%.1f", swap_interval_for_rate(rate, "auto", h) * 1000.0 / h);
    return tr("The game always runs at 60 steps a second; 120 / Match display ($1 Hz) draw the moments between them "
              "(one step behind). The HUD and a few far-off scenery animations still move at 60. Each picture must "
              "take under $2 ms: lower Render Scale or Anti-aliasing if it drops.",
              {r < 1 ? std::string("?") : std::to_string(r), budget});
}

void frame_rate_row(const SettingsPanel& panel, Rows& rows) {
    // Position order is shared with the labels and the getter, which shows unknown text as 60.
    static const std::vector<std::string> kValues = {"60", "120", "display"};
    add_choice(
        rows, "display.frame_rate", "Frame Rate", {"60 (arcade)", "120 (smooth)", "Match display"}, "",
        [](const AppOptions& o) { return o.frame_rate == "display" ? 2 : o.frame_rate == "120" ? 1 : 0; },
        [](AppOptions& o, int i) { o.frame_rate = kValues[size_t(std::clamp(i, 0, 2))]; }, false);
    // The help depends on the display and the chosen rate, so it is made anew with each build of
    // the rows.
    rows.back().help = frame_rate_help(panel);
}

// 21 positions cover 50% to 150%: 100% sits at (100 - 50) / 5 = 10. A configured 73 gives 23 / 5 =
// 4 and still reads "73%", because the text comes from the stored value; the first step up then
// stores 75.
void brightness_row(Rows& rows) {
    // Position p stands for 50 + 5p percent.
    add_range(
        rows, "display.brightness", "Brightness", 21, 20,
        "The picture's brightness in the window (100% = as the arcade).",
        [](const AppOptions& o) { return o.brightness < 46 ? 0 : std::min((o.brightness - 50) / 5, 20); },
        [](AppOptions& o, int p) { o.brightness = 5 * p + 50; },
        [](const AppOptions& o) { return std::to_string(o.brightness) + "%"; });
}

// Both rows store words, not positions. Unknown words fall back to the first entry, Off or the
// sharp pixels.
void perf_and_text_rows(Rows& rows) {
    static const std::vector<std::string> kPerf = {"off", "fps", "detailed"};
    add_choice(
        rows, "display.perf_overlay", "Performance Overlay", {"Off", "FPS", "Detailed"},
        "Frames per second in a corner, or the detailed timings (F3 cycles it).",
        [](const AppOptions& o) { return o.perf_overlay == "detailed" ? 2 : o.perf_overlay == "fps" ? 1 : 0; },
        [](AppOptions& o, int i) { o.perf_overlay = kPerf[size_t(std::clamp(i, 0, 2))]; }, false);
    add_choice(
        rows, "display.text", "Text", {"Sharp pixels (arcade)", "Smooth"},
        "The game's text above 1360x768: its fonts are dot fonts, drawn as sharp square dots (as on the cabinet's "
        "screen) or as smooth sharp outlines.",
        [](const AppOptions& o) { return o.text == "smooth" ? 1 : 0; },
        [](AppOptions& o, int i) { o.text = i == 1 ? "smooth" : "pixels"; }, false);
}

}  // namespace

// Call order is the order of the rows in the tab. Nothing is kept between calls, so each build
// reflects the options and the display at that moment.
void display_rows(SettingsPanel& panel, Rows& rows) {
    mode_row(rows);
    resolution_row(panel, rows);
    render_scale_row(panel, rows);
    msaa_row(rows);
    vsync_row(rows);
    frame_rate_row(panel, rows);
    brightness_row(rows);
    perf_and_text_rows(rows);
    add_reset(rows, "display.reset", panel);
}

}  // namespace vl::settings_rows
