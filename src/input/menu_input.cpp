/*
 * Keeps the device the player used last as state shared by the whole file and answers from it
 * whose glyphs to show. Key, mouse and pad reports all write that state. A key counts at once,
 * while the mouse and pads must first pass thresholds that filter out small movements. Pad
 * snapshots are judged against a kept earlier one, so input_device_pad needs each polled snapshot
 * in turn. glyph_device combines the result with the configured style, and pad_menu_bits works
 * from its argument alone.
 */
#include "input/menu_input.h"

#include <cmath>

#include "base/text.h"
#include "config/config_values.h"

namespace vl {

namespace {

InputDevice g_device = InputDevice::keyboard;
// Tells a keyboard that was really used from the starting value of g_device; glyph_device treats
// the two differently.
bool g_any_input = false;
// Adds up over several mouse events while another device is in use; a key press or pad use sets it
// back to 0.
float g_mouse_travel = 0;
PadRaw g_pad_last;  // the kept snapshot: what a press or push is measured against
bool g_pad_last_set = false;
float g_wheel_rest = 0;  // rig_steer when the wheel was last chosen

constexpr float kMouseTakeOver = 40.0f;

// A gamepad's family by its name, where the device layer gave none.
InputDevice family_by_name(const std::string& name) {
    // The first list is searched before the second, and a name that matches neither, even an empty
    // one, counts as xbox.
    const std::string n = ascii_lower(name);
    for (const char* w : {"dualsense", "dualshock", "playstation", "ps4", "ps5", "wireless controller"})
        if (n.find(w) != std::string::npos) return InputDevice::playstation;
    for (const char* w : {"pro controller", "joy-con", "joycon", "nintendo", "switch"})
        if (n.find(w) != std::string::npos) return InputDevice::nintendo;
    return InputDevice::xbox;
}

// The wheel flag outranks the family, and the name is consulted only when the family is none of
// the three known words.
InputDevice device_of(const PadRaw& raw) {
    if (raw.wheel) return InputDevice::wheel;
    if (raw.family == "switch") return InputDevice::nintendo;
    if (raw.family == "playstation") return InputDevice::playstation;
    if (raw.family == "xbox") return InputDevice::xbox;
    return family_by_name(raw.name);
}

bool used(const PadRaw& raw) {
    if (raw.wheel) {
        bool turned = false;
        // While the wheel is the device in use, its rest angle follows it. After a change to
        // another device, turning is measured from where the wheel was left: from a rest of 0.10,
        // 0.20 does not count and 0.26 does.
        if (g_device == InputDevice::wheel) g_wheel_rest = raw.rig_steer;
        else turned = std::fabs(raw.rig_steer - g_wheel_rest) > 0.15f;
        const bool gas = raw.rig_gas > 0.4f && g_pad_last.rig_gas <= 0.15f;
        const bool brake = raw.rig_brake > 0.4f && g_pad_last.rig_brake <= 0.15f;
        return turned || gas || brake;
    }
    for (int i = 0; i < kPadLayoutButtons; ++i)
        if (raw.pad_buttons[i] && !g_pad_last.pad_buttons[i]) return true;
    for (int i = 0; i < kPadLayoutAxes; ++i)
        if (std::fabs(raw.pad_axes[i]) > 0.6f && std::fabs(g_pad_last.pad_axes[i]) <= 0.3f) return true;
    return false;
}

// Without use the kept axes follow only from rest, so a stick pushed slowly still counts once past 0.6.
void keep(const PadRaw& raw) {
    // With axis readings of 0.2, 0.5 and 0.65, the 0.5 is not kept, so 0.65 is still compared with
    // 0.2 and counts as a push. After that push the axis must come back to 0.3 or less before it
    // can count again.
    for (int i = 0; i < kPadLayoutAxes; ++i)
        if (std::fabs(raw.pad_axes[i]) <= 0.3f || std::fabs(g_pad_last.pad_axes[i]) > 0.3f)
            g_pad_last.pad_axes[i] = raw.pad_axes[i];
    g_pad_last.pad_buttons = raw.pad_buttons;
    g_pad_last.rig_gas = raw.rig_gas;
    g_pad_last.rig_brake = raw.rig_brake;
}

bool is_family(GlyphStyle s) {
    return s == GlyphStyle::xbox || s == GlyphStyle::playstation || s == GlyphStyle::nintendo;
}

// Valid only for styles that pass is_family: their values 1 to 3 are the same in both enums, while
// keyboard is 4 in one and 0 in the other.
InputDevice style_device(GlyphStyle s) { return static_cast<InputDevice>(static_cast<int>(s)); }

}  // namespace

MenuInputSettings& menu_input_settings() {
    static MenuInputSettings settings;
    return settings;
}

const char* glyph_style_name(GlyphStyle style) {
    switch (style) {
        case GlyphStyle::xbox: return "xbox";
        case GlyphStyle::playstation: return "playstation";
        case GlyphStyle::nintendo: return "switch";
        case GlyphStyle::keyboard: return "keyboard";
        default: return "auto";
    }
}

bool parse_glyph_style(const std::string& text, GlyphStyle& style) {
    const std::string t = ascii_lower(text);
    if (t == "auto") style = GlyphStyle::automatic;
    else if (t == "xbox") style = GlyphStyle::xbox;
    else if (t == "ps" || t == "playstation") style = GlyphStyle::playstation;
    else if (t == "switch" || t == "nintendo") style = GlyphStyle::nintendo;
    else if (t == "keyboard") style = GlyphStyle::keyboard;
    else return false;
    return true;
}

const char* input_device_name(InputDevice device) {
    switch (device) {
        case InputDevice::xbox: return "xbox";
        case InputDevice::playstation: return "playstation";
        case InputDevice::nintendo: return "switch";
        case InputDevice::wheel: return "wheel";
        case InputDevice::mouse: return "mouse";
        default: return "keyboard";
    }
}

InputDevice input_device() { return g_device; }

void input_device_set(InputDevice device) {
    g_device = device;
    g_any_input = true;
}

bool input_device_seen() { return g_any_input; }

void input_device_key() {
    g_device = InputDevice::keyboard;
    g_mouse_travel = 0;
    g_any_input = true;
}

void input_device_mouse(float dx, float dy, bool pressed) {
    if (g_device == InputDevice::mouse) return;
    const float step = std::hypot(dx, dy);
    // A motion that is not finite is left out, because a NaN in the sum would keep it from ever
    // passing the limit.
    if (std::isfinite(step)) g_mouse_travel += step;
    if (pressed || g_mouse_travel > kMouseTakeOver) {
        g_device = InputDevice::mouse;
        g_mouse_travel = 0;
        g_any_input = true;
    }
}

InputDevice input_device_pad(const PadRaw& raw) {
    if (!raw.connected) {
        g_pad_last_set = false;
        return g_device;
    }
    // The first snapshot after a connection is only a baseline, so a button already held or a
    // wheel standing at an angle does not take over the prompts.
    if (!g_pad_last_set) {
        g_wheel_rest = raw.rig_steer;
        keep(raw);
        g_pad_last_set = true;
        return g_device;
    }
    if (!used(raw)) {
        keep(raw);
        return g_device;
    }
    g_pad_last = raw;
    g_device = device_of(raw);
    g_mouse_travel = 0;
    g_any_input = true;
    if (raw.wheel) g_wheel_rest = raw.rig_steer;
    return g_device;
}

InputDevice glyph_device() {
    const GlyphStyle style = menu_input_settings().glyphs;
    const InputDevice d = g_device;
    // Before any input, a configured gamepad family is shown straight away instead of the keyboard
    // that g_device starts with.
    if (!g_any_input && is_family(style)) return style_device(style);
    const bool own = d == InputDevice::wheel || d == InputDevice::mouse;
    // The keyboard style replaces gamepad glyphs only; a wheel or mouse in use keeps its own.
    if (style == GlyphStyle::keyboard) return own ? d : InputDevice::keyboard;
    if (own || d == InputDevice::keyboard) return d;
    // A chosen family overrides the detected one: an xbox pad under the playstation style shows
    // playstation glyphs.
    return is_family(style) ? style_device(style) : d;
}

void input_device_reset() {
    g_device = InputDevice::keyboard;
    g_any_input = false;
    g_mouse_travel = 0;
    g_pad_last = PadRaw{};
    g_pad_last_set = false;
    g_wheel_rest = 0;
}

uint32_t pad_menu_bits(const PadRaw& raw) {
    if (!raw.connected) return 0;
    const auto& b = raw.pad_buttons;
    const bool stick = !raw.wheel;
    const float x = raw.pad_axes[0], y = raw.pad_axes[1];
    uint32_t bits = 0;
    if (b[10] || (stick && y > 0.5f)) bits |= 1;
    if (b[11] || (stick && y < -0.5f)) bits |= 2;
    if (b[12] || (stick && x < -0.5f)) bits |= 4;
    if (b[13] || (stick && x > 0.5f)) bits |= 8;
    // a, b, x, y, lb, rb, then start and back
    const int order[] = {0, 1, 2, 3, 4, 5, 7, 6};
    // Position in the order gives the bit, not the button index: start is button 7 at position 6,
    // so it gives 16 << 6 = 1024.
    for (int i = 0; i < 8; ++i)
        if (b[order[i]]) bits |= 16u << i;
    return bits;
}

}  // namespace vl
