// The pause menu's apply (the live option record takes effect on the running game), the settings panel as
// the menu drives it, and the facts of its version line.
#include "app/hooks.h"

#include <cstdio>
#include <mutex>

#include "app/app.h"
#include "app/pace.h"
#include "app/window_ctl.h"
#include "audio/sound_device.h"
#include "config/drive_feel.h"
#include "data/region.h"
#include "flow/driver/flow.h"
#include "input/ffb_options.h"
#include "input/menu_input.h"
#include "config/pad_kinds.h"
#include "input/pause_menu.h"
#include "overlay/perf.h"
#include "overlay/settings_panel.h"
#include "service/release_check.h"
#include "data/lang.h"
#include "ui/text_filter.h"

namespace vl {

// Settings that are compared with `last` act only on a difference; the others are written again on
// each call, so calling this twice with the same record repeats those writes.
void apply_pause_options(const AppOptions& o, const AppOptions& last) {
    WindowCtl& ctl = *window_ctl();
    ctl.set_mode(o.fullscreen_mode);
    ctl.filter = o.filter;
    if (o.fullscreen != ctl.is_fullscreen()) ctl.request(o.fullscreen);
    // Both sides must be above 0 and one must differ from `last`. Without the comparison, changing
    // an unrelated option would ask for this size again and undo a resize made by hand.
    if (o.window_size.width > 0 && o.window_size.height > 0 &&
        (o.window_size.width != last.window_size.width || o.window_size.height != last.window_size.height))
        ctl.set_window_size(o.window_size.width, o.window_size.height);
    if (o.frame_rate != last.frame_rate || o.vsync != last.vsync) ctl.apply_vsync(o.frame_rate, o.vsync, G.display_hz);
    apply_app_render_settings();

    sound_device_volume(static_cast<float>(o.volume) / 100.0f);
    {
        audio::SysSound& sound = audio::sys_sound();
        // Both gains change under one hold of the mutex, so a reader that also takes it never gets
        // the new music gain with the old effects gain. An option of 80 becomes 0.8.
        std::lock_guard<std::mutex> lock(sound.mutex);
        sound.bgm_user = static_cast<float>(o.bgm) / 100.0f;
        sound.se_user = static_cast<float>(o.se) / 100.0f;
    }
    audio::set_race_user_gains(static_cast<float>(o.engine) / 100.0f, static_cast<float>(o.car_se) / 100.0f);

    key_bindings() = o.keys;
    pad_bindings() = o.pad;
    wheel_bindings() = o.wheel;
    drive_feel() = o.feel;
    // The values are matched by position, so their order here must follow that of FfbOptions.
    ffb_options() = FfbOptions{o.ffb,    o.ffb_strength,    o.ffb_spring,     o.ffb_damper,
                               o.ffb_reverse, o.rumble, o.rumble_strength, o.rumble_triggers};
    MenuInputSettings& input = menu_input_settings();
    input.hints = o.hints;
    parse_glyph_style(o.glyphs, input.glyphs);
    perf_set(o.perf_overlay);
    UiTextFilter filter = kUiTextPixels;
    // A text that does not parse leaves the filter in force as it is; the starting value of
    // `filter` is then not used.
    if (parse_ui_text_filter(o.text, filter)) set_ui_text_filter(filter);
    set_menu_timers_run(o.menu_timers != "off");

    if (o.region != last.region && !set_cabinet_region(o.region))
        std::fprintf(stderr, "vorlyn: [game] region %s is not a region (JP-01..JP-47, ARG, USA ...)\n",
                     o.region.c_str());
    UiLang language = ui_lang();
    // The language is compared twice: with `last`, so that an untouched option does nothing, and
    // with the one in force, so that its packs are not applied a second time.
    if (o.language != last.language && ui_lang_parse(o.language, language) && language != ui_lang()) {
        set_ui_lang(language);  // which applies the language's packs
        std::fprintf(stderr, "vorlyn: language %s\n", ui_lang_name(language));
    }
}

PausePanelHooks pause_panel_hooks() {
    using Nav = SettingsPanel::Nav;
    // The cast in `nav` passes the number through unchanged, so both enums must count their
    // entries alike.
    static_assert(static_cast<int>(Nav::Apply) == static_cast<int>(PausePanelNav::apply));
    PausePanelHooks h;
    h.open = [] { settings_panel().open(SettingsPanel::Tab::Display); };
    h.close = [] { settings_panel().close(); };
    h.nav = [](PausePanelNav n) { return settings_panel().nav(static_cast<Nav>(n)); };
    h.can_apply = [] {
        const SettingsPanel& p = settings_panel();
        return p.has_pending() && p.mode == SettingsPanel::Mode::Browse && p.import_state == 0;
    };
    h.pending = [] { return settings_panel().has_pending(); };
    h.tick = [](double seconds) { settings_panel().tick(seconds); };
    h.mouse_down = [](float x, float y) { return settings_panel().mouse_down(x, y); };
    h.mouse_move = [](float x, float y) { settings_panel().mouse_move(x, y); };
    h.mouse_wheel = [](float scroll) { settings_panel().mouse_wheel(scroll); };
    return h;
}

PauseVersion pause_version() {
    const UpdateInfo info = update_info();
    // The program's own version stands in while the update information names no current one.
    return {info.current.empty() ? program_version() : info.current, info.latest, info.newer};
}

}  // namespace vl
