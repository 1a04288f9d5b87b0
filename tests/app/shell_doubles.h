// Recording doubles of the subsystems the event entry, the shut-down and the hooks reach, and a scope that
// puts them in place on a clean application state (and takes them out again).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/events.h"
#include "app/hooks.h"
#include "app/present.h"
#include "app/window_ctl.h"
#include "config/keys.h"
#include "config/pad_raw.h"

namespace vl::test {

inline std::string fmt_float(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Calls that would act on a subsystem append one text line to `calls`, in the order they arrive,
// so a test can check the sequence as well as the presence of a call. Plain state queries answer
// from the public fields and leave no line.
class RecordingShell : public ShellPeers {
public:
    std::vector<std::string> calls;
    // Set by the test before it sends an event. `menu` also changes during the run: menu_show sets
    // it, while menu_hide and menu_button clear it, so later menu_shown answers follow the calls
    // made so far.
    bool launcher = false, editing = false, editor_takes = false, menu = false, capturing = false;
    bool has_back = false, wants_text = false;

    bool launcher_shown() override { return launcher; }
    void launcher_event(const window::Event& e, float x, float y) override {
        calls.push_back("launcher " + std::to_string(int(e.type)) + " " + fmt_float(x) + " " + fmt_float(y));
    }
    bool text_editing() override { return editing; }
    // Both records and answers: the line carries only the event type, not the position, and the
    // result is whatever the test put in `editor_takes`.
    bool text_event(const window::Event& e, float, float) override {
        calls.push_back("editor " + std::to_string(int(e.type)));
        return editor_takes;
    }
    bool menu_shown() override { return menu; }
    // Bools are written as 1 or 0, so page 2 with the flag set reads "menu_show 2 1".
    void menu_show(int page, bool flag) override {
        menu = true;
        calls.push_back("menu_show " + std::to_string(page) + " " + std::to_string(flag));
    }
    void menu_hide() override {
        menu = false;
        calls.push_back("menu_hide");
    }
    void menu_button() override {
        menu = false;
        calls.push_back("menu_button");
    }
    void menu_save() override { calls.push_back("menu_save"); }
    void menu_key(int code, uint32_t mods, bool repeat) override {
        calls.push_back("menu_key " + std::to_string(code) + " " + std::to_string(mods) + " " + std::to_string(repeat));
    }
    void menu_key_up(int code) override { calls.push_back("menu_key_up " + std::to_string(code)); }
    void menu_mouse(int kind, float x, float y, float scroll) override {
        calls.push_back("menu_mouse " + std::to_string(kind) + " " + fmt_float(x) + " " + fmt_float(y) + " " +
                        fmt_float(scroll));
    }
    bool menu_capturing() override { return capturing; }
    bool screen_has_back() override { return has_back; }
    bool screen_wants_text() override { return wants_text; }
    void screen_text(uint32_t cp) override { calls.push_back("text " + std::to_string(cp)); }
    void flow_mouse(int kind, float x, float y, float scroll) override {
        calls.push_back("flow_mouse " + std::to_string(kind) + " " + fmt_float(x) + " " + fmt_float(y) + " " +
                        fmt_float(scroll));
    }
    void flow_open_settings() override { calls.push_back("settings"); }
    void replay_event(const window::Event& e) override { calls.push_back("replay " + std::to_string(int(e.type))); }
    void ffb_focus(bool focused) override { calls.push_back("ffb_focus " + std::to_string(focused)); }
    // The fixed "fps" gives a caller that uses the returned text a known value to check.
    std::string perf_cycle() override {
        calls.push_back("perf_cycle");
        return "fps";
    }
    // From here on the shut-down calls only leave their names. Nothing ends or closes, so the test
    // keeps running and can compare their positions in `calls`.
    void quit() override { calls.push_back("quit"); }
    void heartbeat_stop() override { calls.push_back("heartbeat_stop"); }
    void update_stop() override { calls.push_back("update_stop"); }
    void ffb_shutdown() override { calls.push_back("ffb_shutdown"); }
    void race_leave() override { calls.push_back("race_leave"); }
    void bookkeeping_save() override { calls.push_back("bookkeeping_save"); }
    void sound_report() override { calls.push_back("sound_report"); }
    void sound_close() override { calls.push_back("sound_close"); }
    void gpu_shutdown() override { calls.push_back("gpu_shutdown"); }
    void crash_run_end() override { calls.push_back("crash_run_end"); }

    // Matches a whole line, arguments included: "menu_key_up 27" is found, "menu_key_up" alone is
    // not.
    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    // rfind with position 0 tests the start of the line only. "menu_key" also matches "menu_key_up
    // 27"; "menu_key " with its trailing space does not.
    bool called_prefix(const std::string& prefix) const {
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
};

class RecordingHooks : public HookPeers {
public:
    std::vector<std::string> calls;
    VersusLinkNow link;
    int title_answer = 1;
    std::string title_reason;
    std::string car_name;
    bool online = false;

    void se(int tone, int bank) override { calls.push_back("se " + std::to_string(tone) + " " + std::to_string(bank)); }
    void open_folder(const std::string& path) override { calls.push_back("open " + path); }
    VersusLinkNow versus_link() override { return link; }
    // `reason` may be null. Otherwise it is overwritten whatever the answer is, with an empty text
    // unless the test set `title_reason`.
    int flow_title_state(std::string* reason) override {
        if (reason) *reason = title_reason;
        return title_answer;
    }
    std::string selected_car_name() override { return car_name; }
    bool net_enabled() override { return online; }
    void apply_options() override { calls.push_back("apply"); }
};

// The doubles in place and the application state the event entry reads set to a plain developer run with
// the stage filling a 1360x768 window; everything is put back afterwards.
class ShellScope {
public:
    // The registered pointers lead to this object's own members, so the doubles serve only while
    // the scope lives. Use one scope at a time: the destructor registers null rather than the
    // peers found here.
    ShellScope() {
        set_shell_peers(&shell);
        set_hook_peers(&hooks);
        reset_app();
    }
    // The body runs before the members are destroyed, so the pointers are cleared while both
    // doubles still exist.
    ~ShellScope() {
        set_shell_peers(nullptr);
        set_hook_peers(nullptr);
        reset_app();
    }
    // Static and independent of the doubles: calling it in the middle of a test resets the
    // application state but keeps the recorded calls and the answers set so far.
    static void reset_app() {
        G.play = false;
        G.use_flow = false;
        G.flow_frames = -1;
        G.racing = G.event_scene_on = G.menu_scene_on = false;
        // Destroyed and built again in the same storage, which gives a fresh Flow at an unchanged
        // address without assigning one.
        G.flow.~Flow();
        new (&G.flow) Flow();
        G.shot.clear();
        G.course.clear();
        G.replay.source_path.clear();
        G.replay.config_link_set = false;
        G.mouse_held = false;
        G.scene_lever_keys = false;
        G.scene_lever = 0;
        G.title_after_results = false;
        G.test_config = false;
        G.options = AppOptions{};
        G.orbit_yaw = 2.3f;
        G.orbit_pitch = 0.12f;
        G.orbit_distance = 55.0f;
        G.yaw = G.pitch = 0;
        std::fill(std::begin(G.keys_down), std::end(G.keys_down), false);
        g_script_entered.clear();
        g_script_label.clear();
        g_menu_request = 0;
        *window_ctl() = WindowCtl{};
        key_bindings() = default_key_bindings();
        pad_script() = PadScript{};
        // With the picture at 0, 0 and as large as the stage, a mouse position in the window is
        // also the stage position: 680, 384 is the middle of both.
        set_picture_rect(PresentRect{0, 0, 1360, 768, false});
    }
    RecordingShell shell;
    RecordingHooks hooks;
};

// Fields not set here, such as the mouse position, keep the defaults of window::Event.
inline window::Event key_event(window::EventType type, int code, uint32_t mods = 0, bool repeat = false) {
    window::Event e;
    e.type = type;
    e.key_code = code;
    e.modifiers = mods;
    e.key_repeat = repeat;
    return e;
}

// The button is filled in for every type, moves and scrolls included. A scroll needs the arguments
// before it spelled out: x, y, kMouseLeft, 0, 0, 1 gives scroll_y 1 with no movement.
inline window::Event mouse_event(window::EventType type, float x, float y, int button = window::kMouseLeft, float dx = 0,
                            float dy = 0, float scroll = 0) {
    window::Event e;
    e.type = type;
    e.mouse_x = x;
    e.mouse_y = y;
    e.mouse_button = button;
    e.mouse_dx = dx;
    e.mouse_dy = dy;
    e.scroll_y = scroll;
    return e;
}

}  // namespace vl::test
