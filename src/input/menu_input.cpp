#include "input/menu_input.h"

#include <algorithm>
#include <cctype>

#include "input/pad_poll.h"

namespace vl {

namespace {

InputDevice g_device = InputDevice::none;
bool g_seen = false;

}  // namespace

MenuInputSettings& menu_input_settings() {
    static MenuInputSettings settings;
    return settings;
}

bool parse_glyph_style(const std::string& text, GlyphStyle& style) {
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (t == "auto") style = GlyphStyle::automatic;
    else if (t == "xbox") style = GlyphStyle::xbox;
    else if (t == "ps" || t == "playstation") style = GlyphStyle::playstation;
    else if (t == "switch" || t == "nintendo") style = GlyphStyle::nintendo;
    else if (t == "keyboard") style = GlyphStyle::keyboard;
    else return false;
    return true;
}

InputDevice input_device() { return g_device; }

void input_device_set(InputDevice device) {
    g_device = device;
    g_seen = true;
}

bool input_device_seen() { return g_seen; }

void input_device_pad(const PadRaw& raw) {
    if (!raw.connected || pad_menu_bits(raw) == 0) return;
    InputDevice d = InputDevice::xbox;
    if (raw.wheel) d = InputDevice::wheel;
    else if (raw.family == "playstation") d = InputDevice::playstation;
    else if (raw.family == "nintendo" || raw.family == "switch") d = InputDevice::nintendo;
    input_device_set(d);
}

void input_device_key() { input_device_set(InputDevice::none); }

}  // namespace vl
