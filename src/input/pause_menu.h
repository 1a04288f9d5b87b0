// The in-game pause menu: a main page (resume, the settings panel, the three binding pages, retire, back to
// title, quit), the keyboard page, the controller page and the wheel page, with confirm dialogs for retire
// and back to title. It edits the live option record, makes each change take effect at once (apply) and
// writes the changed settings to the configuration file whenever it closes (save). The running game reaches
// it through key, mouse and pad calls and gives it its hooks; the settings panel and everything above this
// layer are reached only through those hooks. Stage units (1360x768, y down); main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/options.h"
#include "config/pad_raw.h"
#include "config/render_res.h"
#include "input/binding_pages.h"
#include "input/ffb.h"  // the pause menu silences forces (ffb_picture) and applies their options
#include "input/pause_hooks.h"

namespace vl {

class KeyPage;
class Overlay;

class PauseMenu {
public:
    enum Page : int32_t { Main = 0, Keyboard = 1, Controller = 2, Wheel = 3 };

    // Row ids.
    static constexpr int kResume = 1, kSettings = 2, kKeyboard = 3, kController = 4, kWheel = 5, kQuit = 6,
                         kReset = 7, kBack = 8, kToTitle = 9, kRetire = 10;
    static constexpr int kPadSlotRow = 200, kWheelSlotRow = 300, kDeviceRow = 400;

    // One row of a page, rebuilt whenever it is needed.
    struct Row {
        std::string caption;
        std::string value;  // binding pages: the right-hand text
        int id = 0;
        bool disabled = false;  // shown, but refused when activated
        std::string help;       // the explanation; on a disabled row why it is refused
        bool gap = false;       // 16 units of extra space above the row on the main page
    };
    struct Box {
        float x = 0, y = 0, w = 0, h = 0;
        bool holds(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    };

    // Keeps the live option record (copied as the saved and the applied state) and the configuration file.
    void setup(AppOptions* options, const std::string& config_path);
    bool is_setup() const { return rire != nullptr; }
    // Shows the menu on a page (Main .. Wheel); `only` opens that page alone, so leaving it closes the menu.
    // Nothing before setup.
    void show(int page, bool only);
    // Shows the main page with the settings panel open on its first tab.
    void show_settings();
    // Closes the menu and saves; nothing when it is not shown.
    void hide();
    // The player's menu button or key: closes the menu, but over the settings panel with display changes
    // not yet applied it goes back as Escape does, so that the panel asks about them first.
    void menu_button();
    // Waiting for a control to bind (here or on the keyboard page): the shell then leaves the pause and
    // fullscreen keys to the menu.
    bool capturing() const;
    // A key press while shown (framework key code, modifier bits, repeat); a right click arrives as Escape.
    void key(int code, uint32_t mods, bool repeat);
    void key_up(int code);
    // kind 0 move, 1 left press, 2 wheel; stage units.
    void mouse(int kind, float x, float y, float scroll);
    // The menu pad's snapshot once per picture, and the picture's duration.
    void pad(const PadRaw& raw, double now);
    void tick(double seconds);
    // One picture of the menu into the overlay (drawn by the overlay layer); nothing while hidden.
    void draw(Overlay& o) const;
    // Makes the live options take effect (through hooks.apply, then the menus' timers), then remembers them
    // as applied.
    void apply();
    // Writes the settings that changed since the last save: the number of lines, 0 when nothing changed,
    // negative when the file could not be written (each but 0 shown as a notice).
    int save();
    // The player resized the window: the live and the applied size, so that apply leaves the window alone
    // and the next save writes it.
    void note_window_size(WinSize size);
    // The key page, opened on the live key bindings when it is closed.
    KeyPage& keys_page();

    // The rows of the current page; the main page asks the session hook.
    std::vector<Row> rows() const;
    // The boxes of the main page's rows.
    std::vector<Box> main_boxes(const std::vector<Row>& rows) const;
    // The confirm dialog's action button (0) and Cancel (1).
    static Box confirm_button(int index);
    PauseSession session() const;

    // Steps the cursor with wrap-around; on the main page it clears the status and sounds.
    void move(int d);
    // What a row does (dir -1/+1 left and right, 0 activate).
    void activate(int id, int dir);
    // Leaves the page: back to the main page, or closes the menu from there or from a page shown alone.
    void back();
    // Opens a confirm dialog: 1 back to title, 2 retire.
    void ask(int kind);
    // Dialog input: 0 or 1 focus that button, 2 press the focused one, 3 cancel.
    void confirm_nav(int n);

    AppOptions* rire = nullptr;  // the live options
    AppOptions saved;            // as last written to the configuration file
    AppOptions applied;          // as last applied
    std::string config_path;
    bool shown = false;
    bool page_only = false;
    bool settings_open = false;
    Page page = Main;
    int cursor = 0;
    BindCapture bind;  // the capture of a controller or wheel binding row (bind.capture -1: none)
    uint32_t nav_prev = 0;
    double nav_repeat_at = 0;
    std::string status;
    PauseHooks hooks;
    int confirm = 0;        // 0 none, 1 back to title, 2 retire
    int confirm_focus = 1;  // 0 the action button, 1 Cancel
    int hover = -1;         // main-page row under the mouse
    bool menu_prev = true;  // the pad's menu button at the last snapshot (a new press closes the menu)

private:
    void close();
    void sound(int kind) const;
    void tell(const std::string& text, double seconds) const;
    void key_dialog(int code, bool repeat);
    void key_panel(int code, uint32_t mods, bool repeat);
    void pad_dialog(const PadRaw& raw);
    void pad_panel(const PadRaw& raw, double now);
    void pad_page(const PadRaw& raw, double now);
    bool panel_nav(PausePanelNav n);
    void close_key_page();
};

// The pad's menu navigation bits: 1 up, 2 down, 4 left, 8 right (d-pad, or the left stick past 0.5 unless
// the device is a wheel without the gamepad layout), 16 confirm (A), 32 back (B); 0 when not connected.
uint32_t pause_nav_bits(const PadRaw& raw);

// The process-wide pause menu, made on first use.
PauseMenu& pause_menu();

}  // namespace vl
