// The keyboard's 23 actions, the key chords bound to them, and the rules that keep rebinding free of
// clashes. Key codes are the application layer's (space 32, digits 48..57, letters 65..90, Escape 256,
// Enter 257, F1..F25 290..314, ...); modifier bits are Shift 1, Ctrl 2, Alt 4, Cmd 8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace vl {

enum class KeyAction : int32_t {
    left, right, gas, brake, card, test, view, intrude, shift_up, shift_down, camera, restart, fullscreen,
    quit, menu, gear1, gear2, gear3, gear4, gear5, gear6, gear_r, gear_n,
};
constexpr int kKeyActionCount = 23;

// The application layer's modifier bits (kModShift 1, kModCtrl 2, kModAlt 4) with Cmd on its Super bit.
constexpr int32_t kModCmd = static_cast<int32_t>(kModSuper);
constexpr int32_t kModMask = 15;

// A key plus the modifiers that must be held with it; no modifiers means any modifiers.
struct KeyChord {
    int32_t key = 0;   // 0: no key
    int32_t mods = 0;
};
inline bool operator==(const KeyChord& a, const KeyChord& b) { return a.key == b.key && a.mods == b.mods; }

// For each action, in action order, its chords: the first is the primary binding, the second the secondary.
struct KeyBindings {
    std::array<std::vector<KeyChord>, kKeyActionCount> lists;

    std::vector<KeyChord>& of(KeyAction a) { return lists[static_cast<size_t>(a)]; }
    const std::vector<KeyChord>& of(KeyAction a) const { return lists[static_cast<size_t>(a)]; }

    // A key of any chord of the action is down; `down` holds 512 flags indexed by key code, of which codes
    // 1..511 are looked at. Modifiers are ignored.
    bool held(KeyAction a, const bool* down) const;
    // A key-down event of `key` with the modifier bits `mods` triggers the action.
    bool is(KeyAction a, int key, int mods) const;
};

// One change that binding or restoring made to another action.
struct KeyBindMove {
    KeyAction action = KeyAction::left;  // the action that lost a chord
    bool swapped = false;                // true: its chord was replaced by `chord`; false: it was removed
    KeyChord chord;
};

KeyBindings default_key_bindings();
// The bindings in force, made from the defaults on first use.
KeyBindings& key_bindings();

const char* key_action_name(KeyAction a);   // the [keys] name; "?" outside the 23
const char* key_action_label(KeyAction a);  // the settings page's label; "?" outside the 23
// 0..5 for gear1..gear6, 6 for gear_r, 7 for gear_n, -1 for every other action.
int key_gear_select(KeyAction a);
// 1 the card, 2 shifting, camera, restart and gears, 3 everything else; 0 outside the 23.
int key_action_scope(KeyAction a);
// Two actions may not share an overlapping chord.
bool key_actions_clash(KeyAction a, KeyAction b);
// Equal keys, and equal modifiers or either chord without modifiers.
bool key_chords_overlap(const KeyChord& a, const KeyChord& b);

// Binds the chord as the action's primary (place <= 0) or secondary chord, taking it from clashing
// actions: each gives it up, or receives the action's previous chord in exchange when it can hold it
// without a clash. Fails without a change when the pause menu would lose its last chord.
bool key_bind(KeyBindings& b, KeyAction a, int place, KeyChord chord, std::vector<KeyBindMove>* moves = nullptr);
// Removes the primary (place <= 0) or secondary chord; the pause menu's only chord stays.
bool key_unbind(KeyBindings& b, KeyAction a, int place);
// Gives the action its default chords back, taking them from clashing actions.
bool key_restore_default(KeyBindings& b, KeyAction a, std::vector<KeyBindMove>* moves = nullptr);

// "Ctrl+Shift+K", "esc", "F12", "kp_add" ...: modifier words joined to a key name by "+", any case, white
// space ignored. False when the text is no chord ("none" included).
bool key_chord_parse(const std::string& text, KeyChord& chord);
// "Shift+Ctrl+F12", "Escape", "Kp_0"; "?" and the code for a key without a name.
std::string key_chord_name(const KeyChord& chord);

}  // namespace vl
