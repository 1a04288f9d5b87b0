// How the menus take controller input: the process-wide hints, glyph style and run switches, and the
// last-used input device that decides which prompt glyphs the menus show.
#pragma once

#include <cstdint>
#include <string>

#include "input/pad_raw.h"

namespace vl {

enum class GlyphStyle : uint8_t { automatic = 0, xbox = 1, playstation = 2, nintendo = 3, keyboard = 4 };

struct MenuInputSettings {
    bool hints = true;   // show input hints
    GlyphStyle glyphs = GlyphStyle::automatic;
    bool run = true;     // the menus' input hints run (off in batches and pictures)
};

MenuInputSettings& menu_input_settings();

// "auto", "xbox", "ps"/"playstation", "switch"/"nintendo", "keyboard" (any case); `style` only on success.
bool parse_glyph_style(const std::string& text, GlyphStyle& style);

// 0 none or keyboard, 1 Xbox, 2 PlayStation, 3 Switch, 4 wheel, 5 mouse.
enum class InputDevice : int32_t { none = 0, xbox = 1, playstation = 2, nintendo = 3, wheel = 4, mouse = 5 };
InputDevice input_device();
// Records the device and that an input was seen.
void input_device_set(InputDevice device);
bool input_device_seen();
// A controller that is pressed makes itself the device: a wheel, else its gamepad family.
void input_device_pad(const PadRaw& raw);
void input_device_key();

}  // namespace vl
