#include "app/frame_loop.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/menu_car_tool.h"
#include "app/developer_outputs.h"
#include "app/events.h"
#include "app/key_script.h"
#include "app/launcher_start.h"
#include "app/log_bound.h"
#include "app/pace.h"
#include "app/picture.h"
#include "app/present.h"
#include "app/program_layers.h"
#include "app/flow_step.h"
#include "app/helper_wait.h"
#include "app/race_orchestration.h"
#include "app/window_shots.h"
#include "base/switches.h"
#include "platform/window.h"
#include "app/window_ctl.h"
#include "audio/sound_device.h"
#include "gpu/resolution.h"
#include "input/menu_input.h"
#include "config/pad_bindings.h"
#include "input/pad_poll.h"
#include "input/pause_menu.h"
#include "launcher/launcher.h"
#include "overlay/overlay.h"
#include "overlay/perf.h"
#include "overlay/profiler.h"
#include "screens/attract/test_settings.h"
#include "service/crash_notes.h"
#include "data/lang.h"

namespace vl {

namespace {

// The screen is one of the '|'-separated names of --flow-until (a run may end on whichever comes first).
bool screen_listed(const std::string& names, const std::string& screen) {
    for (size_t at = 0;;) {
        const size_t bar = names.find('|', at);
        if (names.compare(at, bar == std::string::npos ? std::string::npos : bar - at, screen) == 0) return true;
        if (bar == std::string::npos) return false;
        at = bar + 1;
    }
}

// Shared with the event callback.
double g_mouse_last = -1.0;   // steady seconds of the last mouse use; negative after keys or controllers
bool g_cursor_hidden = false;
bool g_key_since = false;     // a key went down since the last picture

// Framework key codes the free camera reads.
constexpr int kKeyA = 65, kKeyD = 68, kKeyE = 69, kKeyQ = 81, kKeyS = 83, kKeyW = 87, kKeyLeftShift = 340;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool idle_screen(const std::string& name) {
    return name.empty() || name == "attract" || name == "warning" || name == "test_mode" || name == "event_attract";
}

// The mouse cursor: hidden while keys or controllers are used in the menus, shown again otherwise.
void cursor_rule(bool controller_activity) {
    if (G.flow_frames < 0 && G.shot.empty() && G.use_flow) {
        const bool may_hide = !launcher().shown && !pause_menu().shown;
        bool recent = false;
        if (g_key_since || controller_activity)
            g_mouse_last = -1;
        else
            recent = g_mouse_last >= 0 && shell_now() - g_mouse_last <= 3.0;
        if (may_hide && !recent && !g_cursor_hidden) {
            window::show_mouse(false);
            g_cursor_hidden = true;
        } else if (!may_hide && g_cursor_hidden) {
            window::show_mouse(true);
            g_cursor_hidden = false;
        }
    }
    g_key_since = false;
}

// The free camera of the course picture tool, moved by the held keys.
void free_camera() {
    if (G.course.empty() || !G.replay.source_path.empty()) return;
    const float speed = float((G.keys_down[kKeyLeftShift] ? 3000.0 : 300.0) * window::frame_duration());
    const float fx = std::sin(G.yaw) * std::cos(G.pitch), fy = std::sin(G.pitch), fz = std::cos(G.yaw) * std::cos(G.pitch);
    auto move = [&](float x, float y, float z) {
        G.eye.x += x * speed;
        G.eye.y += y * speed;
        G.eye.z += z * speed;
    };
    if (G.keys_down[kKeyW]) move(fx, fy, fz);
    if (G.keys_down[kKeyS]) move(-fx, -fy, -fz);
    if (G.keys_down[kKeyD]) move(-std::cos(G.yaw), 0, std::sin(G.yaw));
    if (G.keys_down[kKeyA]) move(std::cos(G.yaw), 0, -std::sin(G.yaw));
    if (G.keys_down[kKeyE]) G.eye.y += speed;
    if (G.keys_down[kKeyQ]) G.eye.y -= speed;
}

// The test mode's sound level: the attract volume on the attract screen, the game volume elsewhere and
// during races.
void test_sound() {
    static float last = 1.0f;
    const std::string& screen = G.flow.screen_name;
    const bool attract =
        !G.racing && (screen == "attract" || (screen == "test_mode" && test_mode_attract_level()));
    const float level = test_sound_level(attract);
    if (level != last)
        std::fprintf(stderr, "test mode: sound level x%.4f (%s volume, flow frame %d)\n", level,
                     attract ? "attract" : "game", G.flow.frame);
    last = level;
    sound_device_level(level);
}

// Race and tool pictures: the free camera, the race advance, the picture and its developer outputs.
void race_picture(int steps, bool unpaced) {
    free_camera();
    if (!unpaced) {
        G.picture_frame += steps;
        if (G.picture_frame > 99999.95211734009) G.picture_frame = 0;
    }
    // Inside a batch of flow frames each flow step advances the race by one logic step; outside it (and on
    // every picture after it) the picture's due steps do.
    if (!unpaced && !G.replay.source_path.empty() && !G.event_scene_on) {
        const double t0 = prof::on() ? prof::now_ms() : 0;
        if (G.replay.replay.from_scene == 1 && G.event_layer.active) {
            for (int i = 0; i < steps; ++i) {
                G.replay.advance_scene(scene_speed());
                G.event_layer.update(G.replay.scene_time);
            }
        } else {
            G.replay.advance_frames(steps);
        }
        if (prof::on()) prof::add("sim", prof::now_ms() - t0);
        if (G.picture_count % 15 == 0 && !G.play) window::set_title(G.replay.title());
    }
    if (shot_sequence(unpaced) && G.picture_count >= 2) shot_sequence_advance();
    const RenderTarget& target = draw_picture(unpaced);
    if (G.use_flow && G.racing) G.flow.draw_race_overlay(target);
    present(target, present_frame(), G.present);
    prof::picture_end();
    developer_outputs(target, unpaced);
}

// Menu pictures: the flow's stage, or a 3D scene with the menus drawn over it.
void menu_picture() {
    const RenderTarget* shown = nullptr;
    // A menu scene, or a story's event scene playing under TIPS01 (event request 2).
    if (G.menu_scene_on || G.flow.context.event_request == 2) {
        const RenderTarget& target = draw_picture(!G.shot.empty());
        G.flow.draw(target);
        present(target, present_frame(), G.present);
        shown = &target;
    } else {
        render_flow_stage();
        const RenderTarget& target = fill_stage_edges(G.flow_target, G.present);
        present(target, present_frame(), G.present);
        shown = &target;
        if ((G.picture_count + 1) % 30 == 0 && G.flow_frames < 0 && !G.play)
            window::set_title("vorlyn flow: " + G.flow.screen_name + " frame " + std::to_string(G.flow.frame));
    }
    // A developer run ends here as on a race picture: a flow left on its menus (unpaced, it never moves)
    // would otherwise run on with nothing written.
    if (++G.picture_count == 2 && !G.play && developer_output_asked()) {
        plain_picture_outputs(*shown, true, "the flow's screen " + G.flow.screen_name + " (no race scene)");
        window::request_quit();
    }
    prof::picture_end();
}

// A picture drawn inside a batch of flow frames (VL_FLOW_DRAW_EVERY): shown and counted as a live picture
// is, so that the window and its shots (VL_WINDOW_SHOT) see the race or the menus as the batch runs them.
void batch_picture() {
    ++G.pictures;
    if (G.racing) {
        G.replay.build_all_at_once = true;
        const RenderTarget& target = draw_picture(true);
        G.replay.build_all_at_once = false;
        G.flow.draw_race_overlay(target);
        present(target, present_frame(), G.present);
    } else {
        render_flow_stage();
        present(fill_stage_edges(G.flow_target, G.present), present_frame(), G.present);
    }
}

void flow_part(int steps) {
    const prof::Lap lap("flow/step");
    if (G.flow_frames >= 0) {
        if (!G.flow_batch_done) {
            G.flow_batch_done = true;
            run_flow_batch();
        }
    } else {
        for (int i = 0; i < steps; ++i) flow_step(false);
        if (G.flow.quit) window::request_quit();
    }
    test_sound();
}

}  // namespace

PresentFrame present_frame() {
    PresentFrame f;
    f.filter = window_ctl()->filter;
    f.brightness = G.options.brightness;
    f.layers = draw_program_layers;
    f.before_commit = program_layers_submit;
    f.after_commit = [](const RenderTarget& target) {
        helper_wait_shown(target);
        script_track_screens();
        window_shots(target);
    };
    return f;
}

void shell_key_since() { g_key_since = true; }

void shell_mouse_used(double now) {
    g_mouse_last = now;
    if (g_cursor_hidden) {
        window::show_mouse(true);
        g_cursor_hidden = false;
    }
}

std::pair<std::string, bool> heartbeat_for_picture() {
    if (launcher().shown) return {"launcher", false};
    if (G.use_flow) {
        const std::string& screen = G.flow.screen_name;
        const FlowContext& ctx = G.flow.context;
        // A race carries the card as the menus do, so that the server sees who races.
        const bool card = ctx.card_in && !ctx.store_event && screen != "card";
        if (G.racing || G.event_scene_on) return {"race", card};
        if (idle_screen(screen)) return {"idle", false};
        return {"menu", card};
    }
    return {G.replay.source_path.empty() ? "menu" : "race", false};
}

void controller_notices(const PadRaw& pad) {
    if (pad.connected == G.last_pad_connected && (!pad.connected || pad.name == G.last_pad_name)) return;
    const std::string shown_name = pad.name + (pad.wheel ? tr(" (racing wheel)") : std::string());
    if (pad.connected && G.last_pad_connected)
        overlay().notice(tr("controller in use: $1", {shown_name}), 3);
    else if (pad.connected)
        overlay().notice(tr("controller connected: $1", {shown_name}), 3);
    else
        overlay().notice(tr("controller disconnected: $1", {G.last_pad_name}), 3);
    G.last_pad_connected = pad.connected;
    G.last_pad_name = pad.name;
    if (!pad.connected || !pad.wheel || !pad.rig) return;
    const PadState mapped = pad_map(pad);
    const uint32_t gas = 1u << pad_slot_index("gas"), brake = 1u << pad_slot_index("brake");
    if ((mapped.bound & gas) && (mapped.bound & brake)) {
        if (pad.rig_gas > 0.5f || pad.rig_brake > 0.5f)
            overlay().notice(tr("$1: a pedal reads pressed at rest: bind it in Settings > Controls > Wheel Bindings...",
                                {pad.name}),
                             8);
    } else {
        overlay().notice(tr("$1: bind the pedals in Settings > Controls > Wheel Bindings...", {pad.name}), 8);
    }
}

void unusable_device_notices(const std::vector<PadDeviceInfo>& devices) {
    for (const PadDeviceInfo& d : devices) {
        if (d.kind != PadKind::other || d.wheel != 0) continue;
        const std::string key = pad_device_key(d);
        bool warned = false;
        for (const std::string& w : G.warned_devices) warned = warned || w == key;
        if (warned) continue;
        G.warned_devices.push_back(key);
        overlay().notice(
            tr("$1: not a wheel or a gamepad: not used (Settings > Controls > Wheel Bindings... can bind it)", {d.name}),
            6);
    }
}

bool settings_hotkey_screen() {
    if (!G.use_flow || G.racing || G.event_scene_on || G.menu_scene_on) return false;
    return G.flow.screen_name == "attract" || G.flow.screen_name == "mode_select";
}

void run_flow_batch() {
    static bool raced = false;
    static int until_left = -1;
    static const int draw_every = switch_int("VL_FLOW_DRAW_EVERY").value_or(0);
    const std::string until = G.flow_until.substr(0, G.flow_until.find('+'));
    double longest = 0;
    int longest_frame = -1;
    for (int i = 1; i <= G.flow_frames && !G.flow.quit; ++i) {
        if (prof::on()) {
            const double t0 = prof::now_ms();
            flow_step(true);
            const double ms = prof::now_ms() - t0;
            if (ms >= 25.0) std::fprintf(stderr, "profile: flow frame %d: %.1f ms\n", G.flow.frame, ms);
            if (ms > longest) {
                longest = ms;
                longest_frame = G.flow.frame;
            }
        } else {
            flow_step(true);
        }
        // A race handed over counts also when a given result (VL_FLOW_RACE_RESULT) took its place at once.
        raced = raced || G.race_count > 0 || G.flow.context.race_handed_over || G.flow.races_handed_over > 0;
        if (!G.flow_until.empty() && raced && !G.racing && !G.event_scene_on && until_left < 0 &&
            screen_listed(until, G.flow.screen_name)) {
            std::fprintf(stderr, "flow: frame %d: reached %s (--flow-until)\n", G.flow.frame, G.flow_until.c_str());
            const size_t plus = G.flow_until.find('+');
            const int k = plus == std::string::npos ? 0 : std::atoi(G.flow_until.c_str() + plus + 1);
            until_left = k < 0 ? 0 : k;
        }
        if (until_left == 0) break;
        if (until_left > 0) --until_left;
        if (draw_every >= 1) {
            // A race is drawn at every Nth of its own frames, once each (a linked race can wait on a frame).
            static int64_t drawn_race_frame = -1;
            const int64_t race_frame = static_cast<int64_t>(G.replay.scene_time);
            if (G.racing ? race_frame % draw_every == 0 && race_frame != drawn_race_frame
                         : G.flow.frame % draw_every == 0) {
                if (G.racing) drawn_race_frame = race_frame;
                batch_picture();
            }
        }
    }
    if (prof::on()) std::fprintf(stderr, "profile: longest flow frame %d: %.1f ms\n", longest_frame, longest);
    std::fprintf(stderr, "flow: %d frames, screen %s%s\n", G.flow_frames, G.flow.screen_name.c_str(),
                 G.event_scene_on ? " (event scene)" : G.racing ? " (racing)" : "");
}

int controller_picture(int steps, const PadRaw& pad) {
    PauseMenu& pause = pause_menu();
    const InputDevice before = input_device();
    input_device_pad(pad);
    const InputDevice after = input_device();
    const bool activity =
        after != before || (after != InputDevice::none && after != InputDevice::mouse && pad_menu_bits(pad) != 0);
    cursor_rule(activity);
    controller_notices(pad);
    unusable_device_notices(pad_devices());

    const PadState mapped = pad_map(pad);
    const bool menu_down = mapped.menu;
    const bool press = menu_down && !G.menu_button_down;
    G.menu_button_down = menu_down;
    if (press && !pause.shown && settings_hotkey_screen()) {
        G.flow.open_settings();
        return steps;
    }
    if (!G.play) return steps;
    if (pause.shown) {
        pause.pad(pad, shell_now());
    } else if (press) {
        open_menu();
    }
    if (pause.shown) {
        ++G.pictures_paused;
        G.frames_not_run += steps;
        steps = 0;
    }
    return steps;
}

void frame() {
    // Prologue.
    window_fix_pixels();
    static int play_pictures = 0;
    if (G.play && !G.quiet_window && ++play_pictures == 300) updater_started_ok();
    const auto [state, card] = heartbeat_for_picture();
    heartbeat_state(state, card);
    log_bound_check();

    // While the launcher is shown every picture is the launcher's; else the developer menu-car view, which
    // is neither paced nor reads the controllers, shows its own; else every picture is of the third kind.
    if (!launcher().shown && G.menu_car_view) return menu_car_picture(present_frame());
    const bool unpaced = !G.paint_out.empty() || !G.shot.empty();
    perf_frame_begin();
    if (!unpaced) key_script();
    PauseMenu& pause = pause_menu();
    if (pause.shown) pause.tick(window::frame_duration());
    int steps = unpaced ? 0 : pace_picture();
    if (launcher().shown) return launcher_picture(present_frame());

    if (!unpaced) {
        PadRaw pad;
        pad_poll_raw(pad);
        steps = controller_picture(steps, pad);
    }
    G.picture_steps = steps;
    G.picture_paused = pause.shown;
    if (!unpaced) ffb_picture(now_seconds(), G.picture_paused);
    perf_frame_steps(steps);
    // A wait on the race logic in this picture shows pictures of its own, unless the picture is one of a run
    // that shows none between (a batch of flow frames, a shot).
    const HelperWaitPicture waits(!unpaced && G.flow_frames < 0);

    if (G.use_flow) {
        flow_part(steps);
        if (!G.racing) {
            menu_picture();
            return;
        }
    }
    race_picture(steps, unpaced);
}

}  // namespace vl
