/*
 * Runs the key binding page: a list of action rows with two key cells each, edited by keyboard,
 * pad or mouse. The three input handlers only move the selection (row, column) and then call the
 * same editing methods, which work on that selected cell of the caller's KeyBindings and report
 * through status, the log, a sound and on_change. Starting a capture puts the page in a waiting
 * state in which the next key goes to finish_capture; tick ends that wait, and the armed reset,
 * when their time runs out. open has to come first, since the handlers return false without
 * bindings, and false from a handler otherwise means that the page closes. view and layout give
 * the geometry that mouse tests against.
 */
#include "input/key_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "audio/sys_sound.h"
#include "data/lang.h"
#include "input/menu_input.h"
#include "platform/keys.h"

namespace vl {

namespace {

constexpr int kSoundMove = 15, kSoundDecide = 47, kSoundCancel = 7, kSoundRefuse = 21;
// Both markers are negative, so a test for action < 0 keeps headings and the reset line away from
// bindings->lists, which is indexed by action.
constexpr int kHeading = -1, kReset = -2;

// Pad menu bits.
constexpr uint32_t kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kConfirm = 16, kBack = 32, kPadX = 64, kPadY = 128;

// Relies on the modifier key codes forming one unbroken range from kLeftShift to kRightSuper.
bool is_modifier_key(int code) { return code >= key::kLeftShift && code <= key::kRightSuper; }

KeyAction as_action(int a) { return static_cast<KeyAction>(a); }

const char* place_word(int column) { return column == 0 ? "first" : "second"; }

void log_line(const std::string& text) { std::fprintf(stderr, "keys: %s\n", text.c_str()); }

// The action's explanation for the help line, in English.
const char* explanation(int action) {
    switch (as_action(action)) {
    case KeyAction::left:
    case KeyAction::right:
        return tr_mark("Steering (held, it turns as the CONTROLS tab sets); in the menus left / right.");
    case KeyAction::gas:
    case KeyAction::brake: return tr_mark("The pedals; in the menus the gas decides and the brake goes back.");
    case KeyAction::card: return tr_mark("Touches the card in the menus.");
    case KeyAction::test: return tr_mark("The cabinet's Test button: the test menu.");
    case KeyAction::view:
        return tr_mark("The View button: the bumper / chase view in a race, the car data's pages.");
    case KeyAction::intrude:
        return tr_mark("The Intrude button: accept or refuse a challenge (in-store versus).");
    case KeyAction::shift_up:
    case KeyAction::shift_down: return tr_mark("One gear up / down (manual transmission).");
    case KeyAction::camera: return tr_mark("The debug cameras of a standalone --drive.");
    case KeyAction::restart: return tr_mark("A new race in a standalone --drive.");
    case KeyAction::fullscreen: return tr_mark("Switches between the window and fullscreen.");
    case KeyAction::quit:
        return tr_mark("Leaves at once in the development modes (the play mode quits from this menu); Default (R) "
                       "puts Escape back.");
    case KeyAction::menu:
        return tr_mark(
            "Opens this pause menu (the play mode). It always keeps a key; Default (R) puts Escape back.");
    case KeyAction::gear_r:
        return tr_mark(
            "The game has no reverse gear (the cabinet's shifter has none): this puts the lever in neutral.");
    case KeyAction::gear_n: return tr_mark("Takes the gear lever out of gear.");
    default: break;
    }
    // The numbered gears arrive here; gear_r and gear_n have returned from the switch with texts
    // of their own.
    if (key_gear_select(as_action(action)) >= 0)
        return tr_mark(
            "Puts the gear lever straight into this gear (manual transmission only; an automatic ignores it).");
    return "";
}

}  // namespace

// The order of this table is the row numbering used by the whole page. It is built once, and
// action_at indexes it up to kLines - 1, so adding or removing an entry means keeping kLines in
// step. Texts are only marked for translation here, so the table does not depend on the language
// at its first use.
const std::vector<KeyPage::Line>& KeyPage::lines() {
    static const std::vector<Line> table = [] {
        std::vector<Line> t;
        auto heading = [&](const char* text) { t.push_back({kHeading, text}); };
        auto action = [&](KeyAction a) { t.push_back({static_cast<int>(a), ""}); };
        heading(tr_mark("DRIVING"));
        for (KeyAction a : {KeyAction::left, KeyAction::right, KeyAction::gas, KeyAction::brake, KeyAction::shift_up,
                            KeyAction::shift_down, KeyAction::view})
            action(a);
        heading(tr_mark("GEARS (MANUAL TRANSMISSION)"));
        // Walks the enum by number, so every value from gear1 to gear_n gets a row, in enum order.
        for (int a = static_cast<int>(KeyAction::gear1); a <= static_cast<int>(KeyAction::gear_n); ++a)
            action(as_action(a));
        heading(tr_mark("CABINET BUTTONS"));
        for (KeyAction a : {KeyAction::card, KeyAction::test, KeyAction::intrude}) action(a);
        heading(tr_mark("SYSTEM"));
        for (KeyAction a : {KeyAction::menu, KeyAction::fullscreen, KeyAction::quit, KeyAction::camera,
                            KeyAction::restart})
            action(a);
        t.push_back({kReset, ""});
        return t;
    }();
    return table;
}

KeyPage& key_page() {
    static KeyPage page;
    return page;
}

std::string KeyPage::chord_label(const KeyChord& chord) {
    std::string name = key_chord_name(chord);
    std::string out;
    // The prefix is looked for at every position, since modifiers may stand before the key: Kp_5
    // becomes Num 5.
    for (size_t i = 0; i < name.size();) {
        if (name.compare(i, 3, "Kp_") == 0) {
            out += "Num ";
            i += 3;
        } else {
            out += name[i++];
        }
    }
    // Each underscore becomes a space and the character after it a capital, so page_up turns into
    // page Up. The cast to unsigned char is needed because std::toupper is undefined for negative
    // values.
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '_') continue;
        out[i] = ' ';
        if (i + 1 < out.size()) out[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i + 1])));
    }
    return out;
}

