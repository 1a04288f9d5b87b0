#include "stage/lamp_points.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "data/lua_params.h"
#include "data/car_path.h"

namespace vl {

const std::vector<Vec3>& car_lamp_points(const std::string& car, const std::string& prefix, int variant) {
    static std::mutex mutex;
    static std::map<std::string, std::vector<Vec3>> cache;  // nodes never move: references stay valid
    const std::string key = car + "/" + prefix + std::to_string(variant);
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    std::vector<Vec3>& points = cache[key];
    if (variant < 0 || variant > 11 || prefix.size() < 4) return points;

    const char letter = "NABCDEFGHIJK"[variant];
    const std::string path = car_path("position/pos/getTirePos_" + car + ".lua");
    float count = 0;
    if (!read_lua_number(path, prefix.substr(0, prefix.size() - 4) + "Num_" + letter, count)) count = 0;
    const std::vector<float> block = read_lua_block(path, prefix + letter);
    // A count beyond the block (or not a number) is cut by the block and by the eight points kept.
    const size_t wanted = count >= 1 ? static_cast<size_t>(std::min(count, 8.0f)) : 0;
    if (block.size() >= 3)
        for (size_t i = 0; points.size() < wanted && i + 3 <= block.size(); i += 3)
            points.push_back({block[i], block[i + 1], block[i + 2]});
    return points;
}

}  // namespace vl
