/*
 * Finds a car's ambient colour from its stage zone and eases its light in shade. init parses the
 * parameter table into entries and loads the zones; target then looks up the zone at a position
 * and matches its name against the entries in order. ShadeLight is independent of this: step
 * advances its two factors and light_dir uses the level to tilt a light direction.
 */
#include "fx/car_ambient.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/files.h"
#include "data/folders.h"
#include "data/lua_params.h"

namespace vl {

namespace {

constexpr float kShadeRate = 0.3f;

// strchr also finds its terminating zero, so zero bytes in the text are skipped like blanks.
size_t skip_separators(const std::string& text, size_t at) {
    while (at < text.size() && (text[at] == ',' || std::strchr(" \t\r\n", text[at]))) ++at;
    return at;
}

}  // namespace

std::vector<CarAmbientZones::Entry> car_ambient_entries(const std::string& text) {
    std::vector<CarAmbientZones::Entry> out;
    size_t at = 0;
    // An entry cut off before its opening brace ends the scan, and the entries found so far are
    // kept.
    for (;;) {
        const size_t key = text.find("NAME", at);
        if (key == std::string::npos) break;
        const size_t q1 = text.find('"', key);
        const size_t q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
        if (q2 == std::string::npos) break;
        const size_t color = text.find("COLOR", q2 + 1);
        if (color == std::string::npos) break;
        const size_t brace = text.find('{', color);
        if (brace == std::string::npos) break;
        CarAmbientZones::Entry e;
        e.name = text.substr(q1 + 1, q2 - q1 - 1);
        size_t p = brace + 1;
        for (int k = 0; k < 3; ++k) {
            if (k > 0) p = skip_separators(text, p);
            if (p >= text.size()) break;
            char* end = nullptr;
            // Without a number here strtof gives 0 and does not advance, so a malformed colour
            // yields zeros, not an error.
            e.color[k] = std::strtof(text.c_str() + p, &end);
            p = size_t(end - text.c_str());
        }
        out.push_back(e);
        at = brace + 4;
    }
    return out;
}

uint64_t CarAmbientZones::init(const std::string& stage) {
    const std::vector<uint8_t> bytes = read_file(game_root() + "/data/course/parameter/shader_param/CarAmbient.lua");
    entries = car_ambient_entries(lua_code(std::string(bytes.begin(), bytes.end())));
    return zones.init(stage, "EFFECT", "SET_CA");
}

bool CarAmbientZones::target(const Vec3& position, int section, float out[3]) const {
    if (zones.triangles == 0) return false;
    std::vector<const std::string*> names;
    zones.find_all(position, section, names, true);
    if (names.empty()) return false;
    for (const Entry& e : entries) {
        // Only the first zone found is compared. The first match wins, so an entry with an empty
        // name hides those after it.
        if (!e.name.empty() && names.front()->find(e.name) == std::string::npos) continue;
        std::memcpy(out, e.color, sizeof e.color);
        return true;
    }
    return false;
}

void ShadeLight::step(bool in_shade) {
    // Closes 30% of the remaining gap per call: entering shade from 1, level goes to 0.79 and then
    // 0.643, while direct goes to 0.7 and 0.49. The speed therefore depends on how often step is
    // called.
    level += ((in_shade ? 0.3f : 1.0f) - level) * kShadeRate;
    direct += ((in_shade ? 0.0f : 1.0f) - direct) * kShadeRate;
    if (direct < 0) direct = 0;
}

void ShadeLight::light_dir(const float direction[3], float k, float out[4]) const {
    float v[4] = {direction[0], direction[1], direction[2], 0};
    const float len3 = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len3 > 0)
        for (int i = 0; i < 3; ++i) v[i] /= len3;
    // A larger fourth component shrinks the other three in the second normalisation: direction (0,
    // 0, 2) with level x k = 1 gives about (0, 0, 0.707, 0.707).
    v[3] = level * k;
    const float len4 = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    for (int i = 0; i < 4; ++i) out[i] = len4 > 0 ? v[i] / len4 : 0.0f;
}

}  // namespace vl