// Cell 0 shows the first chord and cell 1 all the others: a list of A, B and C gives "A" and "B,
// C".
std::string KeyPage::cell_text(const std::vector<KeyChord>& list, int cell) {
    if (cell == 0) return list.empty() ? std::string() : chord_label(list[0]);
    std::string out;
    for (size_t i = 1; i < list.size(); ++i) {
        if (i > 1) out += ", ";
        out += chord_label(list[i]);
    }
    return out;
}

std::string KeyPage::label(int action) { return tr(key_action_label(as_action(action))); }

// A line outside the table reads as a heading, which callers already treat as not selectable.
int KeyPage::action_at(int line) {
    return line >= 0 && line < kLines ? lines()[static_cast<size_t>(line)].action : kHeading;
}

void KeyPage::changed() {
    if (on_change) on_change();
}

static void play_sound(const std::function<void(int)>& hook, int id) {
    if (hook)
        hook(id);
    else
        audio::sys_sound().se(id, 2);
}

// The page keeps the pointer and edits the caller's object directly, so that object has to outlive
// the page's use of it.
void KeyPage::open(KeyBindings* edited, std::function<void()> changed_fn) {
    bindings = edited;
    on_change = std::move(changed_fn);
    row = 1;
    column = 0;
    top = 0;
    capturing = false;
    capture_left = 0;
    pending_modifier = 0;
    reset_armed = 0;
    hover_row = hover_column = -1;
    hover_clear = false;
    status.clear();
    // A pad button that opened the page is still held: it acts again only once released, and a held
    // direction does not repeat before a new press.
    nav_prev = ~0u;
    nav_repeat_at = std::numeric_limits<double>::infinity();
    std::fprintf(stderr, "keys: binding page open\n");
}

// The first step wraps round the ends and later steps stop there. This is what makes Home work
// with -kLines: from row 1 the first step lands on the last line, and the remaining steps climb
// back until nothing but the heading is left, so the selection ends on row 1 without a sound.
// Moving also disarms a pending reset.
void KeyPage::move(int d) {
    if (d == 0) return;
    const int dir = d > 0 ? 1 : -1;
    int r = row;
    // Ends only because the table has at least one line that is not a heading.
    do {
        r = (r + dir + kLines) % kLines;
    } while (action_at(r) == kHeading);
    for (int step = 1; step < std::abs(d); ++step) {
        int n = r + dir;
        while (n >= 0 && n < kLines && action_at(n) == kHeading) n += dir;
        if (n < 0 || n >= kLines) break;
        r = n;
    }
    if (r != row) {
        row = r;
        play_sound(sound, kSoundMove);
    }
    status.clear();
    reset_armed = 0;
}

