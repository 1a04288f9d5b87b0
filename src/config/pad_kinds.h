// Device kinds (gamepad, wheel, shifter, pedals, handbrake, other), the default [pad] and [wheel] bindings,
// each device's built-in layout for "auto" slots, and the binding sets in force.
#pragma once

#include <string>
#include <vector>

#include "config/pad_bindings.h"
#include "config/pad_raw.h"

namespace vl {

// "gamepad", "wheel", "shifter", "pedals", "handbrake"; "other" for anything else.
const char* pad_kind_name(PadKind kind);
// Sets the snapshot's kind and wheel flag from what the device layer reported, its ids and its name.
void pad_classify(PadRaw& device);
// The text contains one of the words (an empty word always matches, an empty list never).
bool contains_any(const std::string& text, const std::vector<std::string>& words);

// The default [pad] set: sticks, triggers and buttons of the gamepad layout.
PadBindings default_pad_bindings();
// The default [wheel] set: every slot "auto".
PadBindings default_wheel_bindings();
// One device's built-in layout, the answer for its "auto" slots.
PadBindings default_wheel_bindings(const PadRaw& device);

// The [pad] and [wheel] sets in force, made from the defaults on first use.
PadBindings& pad_bindings();
PadBindings& wheel_bindings();

// The bindings through which one device is mapped on its own: the [wheel] set for a wheel, else the [pad]
// set, with its "auto" slots filled from the device's layout and the [pad] wheel lock.
PadBindings pad_profile(const PadRaw& device);

}  // namespace vl
