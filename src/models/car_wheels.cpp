// A car's wheels (centres, tyre radius, per-wheel factors, tyre, rim and wheel-part meshes, tyre and rim
// textures) and its GT wing (flap and end plate meshes, textures and their two placements).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/switches.h"
#include "data/files.h"
#include "data/lua_params.h"
#include "models/car.h"
#include "models/car_files.h"
#include "data/car_path.h"

namespace vl {

namespace {

// True when VL_RIM_SCALE is "old". load_wheels then keeps the inc_normal tyre names even for a
// wheel taken from another car.
bool rim_scale_old() {
    // Being static, the switch is looked up on the first call and holds for the rest of the run.
    static const bool old = switch_is("VL_RIM_SCALE", "old");
    return old;
}

std::string text_of_file(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The number after the first "=" that follows the key (atof's reading); 0 without either.
float number_after(const std::string& text, const char* key) {
    // The first occurrence counts, wherever it stands in the text, so the key also matches inside
    // a longer name.
    const size_t at = text.find(key);
    if (at == std::string::npos) return 0.0f;
    const size_t eq = text.find('=', at);
    if (eq == std::string::npos) return 0.0f;
    // strtof skips leading blanks and stops at the first character that is not part of the number:
    // "= 6.3," reads as 6.3, and text without a number reads as 0.
    return std::strtof(text.c_str() + eq + 1, nullptr);
}

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string::npos) return {};
    // A non-blank character is known to exist here, so find_last_not_of cannot fail and the length
    // is at least 1.
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// Up to four per-wheel values of a tyre list: numbers or TireDefine constants, one value for all wheels,
// two for the front-and-rear pairs of each side; values not above 0 leave that wheel at 1.
void read_wheel_list(const std::string& text, const char* key, float (&out)[4]) {
    // The defaults go in before any search, so each early return below leaves all four wheels at
    // 1.
    for (float& v : out) v = 1.0f;
    const size_t at = text.find(key);
    if (at == std::string::npos) return;
    const size_t open = text.find('{', at);
    if (open == std::string::npos) return;
    const size_t close = text.find('}', open);
    if (close == std::string::npos) return;
    const std::string block = text.substr(open + 1, close - open - 1);
    int count = 0;
    size_t line_start = 0;
    // line_start becomes line_end + 1, so after the last line it is block.size() + 1 and the loop
    // ends. The comma loop inside ends the same way.
    while (count < 4 && line_start <= block.size()) {
        size_t line_end = block.find('\n', line_start);
        if (line_end == std::string::npos) line_end = block.size();
        std::string line = block.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        // The Lua comment is cut off before the line is split, so commas and numbers inside it
        // take no wheel slot.
        if (const size_t comment = line.find("--"); comment != std::string::npos) line.resize(comment);
        size_t piece_start = 0;
        while (count < 4 && piece_start <= line.size()) {
            size_t comma = line.find(',', piece_start);
            if (comma == std::string::npos) comma = line.size();
            const std::string piece = trimmed(line.substr(piece_start, comma - piece_start));
            piece_start = comma + 1;
            // Blank pieces, such as the one after a trailing comma, do not count as a wheel.
            if (piece.empty()) continue;
            float value = 0.0f;
            // An upper-case first letter marks a constant name. value starts at 0, so a lookup
            // that writes nothing leaves that wheel at 1.
            if (piece[0] >= 'A' && piece[0] <= 'Z') {
                read_lua_number(car_path("tire/script/TireDefine.lua"), piece, value);
            } else {
                value = std::strtof(piece.c_str(), nullptr);
            }
            // A rejected value still uses up its slot, which keeps the later values on their own
            // wheels: "0, 1.2" gives wheel 0 the factor 1 and wheel 1 the factor 1.2.
            if (value > 0 && std::isfinite(value)) out[count] = value;
            ++count;
        }
    }
    // Missing wheels copy an earlier one, in rising order: {1.1} fills all four with 1.1, while
    // {1.0, 1.2} gives 1.0, 1.2, 1.0, 1.2. Wheel 3 copies wheel 1, which has been filled by then.
    for (int j = count; j < 4; ++j) out[j] = out[j == 3 ? 1 : 0];
}

// Picks by the low 16 bits of the id alone, whatever the upper bits or the object's name. The GT
// wing compares the whole id instead.
std::vector<DrawItem> load_part(const std::string& file, uint32_t part) {
    return load_draw_items(file, [part](uint32_t id, const std::string&) { return (id & 0xFFFFu) == part; });
}

}  // namespace

// Reads config, so the car, wheel and wheel colour must be chosen before the call. Even indices
// are right wheels and odd ones left, in the tyre names as in the rims.
void Car::load_wheels(const std::string& car_folder) {
    // The libraries are emptied first because the end of this method adds to rim_textures; without
    // it the previous rim's textures would stay in.
    rim_textures = TextureLib{};
    shared_rim_textures = TextureLib{};
    rim_texture_source = nullptr;
    rim_source = nullptr;
    ++rim_generation;

    const std::string& car = config.car;
    const std::string positions = text_of_file(car_path("position/pos/getTirePos_" + car + ".lua"));
    if (const size_t key = positions.find("TirePos"); key != std::string::npos) {
        if (const size_t open = positions.find('{', key); open != std::string::npos) {
            // The list is cut at "HeadLight" so that numbers of that entry are not taken for wheel
            // centres.
            const size_t head = positions.find("HeadLight", open);
            const std::vector<float> n = numbers_in(std::string_view(positions).substr(
                open, head == std::string::npos ? std::string::npos : head - open));
            // A wheel is set only when its whole triple is there: with 7 numbers wheels 0 and 1
            // are set, and 2 and 3 keep their earlier centres.
            for (size_t i = 0; i < 4 && n.size() >= 3 * (i + 1); ++i)
                wheel_pos[i] = {n[3 * i], n[3 * i + 1], n[3 * i + 2]};
        }
    }

    const std::string types = text_of_file(car_path("tire/model_type/TireModelType_" + car + ".lua"));
    const std::vector<std::string> normal = quoted_list(types, "inc_normal");
    const float front = number_after(types, "tire_outside_front");
    const float rear = number_after(types, "tire_outside_rear");
    // The two values count as diameters, and a quarter of their sum is half their mean: 6.3 and
    // 6.5 give 3.2. If either is missing or not positive, the fixed radius applies.
    tire_radius = front > 0 && rear > 0 ? (front + rear) * 0.25f : 3.1715f;
    read_wheel_list(types, "wheel_scale", wheel_scale);
    read_wheel_list(types, "tire_width", tire_width);

    const std::string model = model_car_of(car);
    std::string owner;
    // Gives the wheel's path without extension and fills owner, the car name used for the rim
    // object and the texture choice below.
    const std::string w = wheel_file(car_folder, config, &owner);
    aftermarket_wheel = owner != model;

    const std::vector<std::string> bigger = quoted_list(types, "inc_size_up");
    // The size-up names need at least one entry per side; a shorter list falls back to the normal
    // names.
    const std::vector<std::string>& names = aftermarket_wheel && bigger.size() >= 2 && !rim_scale_old() ? bigger : normal;
    std::string tyre[4];
    for (size_t i = 0; i < 4; ++i) {
        // With fewer than four names the rear wheels repeat the front ones, so {A, B} becomes A,
        // B, A, B. A single name serves wheels 0 and 2 only, and the left wheels get the fixed
        // left tyre.
        if (names.size() > i) tyre[i] = names[i];
        else if (names.size() > i % 2) tyre[i] = names[i % 2];
        else tyre[i] = i % 2 == 0 ? "TIRE_17G_HI_R" : "TIRE_17G_HI_L";
    }
    // The tyre file is loaded once for all four names and then sorted out by wheel.
    const std::vector<DrawItem> all = load_draw_items(car_path("tire/tire_data.mdl"), [&](uint32_t, const std::string& name) {
        return name == tyre[0] || name == tyre[1] || name == tyre[2] || name == tyre[3];
    });
    // Items are copied, not moved, because wheels sharing a tyre name each need the full list.
    for (int i = 0; i < 4; ++i) {
        tires[i].clear();
        for (const DrawItem& item : all)
            if (item.name == tyre[i]) tires[i].push_back(item);
    }

    const char* suffixes[2] = {"_R", "_L"};
    for (int side = 0; side < 2; ++side) {
        const std::string suffix = suffixes[side];
        const std::string exact = "WH_" + owner + suffix;
        rims[side] = load_draw_items(w + ".mdl", [&](uint32_t, const std::string& name) { return name == exact; });
        if (!rims[side].empty()) continue;
        // No rim named after the owner: the first rim-like object of that side names the rim.
        std::string fixed;
        // The filter keeps state: the first fitting name is stored in fixed, and from then on only
        // objects with exactly that name pass, so several polygons of one rim stay together.
        // Without a match the side's rim stays empty.
        rims[side] = load_draw_items(w + ".mdl", [&](uint32_t, const std::string& name) {
            if (fixed.empty() && name.starts_with("WH_") && name.size() > suffix.size() && name.ends_with(suffix) &&
                name.find("_RUN_") == std::string::npos && name.find("_RW_") == std::string::npos)
                fixed = name;
            return !fixed.empty() && name == fixed;
        });
    }

    const uint32_t parts[4] = {25, 26, 33, 34};
    for (int i = 0; i < 4; ++i) wheel_parts[i] = load_part(w + ".mdl", parts[i]);
    static const bool rw_off = switch_is("VL_WHEEL_RW", "off");
    if (!rw_off) {
        // The slots do not follow the part numbers: part 35 goes to slot 1, between 27 and 29.
        rw_parts[0] = load_part(w + ".mdl", 27);
        rw_parts[2] = load_part(w + ".mdl", 29);
        rw_parts[3] = load_part(w + ".mdl", 30);
        rw_parts[1] = load_part(w + ".mdl", 35);
        rw_parts[4] = load_part(w + ".mdl", 37);
        rw_parts[5] = load_part(w + ".mdl", 38);
    }

    tire_textures = TextureLib{};
    tire_textures.add_file(car_path("tire/K3B_TIRE.nut"));
    // The car's own wheel takes the whole texture file; a wheel from another car takes only the
    // group of the chosen colour.
    if (owner == model) rim_textures.add_file(w + ".tex");
    else rim_textures.add_group(w + ".tex", wheel_group(w + ".tex", config.wheel_color));
}

int Car::wheel_group(const std::string& texture_file, int color) {
    static const bool two = switch_is("VL_WHEEL_COLOR", "two");
    if (two) return color > 0 ? 1 : 0;
    if (color < 0 || color > 5) return 0;
    const int groups = xmd_groups(texture_file);
    // A colour beyond the file's groups falls back to group 0: colour 4 stays 4 with six groups
    // but becomes 0 with three. When the group count is not positive, the colour is passed on
    // unchanged.
    return color < groups || groups <= 0 ? color : 0;
}

namespace {

float wing_scale(const std::vector<float>& scale) {
    // The negated comparison also catches NaN, and the bound keeps the conversion to int in range.
    if (scale.empty() || !(std::fabs(scale[0]) < 1e9f)) return 1.0f;
    // The factors are the value divided by 1600, rounded to three decimals: 1200 gives 0.75 and
    // 1300 gives 0.813. 1600 itself and unlisted values such as 1250 give 1.
    switch (int(scale[0])) {
    case 1200: return 0.75f;
    case 1300: return 0.813f;
    case 1400: return 0.875f;
    case 1500: return 0.938f;
    case 1700: return 1.063f;
    case 1800: return 1.125f;
    case 1900: return 1.188f;
    case 2000: return 1.25f;
    default: return 1.0f;
    }
}

// Triple k of a list (k counted in triples), zero when the list is too short.
Vec3 triple(const std::vector<float>& list, int64_t k) {
    // The sign is tested before the cast, since a negative k would turn into a huge index. Triple
    // 2 needs indices 6 to 8, so at least nine numbers.
    if (k < 0 || size_t(3 * k + 2) >= list.size()) return {};
    const size_t i = size_t(3 * k);
    return {list[i], list[i + 1], list[i + 2]};
}

// The scale sits on the diagonal and the position in elements 12 to 14, so the position itself is
// not scaled.
DMat4 scaled_at(float s, float x, float y, float z) {
    DMat4 m;
    m.m[0] = m.m[5] = m.m[10] = s;
    m.m[15] = 1;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

}  // namespace

void Car::load_gt_wing(const std::string& visual_id) {
    // Both lists are emptied before the range check, so a car without a valid wing ends with none.
    gt_wing_items.clear();
    gt_wing_end_plates.clear();
    const CarConfig::GtWing& g = config.gt_wing;
    if ((g.kind != 1 && g.kind != 2) || g.mount < 1 || g.mount > 3 || g.flap < 1 || g.flap > 7) return;

    // Flaps 1 to 7 are parts 52 to 58.
    const uint32_t flap_part = uint32_t(g.flap + 51);
    const bool plates = g.end_plate >= 1 && g.end_plate <= 4;
    // Each end plate has two parts, the second for flaps 4 and 6: plate 1 is part 59 or 60, plate
    // 4 is 65 or 66.
    const uint32_t plate_part = plates ? uint32_t(57 + 2 * g.end_plate + (g.flap == 4 || g.flap == 6 ? 1 : 0)) : 0;
    const std::string model = car_path("wing/gt_wing_data.mdl");
    gt_wing_items = load_draw_items(model, [&](uint32_t id, const std::string&) { return id == flap_part; });
    if (plates) gt_wing_end_plates = load_draw_items(model, [&](uint32_t id, const std::string&) { return id == plate_part; });

    gt_wing_textures = TextureLib{};
    gt_wing_textures.add_group(car_path("wing/gt_wing_data.tex"), g.color < 0 ? 0 : g.color > 19 ? 19 : g.color);

    const std::string heights = car_path("position/hightDown/CarHightDown_" + visual_id + ".lua");
    // The mounts are stored in reverse order: mount 1 reads triple 2 and mount 3 reads triple 0.
    const Vec3 p = triple(read_lua_block(car_path("position/pos/getTirePos_" + config.car + ".lua"), "CustomGTWingPos"),
                          3 - g.mount);
    const float s = wing_scale(read_lua_block(heights, "GTWingScale"));
    // Kind 2 uses triples 0 to 6 and kind 1 uses 7 to 13, one per flap.
    const Vec3 f = triple(read_lua_block(heights, "GTWingFlapOffsetList"), g.kind == 2 ? g.flap - 1 : g.flap + 6);
    // Eight triples per flap, four for kind 2 and then four for kind 1: flap 2, kind 1, plate 3
    // reads 8 + 4 + 2 = 14.
    const Vec3 e = g.end_plate >= 1 ? triple(read_lua_block(heights, "GTWingEndPlateOffsetList"),
                                             8 * int64_t(g.flap - 1) + (g.kind == 1 ? 4 : 0) + (g.end_plate - 1))
                                    : Vec3{};
    // The flap offset is added to the mounting point, and the end plate offset is then added to
    // that sum, so moving the flap moves the plates too.
    const float fx = p.x + f.x, fy = p.y + f.y, fz = p.z + f.z;
    gt_wing_matrix = scaled_at(s, fx, fy, fz);
    gt_end_plate_matrix = scaled_at(s, fx + e.x, fy + e.y, fz + e.z);

    if (gt_wing_items.empty())
        std::fprintf(stderr, "car %s: GT wing flap %d not loaded\n", config.car.c_str(), g.flap);
}

}  // namespace vl
