/*
 * Runs the pause menu: turns keys, pad snapshots and mouse events into moves over its rows, a
 * confirm dialog, the binding pages and the settings panel. Each input entry point picks one
 * receiver from the current state, and a chosen row ends up in activate() whatever device chose
 * it. The options are edited in place: apply() passes them to the game along with the `applied`
 * copy, and save(), run by close(), compares them with the `saved` copy. setup() has to come
 * first, since show() does nothing without options.
 */
#include "input/pause_menu.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "audio/sound_device.h"
#include "data/lang.h"
#include "input/key_page.h"
#include "input/menu_input.h"
#include "input/pad_map.h"
#include "platform/window.h"

namespace vl {

namespace {

// Framework key codes.
constexpr int kSpace = 32, kKeyA = 65, kKeyD = 68, kKeyE = 69, kKeyQ = 81, kKeyS = 83, kKeyW = 87;
constexpr int kEscape = 256, kEnter = 257, kTab = 258, kBackspace = 259, kRight = 262, kLeft = 263, kDown = 264,
              kUp = 265, kPageUp = 266, kPageDown = 267, kKeypadEnter = 335;
constexpr uint32_t kShift = 1;

// When several bits act at once the pad code takes the lowest, so this order is also their
// priority.
constexpr uint32_t kNavUp = 1, kNavDown = 2, kNavLeft = 4, kNavRight = 8, kNavConfirm = 16, kNavBack = 32;
constexpr uint32_t kDirections = kNavUp | kNavDown | kNavLeft | kNavRight;

bool is_enter(int code) { return code == kEnter || code == kKeypadEnter; }

// The lowest set bit.
uint32_t lowest(uint32_t bits) { return bits & (~bits + 1); }

// The bits that act this picture: new presses at once, held directions once the repeat time is reached.
uint32_t acting_bits(uint32_t bits, uint32_t prev, uint32_t repeatable, double now, double repeat_at,
                     bool& repeat) {
    // Bits down now that were up in the last snapshot. With bits 5 and prev 1, fresh is 4, and the
    // held 1 has to wait.
    const uint32_t fresh = bits & ~prev;
    repeat = false;
    if (fresh) return fresh;
    if ((bits & repeatable) && now >= repeat_at) {
        repeat = true;
        return bits & repeatable;
    }
    return 0;
}

}  // namespace

// Answers what is held now, not what was just pressed; the callers compare it with nav_prev. A
// disconnected pad holds nothing.
uint32_t pause_nav_bits(const PadRaw& raw) {
    if (!raw.connected) return 0;
    const auto& b = raw.pad_buttons;
    // A wheel without the gamepad layout has no stick; its axes are the wheel and the pedals.
    const bool stick = !(raw.wheel && !raw.gamepad);
    // Positive y is up, and a direction needs more than half travel, so a stick resting slightly
    // off centre gives nothing.
    const float x = raw.pad_axes[0], y = raw.pad_axes[1];
    uint32_t bits = 0;
    if (b[10] || (stick && y > 0.5f)) bits |= kNavUp;
    if (b[11] || (stick && y < -0.5f)) bits |= kNavDown;
    if (b[12] || (stick && x < -0.5f)) bits |= kNavLeft;
    if (b[13] || (stick && x > 0.5f)) bits |= kNavRight;
    if (b[0]) bits |= kNavConfirm;
    if (b[1]) bits |= kNavBack;
    return bits;
}

// Keeps the pointer, so `options` must outlive the menu's use of it. `saved` is the baseline for
// the file and `applied` the one for the running game; both start equal to the live options.
void PauseMenu::setup(AppOptions* options, const std::string& path) {
    rire = options;
    saved = *options;
    applied = *options;
    config_path = path;
}

// May be called while the menu is already up: page, dialog and capture state all start over. With
// `only` set, back() closes the menu instead of going to the main page.
void PauseMenu::show(int new_page, bool only) {
    if (!rire) return;
    // A panel left open behind a binding page it opened would stay open unseen.
    if (settings_open && hooks.panel.close) hooks.panel.close();
    shown = true;
    page = static_cast<Page>(std::clamp(new_page, 0, 3));
    page_only = only;
    cursor = 0;
    bind.capture = -1;
    status.clear();
    settings_open = false;
    confirm = 0;
    hover = -1;
    close_key_page();
    // Buttons held as the menu opens (the one that opened it) act only once let go and pressed again.
    nav_prev = ~0u;
    // Infinity keeps a direction held since opening from repeating; the first new press sets a
    // real time.
    nav_repeat_at = std::numeric_limits<double>::infinity();
    menu_prev = true;
    sound_device_pause(true);  // the race's sound holds while the menu is up
}

// show() clears settings_open, so it has to run before the panel is marked open. The main page
// lies beneath and takes over when the panel closes.
void PauseMenu::show_settings() {
    show(Main, false);
    if (!shown) return;
    settings_open = true;
    if (hooks.panel.open) hooks.panel.open();
}

// The panel and the key page are closed first and save() runs last, so it sees the options as
// those two leave them.
void PauseMenu::close() {
    if (settings_open && hooks.panel.close) hooks.panel.close();
    settings_open = false;
    shown = false;
    bind.capture = -1;
    close_key_page();  // it points into the live options
    sound_device_pause(false);
    save();
}

void PauseMenu::hide() {
    if (shown) close();
}

// With unapplied display changes the press goes to the panel as a back command; otherwise the
// whole menu closes.
void PauseMenu::menu_button() {
    if (settings_open && bind.capture == -1 && hooks.panel.pending && hooks.panel.pending())
        panel_nav(PausePanelNav::back);
    else
        hide();
}

bool PauseMenu::capturing() const {
    if (bind.capture != -1) return true;
    return page == Keyboard && key_page().capturing;
}

// Opens the shared key page on first use after a close, bound to the live keys and with apply() as
// its callback. Since every use comes through here, choosing the Keyboard row only has to switch
// the page.
KeyPage& PauseMenu::keys_page() {
    KeyPage& k = key_page();
    if (!k.is_open() && rire) k.open(&rire->keys, [this] { apply(); });
    return k;
}

void PauseMenu::close_key_page() { key_page().close(); }

void PauseMenu::sound(int kind) const {
    if (hooks.sound) hooks.sound(kind);
}

void PauseMenu::tell(const std::string& text, double seconds) const {
    if (hooks.notice)
        hooks.notice(text, seconds);
    else
        std::fprintf(stderr, "input: %s\n", text.c_str());
}

// Without a hook the default session has title_state and retire_state 0, so neither of those rows
// is offered.
PauseSession PauseMenu::session() const { return hooks.session ? hooks.session() : PauseSession{}; }

// Rebuilt on each call, with session() asked anew for the main page, so the number of rows can
// differ between calls. The first five main rows keep their places, which back() relies on.
std::vector<PauseMenu::Row> PauseMenu::rows() const {
    std::vector<Row> out;
    if (page == Controller || page == Wheel) {
        if (!rire) return out;
        for (BindRow& r : bind_rows(page, *rire, bind.capture))
            out.push_back(Row{std::move(r.caption), std::move(r.value), r.id, false, {}, false});
        return out;
    }
    if (page != Main) return out;
    const PauseSession s = session();
    out.push_back({tr("Resume"), {}, kResume, false, tr("Back to the game."), false});
    out.push_back({tr("Settings"), {}, kSettings, false, tr("Display, audio, controls, game and system settings."),
                   false});
    out.push_back({tr("Keyboard"), {}, kKeyboard, false, tr("The keys of the race and of the menus."), true});
    out.push_back({tr("Controller"), {}, kController, false, tr("The controller's buttons and sticks."), false});
    out.push_back({tr("Wheel"), {}, kWheel, false, tr("A racing wheel: its wheel, pedals, shifter and buttons."),
                   false});
    // The group gap goes to Retire when it is offered and otherwise to Back to title, so the two
    // stay together under one gap.
    const bool retire = s.retire_state != 0;
    if (retire) {
        const bool refused = s.retire_state == 2;
        out.push_back({tr("Retire"), {}, kRetire, refused,
                       refused ? s.retire_note
                               : tr("End this race now as a retire, as the game's own retire does: no time, no "
                                    "win; the results and the rest of the play follow."),
                       true});
    }
    // Only state 2 disables the row; activate() then shows title_note as the reason.
    if (s.title_state != 0) {
        std::string help;
        if (s.title_state == 3)
            help = tr("The race's results are being shown: the play ends once they are saved, instead of the "
                      "continue screen.");
        else if (s.title_state == 2)
            help = s.title_note;
        else if (s.in_race)
            help = tr("Leave this race and end the play. The race does not count: nothing of it is saved.");
        else
            help = tr("End the play and go back to the title screen. The card is saved as at the end of a play.");
        out.push_back({tr("Back to title"), {}, kToTitle, s.title_state == 2, help, !retire});
    }
    out.push_back({tr("Quit"), {}, kQuit, false,
                   tr("Close vorlyn. A play that is on is not saved: Back to title ends it properly."), true});
    return out;
}

// The boxes run parallel to `list`, so an index into one fits the other. Rows are 50 apart and a
// gap adds 16: Resume is at y 124, Settings at 174 and Keyboard, which has a gap, at 240.
std::vector<PauseMenu::Box> PauseMenu::main_boxes(const std::vector<Row>& list) const {
    std::vector<Box> out;
    float y = 124;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) y += 50 + (list[i].gap ? 16 : 0);
        out.push_back({150, y, 500, 44});
    }
    return out;
}

