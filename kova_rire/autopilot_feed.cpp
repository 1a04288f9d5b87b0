/*
 * Holds the single autopilot of the process and passes it what the host gathers each frame. The
 * feeders only store state in that object; autopilot_apply then hands it the input buffer with a
 * view of the car and a callback into the module.
 */
#include "autopilot_feed.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "loader.h"
#include "sim/autopilot/autopilot.h"

namespace vl::kova {

namespace {

sim::Autopilot g_autopilot;

// The table E starts zeroed, so its pointer is tested before the call; on false neither output
// array is written.
bool module_line(void*, float d, float* first, float* second) {
    Vec3 a{}, b{};
    if (!E.GetInfoLine || !E.GetInfoLine(&a, &b, d)) return false;
    first[0] = a.x, first[1] = a.y, first[2] = a.z;
    second[0] = b.x, second[1] = b.y, second[2] = b.z;
    return true;
}

}  // namespace

void autopilot_configure() {
    const char* value = std::getenv("KOVA_RIRE_AUTOPILOT");
    if (!value) return;
    const std::string used = std::string(value).substr(0, 255);  // the host reads at most 255 characters
    g_autopilot.configure(used.c_str(), "kova_rire");
}

bool autopilot_on() { return g_autopilot.on(); }

void autopilot_play_state(uint32_t state) { g_autopilot.set_play_state(state); }

void autopilot_my_display(const uint8_t* display) { g_autopilot.set_disp(display); }

void autopilot_car(int slot, bool shown, const uint8_t* display) {
    if (g_autopilot.race_mode()) g_autopilot.set_car(slot, shown, display);
}

void autopilot_apply(uint8_t* input, const uint8_t* car_slot) {
    if (!g_autopilot.on()) return;
    sim::AprView view;
    if (car_slot) {
        // The slot holds an address, copied as 8 bytes so that its alignment does not matter.
        uint64_t car;
        std::memcpy(&car, car_slot, 8);
        view.car = sim::Obj(car);
    }
    view.info_line = module_line;
    g_autopilot.apply(input, view);
}

}  // namespace vl::kova
