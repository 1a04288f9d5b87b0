#include "models/car_config.h"

#include <cmath>
#include <vector>

#include "data/lua_params.h"

namespace vl {

void CarConfig::parse_gt_wing(const std::string& text) {
    int32_t* fields[] = {&gt_wing.kind, &gt_wing.mount, &gt_wing.stay,
                         &gt_wing.flap, &gt_wing.end_plate, &gt_wing.color};
    const std::vector<float> numbers = numbers_in(text);
    for (size_t i = 0; i < numbers.size() && i < 6; ++i) {
        const float v = std::isnan(numbers[i]) ? 0.0f : std::trunc(numbers[i]);
        // Out-of-range numbers saturate rather than overflow.
        *fields[i] = v >= 2147483647.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(v);
    }
}

}  // namespace vl
