#include "models/traffic.h"

#include <cstdlib>

#include "data/lua_params.h"

namespace vl {

bool parse_traffic_spec(const std::string& text, TrafficSpec& spec) {
    const size_t first = text.find(':');
    if (text.empty() || first == std::string::npos || first + 1 == text.size()) return false;
    const size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return false;
    const std::string name = text.substr(0, first);
    const std::string sub = text.substr(first + 1, second - first - 1);
    long slot = sub == "car" ? -1 : std::strtol(sub.c_str(), nullptr, 10);
    if (slot < -2147483647L - 1 || slot > 2147483647L) slot = slot < 0 ? -2147483647L - 1 : 2147483647L;
    const std::vector<float> numbers = numbers_in(std::string_view(text).substr(second + 1));
    if (name.empty() || !(numbers.size() == 16 || (numbers.size() == 17 && slot == -1))) return false;
    spec.name = name;
    spec.slot = static_cast<int>(slot);
    for (int i = 0; i < 16; ++i) spec.matrix.m[i] = numbers[i];
    spec.spin = numbers.size() == 17 ? numbers[16] : 0.0f;
    return true;
}

void Traffic::init_pipelines(gfx::PixelFormat, int) {}

}  // namespace vl
