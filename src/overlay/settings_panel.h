// The settings panel: the program's own tabbed editor of the user options. Rows are rebuilt by items() on
// every call; most act on the live options at once, the display rows edit a working copy that takes effect
// on Apply and must then be kept within 15 seconds or is reverted. The panel reaches the running game only
// through the hooks the shell gives it, and the services of higher layers only through the glue below.
// Stage units (1360x768, y down); main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/options.h"
#include "input/menu_input.h"
#include "overlay/overlay.h"
#include "overlay/text_field.h"
#include "platform/window.h"

namespace vl {

class SettingsPanel {
public:
    enum class Tab : int32_t { Display = 0, Audio = 1, Controls = 2, Game = 3, System = 4 };
    enum class Mode : int32_t { Browse = 0, ChoiceList = 1, KeepQuestion = 2, LeaveQuestion = 3, TextEdit = 4 };
    enum class Nav : int32_t { Up, Down, Left, Right, Confirm, Back, TabPrev, TabNext, Apply };

    // One row of a tab.
    struct Item {
        enum class Kind : int32_t { Choice = 0, Range = 1, Action = 2, Info = 3, Text = 4 };
        Kind kind = Kind::Choice;
        std::string id;     // stable key, used in log lines and to find a row again
        std::string label;  // translated
        std::string help;   // translated
        bool deferred = false;  // edits the working copy and waits for Apply
        std::vector<std::string> choices;  // Choice: the value texts, index = value
        int32_t count = 0;                 // Range: positions 0 .. count-1
        int32_t segments = 20;             // Range: segments of the value bar
        std::function<int(const AppOptions&)> get;
        std::function<void(AppOptions&, int)> set;
        std::function<std::string(const AppOptions&)> format;  // Range: the value text (empty: the number)
        std::function<void()> action;                           // Action
        std::string value;                                      // Info: the fixed value text
        std::function<std::string(const AppOptions&)> get_text;  // Text
        // Text: stores an edited text; empty when accepted, else the refusal to show.
        std::function<std::string(AppOptions&, const std::string&)> set_text;
        TextField::Kind text_kind = TextField::kAnyText;
        uint64_t max_len = 200;
        std::string placeholder;  // translated; shown dimmed for an empty text
        bool restart = false;     // takes effect after a restart
        bool leaves = false;      // Action: the pause menu gives the panel up for it (a binding page)
    };

    // Callbacks of the shell; an empty one is skipped.
    struct Hooks {
        std::function<void()> apply;                    // the live options changed: make them take effect
        std::function<void()> save;                     // the panel closed: write the changed options
        std::function<void(int cue)> sound;             // 0 move or change, 1 decide, 2 cancel or back, 3 refused
        std::function<void(int page)> open_bindings;    // 0 keyboard keys, 1 controller, 2 wheel
        std::function<std::string()> server_text;
        std::function<std::string()> card_text;
        std::function<void()> open_config_folder;
        std::function<std::string()> link_text;
    };

    struct Box {
        float x = 0, y = 0, w = 0, h = 0;
        bool holds(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    };
    struct Layout {
        std::array<Box, 5> tabs{};
        std::vector<Box> rows;  // the visible rows, at most 10
        int32_t first = 0;      // the tab row index of rows[0]
        Box help;
        std::vector<Box> entries;  // of the open choice list
        std::vector<Box> buttons;  // of the open question
        Box popup;                 // the question or the choice list
    };
    struct Prompt {
        MenuAction action = MenuAction::confirm;
        std::string text;  // translated
    };

    static constexpr int kRowsShown = 10;
    static constexpr double kKeepSeconds = 15;

    int32_t import_state = 0;      // 0 none, 1 the file dialog is open, 2 a pack is being installed
    AppOptions* rire = nullptr;    // the live options (the shell's); null until setup
    AppOptions edit;               // the working copy of the deferred rows
    AppOptions before_apply;       // the live options just before the last Apply
    Hooks hooks_;
    bool is_open = false;
    Tab tab = Tab::Display;
    int32_t sel = 0;
    mutable int32_t first = 0;     // the first row shown; moved only by layout
    Mode mode = Mode::Browse;
    int32_t choice = 0;            // the highlighted button or list entry
    std::string list_id;           // the row whose choice list is open
    double countdown = 0;          // seconds before the keep question reverts
    bool close_after_keep = false;
    std::function<void()> after_leave;  // the way out that asked about pending changes, once they are answered
    int32_t seen_w = 0, seen_h = 0;  // the live window size tick saw last
    int32_t hover = -1;
    float mouse_x = -1, mouse_y = -1;
    mutable bool standalone = false;  // how the panel was last drawn; the mouse is hit-tested the same way
    std::string status;            // shown instead of the row's help while not empty
    std::string edit_id;
    std::string edit_text;
    mutable TextField editor;      // bound to edit_text while editing; drawing records where it lies
    bool dragging = false;