// Index 0, on the left, carries the request out and index 1 cancels it, matching confirm_focus.
PauseMenu::Box PauseMenu::confirm_button(int index) { return {index == 0 ? 446.0f : 694.0f, 428, 220, 52}; }

void PauseMenu::move(int d) {
    const int n = static_cast<int>(rows().size());
    if (n == 0) return;
    // Adding n before the second modulo wraps a negative result: with 8 rows, cursor 0 and d -1,
    // the sum -1 becomes 7.
    cursor = ((cursor + d) % n + n) % n;
    if (page == Main) {
        status.clear();
        sound(0);
    }
}

// Takes a row id, so keys, pad and mouse can share it. Left and right arrive as dir -1 and +1 and
// do nothing; only dir 0 acts.
void PauseMenu::activate(int id, int dir) {
    if (dir != 0) return;
    if (page == Main) {
        // Refused rows are caught before the switch, so their action cannot start; their help text
        // becomes the status.
        for (const Row& r : rows()) {
            if (r.id != id || !r.disabled) continue;
            status = r.help;
            sound(3);
            return;
        }
    }
    switch (id) {
    case kResume:
        if (shown) close();
        return;
    case kSettings:
        settings_open = true;
        if (hooks.panel.open) hooks.panel.open();
        return;
    case kKeyboard:
    case kController:
    case kWheel:
        // Works because the three row ids and the three pages run in the same order without gaps.
        page = static_cast<Page>(id - kKeyboard + Keyboard);
        cursor = 0;
        status.clear();
        return;
    case kQuit:
        // Closing first means the options are saved before the quit is requested.
        if (shown) close();
        window::request_quit();
        return;
    case kBack:
        back();
        return;
    case kToTitle:
        ask(1);
        return;
    case kRetire:
        ask(2);
        return;
    default:
        break;
    }
    if (rire && (id == kReset || id >= kPadSlotRow) && bind_activate(page, id, *rire, bind, status)) apply();
}

