// The autopilot on a native race: the World's player car and info_line.
#include "sim/autopilot/autopilot.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_parts.h"

namespace vl::sim {

void Autopilot::apply(uint8_t* input, World& w) {
    if (!on()) return;
    AprView view;
    view.car = w.image.ptr(rva::kPlayerCar);
    view.user = &w;
    view.info_line = [](void* user, float d, float* first, float* second) {
        return seq_parts().info_line(*static_cast<const World*>(user), first, second, d);
    };
    apply(input, view);
}

}  // namespace vl::sim
