// The hooks through which the pause menu and the settings panel reach the running game: writing and
// applying the options, interface sounds, the binding pages, the texts about the server, the card and the
// LAN link, the configuration folder, the session description and the two requests ("back to title",
// "retire") left for the race orchestration's flow step. The hooks capture nothing and read G when called.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "input/pause_hooks.h"
#include "overlay/settings_panel.h"

namespace vl {

struct AppConfig;

// The pending menu request: 0 none, 1 back to title, 2 retire. The hooks only set it; the flow step reads
// it once per step, resets it and acts on it.
extern int32_t g_menu_request;

// Tones of the SYSTEM bank by interface sound kind (0 moved, 1 confirm, 2 cancel, 3 at the end).
constexpr int kSe[4] = {15, 47, 7, 21};

// A snapshot of the LAN link as the race session reports it.
struct VersusLinkNow {
    int32_t machine = -1;  // this machine's number, -1 none
    int32_t group = 0;
    int32_t port = 0;
    std::string relay;
    bool open = false;
    uint32_t heard = 0;   // bit n: machine n (0..3) is heard
    bool versus = false;  // a versus is under way
};

// What the hooks reach of subsystems around the shell. Tests put recording doubles in its place.
class HookPeers {
public:
    virtual ~HookPeers() = default;
    // A tone of a sound bank (bank 2: SYSTEM) for the shell's menus.
    virtual void se(int tone, int bank);
    virtual void open_folder(const std::string& path);
    virtual VersusLinkNow versus_link();
    // The flow's answer on going back to the title: 0 refused (reason written), 1 may at once, 2 may once the
    // results are saved.
    virtual int flow_title_state(std::string* reason);
    virtual std::string selected_car_name();  // the flow's selected car; empty when it has no name
    virtual bool net_enabled();
    virtual void apply_options();
};

void set_hook_peers(HookPeers* peers);  // null: the real ones
HookPeers& hook_peers();

// The hooks as the process entry hands them over.
SettingsPanel::Hooks settings_hooks();
PauseHooks pause_hooks();
// The pause menu's apply hook: window mode, size and vsync, render settings, sound levels, bindings, drive
// feel, force feedback, menu input, performance overlay, text filter, cabinet region and UI language.
void apply_pause_options(const AppOptions& now, const AppOptions& before);
PausePanelHooks pause_panel_hooks();  // the settings panel as the pause menu drives it
PauseVersion pause_version();         // the version line's facts from the release check
// Gives the settings panel (with the live option record) and the pause menu their hook sets.
void install_hooks();

// The hooks' bodies.
void ui_sound(int kind);             // kind clamped to 0..3
void open_bindings(int device);      // 0 keys, 2 wheel, anything else the controller
void save_options();
void open_config_folder();
std::string server_text(const AppConfig& config);
std::string card_text(const AppConfig& config);
std::string link_text(const VersusLinkNow& link);
PauseSession pause_session();

}  // namespace vl
