/*
 * Keeps the table of keyboard actions with their default chords, answers whether an action is held
 * or triggered, and edits the bindings so that clashing actions do not end up on overlapping
 * chords. The settings are read and printed through the parser and the namer, which share one name
 * table. Binding and restoring first work out the effect on the other actions and write to the
 * caller's bindings only once nothing can refuse the change. Lists and table are indexed by the
 * integer value of KeyAction, so the two orders must agree. The process-wide bindings are one
 * mutable object built from the defaults.
 */
#include "config/keys.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "data/lang.h"

namespace vl {

namespace {

// The scope is a bit mask: two actions can clash only when their scopes share a bit. Card has 1
// and camera has 2, so both can default to key 67 (C).
struct ActionInfo {
    const char* name;
    const char* label;
    std::vector<KeyChord> defaults;
    int scope;
};

// Rows are found by position, so they must stay in the order of KeyAction and number
// kKeyActionCount. A row in the wrong place would give an action another one's name, defaults and
// scope.
const std::vector<ActionInfo>& actions() {
    static const std::vector<ActionInfo> table = {
        {"left", tr_mark("Steer left"), {{65, 0}, {263, 0}}, 3},
        {"right", tr_mark("Steer right"), {{68, 0}, {262, 0}}, 3},
        {"gas", tr_mark("Gas"), {{87, 0}, {265, 0}}, 3},
        {"brake", tr_mark("Brake"), {{83, 0}, {264, 0}}, 3},
        {"card", tr_mark("Card"), {{67, 0}}, 1},
        {"test", tr_mark("Test"), {{84, 0}}, 3},
        {"view", tr_mark("View"), {{86, 0}}, 3},
        {"intrude", tr_mark("Intrude"), {{73, 0}}, 3},
        {"shift_up", tr_mark("Shift up"), {{69, 0}, {88, 0}}, 2},
        {"shift_down", tr_mark("Shift down"), {{81, 0}, {90, 0}}, 2},
        {"camera", tr_mark("Camera (--drive)"), {{67, 0}}, 2},
        {"restart", tr_mark("Restart (--drive)"), {{82, 0}}, 2},
        {"fullscreen", tr_mark("Fullscreen"), {{300, 0}, {257, kModAlt}, {70, kModCtrl | kModCmd}}, 3},
        {"quit", tr_mark("Quit (development modes)"), {{256, 0}}, 3},
        {"menu", tr_mark("Pause menu"), {{256, 0}}, 3},
        {"gear1", tr_mark("Gear 1"), {{49, 0}}, 2},
        {"gear2", tr_mark("Gear 2"), {{50, 0}}, 2},
        {"gear3", tr_mark("Gear 3"), {{51, 0}}, 2},
        {"gear4", tr_mark("Gear 4"), {{52, 0}}, 2},
        {"gear5", tr_mark("Gear 5"), {{53, 0}}, 2},
        {"gear6", tr_mark("Gear 6"), {{54, 0}}, 2},
        {"gear_r", tr_mark("Reverse (neutral)"), {}, 2},
        {"gear_n", tr_mark("Neutral"), {}, 2},
    };
    return table;
}

// Letters, digits and F keys are absent from the name table because key_code and key_chord_name
// compute them.
struct KeyName {
    const char* name;
    int code;
};

// Searched in this order both ways, so the first name of a code is the one printed.
constexpr KeyName kKeyNames[] = {
    {"space", 32},          {"apostrophe", 39},     {"comma", 44},          {"minus", 45},
    {"period", 46},         {"slash", 47},          {"semicolon", 59},      {"equal", 61},
    {"left_bracket", 91},   {"backslash", 92},      {"right_bracket", 93},  {"grave", 96},
    {"escape", 256},        {"esc", 256},           {"enter", 257},         {"return", 257},
    {"tab", 258},           {"backspace", 259},     {"insert", 260},        {"delete", 261},
    {"right", 262},         {"left", 263},          {"down", 264},          {"up", 265},
    {"page_up", 266},       {"page_down", 267},     {"home", 268},          {"end", 269},
    {"pause", 284},         {"kp_0", 320},          {"kp_1", 321},          {"kp_2", 322},
    {"kp_3", 323},          {"kp_4", 324},          {"kp_5", 325},          {"kp_6", 326},
    {"kp_7", 327},          {"kp_8", 328},          {"kp_9", 329},          {"kp_enter", 335},
    {"kp_add", 334},        {"kp_subtract", 333},   {"left_shift", 340},    {"left_control", 341},
    {"left_alt", 342},      {"left_super", 343},    {"right_shift", 344},   {"right_control", 345},
    {"right_alt", 346},     {"right_super", 347},
};

constexpr int kMenu = static_cast<int>(KeyAction::menu);

// An enum can hold a value outside its list through a cast, so the public functions test the index
// before using it on a table or list.
bool valid(int a) { return a >= 0 && a < kKeyActionCount; }
int index_of(KeyAction a) { return static_cast<int>(a); }

bool clash(int a, int b) {
    return key_actions_clash(static_cast<KeyAction>(a), static_cast<KeyAction>(b));
}

// An empty list overlaps nothing, which lets unbound actions pass through the checks without a
// special case.
bool any_overlap(const std::vector<KeyChord>& list, const KeyChord& c) {
    for (const KeyChord& k : list)
        if (key_chords_overlap(k, c)) return true;
    return false;
}

// Expects a lower-case word. 0 means the word is no modifier, which key_chord_parse takes as a
// failure.
int modifier_bit(const std::string& word) {
    if (word == "shift") return kModShift;
    if (word == "ctrl" || word == "control") return kModCtrl;
    if (word == "alt" || word == "option") return kModAlt;
    if (word == "cmd" || word == "command" || word == "super" || word == "win") return kModCmd;
    return 0;
}

// Expects a lower-case name and gives 0 for an unknown one. Letters map to their upper-case code,
// so "k" gives 75. A lone "f" is caught here as a letter before the F-key test, which needs at
// least two characters.
int key_code(const std::string& name) {
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
    if (name.size() >= 2 && name[0] == 'f' &&
        std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int v = 0;
        // The cap at 1000 keeps a long run of digits from overflowing int. Such a value stays far
        // above 25 and so falls through to the name table, which has no match.
        for (size_t i = 1; i < name.size(); ++i) v = std::min(v * 10 + (name[i] - '0'), 1000);
        // F12 gives 289 + 12 = 301.
        if (v >= 1 && v <= 25) return 289 + v;
    }
    for (const KeyName& k : kKeyNames)
        if (name == k.name) return k.code;
    return 0;
}

// The action's list after putting `chord` at `slot` (steps that touch only its own list).
std::vector<KeyChord> own_list_after(std::vector<KeyChord> own, size_t slot, const KeyChord& chord) {
    // Looks for the first own chord that overlaps the new one. With W, Up and a new primary Up,
    // the match is at 1 and the slot is 0, so the two change places and the result is Up, W.
    for (size_t j = 0; j < own.size(); ++j) {
        if (!key_chords_overlap(own[j], chord)) continue;
        if (j == slot) {  // the same key again: this takes the new modifiers
            own[slot] = chord;
            return own;
        }
        if (own.size() > slot) {  // the chord moves to this place, what stood there takes its old one
            std::swap(own[j], own[slot]);
            own[slot] = chord;
            return own;
        }
        // Reached when the only chord is bound again as the secondary one. It is taken out first,
        // so the push below makes the new chord the primary instead of listing the key twice.
        own.erase(own.begin() + static_cast<long>(j));
        break;
    }
    if (slot == 0) {
        if (own.empty()) own.push_back(chord);
        else own[0] = chord;
    } else {
        // Cuts everything after the primary, so a secondary binding also drops a third chord: F11,
        // Alt+Enter, Ctrl+Cmd+F with a new secondary G becomes F11, G.
        if (!own.empty()) own.resize(1);
        own.push_back(chord);  // an empty list gets it as its primary chord
    }
    return own;
}

}  // namespace

// The index is tested first because of() does no range check of its own. The range test on each
// key keeps the read within the 512 flags and skips key 0, the empty chord.
bool KeyBindings::held(KeyAction a, const bool* down) const {
    if (!valid(index_of(a)) || !down) return false;
    for (const KeyChord& c : of(a))
        if (c.key >= 1 && c.key <= 511 && down[c.key]) return true;
    return false;
}

// A chord with modifiers needs exactly those: Alt+Enter (mods 4) does not fire with Shift and Alt
// held (5). A chord without modifiers fires with any. Bits outside kModMask are dropped before the
// comparison, so other state bits cannot spoil a match.
bool KeyBindings::is(KeyAction a, int key, int mods) const {
    if (!valid(index_of(a))) return false;
    for (const KeyChord& c : of(a))
        if (c.key == key && (c.mods == 0 || c.mods == (mods & kModMask))) return true;
    return false;
}

KeyBindings default_key_bindings() {
    KeyBindings b;
    for (int i = 0; i < kKeyActionCount; ++i) b.lists[i] = actions()[i].defaults;
    return b;
}

// Returns the shared object itself, so a change made through the reference is seen by every later
// caller.
KeyBindings& key_bindings() {
    static KeyBindings bindings = default_key_bindings();
    return bindings;
}

const char* key_action_name(KeyAction a) { return valid(index_of(a)) ? actions()[index_of(a)].name : "?"; }

const char* key_action_label(KeyAction a) { return valid(index_of(a)) ? actions()[index_of(a)].label : "?"; }

// Relies on gear1 to gear_n standing next to each other in the enum: gear3 is two places after
// gear1 and gives 2. An action inserted between them would shift the numbers.
int key_gear_select(KeyAction a) {
    const int i = index_of(a);
    const int first = index_of(KeyAction::gear1);
    return i >= first && i <= index_of(KeyAction::gear_n) ? i - first : -1;
}

// The 0 for an invalid action shares no bit with any scope, so such an action clashes with
// nothing.
int key_action_scope(KeyAction a) { return valid(index_of(a)) ? actions()[index_of(a)].scope : 0; }

// Quit and menu are exempt because both have Escape as their default although their scopes
// overlap. Otherwise a common scope bit decides: gas (3) and gear1 (2) share bit 2 and clash. An
// action never clashes with itself; own_list_after deals with its own chords.
bool key_actions_clash(KeyAction a, KeyAction b) {
    if (a == b) return false;
    if ((a == KeyAction::quit && b == KeyAction::menu) || (a == KeyAction::menu && b == KeyAction::quit))
        return false;
    return (key_action_scope(a) & key_action_scope(b)) != 0;
}

// Overlap does not carry over from one pair to the next: Ctrl+K and Alt+K both overlap plain K but
// not each other. One new chord can therefore hit several chords of the same list.
bool key_chords_overlap(const KeyChord& a, const KeyChord& b) {
    return a.key == b.key && (a.mods == b.mods || a.mods == 0 || b.mods == 0);
}

// Runs in two passes. The first only reads the bindings and notes what each clashing action loses
// or receives; the second writes. With gas on W, Up and brake on S, Down, binding S as the primary
// of gas gives gas S, Up and hands W to brake, which becomes W, Down.
bool key_bind(KeyBindings& b, KeyAction action, int place, KeyChord chord, std::vector<KeyBindMove>* moves) {
    const int a = index_of(action);
    if (!valid(a) || chord.key < 1) return false;
    const size_t slot = place <= 0 ? 0 : 1;
    // Without a chord in this slot there is nothing to offer in exchange, and the clashing actions
    // simply lose theirs.
    const bool has_old = b.lists[a].size() > slot;
    const KeyChord old = has_old ? b.lists[a][slot] : KeyChord{};
    // Worked out on a copy before the loop, because the swap test needs to know whether the action
    // still holds its old chord afterwards.
    const std::vector<KeyChord> own_after = own_list_after(b.lists[a], slot, chord);

    struct Noted {
        int action;
        std::vector<size_t> hits;  // every chord overlapping the new one; the first may be swapped
        bool swapped;
    };
    std::vector<Noted> noted;
    std::array<bool, kKeyActionCount> gets_old{};  // actions that will hold the old chord after the swaps
    for (int i = 0; i < kKeyActionCount; ++i) {
        if (i == a || !clash(a, i)) continue;
        const std::vector<KeyChord>& list = b.lists[i];
        std::vector<size_t> hits;
        for (size_t j = 0; j < list.size(); ++j)
            if (key_chords_overlap(list[j], chord)) hits.push_back(j);
        if (hits.empty()) continue;
        // The old chord may go to i only where it clashes with nobody: not with i's own chords, not with
        // the bound action's list as it will be, and not with an action that already takes it here.
        bool swap = has_old && !any_overlap(list, old) && !any_overlap(own_after, old);
        // The bound action is left out here since own_after has already been checked. gets_old
        // covers actions earlier in this loop whose lists do not show the old chord yet. Quit and
        // menu do not clash, so when Escape goes to gas both can receive W.
        for (int k = 0; swap && k < kKeyActionCount; ++k)
            if (k != a && k != i && clash(i, k) && (gets_old[k] || any_overlap(b.lists[k], old))) swap = false;
        // Counts what the action would keep. If menu has only Escape and the new binding fills an
        // empty slot, this is 1 - 1 + 0 = 0 and the whole binding is refused.
        const size_t left = list.size() - hits.size() + (swap ? 1 : 0);
        if (i == kMenu && left == 0) return false;  // the pause menu is never left without a key
        gets_old[i] = swap;
        noted.push_back({i, std::move(hits), swap});
    }
    // From here on nothing can fail. No list may be written before this point, or a refusal would
    // leave the bindings half changed.
    for (const Noted& n : noted) {
        std::vector<KeyChord>& list = b.lists[n.action];
        if (moves)
            for (size_t h = 0; h < n.hits.size(); ++h)
                moves->push_back({static_cast<KeyAction>(n.action), n.swapped && h == 0, old});
        for (size_t h = n.hits.size(); h-- > 0;) {  // from the back, so earlier indices stay valid
            // The first hit is overwritten in place, so the received chord keeps its rank as
            // primary or secondary; further hits are erased.
            if (n.swapped && h == 0) list[n.hits[h]] = old;
            else list.erase(list.begin() + static_cast<long>(n.hits[h]));
        }
    }
    b.lists[a] = own_after;
    return true;
}

// Removing the primary moves the secondary up into its place. Removing the secondary cuts
// everything after the first chord. A slot that is already empty counts as success.
bool key_unbind(KeyBindings& b, KeyAction action, int place) {
    const int a = index_of(action);
    if (!valid(a)) return false;
    std::vector<KeyChord>& list = b.lists[a];
    const size_t slot = place <= 0 ? 0 : 1;
    if (list.size() <= slot) return true;
    if (slot == 0) {
        if (a == kMenu && list.size() == 1) return false;
        list.erase(list.begin());
    } else {
        list.resize(1);
    }
    return true;
}

// Works on a copy and a local move list, so a refusal leaves both the bindings and the caller's
// moves as they were. Nothing is given in exchange here, so another action may end up without
// chords. An action with no defaults, such as gear_r, just has its list cleared.
bool key_restore_default(KeyBindings& b, KeyAction action, std::vector<KeyBindMove>* moves) {
    const int a = index_of(action);
    if (!valid(a)) return false;
    const std::vector<KeyChord>& defaults = actions()[a].defaults;
    KeyBindings work = b;
    std::vector<KeyBindMove> noted;
    for (int w = 0; w < kKeyActionCount; ++w) {
        if (w == a || !clash(a, w)) continue;
        std::vector<KeyChord>& list = work.lists[w];
        // Remembered so that a menu list that was empty beforehand does not block the restore;
        // only taking its last chord does.
        const bool had_chords = !list.empty();
        for (size_t j = 0; j < list.size();) {
            if (any_overlap(defaults, list[j])) {
                noted.push_back({static_cast<KeyAction>(w), false, list[j]});
                // The next chord slides into position j, so the index advances only when nothing
                // was erased.
                list.erase(list.begin() + static_cast<long>(j));
            } else {
                ++j;
            }
        }
        // With W as the only chord of menu, restoring gas would take it away, so the call fails.
        if (w == kMenu && had_chords && list.empty()) return false;
    }
    work.lists[a] = defaults;
    b = std::move(work);
    if (moves) moves->insert(moves->end(), noted.begin(), noted.end());
    return true;
}

bool key_chord_parse(const std::string& text, KeyChord& chord) {
    std::string s;
    // The characters are read as unsigned because isspace is undefined for negative values, which
    // bytes of non-ASCII text could otherwise give.
    for (unsigned char c : text)
        if (!std::isspace(c)) s.push_back(static_cast<char>(c));
    chord = KeyChord{};
    size_t from = 0;  // the rest of the text still to read
    // A plus sign at the very end is not taken as a separator, so "Ctrl+" leaves "ctrl+" as the
    // key name and fails. "Ctrl+Shift+K" collects 2 | 1 = 3 and leaves "k", key 75. On failure the
    // chord may already carry modifiers, but its key is still 0.
    for (size_t plus = s.find('+', from); plus != std::string::npos && plus + 1 < s.size();
         plus = s.find('+', from)) {
        const int bit = modifier_bit(ascii_lower(s.substr(from, plus - from)));
        if (bit == 0) return false;
        chord.mods |= bit;
        from = plus + 1;
    }
    const int code = key_code(ascii_lower(s.substr(from)));
    if (code == 0) return false;
    chord.key = code;
    return true;
}

// Modifiers come out in a fixed order, so "shift+ctrl+k" and "Ctrl+Shift+K" both print as
// Shift+Ctrl+K. The parser ignores case and reads these names back.
std::string key_chord_name(const KeyChord& chord) {
    std::string out;
    if (chord.mods & kModShift) out += "Shift+";
    if (chord.mods & kModCtrl) out += "Ctrl+";
    if (chord.mods & kModAlt) out += "Alt+";
    if (chord.mods & kModCmd) out += "Cmd+";
    const int k = chord.key;
    if (k >= 'A' && k <= 'Z') return out + static_cast<char>(k);
    if (k >= '0' && k <= '9') return out + static_cast<char>(k);
    if (k >= 290 && k <= 314) return out + "F" + std::to_string(k - 289);
    for (const KeyName& n : kKeyNames) {
        if (n.code != k) continue;
        std::string name = n.name;
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        return out + name;
    }
    // This form is for display only: key_chord_parse does not accept a question mark and a number.
    return out + "?" + std::to_string(k);
}

}  // namespace vl