// From a page reached through the main list this returns to it; from the main page, or a page
// shown on its own, it closes the menu.
void PauseMenu::back() {
    if (page != Main && !page_only) {
        cursor = page - Keyboard + 2;  // the row that leads to the page: Keyboard, Controller or Wheel
        page = Main;
        status.clear();
        return;
    }
    close();
}

// Kind 1 is back to title and 2 is retire. The focus starts on the cancelling button, so a hasty
// second confirm changes nothing.
void PauseMenu::ask(int kind) {
    confirm = kind;
    confirm_focus = 1;
    status.clear();
    sound(1);
    std::fprintf(stderr, "menu: confirm %s?\n", kind == 1 ? "back to title" : "retire");
}

// For n, 0 and 1 move the focus to that button, 2 presses the focused one and 3 cancels. Pressing
// with the focus on button 1 is a cancel as well.
void PauseMenu::confirm_nav(int n) {
    if (n == 0 || n == 1) {
        if (confirm_focus != n) {
            confirm_focus = n;
            sound(0);
        }
        return;
    }
    if (n == 3 || (n == 2 && confirm_focus == 1)) {
        confirm = 0;
        sound(2);
        std::fputs("menu: confirm cancelled\n", stderr);
        return;
    }
    if (n != 2) return;
    // Copied before `confirm` is cleared, because the hooks at the end still depend on which
    // request it was.
    const int kind = confirm;
    confirm = 0;
    sound(1);
    std::fprintf(stderr, "menu: %s\n", kind == 1 ? "back to title" : "retire");
    // The request is carried out by the next step of the flow, after the menu has closed and saved.
    if (shown) close();
    if (kind == 1 && hooks.to_title) hooks.to_title();
    if (kind == 2 && hooks.retire) hooks.retire();
}

