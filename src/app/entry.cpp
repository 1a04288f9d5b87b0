/*
 * Takes the process from its arguments to the AppDescription the window is opened with.
 * process_entry runs the steps in order: start-up options, the developer walk, menu input, the
 * window and render plans, then sound, pause menu and hooks. The plans combine command line,
 * configuration and screen facts, and write what they settle on back into app.options, so the
 * pause menu set up afterwards works on the values in force. An unknown size, mode or filter text
 * is reported and start-up continues, while a bad developer value ends the process with status 2.
 */
#include "app/entry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/app.h"
#include "app/dev_options.h"
#include "app/hooks.h"
#include "app/play_options.h"
#include "app/race_orchestration.h"
#include "app/startup.h"
#include "app/window_ctl.h"
#include "base/switches.h"
#include "config/window_modes.h"
#include "audio/sound_device.h"
#include "data/folders.h"
#include "input/menu_input.h"
#include "input/pause_menu.h"
#include "overlay/perf.h"
#include "platform/desktop.h"
#include "platform/window.h"
#include "service/crash_run.h"
#include "ui/movie_player.h"

namespace vl {

namespace {

int nearest(double v) { return static_cast<int>(std::lround(v)); }

// The window size in pixels that the run asks for.
WinSize wanted_window_size(const StartOptions& options, const ScreenQuery& screen, double scale, App& app) {
    // Held in pixels throughout. A play run starts from the configured size, any other from
    // 1360x768 points; a size on the command line overrides that, and a window scale counts only
    // when no size text was given.
    WinSize size;
    const WinSize& configured = app.options.window_size;
    if (app.play) {
        size = configured;
        if (configured.width > 0 && app.options.size_in_points && screen.ok) {
            // At a scale of 2, 1280x720 points become 2560x1440 pixels.
            size = {nearest(configured.width * scale), nearest(configured.height * scale)};
            std::fprintf(stderr,
                         "vorlyn: [window] size = %dx%d (points) is resolution = %dx%d (pixels, %.3f a point)\n",
                         configured.width, configured.height, size.width, size.height, scale);
        }
    } else {
        size = {nearest(1360 * scale), nearest(768 * scale)};
    }
    if (!options.window_size.empty()) {
        if (!parse_window_size(options.window_size, size))
            std::fprintf(stderr, "vorlyn: unknown window size %s (WxH such as 1920x1080, auto)\n",
                         options.window_size.c_str());
    } else if (options.window_scale > 0) {
        // A factor of 0.1 is raised to 0.25, which on a screen of scale 1 gives 340x192.
        const double s = std::clamp(options.window_scale, 0.25, 8.0);
        size = {nearest(1360 * scale * s), nearest(768 * scale * s)};
    }
    // A width of zero or less means no size has been settled, so one is chosen from the usable
    // screen, or from zeros when the screen could not be asked.
    if (size.width <= 0) size = auto_window_size(screen.ok ? screen.usable_w : 0, screen.ok ? screen.usable_h : 0);
    return size;
}

}  // namespace

void window_plan(const StartOptions& options, const ScreenQuery& screen, int display_hz, App& app,
                 AppDescription& desc) {
    // Used as a divisor below, so an unknown or zero scale must become 1.
    const double scale = screen.ok && screen.scale > 0 ? screen.scale : 1.0;
    const WinSize size = wanted_window_size(options, screen, scale, app);
    if (app.play) {
        app.options.window_size = size;
        // The stored size is in pixels now; leaving the flag set would have it scaled a second
        // time.
        app.options.size_in_points = false;
    }
    // The description wants window units, the controller pixels: 2560x1440 pixels at scale 2 are
    // 1280x720 here.
    desc.width = nearest(size.width / scale);
    desc.height = nearest(size.height / scale);
    WindowCtl& ctl = *window_ctl();
    ctl.set_window_size(size.width, size.height);

    // The command line's fullscreen wins even over its windowed option, which only holds back the
    // configured flag. Runs that are not play runs ignore the configuration here.
    app.start_fullscreen =
        options.fullscreen || (app.play && !options.windowed && app.config.flag("window", "fullscreen", false));
    ctl.mode = app.options.fullscreen_mode;
    ctl.filter = app.options.filter;
    if (!options.fullscreen_mode.empty() && !parse_fullscreen_mode(options.fullscreen_mode, ctl.mode))
        std::fprintf(stderr, "vorlyn: unknown fullscreen mode %s (native, borderless)\n",
                     options.fullscreen_mode.c_str());
    if (!options.window_filter.empty() && !parse_scale_filter(options.window_filter, ctl.filter))
        std::fprintf(stderr, "vorlyn: unknown window filter %s (linear, nearest, integer)\n",
                     options.window_filter.c_str());
    desc.high_dpi = true;

    // The switch replaces the display's rate in all the sync planning below.
    app.display_hz = switch_int("VL_PACE_HZ").value_or(display_hz);
    const double cap_setting = app.config.number("window", "fps_cap", 1000);
    // The limits are tested as double, before the cast, because converting an out-of-range value
    // is undefined. Zero or less gives 0, and 1 to 30 is raised to 30, so 12 becomes 30 while 0.5
    // truncates to 0 and stays there.
    int cap = cap_setting >= 2147483647.0 ? 2147483647 : cap_setting <= 0 ? 0 : static_cast<int>(cap_setting);
    if (cap >= 1 && cap <= 30) cap = 30;
    ctl.fps_cap = cap;

    std::string vsync = app.config.get("window", "vsync", "auto");
    // Negative means no --flow-frames was given, as that option never stores less than 0.
    if (app.flow_frames < 0) {
        const VsyncPlan plan = plan_vsync(app.options.frame_rate, vsync, app.display_hz, cap);
        ctl.swap_interval = plan.swap_interval;
        ctl.vsync_off = plan.vsync_off;
        ctl.link_rate = plan.link_rate;
    } else {
        // A flow batch keeps the display's sync.
        if (vsync_is_off(vsync)) vsync = "auto";
        // At least 1, so a batch waits for the display even if the setting yields 0.
        ctl.swap_interval = std::max(1, swap_interval_for(vsync, app.display_hz));
        ctl.vsync_off = false;
        ctl.link_rate = 0;
    }
    desc.swap_interval = ctl.swap_interval;
    desc.vsync_off = ctl.vsync_off;
    desc.link_hz = ctl.link_rate;

    char note[96] = "";
    // The interval may be 0, hence the lower bound on the divisor: 120 Hz at interval 2 is
    // reported as 60.
    if (ctl.vsync_off)
        std::snprintf(note, sizeof note, " (vsync off: display sync off, the display link at %d Hz)",
                      app.display_hz / std::max(1, ctl.swap_interval));
    std::fprintf(stderr,
                 "vorlyn: window %dx%d pixels (screen usable %dx%d pixels, %.3f pixels a window unit)%s, display "
                 "%d Hz, swap interval %d%s, fullscreen %s, filter %s\n",
                 size.width, size.height, screen.usable_w, screen.usable_h, scale,
                 app.start_fullscreen ? " (fullscreen)" : "", app.display_hz, ctl.vsync_off ? 0 : ctl.swap_interval,
                 note, fullscreen_mode_name(ctl.mode), scale_filter_name(ctl.filter));
    if (app.play) desc.title = "Orvanta (vorlyn)";
    app.options.fullscreen = app.start_fullscreen;
    app.options.fullscreen_mode = ctl.mode;
    app.options.filter = ctl.filter;
}

// The command line comes first, with the scale ahead of the size, then the configuration, then a
// default by kind of run. A headless run skips the last two, so without options render_res and
// msaa keep what the application already holds.
void render_plan(const StartOptions& options, bool headless, App& app) {
    std::string text = options.render_res;
    std::string msaa = options.msaa;
    if (!options.render_scale.empty()) {
        text = options.render_scale;
        // A bare "75" becomes "75%", the form the common parser reads as a scale.
        if (text.back() != '%') text += '%';
    }
    if (!headless) {
        // Asks whether the keys are present, since app.options holds a value either way and a
        // built-in one must not pass for the user's choice.
        const bool has_render = app.config.has("window", "render_scale") || app.config.has("window", "render_res");
        if (text.empty()) {
            if (app.options.render_scale > 0 && has_render) {
                text = std::to_string(app.options.render_scale) + "%";
            } else if (has_render) {
                text = app.options.render_res_text;
                app.render_res_from_config = !text.empty();
            } else {
                text = app.play ? "window" : "native";
            }
        }
        if (msaa.empty()) msaa = app.config.has("window", "msaa") ? std::to_string(app.options.msaa) : app.play ? "4" : "1";
    }
    if (!text.empty() && !parse_render_res(text, app.render_res))
        std::fprintf(stderr, "vorlyn: unknown render size %s (native, window, N%%, WxH such as 2560x1440)\n",
                     text.c_str());
    if (!msaa.empty() && !parse_msaa(msaa, app.msaa))
        std::fprintf(stderr, "vorlyn: unknown msaa %s (1, 2, 4, 8)\n", msaa.c_str());
    // Only mode 1 carries a percentage; in other modes the stored scale stays, and
    // app.render_scale follows it.
    if (app.render_res.mode == 1) app.options.render_scale = app.render_res.percent;
    app.render_scale = app.options.render_scale;
    app.options.msaa = app.msaa;
}

// Has to run after the developer walk, because it reads flow_frames and shot to decide whether
// menu input runs: a batch or a picture run leaves it off.
void menu_input_plan(App& app) {
    MenuInputSettings& m = menu_input_settings();
    m.hints = app.options.hints;
    parse_glyph_style(app.options.glyphs, m.glyphs);
    m.run = app.flow_frames < 0 && app.shot.empty();
    if (const std::string v = env_text("VL_MENU_HINTS"); !v.empty()) {
        // The switch overrides that decision. Anything but "off" turns input on, and a text that
        // names no device selects none.
        m.run = v != "off";
        const InputDevice device = v == "xbox"          ? InputDevice::xbox
                                   : v == "playstation" ? InputDevice::playstation
                                   : v == "switch"      ? InputDevice::nintendo
                                   : v == "wheel"       ? InputDevice::wheel
                                   : v == "mouse"       ? InputDevice::mouse
                                                        : InputDevice::none;
        input_device_set(device);
    }
}

AppDescription process_entry(int argc, char** argv) {
    // Unbuffered first of all, so that lines already written are not lost if the process dies
    // abruptly.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    crash_install();
    StartOptions options;
    startup(argc, argv, options);
    road_probe_debug();
    if (switch_set("VL_AS_SWEEP")) std::exit(ui_script_sweep(env_text("VL_AS_SWEEP"), 240));

    std::string fatal;
    // Does not return, so the steps after each check can rely on its success. The message brings
    // its own line end.
    const auto stop = [&] {
        std::fputs(fatal.c_str(), stderr);
        std::exit(2);
    };
    if (!dev_options_walk(argc, argv, G, fatal)) stop();
    menu_input_plan(G);
    if (!car_numbers_ok(G, fatal)) stop();
    // The menus' LAN link opens before the window and the pictures are set up, so that what the other
    // cabinets announce has arrived when the first screen decides by it.
    if (net::LinkConfig link = G.replay.versus_link_config(); G.use_flow && (link.node >= 0 || !link.relay.empty()))
        G.replay.versus_open_link(link);

    AppDescription desc;
    desc.hidden = G.quiet_window;
    if (!options.headless) {
        // The screen can be asked about only once the desktop's video runs; when it cannot start, the
        // window's opening says why.
        window::start_video(nullptr);
        ScreenQuery screen;
        screen.ok = main_screen_usable(screen.usable_w, screen.usable_h, screen.scale);
        // Drops anything a failed query may have filled in, so the plan sees either a full answer
        // or the defaults.
        if (!screen.ok) screen = ScreenQuery{};
        window_plan(options, screen, vl::display_hz(), G, desc);
    }
    render_plan(options, options.headless, G);

    prof::on();  // an opt-in profiler starts listening before the first device open or load
    sound_device_cost_hook(prof::audio_add);
    sound_device_volume(G.options.volume / 100.0f);
    // Only an interactive flow opens the device this early, and the keep-open setting goes in
    // before the opening.
    if (G.use_flow && G.flow_frames < 0) {
        sound_device_keep_open(true);
        sound_device_open();
    }
    // Handed the address of G.options, so this follows the plans that change them. Without a
    // configuration file the path falls back to one in the user folder.
    pause_menu().setup(&G.options, G.config.file.empty() ? user_dir() + "/vorlyn.ini" : G.config.file);
    install_hooks();
    perf_set(G.options.perf_overlay);
    {
        // The device may already be open by now, so the gains change under the sound system's
        // lock. Settings are percentages: 80 becomes 0.8.
        audio::SysSound& sound = audio::sys_sound();
        std::lock_guard<std::mutex> lock(sound.mutex);
        sound.bgm_user = G.options.bgm / 100.0f;
        sound.se_user = G.options.se / 100.0f;
    }
    audio::set_race_user_gains(G.options.engine / 100.0f, G.options.car_se / 100.0f);
    return desc;
}

}  // namespace vl
