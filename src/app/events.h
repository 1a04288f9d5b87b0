// The event entry and the shut-down. Every keyboard, text, mouse and focus event of the window, and every
// input the key script makes up, goes through event(), which decides who gets it: the launcher while it is
// shown, the settings panel's line editor while it edits, the pause menu while it is open, otherwise the
// menu flow, the race session and the program's own hot keys. It also keeps the held-key table, the mouse
// cursor's timer, the sound level on focus changes and the tool cameras. cleanup() fixes the order of the
// shut-down. Main thread only, between pictures.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace vl {

enum class KeyAction : int32_t;

// The application layer's event callback; scripted inputs come in here too.
void event(const window::Event& e);
// The application layer's clean-up callback.
void cleanup();
// Opens the pause menu on its main page; every held key and the race session's held inputs are let go.
void open_menu();
// A key of any chord of the action is held in `held` (512 flags), modifiers ignored; the keys the menus use
// for themselves (Escape, Enter, Tab, Backspace, the arrows, Page Up/Down, F1, keypad Enter, Space, W, A,
// S, D, Q, E) and codes outside 1..511 never count.
bool menu_binding_held(KeyAction action, const bool* held);
// The flow's text entry: a typed code point goes to the current screen when it takes text and the flow is
// neither starting a race nor handing one over.
void flow_text_input(uint32_t codepoint);

// What the event entry and the shut-down reach of the subsystems around the shell, one call each: the
// launcher, the settings panel and the pause menu, the flow's screens, the replay, the heartbeat thread, the
// bookkeeping, the sound device and the shut-down's steps. The defaults call the real subsystems; tests put
// recording doubles in their place.
class ShellPeers {
public:
    virtual ~ShellPeers() = default;
    virtual bool launcher_shown();
    virtual void launcher_event(const window::Event& e, float x, float y);
    virtual bool text_editing();
    virtual bool text_event(const window::Event& e, float x, float y);  // true: the editor took the event

    virtual bool menu_shown();
    virtual void menu_show(int page, bool flag);
    virtual void menu_hide();  // saves changed settings
    virtual void menu_button();  // the player's menu key: closes the menu, or has the settings panel ask first
    virtual void menu_save();
    virtual void menu_key(int code, uint32_t mods, bool repeat);
    virtual void menu_key_up(int code);
    virtual void menu_mouse(int kind, float x, float y, float scroll);  // 0 move, 1 left down, 2 scroll
    virtual bool menu_capturing();  // the menu waits for a key to bind

    virtual bool screen_has_back();  // the flow has a current screen with a back action
    virtual bool screen_wants_text();
    virtual void screen_text(uint32_t codepoint);
    virtual void flow_mouse(int kind, float x, float y, float scroll);  // 3: right down
    virtual void flow_open_settings();

    virtual void replay_event(const window::Event& e);
    virtual void ffb_focus(bool focused);
    virtual std::string perf_cycle();  // the new mode's name
    virtual void quit();

    // The shut-down's steps besides the pause menu.
    virtual void heartbeat_stop();
    virtual void update_stop();  // a download under way is cancelled, no update is put in place any more
    virtual void ffb_shutdown();
    virtual void race_leave();  // a race left without a result: the logic stopped, the race's files removed
    virtual void bookkeeping_save();
    virtual void sound_report();
    virtual void sound_close();
    virtual void gpu_shutdown();
    virtual void crash_run_end();
};

// null: the real peers.
void set_shell_peers(ShellPeers* peers);
ShellPeers& shell_peers();

// For std::atexit once the GPU layer is up: a run that ends with exit() while its pictures run (a start the
// flow refuses, a --post-input picture that does not load in a race, a developer report) takes the GPU side of
// the shut-down before the static objects go, which then make no GPU call. Nothing once the clean-up has
// ended the GPU layer.
void end_gpu_at_exit();

}  // namespace vl
