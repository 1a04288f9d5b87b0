// The settings panel's row table: the builders every tab shares (choice, range, action, info and text
// rows, stepped number rows, the tab reset), the step lists, and the rows of each tab. Also the glue
// through which the rows read what higher layers know (the display, the window, the operator's test
// settings); the shell fills it at start-up.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/window_modes.h"
#include "overlay/settings_panel.h"

namespace vl {

// What the rows need of higher layers. Empty members stand for "not known": zero metrics, a window that is
// not full screen, no test settings (their rows read 10 and free play reads on).
struct SettingsItemsGlue {
    std::function<DisplayInfo()> display;  // the display's metrics now
    std::function<bool()> fullscreen_now;  // the window is in a full screen (either kind) now
    int* game_volume = nullptr;            // the operator's test settings, 0..15
    int* attract_volume = nullptr;
    const bool* free_play = nullptr;
};
SettingsItemsGlue& settings_items_glue();

namespace settings_rows {

using Item = SettingsPanel::Item;
using Rows = std::vector<Item>;
using Getter = std::function<int(const AppOptions&)>;
using Setter = std::function<void(AppOptions&, int)>;
using Formatter = std::function<std::string(const AppOptions&)>;

// lo, lo + step ... hi, each value stored as a whole multiple of step (no drift), hi itself included.
std::vector<double> steps_of(double lo, double hi, double step);
// "1920 x 1080".
std::string wxh(int w, int h);
// The index of the step nearest to value; on a tie the earlier (smaller) step; 0 with fewer than 2 steps.
int nearest_step(const std::vector<double>& steps, double value);
// Whether a language pack of that language is installed, in words.
std::string pack_status(const std::string& language, bool has_english);

// Each appends one row; the texts that pass through tr are named in the parameter names.
void add_choice(Rows& rows, std::string id, std::string_view label_tr, const std::vector<std::string>& choices_tr,
                std::string_view help_tr, Getter get, Setter set, bool deferred);
void add_range(Rows& rows, std::string id, std::string_view label_tr, int count, int segments,
               std::string_view help_tr, Getter get, Setter set, Formatter format);
void add_action(Rows& rows, std::string id, std::string label, std::string help, std::function<void()> action);
void add_info(Rows& rows, std::string id, std::string_view label_tr, std::string value, std::string_view help_tr);
void add_text(Rows& rows, std::string id, std::string_view label_tr, std::string_view placeholder_tr,
              std::string help, TextField::Kind kind, uint64_t max_len,
              std::function<std::string(const AppOptions&)> get_text,
              std::function<std::string(AppOptions&, const std::string&)> set_text);
// A range over a float field; reversed puts the largest step at position 0 (a fuller bar = a smaller number).
void add_float_steps(Rows& rows, std::string id, std::string_view label_tr, std::vector<double> steps,
                     bool reversed, std::string_view help_tr, std::function<float&(AppOptions&)> field,
                     const char* format, double scale);
// A range over an int percentage field, shown "N%".
void add_percent_steps(Rows& rows, std::string id, std::string_view label_tr, std::vector<double> steps,
                       std::string_view help_tr, std::function<int32_t&(AppOptions&)> field);
// The tab's "Reset to Defaults" row.
void add_reset(Rows& rows, std::string id, SettingsPanel& panel);

// The rows of each tab.
void display_rows(SettingsPanel& panel, Rows& rows);
void audio_rows(SettingsPanel& panel, Rows& rows);
void game_rows(SettingsPanel& panel, Rows& rows);
void controls_rows(SettingsPanel& panel, Rows& rows);
void system_rows(SettingsPanel& panel, Rows& rows);

// Checks of the SYSTEM tab's text rows: the accepted text to store, or false with the refusal in `error`.
bool versus_peer_text(const std::string& text, std::string& stored, std::string& error);
bool versus_interface_text(const std::string& text, std::string& error);

}  // namespace settings_rows
}  // namespace vl