// ---------------------------------------------------------------------------------------------------------
// Keys.

void PauseMenu::key_dialog(int code, bool repeat) {
    if (repeat) return;
    if (code == kSpace || is_enter(code))
        confirm_nav(2);
    else if (code == kKeyA || code == kLeft || code == kUp)
        confirm_nav(0);
    else if (code == kKeyD || code == kRight || code == kDown)
        confirm_nav(1);
    else if (code == kEscape || code == kBackspace)
        confirm_nav(3);
}

// A false answer, or no nav hook, means the panel is gone; clearing settings_open sends later
// input back to the menu.
bool PauseMenu::panel_nav(PausePanelNav n) {
    const bool open = hooks.panel.nav && hooks.panel.nav(n);
    if (!open) settings_open = false;
    return open;
}

// Directions are handled before the repeat check, so holding one keeps moving. Everything after
// that check acts on the first press alone.
void PauseMenu::key_panel(int code, uint32_t mods, bool repeat) {
    using N = PausePanelNav;
    switch (code) {
    case kKeyW:
    case kUp:
        panel_nav(N::up);
        return;
    case kKeyS:
    case kDown:
        panel_nav(N::down);
        return;
    case kKeyA:
    case kLeft:
        panel_nav(N::left);
        return;
    case kKeyD:
    case kRight:
        panel_nav(N::right);
        return;
    default:
        break;
    }
    if (repeat) return;
    if (is_enter(code))
        panel_nav(N::confirm);
    else if (code == kSpace)
        panel_nav(hooks.panel.can_apply && hooks.panel.can_apply() ? N::apply : N::confirm);
    else if (code == kEscape || code == kBackspace)
        panel_nav(N::back);
    else if (code == kKeyQ || code == kPageUp)
        panel_nav(N::tab_prev);
    else if (code == kKeyE || code == kPageDown)
        panel_nav(N::tab_next);
    else if (code == kTab)
        panel_nav(mods & kShift ? N::tab_prev : N::tab_next);
}

// The order decides who gets the key: dialog, panel, keyboard page, running capture, then the
// rows. While a capture runs, the panel is passed over even if settings_open is set.
void PauseMenu::key(int code, uint32_t mods, bool repeat) {
    if (confirm != 0) {
        key_dialog(code, repeat);
        return;
    }
    if (settings_open && bind.capture == -1) {
        key_panel(code, mods, repeat);
        return;
    }
    if (page == Keyboard) {
        if (!keys_page().key(code, static_cast<int>(mods), repeat)) {
            close_key_page();
            back();
        }
        return;
    }
    if (bind.active()) {
        if (rire && bind_capture_key(code, repeat, *rire, bind, status)) apply();
        return;
    }
    const std::vector<Row> list = rows();
    // The list may have become shorter since the cursor was set; a cursor outside it gives id 0
    // instead of a read past the end.
    const int id = cursor >= 0 && cursor < static_cast<int>(list.size()) ? list[static_cast<size_t>(cursor)].id : 0;
    if ((code == kSpace || is_enter(code)) && !repeat)
        activate(id, 0);
    else if ((code == kEscape || code == kBackspace) && !repeat)
        back();
    else if (code == kRight)
        activate(id, +1);
    else if (code == kLeft)
        activate(id, -1);
    else if (code == kDown)
        move(+1);
    else if (code == kUp)
        move(-1);
}

