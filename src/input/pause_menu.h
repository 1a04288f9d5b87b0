// The in-game pause menu: whether it is shown, the option record it edits, the saving and applying of
// changed settings, and the hooks the running game gives it. Its pages, drawing and navigation come with
// the rest of the input subsystem; until then it is shown only when asked to be and shows nothing, and
// Escape or the pad's B or menu button closes it.
#pragma once

#include <functional>
#include <string>

#include "config/render_res.h"
#include "config/options.h"
#include "input/ffb.h"  // the pause menu silences forces (ffb_picture) and applies their options
#include "config/pad_raw.h"
#include "input/pause_hooks.h"

namespace vl {

class PauseMenu {
public:
    // Keeps the live option record and the configuration file that settings are saved to.
    void setup(AppOptions* options, const std::string& config_path);
    bool is_setup() const { return options_ != nullptr; }
    // Shows the menu on a page (0 main, 1 keyboard, 2 controller, 3 wheel bindings); nothing before setup.
    void show(int page, bool flag);
    // Shows the menu with its settings panel open (the panel's pages come with the overlay subsystem).
    void show_settings();
    // Closes the menu and saves changed settings.
    void hide();
    // Writes the settings that changed since the last save; the number of lines written, 0 when nothing
    // changed, -1 when the file could not be written (each shown as a notice).
    int save();
    // The time the menu has been shown, and one controller snapshot while it is shown: a new press of B goes
    // back as Escape does, a new press of the menu button closes the menu.
    void tick(double seconds);
    void pad(const PadRaw& raw, double time);
    // A window size the player set by resizing, kept in the options.
    void note_window_size(WinSize size);
    // A key while the menu is shown (framework key code, modifier bits, repeat): Escape goes back to the
    // main page, and from there closes the menu.
    void key(int code, uint32_t mods, bool repeat);
    void key_up(int code);
    // The mouse: kind 0 move, 1 left button down, 2 scroll; stage position.
    void mouse(int kind, float x, float y, float scroll);
    // Waits for a key to bind (the binding pages are not built yet: never).
    bool capturing() const { return false; }
    // Makes the live option record take effect on the running game: window mode, size and vsync, render
    // settings, sound levels, bindings, drive feel, force feedback, menu input, performance overlay, text
    // filter, cabinet region and UI language; what did not change since the last apply is left alone where
    // changing it costs (window size, vsync, region, language).
    void apply();

    PauseHooks hooks;  // given by the running game

    bool shown = false;
    bool settings_open = false;  // the settings panel is open over the menu
    int page = 0;
    bool page_flag = false;
    double shown_seconds = 0;

private:
    void tell(const std::string& text, double seconds);
    AppOptions* options_ = nullptr;
    bool pad_back_held_ = false, pad_menu_held_ = false;  // at the last snapshot
    AppOptions last_saved_;
    AppOptions last_applied_;
    std::string path_;
};

// The process-wide pause menu, made on first use.
PauseMenu& pause_menu();

}  // namespace vl