void KeyPage::set_column(int c) {
    // The reset line has no key cells, so there is no column to choose on it.
    if (row == kResetLine || column == c) return;
    column = c;
    status.clear();
    play_sound(sound, kSoundMove);
}

// Only opens the wait; the binding happens later in finish_capture, which reads row and column
// again. The handlers here leave both alone while capturing, so the key lands in the cell that was
// chosen.
void KeyPage::start_capture() {
    const int action = action_at(row);
    if (action == kReset) {
        reset_row();
        return;
    }
    if (action < 0) return;
    capturing = true;
    capture_left = kCaptureSeconds;
    pending_modifier = 0;
    status.clear();
    play_sound(sound, kSoundDecide);
    std::fprintf(stderr, "keys: waiting for the key of %s (%s)\n", key_action_name(as_action(action)),
                 place_word(column));
}

void KeyPage::cancel_capture() {
    capturing = false;
    pending_modifier = 0;
    status.clear();
    std::fprintf(stderr, "keys: cancelled\n");
    play_sound(sound, kSoundCancel);
}

// The wait is over before the binding is tried, so a refused key also ends the capture and has to
// be started again.
void KeyPage::finish_capture(const KeyChord& chord) {
    capturing = false;
    pending_modifier = 0;
    const int action = action_at(row);
    if (!bindings || action < 0) return;
    std::vector<KeyBindMove> moves;
    // key_bind can refuse the chord, and otherwise lists in moves what happened to other actions.
    // Each entry either got another chord in exchange (swapped) or lost the one it had, and both
    // the status and the log line name it.
    if (!key_bind(*bindings, as_action(action), column, chord, &moves)) {
        status = tr("$1 is the pause menu's only key: give the menu another key first", {chord_label(chord)});
        log_line(status);
        play_sound(sound, kSoundRefuse);
        return;
    }
    status = label(action) + " = " + chord_label(chord);
    // The log gets the untranslated action and key names, while status holds the translated ones.
    std::string plain = std::string(key_action_name(as_action(action))) + " = " + key_chord_name(chord);
    for (const KeyBindMove& m : moves) {
        const int other = static_cast<int>(m.action);
        status += "   ";
        if (m.swapped)
            status += tr("($1 now: $2)", {label(other), chord_label(m.chord)});
        else
            status += tr("(taken from $1)", {label(other)});
        plain += std::string(" (") + key_action_name(m.action) +
                 (m.swapped ? " -> " + key_chord_name(m.chord) : std::string(" cleared")) + ")";
    }
    log_line(plain);
    play_sound(sound, kSoundDecide);
    changed();
}

void KeyPage::clear_cell() {
    const int action = action_at(row);
    if (!bindings || action < 0) return;
    const std::vector<KeyChord>& list = bindings->lists[static_cast<size_t>(action)];
    // A column at or past the list's size is an empty cell: with one key bound, column 1 is
    // refused here.
    if (list.size() <= static_cast<size_t>(column)) {
        play_sound(sound, kSoundRefuse);
        return;
    }
    if (!key_unbind(*bindings, as_action(action), column)) {
        status = tr("the pause menu keeps its key");
        log_line(status);
        play_sound(sound, kSoundRefuse);
        return;
    }
    status = label(action) + ": " + tr("cleared");
    std::fprintf(stderr, "keys: %s %s key cleared\n", key_action_name(as_action(action)), place_word(column));
    play_sound(sound, kSoundCancel);
    changed();
}