    SettingsPanel() = default;
    SettingsPanel(const SettingsPanel& o);
    SettingsPanel& operator=(const SettingsPanel& o);
    ~SettingsPanel();

    // Keeps the live option record and copies the hooks in.
    void setup(AppOptions* options, const Hooks& hooks);
    AppOptions* options() const { return rire; }
    const Hooks& hooks() const { return hooks_; }

    void open(Tab t);
    void close();
    void keep(bool keep);
    bool has_pending() const;
    bool item_pending(const Item& item) const;
    WinSize view_window_size() const;
    // 1 a value row, 2 a row Confirm activates, 3 a read-only row, 0 no row selected.
    int row_kind() const;
    void clamp_sel();
    void change(const Item& item, int value);
    void step(int delta);
    void activate();
    void begin_edit(const Item& item);
    void end_edit(bool commit);
    void apply_pending();
    void leave(int answer);  // 0 Apply, 1 Discard, 2 Cancel
    // Asks whether to apply the pending display changes; `then` runs once the panel has closed on the answer.
    void ask_leave(std::function<void()> then);
    void close_then();  // closes, then runs what `ask_leave` was given
    void start_import();
    void poll_import();
    void tick(double dt);

    // False when the panel is (now) closed.
    bool nav(Nav n);
    // The line editor's share of an event (stage position of the mouse); true when it took the event.
    bool text_event(const window::Event& e, float x, float y);
    Layout layout(bool standalone_form) const;
    Box value_box_of(const Box& row) const { return {row.x + row.w - 440, row.y, 410, row.h}; }
    void mouse_move(float x, float y);
    bool mouse_down(float x, float y);  // false when the press closed the panel
    void mouse_wheel(float dy);
    std::vector<Prompt> prompts() const;
    // Queues the panel's picture; nothing while closed.
    void draw(Overlay& o, bool standalone_form) const;

    // The rows of the current tab (empty without setup).
    std::vector<Item> items() const;

private:
    // The options a row's get and set work on.
    const AppOptions& options_of(const Item& item) const { return item.deferred ? edit : *rire; }
    void cue(int c) const;
    // The row index of the current tab with that id (the last one), or -1.
    static int find_row(const std::vector<Item>& rows, const std::string& id);
    void nav_question(Nav n);
    void nav_choice_list(Nav n);
    bool nav_browse(Nav n);
    bool mouse_browse(float x, float y, const Layout& l);
};

const char* settings_tab_name(SettingsPanel::Tab tab);  // "DISPLAY" ..., "?" out of range
void copy_display_options(AppOptions& dst, const AppOptions& src);
// The substring without leading and trailing spaces and tabs.
std::string trim_sp(const std::string& s);

// Text measured by a width function (at the size the caller means).
using TextWidth = std::function<float(const std::string&)>;
// While the text is at least 5 bytes and wider than w: its last 4 bytes give way to "...".
std::string shorten_text(const std::string& s, float w, const TextWidth& width);
// Lines at most `limit` wide: CJK breaks between any two characters, other text between words.
std::vector<std::string> wrap_text(const std::string& s, float limit, const TextWidth& width);

// The process-wide settings panel, made on first use.
SettingsPanel& settings_panel();
// The panel while its line editor is active, else null.
SettingsPanel* settings_text_editor();

// What the panel needs of higher layers; the shell sets it at start-up. Each may be empty.
struct SettingsPanelGlue {
    std::function<WinSize()> window_pixels;  // the window's current pixel size
    std::function<void*()> app_window;       // the application window for dialogs, or null
    std::function<bool(const std::string& path)> import_start;  // false while another import runs
    // True once the running import finished, with its outcome.
    std::function<bool(bool& ok, std::string& message)> import_poll;
    std::function<void()> test_settings_save;  // the operator's test settings
};
SettingsPanelGlue& settings_panel_glue();

}  // namespace vl
