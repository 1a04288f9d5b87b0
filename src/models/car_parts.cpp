// Which meshes of a car's body model are drawn: the body part filter used while the model loads, and the
// per-frame part switches of the car's state.
#include <cstdint>

#include "models/car.h"
#include "models/car_files.h"

namespace vl {

namespace {

// Ids of the cars whose roll bars, mufflers and heights follow their own rules.
bool special_car(int id) {
    switch (id) {
    case 27: case 28: case 118: case 120: case 127: case 128: case 129: case 130: case 131: case 132: case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

bool in(int h, int lo, int hi) { return h >= lo && h <= hi; }

}  // namespace

bool keep_part(uint32_t id, const CarConfig& cfg, const Car& car, int v) {
    const int h = int(id & 0xFFFFu);
    const bool masked = id >= 0x10000u;
    const uint32_t mask = id >> 16;
    // Part numbers are compared in 64 bits: the configuration's numbers come from card files and the
    // command line and may be anything.
    const int64_t a = cfg.aero;
    const int64_t b = bonnet_variant(cfg.bonnet);
    const int64_t wing = cfg.wing;
    const auto& gt = cfg.gt_wing;

    // 1. Meshes of another aero kit. An aero number outside the mask's 16 bits matches no kit.
    if (masked && !(a >= 0 && a < 16 && (mask >> a) & 1u)) return false;
    // 2, 3. GT wing stays: one of twelve per (kind, mount, stay); no ordinary wing beside a mounted GT wing.
    if (gt.kind == 1 || gt.kind == 2) {
        const bool mounted = gt.mount >= 1 && gt.mount <= 3;
        if (in(h, 40, 51)) return mounted && h == 37 + gt.kind + 2 * gt.mount + (gt.stay != 0 ? 6 : 0);
        if (in(h, 321, 355) && mounted) return false;
    } else if (in(h, 40, 51)) {
        return false;
    }
    // 4. Wings.
    if (in(h, 336, 355)) {
        if (wing == -1 || wing == 127) return false;
        if (wing != 0) return h == 347 + wing;
        return h == 336 + a || (masked && h == 336);
    }
    // 5. Further wing meshes.
    if (in(h, 321, 335)) {
        if (wing == 0) return h == 321 + a || (masked && h == 321);
        if (wing == 2) return h == 333;
        if (wing == 4) return h == 334;
        return false;
    }
    // 6. Trunks: two of four blocks of twelve are in use.
    if (in(h, 177, 224)) {
        const int64_t start = 177 + (h - 177) / 12 * 12;
        const bool used = cfg.trunk == 1 ? (start == 189 || start == 213) : (start == 177 || start == 201);
        return used && (h == start + a || (masked && h == start));
    }
    // 7. Aero-dependent parts.
    for (int64_t base : {249, 261, 404, 416, 428, 440})
        if (h == a + base || (masked && h == base)) return true;
    // 8. Roll bar mountings (part 80 also serves when there is no roll bar).
    if (in(h, 80, 89)) return h == 80 + (v > 0 ? int64_t(v) : 0);
    // 9. Neon.
    if (h == 9) return cfg.neon >= 1 && cfg.neon <= 10;
    // 10. The plate holder of a car without a plate.
    if (h == 6) return !car.plate_ok;
    // 11. Plate illumination.
    if (h == a + 309) return car.plate_ok && !car.plate.illumination.empty();
    // 12. Parts every car keeps.
    switch (h) {
    case 0: case 1: case 2: case 4: case 5: case 7: case 8: case 11: case 12: case 13: case 14:
        return true;
    default:
        break;
    }
    // 13. Mirrors.
    if (in(h, 67, 69)) return h == 67 + (cfg.mirror >= 0 && cfg.mirror <= 2 ? cfg.mirror : 0);
    // 14. Roll bars.
    if (v >= 0 && h == int64_t(v) + 70) return true;
    // 15, 16. Bonnet and further aero-dependent parts.
    if (h == b + 90 || h == b + 99 || h == a + 117 || h == a + 153) return true;
    for (int64_t base : {129, 165, 273, 285, 297})
        if (h == a + base) return true;
    if (masked && (h == 129 || h == 153 || h == 165 || h == 273 || h == 285 || h == 297)) return true;
    return false;
}

bool Car::part_shown(int part) const {
    const int p = part & 0xFFFF;
    if (!state_flag0 && (in(p, 297, 308) || in(p, 321, 335))) return false;
    if (in(p, 153, 176)) {
        if (special_car(car_id)) return in(p, 153, 164);
        return in(p, 153, 164) ? muffler_level < 2 : muffler_level > 1;
    }
    if (in(p, 70, 79)) return in(car_id, 149, 247) || height_level > 7;
    if (in(p, 249, 260)) return !state_flag1;
    if (in(p, 261, 296)) return state_flag1;
    if (in(p, 404, 451)) {
        const bool plain_wing = (config.wing == -1 || config.wing == 0 || config.wing == 127) && config.gt_wing.kind == 0;
        const int start = plain_wing ? (state_flag1 ? 440 : 428) : (state_flag1 ? 416 : 404);
        return in(p, start, start + 11);
    }
    return true;
}

std::pair<float, float> Car::height_down(int i) const {
    if (i < 0 || i > 3) return {0.0f, 0.0f};
    const float x = hight_down[i];
    return {x > 0 && i >= 2 ? 0.33f * x : x, 0.33f * x};
}

int Car::height_mode(bool versus) const {
    return (!special_car(car_id) && height_level > 5 ? 1 : 0) + (versus ? 2 : 0);
}

int Car::muffler_type() const {
    if (special_car(car_id)) return 0;
    return muffler_level > 1 ? 1 : 0;
}

bool car_is_special(int car_id) { return special_car(car_id); }

}  // namespace vl
