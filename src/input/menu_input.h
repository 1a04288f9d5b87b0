// How the menus take controller input: the hints and glyph-style settings, the device used last (keyboard,
// mouse, a gamepad family or the wheel, followed from key, mouse and pad activity), whose glyphs the menus
// show, and a pad snapshot as menu navigation bits. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "config/pad_raw.h"

namespace vl {

// [ui] glyphs.
enum class GlyphStyle : uint8_t { automatic = 0, xbox = 1, playstation = 2, nintendo = 3, keyboard = 4 };

struct MenuInputSettings {
    bool hints = true;   // [ui] hints: the control prompts
    GlyphStyle glyphs = GlyphStyle::automatic;
    bool run = true;     // the program's own prompts are in use at all (off in batches and pictures)
};

MenuInputSettings& menu_input_settings();

// "auto", "xbox", "playstation", "switch", "keyboard"; "auto" for a value out of range.
const char* glyph_style_name(GlyphStyle style);
// "auto", "xbox", "ps"/"playstation", "switch"/"nintendo", "keyboard" (any case, not trimmed); `style` is
// set only on success.
bool parse_glyph_style(const std::string& text, GlyphStyle& style);

// The device used last.
enum class InputDevice : int32_t {
    keyboard = 0,
    xbox = 1,
    playstation = 2,
    nintendo = 3,
    wheel = 4,
    mouse = 5,
    none = keyboard,  // before any input the keyboard stands
};
// "keyboard", "xbox", "playstation", "switch", "wheel", "mouse"; "keyboard" for a value out of range.
const char* input_device_name(InputDevice device);

// The menu actions whose glyphs the menus show.
enum class MenuAction : uint8_t {
    horizontal = 0,
    vertical = 1,
    confirm = 2,
    back = 3,
    view = 4,
    intrude = 5,
    shift = 6,
    card = 7,
    test = 8,
    menu = 9,
    clear = 10,
    erase = 11,
    type = 12,
    reset = 13,
};

InputDevice input_device();
// The device becomes `device` and some input has been seen.
void input_device_set(InputDevice device);
bool input_device_seen();
// A key went down: the keyboard becomes the device.
void input_device_key();
// One mouse event's motion and whether a button went down: the mouse takes over once it has travelled more
// than 40 units (a nudged mouse does not switch the prompts) or clicked.
void input_device_mouse(float dx, float dy, bool pressed);
// Every polled snapshot: a new press or a stick pushed from rest makes its device the one used (a wheel
// counts when turned by more than 0.15 or when a pedal goes down). Answers the device used last.
InputDevice input_device_pad(const PadRaw& raw);
// Whose glyphs to show, from the device used last and the glyph style.
InputDevice glyph_device();
// Forgets the device used last and the kept snapshot (keyboard, nothing seen).
void input_device_reset();

// Menu navigation bits: 1 up, 2 down, 4 left, 8 right (d-pad, or the left stick past 0.5 on a device that is
// not a wheel), 16 a, 32 b, 64 x, 128 y, 256 lb, 512 rb, 1024 start, 2048 back; 0 when not connected.
uint32_t pad_menu_bits(const PadRaw& raw);

}  // namespace vl
