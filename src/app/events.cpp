/*
 * Sends each window event down a fixed chain of receivers and, at the end of the run, takes the
 * subsystems down in a fixed order. event() asks the receivers in turn, and an early return keeps
 * the event from everyone further down. Calls to the surrounding subsystems go through ShellPeers,
 * whose default methods at the end forward to the real objects, so a double can replace them. The
 * held-key table in G is shared state: event() fills it, while open_menu() and a loss of focus
 * clear it. cleanup() stops the users of the GPU before the GPU layer itself.
 */
#include "app/events.h"

#include "data/workers.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/frame_loop.h"
#include "app/helper_wait.h"
#include "app/pace.h"
#include "app/present.h"
#include "app/window_ctl.h"
#include "audio/sound_device.h"
#include "config/keys.h"
#include "data/workers.h"
#include "flow/card/ghost_files.h"
#include "gpu/render_target.h"
#include "input/ffb_state.h"
#include "input/menu_input.h"
#include "input/mouse_device.h"
#include "input/pause_menu.h"
#include "service/heartbeat.h"
#include "service/updater.h"
#include "launcher/launcher.h"
#include "overlay/perf.h"
#include "overlay/perf_cycle.h"
#include "overlay/settings_panel.h"
#include "platform/gfx.h"
#include "screens/attract/test_settings.h"
#include "service/crash_run.h"