void KeyPage::restore_default() {
    const int action = action_at(row);
    if (!bindings || action < 0) return;
    std::vector<KeyBindMove> moves;
    if (!key_restore_default(*bindings, as_action(action), &moves)) {
        status = tr("the pause menu keeps its key");
        log_line(status);
        play_sound(sound, kSoundRefuse);
        return;
    }
    // Read after the restore, so the status shows the keys the action holds now. The second cell's
    // text already joins every further chord.
    const std::vector<KeyChord>& list = bindings->lists[static_cast<size_t>(action)];
    std::string keys = cell_text(list, 0);
    if (list.size() >= 2) keys += ", " + cell_text(list, 1);
    status = label(action) + ": " + tr("default keys ($1)", {keys.empty() ? tr("none") : keys});
    const std::vector<KeyChord> defaults = default_key_bindings().lists[static_cast<size_t>(action)];
    std::string names;
    for (const KeyChord& c : defaults) names += (names.empty() ? "" : ", ") + key_chord_name(c);
    std::string plain = std::string(key_action_name(as_action(action))) + " = default " +
                        (names.empty() ? std::string("none") : names);
    // Restoring can take chords away from other actions; they are named so that the player sees
    // which ones lost a key.
    for (const KeyBindMove& m : moves) {
        status += "   " + tr("(taken from $1)", {label(static_cast<int>(m.action))});
        plain += std::string(" (") + key_action_name(m.action) + " lost " + key_chord_name(m.chord) + ")";
    }
    log_line(plain);
    play_sound(sound, kSoundDecide);
    changed();
}

// Takes two presses: the first arms the reset for kResetSeconds and asks, the second within that
// time carries it out. tick disarms it when the time is up, and so does move.
void KeyPage::reset_row() {
    if (!bindings) return;
    if (reset_armed <= 0) {
        reset_armed = kResetSeconds;
        status = tr("Every key back to the defaults? Press again to reset.");
        log_line(status);
        play_sound(sound, kSoundDecide);
        return;
    }
    reset_armed = 0;
    // Only the lists are replaced; the object itself stays, because the caller's pointer refers to
    // it.
    bindings->lists = default_key_bindings().lists;
    status = tr("all keys are back to the defaults");
    log_line(status);
    play_sound(sound, kSoundDecide);
    changed();
}

bool KeyPage::key(int code, int mods, bool repeat) {
    if (!bindings) return false;
    if (capturing) {
        // The key that opened the capture may still be held, and its repeats must not be taken as
        // the new binding.
        if (repeat) return true;
        // A modifier going down may be the start of a chord such as Shift + X, so it is only
        // remembered. If another key follows, that key binds with mods; if the modifier is
        // released first, key_up binds it alone.
        if (is_modifier_key(code)) {
            // With two modifiers held the later one replaces the earlier, and only its release
            // binds.
            pending_modifier = code;
        } else if (code == key::kEscape) {
            cancel_capture();
        } else {
            finish_capture({code, mods & kModMask});
        }
        return true;
    }
    switch (code) {
    case key::kSpace:
    // Deciding, restoring, clearing and closing ignore repeats, while the movement keys accept
    // them so that holding a key scrolls.
    case key::kEnter:
    case key::kKpEnter:
        if (!repeat) start_capture();
        break;
    case 'A':
    case key::kLeft: set_column(0); break;
    case 'D':
    case key::kRight: set_column(1); break;
    case 'W':
    case key::kUp: move(-1); break;
    case 'S':
    case key::kDown: move(+1); break;
    case key::kPageUp: move(-10); break;
    case key::kPageDown: move(+10); break;
    case key::kHome: move(-kLines); break;
    case key::kEnd: move(+kLines); break;
    case 'R':
        if (!repeat) restore_default();
        break;
    case key::kBackspace:
    case key::kDelete:
        if (!repeat) clear_cell();
        break;
    case key::kEscape:
        if (repeat) break;
        play_sound(sound, kSoundCancel);
        std::fprintf(stderr, "keys: binding page closed\n");
        // Tells the caller to close the page; the bindings pointer is left as it is.
        return false;
    default: break;
    }
    return true;
}

void KeyPage::key_up(int code) {
    if (!bindings || !capturing || pending_modifier == 0 || code != pending_modifier) return;
    // The modifier is itself the key here, so the chord carries no modifier bits.
    finish_capture({code, 0});
}

