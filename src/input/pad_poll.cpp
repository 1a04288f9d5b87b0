#include "input/pad_poll.h"

#include <algorithm>

#include "input/pad_bindings.h"
#include "input/pad_kinds.h"

namespace vl {

uint8_t PadState::menu() const { return buttons[pad_slot_index("menu")]; }

void pad_poll_raw(PadRaw& raw) {
    raw = PadRaw{};
    for (const PadRaw& device : pad_all())
        if (device.connected) {
            raw = device;
            return;
        }
}

PadState pad_map(const PadRaw& raw) {
    PadState s;
    if (!raw.connected) return s;
    s.connected = true;
    s.name = raw.name;
    s.wheel = raw.wheel;
    const PadBindings b = pad_profile(raw);
    const std::vector<PadSlot>& slots = pad_slot_list();
    for (size_t i = 0; i < slots.size() && i < size_t(kPadSlotCount); ++i) {
        const std::vector<PadSource>& sources = b.*(slots[i].member);
        if (!sources.empty()) s.bound |= 1u << i;
        float value = 0;
        for (const PadSource& src : sources) value = std::max(value, pad_source_value(raw, src, b.deadzone));
        if (slots[i].analog) {
            float* axis[] = {&s.steer, &s.gas, &s.brake, &s.clutch};
            const std::string name = slots[i].name;
            const int k = name == "steer" ? 0 : name == "gas" ? 1 : name == "brake" ? 2 : 3;
            *axis[k] = value;
        }
        s.buttons[i] = value > 0.5f ? 1 : 0;
    }
    return s;
}

std::vector<PadDeviceInfo> pad_devices() {
    std::vector<PadDeviceInfo> list;
    for (const PadRaw& d : pad_all()) {
        if (!d.connected) continue;
        PadDeviceInfo info;
        info.vid_pid = d.vid_pid;
        info.name = d.name;
        info.kind = d.kind;
        info.wheel = d.wheel ? 1 : 0;
        info.key = pad_device_spec(d);
        list.push_back(std::move(info));
    }
    return list;
}

uint32_t pad_menu_bits(const PadRaw& raw) {
    if (!raw.connected) return 0;
    uint32_t bits = 0;
    if (raw.gamepad)
        for (int i = 0; i < kPadLayoutButtons; ++i)
            if (raw.pad_buttons[i]) bits |= 1u << i;
    const float x = raw.gamepad ? raw.pad_axes[0] : raw.axes[0];
    const float y = raw.gamepad ? raw.pad_axes[1] : -raw.axes[1];  // raw axes grow downwards
    if (y > 0.5f) bits |= 1u << 14;
    if (y < -0.5f) bits |= 1u << 15;
    if (x < -0.5f) bits |= 1u << 16;
    if (x > 0.5f) bits |= 1u << 17;
    if (raw.hat_count > 0) {
        const uint8_t h = raw.hats[0];
        if (h & kHatUp) bits |= 1u << 18;
        if (h & kHatRight) bits |= 1u << 19;
        if (h & kHatDown) bits |= 1u << 20;
        if (h & kHatLeft) bits |= 1u << 21;
    }
    return bits;
}

}  // namespace vl