namespace vl {

using window::EventType;

namespace {

// Framework key codes this file acts on.
constexpr int kSpace = 32, kEscape = 256, kEnter = 257, kTab = 258, kBackspace = 259, kRight = 262, kLeft = 263,
              kDown = 264, kUp = 265, kPageUp = 266, kPageDown = 267, kF1 = 290, kF3 = 292, kKpEnter = 335;
constexpr int kKeyA = 65, kKeyD = 68, kKeyE = 69, kKeyQ = 81, kKeyS = 83, kKeyW = 87;
// Highest key code accepted as an index into the held-key flags; codes are tested against it
// before indexing.
constexpr int kMaxKeyCode = 511;

// Not owned: only the pointer is kept, so the object behind it must live until another is set.
ShellPeers* g_peers = nullptr;

// Modifier bits outside kModMask are dropped first, so they cannot keep a chord from matching.
bool is(KeyAction a, const window::Event& e) {
    return key_bindings().is(a, e.key_code, static_cast<int>(e.modifiers & kModMask));
}

void toggle_fullscreen() { window_ctl()->request(window_ctl()->wanted == kWindowed); }

// Scrolling is left out, so stage_position gives (-1, -1) for it; mouse_use converts the scroll
// position itself.
bool mouse_event(const window::Event& e) {
    return e.type == EventType::mouse_down || e.type == EventType::mouse_up ||
           e.type == EventType::mouse_move;
}

// The stage position of a mouse event; (-1, -1) for other events.
void stage_position(const window::Event& e, float& x, float& y) {
    x = y = -1;
    if (mouse_event(e)) window_to_stage(e.mouse_x, e.mouse_y, x, y);
}

// The flow's mouse: only in the menus (no race, no event scene) and not during a flow batch.
void flow_mouse(ShellPeers& p, int kind, float x, float y, float scroll) {
    if (G.use_flow && !G.racing && !G.event_scene_on && G.flow_frames < 0) p.flow_mouse(kind, x, y, scroll);
}

// True from the request for a race through its hand-over. Escape is then no longer a screen's back
// key and typed text is dropped.
bool flow_race_flags() { return G.flow.context.race_requested || G.flow.context.race_handed_over; }

// While the launcher is shown it takes every event, focus changes included, so neither the held
// keys nor the sound level change below. A first press of the fullscreen key is used up here and
// not passed on.
bool launcher_event(ShellPeers& p, const window::Event& e) {
    if (!p.launcher_shown()) return false;
    if (e.type == EventType::key_down) {
        if (!e.key_repeat && is(KeyAction::fullscreen, e)) {
            toggle_fullscreen();
            return true;
        }
        input_device_key();
    }
    float x, y;
    stage_position(e, x, y);
    p.launcher_event(e, x, y);
    return true;
}

// Unlike the launcher, the editor may decline: its false lets the event go on through the rest of
// event().
bool line_editor_event(ShellPeers& p, const window::Event& e) {
    if (!p.text_editing()) return false;
    float x, y;
    stage_position(e, x, y);
    if (mouse_event(e)) shell_mouse_used(shell_now());
    if (e.type == EventType::key_down) input_device_key();
    return p.text_event(e, x, y);
}

// Notes the use of the mouse, then passes the event to the pause menu if it is open and otherwise
// to the flow. Button releases are ignored, and a button other than left or right counts as use of
// the mouse but goes to neither.
void mouse_use(ShellPeers& p, const window::Event& e) {
    const bool down = e.type == EventType::mouse_down;
    if (!down && e.type != EventType::mouse_scroll && e.type != EventType::mouse_move) return;
    float x = -1, y = -1;
    window_to_stage(e.mouse_x, e.mouse_y, x, y);
    input_device_mouse(e.mouse_dx, e.mouse_dy, down);
    shell_mouse_used(shell_now());
    const bool menu = p.menu_shown();
    if (down) {
        if (e.mouse_button == window::kMouseLeft) {
            menu ? p.menu_mouse(1, x, y, e.scroll_y) : flow_mouse(p, 1, x, y, e.scroll_y);
        } else if (e.mouse_button == window::kMouseRight) {
            // A right click goes back.
            menu ? p.menu_key(kEscape, 0, false) : flow_mouse(p, 3, x, y, e.scroll_y);
        }
    } else {
        // Only scrolls and moves get this far, as the test at the top let nothing else but presses
        // through.
        const int kind = e.type == EventType::mouse_scroll ? 2 : 0;
        menu ? p.menu_mouse(kind, x, y, e.scroll_y) : flow_mouse(p, kind, x, y, e.scroll_y);
    }
}

void pause_menu_event(ShellPeers& p, const window::Event& e) {
    if (e.type == EventType::key_down) {
        input_device_key();  // the menu's prompts turn to the keys as soon as one is pressed
        // While the menu waits for a key to bind, the fullscreen and menu keys go to menu_key like
        // any other, so that they can be bound themselves. Escape takes that way even when it is
        // bound to the menu action.
        const bool capturing = p.menu_capturing();
        if (!e.key_repeat && !capturing && is(KeyAction::fullscreen, e))
            toggle_fullscreen();
        else if (is(KeyAction::menu, e) && e.key_code != kEscape && !capturing && !e.key_repeat)
            p.menu_button();
        else
            p.menu_key(e.key_code, e.modifiers, e.key_repeat);
    } else if (e.type == EventType::key_up) {
        p.menu_key_up(e.key_code);
    }
}

void tool_camera_drag(const window::Event& e) {
    // The lower limit keeps the divisions below away from zero. Dividing by the scale makes a drag
    // equally strong on dense displays: 100 pixels at scale 2 turn the yaw by 50 * 0.005 = 0.25.
    const float dpi = std::max(window::dpi_scale(), 0.01f);
    if (!G.course.empty()) {
        G.yaw += -e.mouse_dx / dpi * 0.005f;
        G.pitch = std::clamp(G.pitch - e.mouse_dy / dpi * 0.005f, -1.5f, 1.5f);
    } else {
        G.orbit_yaw += e.mouse_dx / dpi * 0.01f;
        G.orbit_pitch = std::clamp(G.orbit_pitch + e.mouse_dy / dpi * 0.01f, -0.2f, 1.4f);
    }
}

// Steps the lever within -1 to 6. Down from 3 gives 2, and from 0 or -1 gives -1; up from -1 gives
// 0, and from 5 or 6 gives 6.
void scene_lever(const window::Event& e) {
    if (is(KeyAction::shift_down, e)) G.scene_lever = std::max(G.scene_lever, 0) - 1;
    if (is(KeyAction::shift_up, e)) G.scene_lever = std::min(G.scene_lever, 5) + 1;
    for (KeyAction a : {KeyAction::gear1, KeyAction::gear2, KeyAction::gear3, KeyAction::gear4, KeyAction::gear5,
                        KeyAction::gear6, KeyAction::gear_r, KeyAction::gear_n}) {
        if (!is(a, e)) continue;
        const int select = key_gear_select(a);
        // Selections of 6 and above are stored as -1.
        G.scene_lever = select < 6 ? select : -1;
    }
}

}  // namespace

// The order of the tests is the order of priority. F3, focus and mouse handling stand above the
// pause menu's return and so work while it is open. The held-key table stands below it, so keys
// pressed or released in the menu do not touch the table; open_menu() has emptied it beforehand.
void event(const window::Event& e) {
    if (helper_wait_event(e)) return;  // a wait on the race logic takes the events while it goes on
    ShellPeers& p = shell_peers();
    const EventType type = e.type;
    const bool key_down = type == EventType::key_down, key_up = type == EventType::key_up;

    if (launcher_event(p, e)) return;
    if (line_editor_event(p, e)) return;

    if (key_down && e.key_code == kF3 && !e.key_repeat && G.shot.empty()) {
        G.options.perf_overlay = p.perf_cycle();
        std::fprintf(stderr, "vorlyn: performance overlay %s (F3)\n", G.options.perf_overlay.c_str());
    }

    // Muting depends on the option, but gaining focus sets the level in any case, so the sound
    // also returns if the option was turned off meanwhile. A volume of 80 becomes 0.8.
    if (type == EventType::unfocused && G.options.mute_unfocused) sound_device_volume(0.0f);
    if (type == EventType::focused || type == EventType::unfocused) p.ffb_focus(type == EventType::focused);
    if (type == EventType::focused) sound_device_volume(static_cast<float>(G.options.volume) / 100.0f);

    // Has to precede the pause menu's return: pause_menu_event handles keys only, and the menu
    // gets its mouse input through this call.
    mouse_use(p, e);

    if (p.menu_shown()) {
        pause_menu_event(p, e);
        return;
    }

    if (key_down) {
        input_device_key();
        shell_key_since();
    }
    if (type == EventType::mouse_down) G.mouse_held = true;
    if (type == EventType::mouse_up) G.mouse_held = false;

    const bool menus_up = G.use_flow && !G.racing && !G.event_scene_on;
    // Characters typed with Ctrl or Cmd held belong to shortcuts and are not entered as text.
    if (type == EventType::char_ && menus_up && G.flow_frames < 0 && (e.modifiers & (kModCtrl | kModCmd)) == 0)
        flow_text_input(e.char_code);

    // Escape serves as the screen's back key only in the menus, with no race on its way and a
    // screen that has a back action. It is then recorded as held and does not open the pause menu
    // below.
    const bool back = (key_down || key_up) && e.key_code == kEscape && menus_up && !flow_race_flags() &&
                      p.screen_has_back();
    // The range test protects the table from negative and large codes. A release clears its flag
    // under all conditions, so no key stays held because the state changed between press and
    // release.
    if ((key_down || key_up) && e.key_code >= 0 && e.key_code <= kMaxKeyCode) {
        // The Escape that opens the pause menu is not also a held key.
        if (key_up) G.keys_down[e.key_code] = false;
        else if (e.key_code != kEscape || !menus_up || back) G.keys_down[e.key_code] = true;
    }

    if (key_down && e.key_code == kF1 && !e.key_repeat && settings_hotkey_screen()) p.flow_open_settings();

    if (type == EventType::mouse_move && G.mouse_held) tool_camera_drag(e);

    // With the flow in use the replay gets events only during a race proper; in an event scene the
    // lever keys below are read instead.
    if (!G.replay.source_path.empty() && (!G.use_flow || (G.racing && !G.event_scene_on))) p.replay_event(e);

    if (G.use_flow && G.scene_lever_keys && G.event_scene_on && key_down) scene_lever(e);

    if (key_down && !e.key_repeat) {
        if (!back) {
            // In play the menu action opens the pause menu and the quit action is not looked at;
            // otherwise only quit counts.
            if (G.play) {
                if (is(KeyAction::menu, e)) open_menu();
            } else if (is(KeyAction::quit, e)) {
                p.quit();
            }
        }
        if (is(KeyAction::fullscreen, e)) toggle_fullscreen();
    }

    if (type == EventType::mouse_scroll)
        G.orbit_distance = std::clamp(G.orbit_distance * (1.0f - 0.05f * e.scroll_y), 25.0f, 400.0f);

    // A key released while another window has the focus sends no release here and would stay held.
    // With the pause menu open this line is not reached, but the table is empty then.
    if (type == EventType::unfocused) std::fill(std::begin(G.keys_down), std::end(G.keys_down), false);
}

void open_menu() {
    ShellPeers& p = shell_peers();
    std::fill(std::begin(G.keys_down), std::end(G.keys_down), false);
    if (!G.replay.source_path.empty()) {
        // A made-up loss of focus makes the replay let go of its inputs. It goes straight to the
        // replay and not through event(), so the sound is not muted by it.
        window::Event unfocused;
        unfocused.type = EventType::unfocused;
        p.replay_event(unfocused);
    }
    p.menu_show(0, false);
}

// Goes through all chords of the action, so an action bound to both Escape and another key still
// counts through the other key.
bool menu_binding_held(KeyAction action, const bool* held) {
    static constexpr int kMenuKeys[] = {kEscape, kEnter, kTab,  kBackspace, kRight, kLeft,  kDown,  kUp, kPageUp,
                                        kPageDown, kF1,  kKpEnter, kSpace,  kKeyW,  kKeyA, kKeyS, kKeyD, kKeyQ, kKeyE};
    for (const KeyChord& c : key_bindings().of(action)) {
        // Must come before held is indexed, as a chord's code may lie outside the table.
        if (c.key < 1 || c.key > kMaxKeyCode) continue;
        if (std::find(std::begin(kMenuKeys), std::end(kMenuKeys), c.key) != std::end(kMenuKeys)) continue;
        if (held[c.key]) return true;
    }
    return false;
}

void flow_text_input(uint32_t codepoint) {
    ShellPeers& p = shell_peers();
    if (flow_race_flags() || !p.screen_wants_text()) return;
    p.screen_text(codepoint);
}

// The order matters: threads and downloads stop first, then settings and race files are settled,
// then the sound closes, and the GPU layer goes only after the workers and the launcher's objects.
void cleanup() {
    remove_helper_wait();  // no picture is shown for a wait from here on
    ShellPeers& p = shell_peers();
    p.heartbeat_stop();
    p.update_stop();
    p.ffb_shutdown();
    // Hiding an open menu already saves changed settings, so the separate save is for a closed
    // menu, and only in play outside a flow batch.
    if (p.menu_shown())
        p.menu_hide();
    else if (G.play && G.flow_frames < 0)
        p.menu_save();
    if (G.use_flow) {
        p.race_leave();
        p.bookkeeping_save();
    }
    p.sound_report();
    p.sound_close();
    // No background job may still make or use GPU objects once the GPU layer is gone.
    stop_workers();
    launcher().close();  // its car picture's GPU objects go before the GPU layer
    p.gpu_shutdown();
    // Last: anything failing before this counts as an unclean exit at the next start.
    p.crash_run_end();
}

// Does nothing after cleanup(), because gpu_shutdown has ended the layer and is_valid() is false.
// Otherwise the workers stop first, so that none uses a GPU object while it is destroyed.
void end_gpu_at_exit() {
    if (!gfx::is_valid()) return;
    stop_workers();
    // The real step: a test's doubles may be gone by now. A launcher made before this handler was installed
    // is destroyed after it, without GPU calls; one made later has let its objects go already.
    ShellPeers real;
    real.gpu_shutdown();
}

void set_shell_peers(ShellPeers* peers) { g_peers = peers; }

ShellPeers& shell_peers() {
    // Made on the first call and kept for the run; it is used whenever no other object is set.
    static ShellPeers real;
    return g_peers ? *g_peers : real;
}

// ---------------------------------------------------------------------------------------------------------
// The real peers.

bool ShellPeers::launcher_shown() { return launcher().shown; }
void ShellPeers::launcher_event(const window::Event& e, float x, float y) { launcher().event(e, x, y); }
bool ShellPeers::text_editing() { return settings_text_editor() != nullptr; }
bool ShellPeers::text_event(const window::Event& e, float x, float y) {
    // Fetched anew for each event, since the editor may have closed since text_editing() was
    // asked; without one the event counts as not taken.
    SettingsPanel* editor = settings_text_editor();
    return editor && editor->text_event(e, x, y);
}

bool ShellPeers::menu_shown() { return pause_menu().shown; }
void ShellPeers::menu_show(int page, bool flag) { pause_menu().show(page, flag); }
void ShellPeers::menu_hide() { pause_menu().hide(); }
void ShellPeers::menu_button() { pause_menu().menu_button(); }
void ShellPeers::menu_save() { pause_menu().save(); }
void ShellPeers::menu_key(int code, uint32_t mods, bool repeat) { pause_menu().key(code, mods, repeat); }
void ShellPeers::menu_key_up(int code) { pause_menu().key_up(code); }
void ShellPeers::menu_mouse(int kind, float x, float y, float scroll) { pause_menu().mouse(kind, x, y, scroll); }
bool ShellPeers::menu_capturing() { return pause_menu().capturing(); }

bool ShellPeers::screen_has_back() { return G.flow.screen_has_back(); }
bool ShellPeers::screen_wants_text() { return G.flow.screen_wants_text(); }
void ShellPeers::screen_text(uint32_t codepoint) { G.flow.text_input(codepoint); }
void ShellPeers::flow_mouse(int kind, float x, float y, float scroll) { G.flow.mouse(kind, x, y, scroll); }
void ShellPeers::flow_open_settings() { G.flow.open_settings(); }

void ShellPeers::replay_event(const window::Event& e) { G.replay.event(e); }
// The vl:: is needed here and in the like-named methods below: inside the class the plain name
// finds the member first, and this call would then repeat itself without end.
void ShellPeers::ffb_focus(bool focused) { vl::ffb_focus(focused); }
std::string ShellPeers::perf_cycle() { return perf_mode_name(vl::perf_cycle()); }
void ShellPeers::quit() { window::request_quit(); }

void ShellPeers::heartbeat_stop() { vl::heartbeat_stop(); }
void ShellPeers::update_stop() { updater_shutdown(); }
void ShellPeers::ffb_shutdown() { vl::ffb_shutdown(); }
void ShellPeers::race_leave() {
    FlowContext& ctx = G.flow.context;
    // With no sampling_out there are no race files to drop, and the logic is not stopped here.
    if (ctx.sampling_out.empty()) return;
    // The logic writes the race's files as it stops: stopped here, they go with the race left unfinished.
    G.replay.end_rire();
    drop_race_files(ctx);
}
void ShellPeers::bookkeeping_save() { test_bookkeeping_save(); }
void ShellPeers::sound_report() { sound_device_report(); }
void ShellPeers::sound_close() {
    sound_device_close();
    G.replay.audio.finish_capture();  // before the run's status is settled
}
// The view and the targets are released while the GPU layer still exists, so gfx::shutdown() has
// to stay last.
void ShellPeers::gpu_shutdown() {
    G.menu_car_view.reset();
    destroy_render_target(G.flow_target);
    destroy_scene_targets(G.scene_targets);
    release_present(G.present);
    gfx::shutdown();
}
void ShellPeers::crash_run_end() { vl::crash_run_end(); }

}  // namespace vl