bool KeyPage::pad(const PadRaw& raw, double now) {
    if (!bindings) return false;
    const uint32_t bits = pad_menu_bits(raw);
    // Only buttons that were up at the previous call count as new. After open every bit in
    // nav_prev is set, so the first call yields none.
    const uint32_t fresh = bits & ~nav_prev;
    // Updated before the capture check, so a button pressed during a capture does not count as new
    // when the capture ends.
    nav_prev = bits;
    if (capturing) {
        // While a key is awaited the pad can only cancel; its other buttons are swallowed.
        if (fresh & kBack) cancel_capture();
        return true;
    }
    uint32_t acting = fresh;
    bool repeat = false;
    // Only directions repeat. A press at now = 10.0 acts at once, then again from 10.4 and, while
    // held, from 10.5 and so on; a new press starts over with the longer delay.
    if (acting == 0 && (bits & (kUp | kDown | kLeft | kRight)) && now >= nav_repeat_at) {
        acting = bits & (kUp | kDown | kLeft | kRight);
        repeat = true;
    }
    if (acting == 0) return true;
    nav_repeat_at = now + (repeat ? 0.1 : 0.4);
    // One action per call: with several buttons down at once the first match in this chain wins,
    // vertical movement before all else.
    if (acting & kUp) {
        move(-1);
    } else if (acting & kDown) {
        move(+1);
    } else if (acting & (kLeft | kRight)) {
        set_column((acting & kLeft) ? 0 : 1);
    } else if (acting & kConfirm) {
        start_capture();
    } else if (acting & kPadX) {
        clear_cell();
    } else if (acting & kPadY) {
        restore_default();
    } else if (acting & kBack) {
        play_sound(sound, kSoundCancel);
        std::fprintf(stderr, "keys: binding page closed\n");
        return false;
    }
    return true;
}

bool KeyPage::mouse(int kind, float x, float y, float scroll) {
    if (!bindings) return false;
    // layout also stores the corrected scroll position, so the hit test uses the rows where they
    // stand for the current selection.
    const Layout lay = layout();
    // Hover is worked out afresh on every call, whatever its kind, and stays -1 off the rows and
    // on headings.
    hover_row = hover_column = -1;
    hover_clear = false;
    for (size_t i = 0; i < lay.lines.size(); ++i) {
        if (!lay.rows[i].contains(x, y)) continue;
        const int line = lay.lines[i];
        const int action = action_at(line);
        if (action == kHeading) break;
        hover_row = line;
        if (action >= 0) {
            const std::vector<KeyChord>& list = bindings->lists[static_cast<size_t>(action)];
            if (lay.first[i].contains(x, y)) {
                hover_column = 0;
                // The clear box counts only when its cell holds something; on an empty cell the
                // same spot starts a capture. The second cell needs two chords in the list.
                hover_clear = !list.empty() && lay.clear_first[i].contains(x, y);
            } else if (lay.second[i].contains(x, y)) {
                hover_column = 1;
                hover_clear = list.size() >= 2 && lay.clear_second[i].contains(x, y);
            }
        }
        break;
    }
    if (kind == 1) {
        if (capturing) {
            // A click on the waiting cell leaves the capture running. A click elsewhere only
            // cancels it and does not also act on what was hit.
            if (hover_row != row || hover_column != column) cancel_capture();
            return true;
        }
        if (hover_row < 0) return true;
        if (hover_row != row) {
            row = hover_row;
            status.clear();
            play_sound(sound, kSoundMove);
        }
        const int action = action_at(row);
        if (action == kReset) {
            reset_row();
        } else if (action >= 0 && hover_column >= 0) {
            // Set first, because clear_cell and start_capture both work on the selected column. A
            // click on a row outside its cells selects the row and does nothing more.
            column = hover_column;
            if (hover_clear)
                clear_cell();
            else
                start_capture();
        }
    } else if (kind == 2 && scroll != 0 && !capturing) {
        // Scrolling moves the selection by one row; the view follows through correct_top.
        move(scroll > 0 ? -1 : +1);
    }
    return true;
}

// Expects the time passed since the last call. A capture that runs out leaves the bindings
// untouched and does not call on_change.
void KeyPage::tick(double seconds) {
    if (reset_armed > 0) {
        reset_armed -= seconds;
        if (reset_armed <= 0) {
            reset_armed = 0;
            status.clear();
        }
    }
    if (capturing) {
        capture_left -= seconds;
        if (capture_left <= 0) {
            capturing = false;
            pending_modifier = 0;
            capture_left = 0;
            status = tr("nothing pressed: unchanged");
            log_line(status);
        }
    }
}

