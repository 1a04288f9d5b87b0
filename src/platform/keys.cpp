/*
 * Translates SDL scancodes and modifier states into the application's key codes and modifier bits.
 * key_from_scancode() checks the range and then reads a table that is built on the first lookup in
 * range and not changed afterwards, so lookups need no lock. mods_from_sdl() keeps no state.
 */
#include "platform/keys.h"

#include <SDL2/SDL.h>

#include <array>

namespace vl {

namespace {

// Scancode -> key code, filled once.
const std::array<int16_t, SDL_NUM_SCANCODES>& scancode_table() {
    // The lambda runs once; C++ makes other threads that arrive during the build wait for the
    // finished table.
    static const std::array<int16_t, SDL_NUM_SCANCODES> table = [] {
        // Zero-filled, and zero is key::kInvalid, so a scancode that is not set below reads as
        // having no code.
        std::array<int16_t, SDL_NUM_SCANCODES> t{};
        auto set = [&](SDL_Scancode s, int code) { t[s] = static_cast<int16_t>(code); };
        // Letters run from A to Z without gaps in both numberings, so one offset serves both: i =
        // 2 maps SDL_SCANCODE_C to 65 + 2 = 67.
        for (int i = 0; i < 26; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), key::kA + i);
        set(SDL_SCANCODE_0, key::k0);
        // SDL places 0 after 9, while the key codes start at 0, so zero is set on its own and this
        // run starts at 1: i = 8 maps SDL_SCANCODE_9 to 48 + 1 + 8 = 57.
        for (int i = 0; i < 9; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), key::k0 + 1 + i);
        for (int i = 0; i < 12; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), key::kF1 + i);
        // SDL's F13 does not follow its F12 directly, hence a second run: it fills 302 to 313. No
        // scancode yields kF25 (314).
        for (int i = 0; i < 12; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + i), key::kF1 + 12 + i);
        set(SDL_SCANCODE_KP_0, key::kKp0);
        // The keypad has the same order as the digit row, zero last: i = 8 gives 320 + 1 + 8 =
        // 329, which is kKp9.
        for (int i = 0; i < 9; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i), key::kKp0 + 1 + i);
        set(SDL_SCANCODE_SPACE, key::kSpace);
        set(SDL_SCANCODE_APOSTROPHE, key::kApostrophe);
        set(SDL_SCANCODE_COMMA, key::kComma);
        set(SDL_SCANCODE_MINUS, key::kMinus);
        set(SDL_SCANCODE_PERIOD, key::kPeriod);
        set(SDL_SCANCODE_SLASH, key::kSlash);
        set(SDL_SCANCODE_SEMICOLON, key::kSemicolon);
        set(SDL_SCANCODE_EQUALS, key::kEqual);
        set(SDL_SCANCODE_LEFTBRACKET, key::kLeftBracket);
        set(SDL_SCANCODE_BACKSLASH, key::kBackslash);
        set(SDL_SCANCODE_RIGHTBRACKET, key::kRightBracket);
        set(SDL_SCANCODE_GRAVE, key::kGraveAccent);
        set(SDL_SCANCODE_NONUSBACKSLASH, key::kWorld1);
        set(SDL_SCANCODE_NONUSHASH, key::kWorld2);
        set(SDL_SCANCODE_ESCAPE, key::kEscape);
        set(SDL_SCANCODE_RETURN, key::kEnter);
        set(SDL_SCANCODE_TAB, key::kTab);
        set(SDL_SCANCODE_BACKSPACE, key::kBackspace);
        set(SDL_SCANCODE_INSERT, key::kInsert);
        set(SDL_SCANCODE_DELETE, key::kDelete);
        set(SDL_SCANCODE_RIGHT, key::kRight);
        set(SDL_SCANCODE_LEFT, key::kLeft);
        set(SDL_SCANCODE_DOWN, key::kDown);
        set(SDL_SCANCODE_UP, key::kUp);
        set(SDL_SCANCODE_PAGEUP, key::kPageUp);
        set(SDL_SCANCODE_PAGEDOWN, key::kPageDown);
        set(SDL_SCANCODE_HOME, key::kHome);
        set(SDL_SCANCODE_END, key::kEnd);
        set(SDL_SCANCODE_CAPSLOCK, key::kCapsLock);
        set(SDL_SCANCODE_SCROLLLOCK, key::kScrollLock);
        set(SDL_SCANCODE_NUMLOCKCLEAR, key::kNumLock);
        set(SDL_SCANCODE_PRINTSCREEN, key::kPrintScreen);
        set(SDL_SCANCODE_PAUSE, key::kPause);
        set(SDL_SCANCODE_KP_PERIOD, key::kKpDecimal);
        set(SDL_SCANCODE_KP_DIVIDE, key::kKpDivide);
        set(SDL_SCANCODE_KP_MULTIPLY, key::kKpMultiply);
        set(SDL_SCANCODE_KP_MINUS, key::kKpSubtract);
        set(SDL_SCANCODE_KP_PLUS, key::kKpAdd);
        set(SDL_SCANCODE_KP_ENTER, key::kKpEnter);
        set(SDL_SCANCODE_KP_EQUALS, key::kKpEqual);
        set(SDL_SCANCODE_LSHIFT, key::kLeftShift);
        set(SDL_SCANCODE_LCTRL, key::kLeftControl);
        set(SDL_SCANCODE_LALT, key::kLeftAlt);
        set(SDL_SCANCODE_LGUI, key::kLeftSuper);
        set(SDL_SCANCODE_RSHIFT, key::kRightShift);
        set(SDL_SCANCODE_RCTRL, key::kRightControl);
        set(SDL_SCANCODE_RALT, key::kRightAlt);
        set(SDL_SCANCODE_RGUI, key::kRightSuper);
        set(SDL_SCANCODE_APPLICATION, key::kMenu);
        return t;
    }();
    return table;
}

}  // namespace

int key_from_scancode(int scancode) {
    // SDL_NUM_SCANCODES is the table's size and so the first index past its end. Negative values
    // must be stopped before the cast to size_t, which would turn them into huge indices.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return key::kInvalid;
    return scancode_table()[static_cast<size_t>(scancode)];
}

// Each KMOD mask covers the left and the right key, so either sets the same bit: left Shift with
// right Ctrl gives 1 | 2 = 3. Lock states such as Caps Lock match none of the four masks and are
// dropped.
uint32_t mods_from_sdl(uint32_t m) {
    uint32_t out = 0;
    if (m & KMOD_SHIFT) out |= kModShift;
    if (m & KMOD_CTRL) out |= kModCtrl;
    if (m & KMOD_ALT) out |= kModAlt;
    if (m & KMOD_GUI) out |= kModSuper;
    return out;
}

}  // namespace vl
