#include "input/pause_menu.h"

#include <cstdio>

#include "audio/sound_device.h"
#include "data/lang.h"
#include "input/pad_map.h"

namespace vl {

namespace {
constexpr int kEscape = 256;
}  // namespace

void PauseMenu::setup(AppOptions* options, const std::string& config_path) {
    options_ = options;
    last_saved_ = *options;
    last_applied_ = *options;
    path_ = config_path;
}

void PauseMenu::show(int new_page, bool flag) {
    if (!options_) return;
    shown = true;
    sound_device_pause(true);  // the race's sound holds while the menu is up
    page = new_page;
    page_flag = flag;
    shown_seconds = 0;
    pad_back_held_ = pad_menu_held_ = true;  // until the pad shows them let go
}

void PauseMenu::show_settings() {
    show(0, false);
    settings_open = shown;
}

void PauseMenu::hide() {
    if (!shown) return;
    shown = false;
    settings_open = false;
    sound_device_pause(false);
    save();
}

void PauseMenu::tell(const std::string& text, double seconds) {
    if (hooks.notice)
        hooks.notice(text, seconds);
    else
        std::fprintf(stderr, "input: %s\n", text.c_str());
}

int PauseMenu::save() {
    if (!options_) return 0;
    const int lines = options_save(path_, *options_, last_saved_);
    if (lines < 0) {
        tell(tr("could not write the settings to $1", {path_}), 6);
    } else if (lines > 0) {
        last_saved_ = *options_;
        tell(lines == 1 ? tr("settings saved to $1 (1 line)", {path_})
                        : tr("settings saved to $1 ($2 lines)", {path_, std::to_string(lines)}),
             3);
    }
    return lines;
}

void PauseMenu::apply() {
    if (!options_) return;
    if (hooks.apply) hooks.apply(*options_, last_applied_);
    last_applied_ = *options_;
}

void PauseMenu::tick(double seconds) {
    if (shown) shown_seconds += seconds;
}

void PauseMenu::pad(const PadRaw& raw, double) {
    // Until the pages are drawn the pad can only leave: B goes back as Escape does and the menu button
    // closes. Only a new press counts, so the button that opened the menu does not close it at once.
    const bool back = raw.connected && raw.pad_buttons[1] != 0;
    const bool menu = raw.connected && pad_map(raw).menu;
    const bool back_pressed = back && !pad_back_held_, menu_pressed = menu && !pad_menu_held_;
    pad_back_held_ = back;
    pad_menu_held_ = menu;
    if (menu_pressed)
        hide();
    else if (back_pressed)
        key(kEscape, 0, false);
}

void PauseMenu::key(int code, uint32_t, bool repeat) {
    if (code != kEscape || repeat) return;
    if (page != 0)
        page = 0;
    else
        hide();
}

void PauseMenu::key_up(int) {}

void PauseMenu::mouse(int, float, float, float) {}

void PauseMenu::note_window_size(WinSize size) {
    if (options_ && size.width > 0) {
        options_->window_size = size;
        options_->size_in_points = false;
    }
}

PauseMenu& pause_menu() {
    static PauseMenu menu;
    return menu;
}

}  // namespace vl