// Releases go to the key page alone, and only while no settings panel covers it.
void PauseMenu::key_up(int code) {
    if (shown && !settings_open && page == Keyboard) keys_page().key_up(code);
}

// ---------------------------------------------------------------------------------------------------------
// The pad.

void PauseMenu::pad_dialog(const PadRaw& raw) {
    const uint32_t bits = pause_nav_bits(raw);
    // Only new presses count and nothing repeats, so the press that opened the dialog cannot also
    // answer it.
    const uint32_t fresh = bits & ~nav_prev;
    nav_prev = bits;
    if (fresh & (kNavUp | kNavLeft))
        confirm_nav(0);
    else if (fresh & (kNavDown | kNavRight))
        confirm_nav(1);
    else if (fresh & kNavConfirm)
        confirm_nav(2);
    else if (fresh & kNavBack)
        confirm_nav(3);
}

// Reads pad_menu_bits, which adds the shoulder and further face buttons. Its lowest six positions
// line up with the kNav bits, so nav_prev carries over between the panel and the rows.
void PauseMenu::pad_panel(const PadRaw& raw, double now) {
    using N = PausePanelNav;
    const uint32_t bits = pad_menu_bits(raw);
    bool repeat = false;
    const uint32_t act = acting_bits(bits, nav_prev, kDirections, now, nav_repeat_at, repeat);
    nav_prev = bits;
    if (!act) return;
    // A held direction waits 0.4 seconds before its first repeat, then repeats every 0.1.
    nav_repeat_at = now + (repeat ? 0.1 : 0.4);
    // up, down, left, right, a, b, x, y, lb, rb (y, start and back do nothing)
    static constexpr int kCommand[] = {0, 1, 2, 3, 4, 5, 8, -1, 6, 7};
    // One command per call. For lb the bit is 256, which gives index 8 and command 6, tab_prev.
    const uint32_t bit = lowest(act);
    int index = 0;
    while ((1u << index) != bit) ++index;
    if (index < 10 && kCommand[index] >= 0) panel_nav(static_cast<N>(kCommand[index]));
}

void PauseMenu::pad_page(const PadRaw& raw, double now) {
    if (!raw.connected) {
        nav_prev = 0;
        return;
    }
    const uint32_t bits = pause_nav_bits(raw);
    bool repeat = false;
    const uint32_t act = acting_bits(bits, nav_prev, kDirections, now, nav_repeat_at, repeat);
    // Stored before acting, since activate() may open the dialog or the panel, whose handler must
    // then see this press as an old one.
    nav_prev = bits;
    if (!act) return;
    nav_repeat_at = now + (repeat ? 0.12 : 0.4);
    const std::vector<Row> list = rows();
    const int id = cursor >= 0 && cursor < static_cast<int>(list.size()) ? list[static_cast<size_t>(cursor)].id : 0;
    const uint32_t bit = lowest(act);
    if (bit == kNavUp)
        move(-1);
    else if (bit == kNavDown)
        move(+1);
    else if (bit == kNavLeft)
        activate(id, -1);
    else if (bit == kNavRight)
        activate(id, +1);
    else if (bit == kNavConfirm)
        activate(id, 0);
    else if (bit == kNavBack)
        back();
}