std::vector<int> KeyPage::clashes(int action, const KeyChord& chord) const {
    std::vector<int> out;
    if (!bindings) return out;
    for (int i = 0; i < kKeyActionCount; ++i) {
        if (!key_actions_clash(as_action(action), as_action(i))) continue;
        for (const KeyChord& c : bindings->lists[static_cast<size_t>(i)]) {
            if (!key_chords_overlap(c, chord)) continue;
            out.push_back(i);
            // One overlapping chord is enough, so each action is listed at most once, in enum
            // order.
            break;
        }
    }
    return out;
}

bool KeyPage::cell_conflict(int action, int cell, KeyChord* chord, int* other) const {
    if (!bindings || action < 0 || action >= kKeyActionCount) return false;
    const std::vector<KeyChord>& list = bindings->lists[static_cast<size_t>(action)];
    const size_t from = cell == 0 ? 0 : 1;
    // Cell 0 covers index 0 alone and cell 1 everything from index 1, matching cell_text. On an
    // empty list both ranges are empty, so list[i] is never read.
    const size_t to = cell == 0 ? std::min<size_t>(1, list.size()) : list.size();
    for (size_t i = from; i < to; ++i) {
        const std::vector<int> c = clashes(action, list[i]);
        if (c.empty()) continue;
        // Both outputs may be null, and they are written only when a conflict is found; the first
        // clashing chord and action are reported.
        if (chord) *chord = list[i];
        if (other) *other = c.front();
        return true;
    }
    return false;
}

// The first that applies wins: the capture prompt, the last status, the reset line's text, a
// conflict in the selected cell, the action's explanation. kind tells them apart: 1 for prompt or
// status, 2 for a conflict, 0 for the rest.
std::string KeyPage::help(int* kind) const {
    if (kind) *kind = 0;
    const int action = action_at(row);
    if (capturing) {
        if (kind) *kind = 1;
        return tr("Press the new key for $1 (with Shift / Ctrl / Alt / Cmd if wanted; a modifier alone binds when "
                  "released). Escape: cancel.",
                  {label(action)});
    }
    if (!status.empty()) {
        if (kind) *kind = 1;
        return status;
    }
    if (action == kReset) return tr("Every key back to the port's defaults.");
    if (action < 0) return "";
    KeyChord chord;
    int other = -1;
    if (cell_conflict(action, column, &chord, &other)) {
        if (kind) *kind = 2;
        return tr("$1 is also bound to $2: both act on it.", {chord_label(chord), label(other)});
    }
    return tr(explanation(action));
}

// Scrolls no further than needed to show row r. When r would be the top line and a heading stands
// just above it, the heading is shown too: t = 1 and r = 1 give 0. A row below the view becomes
// its last line. The clamp needs kLines to be at least kVisible.
int KeyPage::correct_top(int t, int r) {
    if (r < t) t = r;
    if (r > 0 && t >= r && action_at(r - 1) == kHeading) t = r - 1;
    if (r >= t + kVisible) t = r - (kVisible - 1);
    return std::clamp(t, 0, kLines - kVisible);
}

// All the vectors grow together, so index i means the same visible line in each of them. Being
// const, it leaves top as it was.
KeyPage::Layout KeyPage::view() const {
    Layout lay;
    lay.top = correct_top(top, row);
    for (int k = lay.top; k < std::min(kLines, lay.top + kVisible); ++k) {
        // Rows are 40 apart and 36 high, so the third visible one starts at 220 and a gap of 4
        // belongs to no row.
        const float y = 140.0f + 40.0f * static_cast<float>(k - lay.top);
        lay.lines.push_back(k);
        lay.rows.push_back({166, y, 1028, 36});
        lay.first.push_back({620, y, 280, 36});
        lay.second.push_back({910, y, 280, 36});
        // The clear box is the right end of its cell: 866 + 34 and 620 + 280 both give 900.
        lay.clear_first.push_back({866, y, 34, 36});
        lay.clear_second.push_back({1156, y, 34, 36});
    }
    return lay;
}

// Storing the corrected top makes the scroll position carry over, so the list moves only when the
// selection leaves the view.
KeyPage::Layout KeyPage::layout() {
    Layout lay = view();
    top = lay.top;
    return lay;
}

}  // namespace vl
