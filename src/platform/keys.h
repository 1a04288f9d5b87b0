// Key codes and modifier bits of the application layer. Key codes are the numbering that the program's
// key bindings and configuration use (32 space, 48..57 digits, 65..90 letters, 256 Escape, 290..314 F1..F25,
// ...); codes name physical keys by their place on a US keyboard. Every code is in 1..511.
#pragma once

#include <cstdint>

namespace vl {

namespace key {
constexpr int kInvalid = 0;
constexpr int kSpace = 32, kApostrophe = 39, kComma = 44, kMinus = 45, kPeriod = 46, kSlash = 47;
constexpr int k0 = 48, k9 = 57;
constexpr int kSemicolon = 59, kEqual = 61;
constexpr int kA = 65, kZ = 90;
constexpr int kLeftBracket = 91, kBackslash = 92, kRightBracket = 93, kGraveAccent = 96;
constexpr int kWorld1 = 161, kWorld2 = 162;
constexpr int kEscape = 256, kEnter = 257, kTab = 258, kBackspace = 259, kInsert = 260, kDelete = 261;
constexpr int kRight = 262, kLeft = 263, kDown = 264, kUp = 265, kPageUp = 266, kPageDown = 267;
constexpr int kHome = 268, kEnd = 269;
constexpr int kCapsLock = 280, kScrollLock = 281, kNumLock = 282, kPrintScreen = 283, kPause = 284;
constexpr int kF1 = 290, kF25 = 314;
constexpr int kKp0 = 320, kKp9 = 329;
constexpr int kKpDecimal = 330, kKpDivide = 331, kKpMultiply = 332, kKpSubtract = 333, kKpAdd = 334;
constexpr int kKpEnter = 335, kKpEqual = 336;
constexpr int kLeftShift = 340, kLeftControl = 341, kLeftAlt = 342, kLeftSuper = 343;
constexpr int kRightShift = 344, kRightControl = 345, kRightAlt = 346, kRightSuper = 347, kMenu = 348;
constexpr int kMaxCode = 511;
}  // namespace key

// Modifier bits of key and mouse events.
constexpr uint32_t kModShift = 1, kModCtrl = 2, kModAlt = 4, kModSuper = 8;

// The key code of an SDL scancode; 0 for keys without a code.
int key_from_scancode(int scancode);
// The modifier bits of an SDL modifier state.
uint32_t mods_from_sdl(uint32_t sdl_mod);

}  // namespace vl