void PauseMenu::pad(const PadRaw& raw, double now) {
    if (!shown) return;
    // The menu button closes the menu on a new press (not the press that opened it), unless a control is
    // being captured: then it may be the control meant.
    const bool menu = raw.connected && pad_map(raw).menu;
    const bool menu_pressed = menu && !menu_prev;
    // Updated on every call while the menu is up, even when the press is ignored, so a menu button
    // pressed during a capture does not close the menu afterwards while still held.
    menu_prev = menu;
    if (menu_pressed && !capturing() && confirm == 0) {
        menu_button();
        return;
    }
    if (confirm != 0) {
        pad_dialog(raw);
    } else if (bind.active()) {
        if (rire && bind_capture_pad(raw, now, *rire, bind, status)) {
            nav_prev = pause_nav_bits(raw);  // the pressed button does not also act in the menu
            apply();
        }
    } else if (settings_open) {
        pad_panel(raw, now);
    } else if (page == Keyboard) {
        if (!keys_page().pad(raw, now)) {
            close_key_page();
            nav_prev = ~0u;  // the held button does not act again
            back();
        }
    } else {
        pad_page(raw, now);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The mouse, the clock, and the options.

void PauseMenu::mouse(int kind, float x, float y, float scroll) {
    // Kind 0 is a move, 1 a press and 2 the wheel.
    if (!shown) return;
    if (settings_open && bind.capture == -1) {
        if (kind == 1) {
            if (!hooks.panel.mouse_down || !hooks.panel.mouse_down(x, y)) settings_open = false;
        } else if (kind == 0) {
            if (hooks.panel.mouse_move) hooks.panel.mouse_move(x, y);
        } else if (kind == 2) {
            if (hooks.panel.mouse_wheel) hooks.panel.mouse_wheel(scroll);
        }
        return;
    }
    if (page == Keyboard) {
        keys_page().mouse(kind, x, y, scroll);
        return;
    }
    if (page != Main) return;  // the binding pages take no mouse (the right button arrives as Escape)
    if (confirm != 0) {
        for (int i = 0; i < 2; ++i) {
            if (!confirm_button(i).holds(x, y)) continue;
            // Pointing at a button focuses it and a press then triggers the focused one, so
            // clicking button 1 cancels.
            confirm_nav(i);
            if (kind == 1) confirm_nav(2);
            return;
        }
        return;
    }
    const std::vector<Row> list = rows();
    const std::vector<Box> boxes = main_boxes(list);
    hover = -1;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].holds(x, y)) hover = static_cast<int>(i);
    // The wheel moves the cursor itself; the return below keeps the row under the pointer from
    // taking it straight back.
    if (kind == 2 && scroll != 0) move(scroll > 0 ? -1 : +1);
    if (hover < 0 || kind == 2) return;
    if (hover != cursor) {
        cursor = hover;
        status.clear();
        sound(0);
    }
    if (kind == 1) activate(list[static_cast<size_t>(hover)].id, 0);
}

void PauseMenu::tick(double seconds) {
    if (!shown) return;
    if (settings_open) {
        if (hooks.panel.tick) hooks.panel.tick(seconds);
    } else if (page == Keyboard) {
        keys_page().tick(seconds);
    }
}

// Answers the line count from options_save, negative when writing failed, or 0 without options.
// `saved` moves forward only after lines were written.
int PauseMenu::save() {
    if (!rire) return 0;
    const int lines = options_save(config_path, *rire, saved);
    if (lines < 0) {
        // The old file stays and `saved` too, so the next close tries the same lines again.
        tell(tr("could not write the settings to $1", {config_path}), 6);
    } else if (lines > 0) {
        saved = *rire;
        tell(lines == 1 ? tr("settings saved to $1 (1 line)", {config_path})
                        : tr("settings saved to $1 ($2 lines)", {config_path, std::to_string(lines)}),
             3);
    }
    return lines;
}

void PauseMenu::apply() {
    if (!rire) return;
    // The hook is given the old values as well, so `applied` is replaced only after it returns.
    if (hooks.apply) hooks.apply(*rire, applied);
    applied = *rire;
}

// Records a size the window already has; a width of zero or less is ignored. `saved` is left
// alone, so the new size still differs from it at the next save().
void PauseMenu::note_window_size(WinSize size) {
    if (!rire || size.width <= 0) return;
    rire->window_size = size;
    rire->size_in_points = false;
    applied.window_size = size;  // the window has that size already: apply leaves it alone
    applied.size_in_points = false;
}

// The one menu, built on the first call; it has no options until setup() is called.
PauseMenu& pause_menu() {
    static PauseMenu menu;
    return menu;
}

}  // namespace vl
