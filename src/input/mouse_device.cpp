#include "input/mouse_device.h"

#include <cmath>

#include "input/menu_input.h"

namespace vl {

namespace {

constexpr float kTakeOverTravel = 40.0f;
float g_travel = 0;  // pixels moved while another device was the last used

}  // namespace

void input_device_mouse(float dx, float dy, bool click) {
    if (input_device() == InputDevice::mouse) {
        g_travel = 0;
        return;
    }
    g_travel += std::hypot(dx, dy);
    if (click || g_travel >= kTakeOverTravel) {
        g_travel = 0;
        input_device_set(InputDevice::mouse);
    }
}

}  // namespace vl
