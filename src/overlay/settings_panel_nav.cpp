// The settings panel's input: navigation from pads and keys, the line editor's events, the geometry on the
// stage, the mouse and the button hints.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "data/lang.h"
#include "overlay/settings_panel.h"

namespace vl {

namespace {

using Kind = SettingsPanel::Item::Kind;
using Nav = SettingsPanel::Nav;
using Mode = SettingsPanel::Mode;

// The same monotonic time base that drawing gives the editor, used here to time presses.
double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// In questions and lists both axes move the highlight, so Up equals Left and Down equals Right.
// Browsing keeps them apart, because there Left and Right change the value.
bool is_back(Nav n) { return n == Nav::Up || n == Nav::Left; }
bool is_forward(Nav n) { return n == Nav::Down || n == Nav::Right; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Navigation.

void SettingsPanel::nav_question(Nav n) {
    const bool keeping = mode == Mode::KeepQuestion;
    // The last button index must agree with the number of buttons layout() creates: two for keep,
    // three for leave. The highlight stops at the ends rather than wrapping.
    const int last = keeping ? 1 : 2;
    if (is_back(n)) {
        choice = std::max(choice - 1, 0);
        cue(0);
    } else if (is_forward(n)) {
        choice = std::min(choice + 1, last);
        cue(0);
    } else if (n == Nav::Confirm) {
        if (keeping) {
            cue(1);
            keep(choice == 0);
        } else {
            leave(choice);
        }
    } else if (n == Nav::Back) {
        cue(2);
        if (keeping) {
            // Backing out of the keep question counts as Revert, the same as confirming the second
            // button.
            keep(false);
        } else {
            // Backing out of the leave question keeps the panel open and the pending edits as they
            // are. The stored way out is dropped so that a later close does not run it.
            mode = Mode::Browse;
            after_leave = nullptr;
        }
    }
}

// Moving the highlight touches no option; just Confirm writes, and Back closes the list with the
// old value intact.
void SettingsPanel::nav_choice_list(Nav n) {
    const std::vector<Item> rows = items();
    const int i = find_row(rows, list_id);
    if (i < 0) {
        mode = Mode::Browse;
        return;
    }
    const Item& row = rows[i];
    const int count = static_cast<int>(row.choices.size());
    if (is_back(n)) {
        choice = std::max(choice - 1, 0);
        cue(0);
    } else if (is_forward(n)) {
        // With an empty list count - 1 is -1; the outer max keeps the highlight at 0.
        choice = std::max(std::min(choice + 1, count - 1), 0);
        cue(0);
    } else if (n == Nav::Back) {
        mode = Mode::Browse;
        cue(2);
    } else if (n == Nav::Confirm) {
        // Browsing is restored before change() runs, so a mode set during the change would not be
        // overwritten. Confirming the value already stored closes the list without a change.
        mode = Mode::Browse;
        const int cur = row.get ? row.get(options_of(row)) : -1;
        if (choice != cur) change(row, choice);
        cue(1);
    }
}

// Returns false in one case: Back with nothing pending, which closes the panel. With pending edits
// Back raises the leave question and the panel stays open.
bool SettingsPanel::nav_browse(Nav n) {
    const int count = static_cast<int>(items().size());
    switch (n) {
        case Nav::Up:
        case Nav::Down:
            // An empty tab has nothing to select, and the modulo below would divide by zero.
            if (count == 0) break;
            // Wraps at both ends. Up adds count - 1 because a negative remainder would stay
            // negative in C++: with 6 rows, Up from row 0 gives (0 + 5) % 6 = 5.
            sel = (sel + (n == Nav::Up ? count - 1 : 1)) % count;
            cue(0);
            break;
        case Nav::Left: step(-1); break;
        case Nav::Right: step(+1); break;
        case Nav::Confirm: activate(); break;
        case Nav::Back:
            if (has_pending()) {
                ask_leave(nullptr);
                break;
            }
            cue(2);
            close();
            return false;
        case Nav::TabPrev:
        case Nav::TabNext:
            // Adding 4 modulo 5 is one step back, so Display (0) leads to System (4), and one step
            // forward from System returns to Display.
            tab = static_cast<Tab>((static_cast<int>(tab) + (n == Nav::TabPrev ? 4 : 1)) % 5);
            // Both are row indices of the old tab and mean nothing in the new one.
            sel = first = 0;
            cue(0);
            break;
        case Nav::Apply:
            if (has_pending()) apply_pending();
            break;
    }
    return true;
}

// All navigation enters here, including list and question presses and the wheel. The result tells
// the caller whether the panel is still open; while an import runs, input is swallowed but the
// panel counts as open.
bool SettingsPanel::nav(Nav n) {
    if (!is_open) return false;
    if (import_state != 0) return true;
    // Cleared before the dispatch, so a message set by the action itself stays visible until the
    // next input.
    status.clear();
    // The row list may have shrunk since the last input, and the handlers below rely on sel.
    clamp_sel();
    switch (mode) {
        case Mode::KeepQuestion:
        case Mode::LeaveQuestion: nav_question(n); return is_open;
        case Mode::TextEdit:
            if (n == Nav::Back) end_edit(false);
            else if (n == Nav::Confirm) end_edit(true);
            return true;
        case Mode::ChoiceList: nav_choice_list(n); return true;
        case Mode::Browse: return nav_browse(n);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The line editor's events.

bool SettingsPanel::text_event(const window::Event& e, float x, float y) {
    // While editing, key presses count as taken even when the editor has no use for them, so
    // typing does not also navigate the panel. Outside editing everything is passed on.
    if (mode != Mode::TextEdit) return false;
    using window::EventType;
    const bool command = (e.modifiers & (kModCtrl | kModSuper)) != 0;
    switch (e.type) {
        case EventType::key_down: {
            // Repeats of a held key cannot end the edit, so an Enter still held from opening the
            // field does not commit at once. They go on to the editor, where a held key can keep
            // acting.
            if (!e.key_repeat) {
                if (e.key_code == key::kEscape) {
                    end_edit(false);
                    return true;
                }
                if (e.key_code == key::kEnter || e.key_code == key::kTab || e.key_code == key::kKpEnter) {
                    end_edit(true);
                    return true;
                }
            }
            status.clear();
            const int used = editor.key(e);
            // Letter key codes count up from kA, so C is kA + 2. The word serves the log line
            // alone; the editor has already handled the key.
            const char* word = e.key_code == key::kA + ('C' - 'A')   ? "copy"
                               : e.key_code == key::kA + ('V' - 'A') ? "paste"
                               : e.key_code == key::kA + ('X' - 'A') ? "cut"
                                                                     : nullptr;
            if (used != 0 && command && word)
                std::fprintf(stderr, "settings: %s: %s -> \"%s\"\n", edit_id.c_str(), word, edit_text.c_str());
            return true;
        }
        case EventType::char_:
            // A shortcut may also arrive as a character, which must not be typed into the text.
            if (command) return true;
            // Control codes below 32 and delete (127) are not text; such keys are handled as key
            // presses above.
            if (e.char_code > 31 && e.char_code != 127) {
                status.clear();
                editor.chr(e);
            }
            return true;
        case EventType::mouse_down:
            if (e.mouse_button == window::kMouseLeft) {
                // A press the editor accepts starts a drag; one it refuses commits the text.
                // Either way the event is taken, so the same click does not also act on a row.
                if (editor.press(x, y, (e.modifiers & kModShift) != 0, false, steady_now()))
                    dragging = true;
                else
                    end_edit(true);
            } else if (e.mouse_button == window::kMouseRight) {
                end_edit(false);
            }
            return true;
        case EventType::mouse_up:
            dragging = false;
            editor.pressed = false;
            return true;
        case EventType::mouse_move:
            if (dragging) editor.drag(x, y);
            return true;
        // Taken without effect, so the selection cannot move away from the row being edited.
        case EventType::mouse_scroll: return true;
        default: return false;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Geometry.

SettingsPanel::Layout SettingsPanel::layout(bool standalone_form) const {
    // Drawing and mouse handling both take their boxes from here, so a changed number moves
    // picture and hit area together. The top must match the one in draw().
    const float t = standalone_form ? 98 : 100;
    Layout l;
    for (int i = 0; i < 5; ++i) l.tabs[i] = {174.0f + 184.0f * i, t, 176, 44};
    const std::vector<Item> rows = items();
    const int n = static_cast<int>(rows.size());
    // The scroll position follows the selection; layout is the one place that moves it.
    int32_t& f = first;
    // Moves the window just far enough to show sel: with first at 0 and sel at 12 it becomes 3,
    // showing rows 3 to 12. The clamp then removes blank space at the end, and gives 0 when all
    // rows fit.
    if (sel < f) f = sel;
    if (sel >= f + kRowsShown) f = sel - (kRowsShown - 1);
    f = std::clamp(f, 0, std::max(n - kRowsShown, 0));
    l.first = f;
    // Rows are 40 high at a pitch of 44, so the 4 units between them hit nothing. Ten rows end at
    // t + 492, just above the help box at t + 500.
    for (int k = f; k < n && k < f + kRowsShown; ++k)
        l.rows.push_back({166, t + 56 + 44.0f * (k - f), 1028, 40});
    l.help = {150, t + 500, 1060, 56};
    if (mode == Mode::KeepQuestion || mode == Mode::LeaveQuestion) {
        l.popup = {350, 264, 660, 240};
        const int b = mode == Mode::KeepQuestion ? 2 : 3;
        // Centres the buttons on x = 680: two take 384 units and start at 488, three take 588 and
        // start at 386. The pitch of 204 is a width of 180 plus a gap of 24.
        const float x0 = 680 - (180.0f * b + 24.0f * (b - 1)) / 2;
        for (int j = 0; j < b; ++j) l.buttons.push_back({x0 + 204.0f * j, 424, 180, 50});
    } else if (mode == Mode::ChoiceList) {
        const int i = find_row(rows, list_id);
        if (i >= 0) {
            const int c = static_cast<int>(rows[i].choices.size());
            const float hl = 38.0f * c + 12;
            const int r = std::max(i - f, 0);
            float y = t + 56 + 44.0f * r;
            // The list opens below its row unless it would pass y = 650; then it ends 4 units
            // above the row. With t = 100 and five entries (202 high), visible row 2 opens it at
            // 288, while row 9 would reach 798 and so opens it at 346.
            y = y + 44 + hl > 650 ? y - 4 - hl : y + 44;
            l.popup = {754, y, 410, hl};
            for (int m = 0; m < c; ++m) l.entries.push_back({760, y + 6 + 38.0f * m, 398, 38});
        }
    }
    return l;
}

// ---------------------------------------------------------------------------------------------------------
// The mouse.

void SettingsPanel::mouse_move(float x, float y) {
    mouse_x = x;
    mouse_y = y;
    // Stays -1 outside browsing, so no row is lit behind a popup. In lists and questions the
    // pointer moves choice instead, sharing one highlight with the keys, and it stays put when the
    // pointer leaves the boxes.
    hover = -1;
    if (!is_open) return;
    const Layout l = layout(standalone);
    if (mode == Mode::Browse) {
        for (size_t i = 0; i < l.rows.size(); ++i)
            if (l.rows[i].holds(x, y)) hover = l.first + static_cast<int>(i);
    } else if (mode == Mode::ChoiceList) {
        for (size_t m = 0; m < l.entries.size(); ++m)
            if (l.entries[m].holds(x, y)) choice = static_cast<int>(m);
    } else if (mode == Mode::KeepQuestion || mode == Mode::LeaveQuestion) {
        for (size_t j = 0; j < l.buttons.size(); ++j)
            if (l.buttons[j].holds(x, y)) choice = static_cast<int>(j);
    }
}

bool SettingsPanel::mouse_browse(float x, float y, const Layout& l) {
    for (int i = 0; i < 5; ++i) {
        // A press on the current tab is ignored, which preserves its selection and scroll
        // position.
        if (i != static_cast<int>(tab) && l.tabs[i].holds(x, y)) {
            tab = static_cast<Tab>(i);
            sel = first = 0;
            cue(0);
            return true;
        }
    }
    for (size_t i = 0; i < l.rows.size(); ++i) {
        if (!l.rows[i].holds(x, y)) continue;
        const int k = l.first + static_cast<int>(i);
        // step() and activate() take no row, so the pressed row must be selected before either is
        // called.
        if (k != sel) {
            sel = k;
            cue(0);
        }
        const std::vector<Item> rows = items();
        if (k >= static_cast<int>(rows.size())) return is_open;
        const Item& row = rows[k];
        if (row.kind == Kind::Action || row.kind == Kind::Text) {
            activate();
        } else if ((row.kind == Kind::Choice || row.kind == Kind::Range) && value_box_of(l.rows[i]).holds(x, y)) {
            const float vx = value_box_of(l.rows[i]).x;
            if (x < vx + 40) {
                step(-1);
            } else if (x >= vx + 370) {
                step(+1);
            } else if (row.kind == Kind::Range) {
                if (x < vx + 280 && row.count > 0) {
                    // The 240 units are split into count equal zones: with 11 positions, a press
                    // 120 units in gives 5.5, cut to 5. The clamp guards the ends against
                    // rounding.
                    const int p = std::clamp(static_cast<int>((x - (vx + 40)) / 240 * row.count), 0, row.count - 1);
                    if (!row.get || p != row.get(options_of(row))) {
                        change(row, p);
                        cue(0);
                    }
                }
            } else if (row.choices.size() > 3) {
                // The same threshold as in prompts(): more than three choices go to activate(),
                // fewer cycle in place, so the last of three leads back to the first.
                activate();
            } else if (!row.choices.empty()) {
                const int cur = row.get ? row.get(options_of(row)) : 0;
                change(row, (cur + 1) % static_cast<int>(row.choices.size()));
                cue(0);
            }
        }
        // An activated row may have closed the panel, so the state is read afresh.
        return is_open;
    }
    return true;
}

bool SettingsPanel::mouse_down(float x, float y) {
    if (!is_open) return false;
    if (import_state != 0) return true;
    // Brings hover and choice up to date with this press, even if no move event came before it.
    mouse_move(x, y);
    const Layout l = layout(standalone);
    switch (mode) {
        case Mode::ChoiceList:
            for (size_t m = 0; m < l.entries.size(); ++m) {
                if (l.entries[m].holds(x, y)) {
                    choice = static_cast<int>(m);
                    return nav(Nav::Confirm);
                }
            }
            // The list has a 6-unit border above and below its entries; a press there keeps it
            // open, while one outside backs out.
            if (l.popup.holds(x, y)) return true;
            return nav(Nav::Back);
        case Mode::KeepQuestion:
        case Mode::LeaveQuestion:
            for (size_t j = 0; j < l.buttons.size(); ++j) {
                if (l.buttons[j].holds(x, y)) {
                    choice = static_cast<int>(j);
                    return nav(Nav::Confirm);
                }
            }
            // A press beside the buttons does nothing: the question has to be answered.
            return true;
        case Mode::TextEdit: return true;
        case Mode::Browse: return mouse_browse(x, y, l);
    }
    return true;
}

void SettingsPanel::mouse_wheel(float dy) {
    if (dy == 0 || !is_open || import_state != 0) return;
    // The wheel is ignored in questions, where it could shift the highlighted answer unnoticed.
    if (mode != Mode::Browse && mode != Mode::ChoiceList) return;
    // One event is one step, whatever the size of dy. While browsing it moves the selection, and
    // the view scrolls because layout() follows it.
    nav(dy > 0 ? Nav::Up : Nav::Down);
}

// ---------------------------------------------------------------------------------------------------------
// Button hints.

std::vector<SettingsPanel::Prompt> SettingsPanel::prompts() const {
    // The numbers are cast straight to MenuAction, so reordering that enum would change which
    // glyphs appear.
    auto p = [](int action, std::string text) { return Prompt{static_cast<MenuAction>(action), std::move(text)}; };
    switch (mode) {
        case Mode::ChoiceList: return {p(1, tr("Select")), p(2, tr("OK")), p(3, tr("Cancel"))};
        case Mode::KeepQuestion: return {p(0, tr("Select")), p(2, tr("OK")), p(3, tr("Revert"))};
        case Mode::LeaveQuestion: return {p(0, tr("Select")), p(2, tr("OK")), p(3, tr("Cancel"))};
        case Mode::TextEdit: return {p(2, tr("OK")), p(3, tr("Cancel"))};
        case Mode::Browse: break;
    }
    std::vector<Prompt> out;
    const int kind = row_kind();
    if (kind == 1) out.push_back(p(0, tr("Change")));
    bool long_choice = false, text_row = false;
    // Kind 0 means no row is selected, and then rows[sel] must not be read.
    if (kind != 0) {
        const std::vector<Item> rows = items();
        const Item& row = rows[sel];
        long_choice = row.kind == Kind::Choice && row.choices.size() > 3;
        text_row = row.kind == Kind::Text;
    }
    // A long choice row offers two hints, Change and List, because it can be stepped in place or
    // opened.
    if (kind == 2 || long_choice) out.push_back(p(2, tr(long_choice ? "List" : text_row ? "Edit" : "Select")));
    if (has_pending()) out.push_back(p(10, tr("Apply")));
    out.push_back(p(3, tr("Back")));
    out.push_back(p(6, tr("Tab")));
    return out;
}

}  // namespace vl
