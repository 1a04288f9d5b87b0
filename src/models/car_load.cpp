// Loading a car: its folder in the game data, the configuration checked against what the data offers,
// the body through the part filter, textures, plate, shadow points, wheels, GT wing, height and tyre
// offset tables, neon, paint colour, shader parameters, solid textures and paint targets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/switches.h"
#include "base/text.h"
#include "data/car_ids.h"
#include "data/files.h"
#include "data/lua_params.h"
#include "data/nut.h"
#include "gpu/pass_kit.h"
#include "gpu/prefetch.h"
#include "models/dressup.h"
#include "models/car.h"
#include "models/car_files.h"
#include "data/car_path.h"
#include "data/prof_sinks.h"

namespace vl {

namespace {

std::string set_folder_of(const std::string& car) { return car.starts_with("CRC_") ? "charCar/" : "playerCar/"; }

// The player car whose "_Specification.lua" and height files a story character's car uses: "PLC_" + the
// key after "CRC_", shortened at its last "_" until such a file exists.
std::string visual_id_of(const std::string& car) {
    // A key of four characters or fewer has nothing after the prefix to build a candidate from.
    if (!car.starts_with("CRC_") || car.size() < 5) return car;
    size_t end = car.size();
    for (;;) {
        // "CRC_AB_C_D" tries "PLC_AB_C_D", "PLC_AB_C" and "PLC_AB", then gives up and returns the
        // key unchanged.
        const std::string candidate = "PLC_" + car.substr(4, end - 4);
        if (is_file(car_sheet_path(candidate))) return candidate;
        if (end == 0) break;
        const size_t cut = car.rfind('_', end - 1);
        // A cut before position 5 would leave nothing after "PLC_".
        if (cut == std::string::npos || cut < 5) break;
        end = cut;
    }
    return car;
}

// The number after the first "=" that follows "VisualModelID", -1 when there is none.
int visual_model_id(const std::string& visual) {
    const std::vector<uint8_t> bytes = load(car_sheet_path(visual));
    // 13 is the length of the word searched for below.
    if (bytes.size() < 13) return -1;
    const std::string text(bytes.begin(), bytes.end());
    const size_t key = text.find("VisualModelID");
    if (key == std::string::npos) return -1;
    const size_t eq = text.find('=', key);
    if (eq == std::string::npos) return -1;
    // atoi's reading, saturated instead of overflowing; the lowest id is -2147483647.
    return std::max(saturated_atoi(text.c_str() + eq + 1), -2147483647);
}

// The result lies in -1..9, with -1 for special cars and negative numbers. On car 122 the numbers
// above 2 move down by one, so 2 and 3 both give 2. On car 114 everything from 7 up gives 2, even
// 12, because that test comes before the general one that turns 10 and above into 0.
int rollbar_variant(int car_id, int rollbar) {
    if (car_is_special(car_id) || rollbar < 0) return -1;
    int v = rollbar;
    if (car_id == 122 && v > 2) v -= 1;
    if (car_id == 114 && v >= 7) v = 2;
    return v >= 10 ? 0 : v;
}

// Little-endian, put together byte by byte so that neither alignment nor the host's byte order
// matters. There is no bounds check: the caller must know that at + 4 lies within the buffer.
uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

float rdf(const std::vector<uint8_t>& b, size_t at) {
    const uint32_t u = rd32(b, at);
    float f;
    // Copies the bits, since reading the integer through a float pointer would break the aliasing
    // rules.
    std::memcpy(&f, &u, 4);
    return f;
}

// The seven reference points of the shared shadow model; false when the file does not hold them.
bool read_shadow_points(Vec3 (&points)[7]) {
    const std::vector<uint8_t> b = load(car_path("shadow/PLC_BNR34_shado.ACT"));
    // 52 bytes cover the last header word read below, the table offset at 48..51.
    if (b.size() < 52 || std::memcmp(b.data(), "RESOURCE:NU", 11) != 0) return false;
    if (rd32(b, 32) < 7) return false;
    const uint64_t table = rd32(b, 48);
    // 364 is seven records of 52 bytes. The last float read ends at table + 340, so this bound
    // covers the 16 bytes added below. The 64-bit offset keeps the sum from wrapping. The points
    // are written only after these tests, so a failed read leaves them as they were.
    if (table + 364 > b.size()) return false;
    for (int i = 0; i < 7; ++i) {
        const size_t at = size_t(16 + table + 52u * i);
        points[i] = {rdf(b, at), rdf(b, at + 4), rdf(b, at + 8)};
    }
    return true;
}

}  // namespace

// Order matters here: the part numbers are settled first and stored in config, then the body is
// filtered with them, and textures, wheels and wing follow. A false return can come after config,
// the plate and car_id have already changed, so it does not mean that the previous car is intact.
bool Car::load(const CarConfig& config_in) {
    if (!car_name_ok(config_in.car)) return false;  // names no car: the caller says it did not load
    // A copy, because parts are replaced below and config_in may refer to this object's own
    // config.
    CarConfig cfg = config_in;
    // The load record names the car; it outlives `config`, which the caller may have passed in.
    const std::string record_name = cfg.car;
    prof::LoadScope record("car", record_name.c_str());
    const bool character = cfg.car.starts_with("CRC_");
    const std::string set = set_folder_of(cfg.car);
    // Three names are in use from here on: visual picks the specification sheet, the height file
    // and the GT wing, model picks the meshes, textures and shader parameters, and cfg.car picks
    // the colours and the plate.
    const std::string visual = visual_id_of(cfg.car);
    const CarStandIn* stand_in = car_stand_in(cfg.car);
    const std::string model = model_car_of(cfg.car);
    if (stand_in)
        std::fprintf(stderr, "car %s: the dump's model files are a stand-in, %s\n", cfg.car.c_str(),
                     stand_in->twin ? ("drawn with " + model + "'s").c_str() : "no twin (drawn as is)");
    const std::string folder = car_path("car_data/" + set + model) + "/";
    // Asked for before the first read below, so that the files can be on their way while the
    // checks run.
    prefetch(cfg);

    const int aero_groups = xmd_groups(folder + model + "_AERO_SET.tex");
    const int bonnet_groups = xmd_groups(folder + model + "_CHANGE.tex");
    // A count of 0 means that the file is missing or not a container, and then the number is left
    // alone. With five groups, aero 0..4 pass and 5 becomes 0.
    if (aero_groups >= 1 && cfg.aero >= aero_groups) {
        std::fprintf(stderr, "car %s: no aero %d (%d groups), using 0\n", cfg.car.c_str(), cfg.aero, aero_groups);
        cfg.aero = 0;
    }
    // Compared as a group and not as the raw number, since the group is what selects the texture
    // entry later. With the bonnet map on, bonnet 7 is group 8 and needs nine groups.
    if (bonnet_groups >= 1 && bonnet_group(cfg.bonnet) >= bonnet_groups) {
        std::fprintf(stderr, "car %s: no bonnet %d (%d groups), using 0\n", cfg.car.c_str(), cfg.bonnet,
                     bonnet_groups);
        cfg.bonnet = 0;
    }
    // Stored now with the corrected numbers, and again below if stock parts replace them.
    // load_wheels and load_gt_wing get no configuration as an argument, so config has to be final
    // before they run.
    config = cfg;

    plate_ok = cfg.plate.plate_off ? false : plate.load(cfg.car, folder + model + ".tex", cfg.plate);

    const int id = car_id_of_visual(visual_model_id(visual));
    // Story characters keep their parts even when their car id is on the list.
    if (!character && car_without_dressup(id)) {
        CarConfig stock = cfg;
        stock.aero = stock.bonnet = stock.mirror = stock.trunk = 0;
        // -1 and 127 are kept as they are; other wing numbers become 0.
        if (stock.wing != -1 && stock.wing != 127) stock.wing = 0;
        stock.gt_wing = CarConfig::GtWing{};
        // Logged only when something really changed. A car already in stock parts passes through
        // quietly, and cfg still holds the requested numbers for the message.
        if (cfg.aero || cfg.bonnet || cfg.mirror || cfg.trunk || stock.wing != cfg.wing || cfg.gt_wing.kind != 0)
            std::fprintf(stderr,
                         "car %s: a car without dress-up (car id %d): stock parts (aero %d, bonnet %d, mirror %d, "
                         "trunk %d, wing %d, gt wing %d dropped)\n",
                         cfg.car.c_str(), id, cfg.aero, cfg.bonnet, cfg.mirror, cfg.trunk, cfg.wing, cfg.gt_wing.kind);
        cfg = stock;
        config = cfg;
    }
    const int v = rollbar_variant(id, cfg.rollbar);
    // Set before the body is loaded, because the part filter is handed this object.
    car_id = id;

    const std::string model_file = folder + model + ".mdl";
    if (switch_starts_with("VL_CAR_MODEL_LOG", '1'))
        std::fprintf(stderr, "car %s: model %s\n", cfg.car.c_str(), model_file.c_str());
    // The shadow pieces point into the body list: they go with it.
    for (ShadowPiece& piece : shadow_pieces)
        for (gfx::Buffer b : piece.buffers) gfx::destroy_buffer(b);
    shadow_pieces.clear();
    // The filter decides entry by entry, from the settled parts and the rollbar variant, what
    // enters the body list. The entry's name is not used.
    body = load_draw_items(model_file, [&](uint32_t entry, const std::string&) { return keep_part(entry, cfg, *this, v); });
    if (body.empty()) return false;

    shadow_points_ok = read_shadow_points(shadow_points);
    // Picks body items whose low flag byte is 10 and that have bones. Their addresses are kept, so
    // body must not grow or be reassigned while the pieces exist.
    if (shadow_points_ok)
        for (const DrawItem& item : body)
            if ((item.material.flags & 0xFFu) == 10 && !item.bones.empty()) shadow_pieces.push_back({&item, {}, {}, {}});

    // Libraries start empty on each load, so that nothing of the previous car shows through.
    textures = TextureLib{};
    textures.add_file(folder + model + ".tex");
    // Must follow add_file: the plate's two render targets replace entries 2 and 3 from the car's
    // file. Without a plate the file's own entries stay.
    if (plate_ok) {
        textures.textures[2] = target_texture(plate.color_target);
        textures.textures[3] = target_texture(plate.spec_target);
    }
    aero_textures = TextureLib{};
    bonnet_textures = TextureLib{};
    vinyl_textures = TextureLib{};
    aero_textures.add_group(folder + model + "_AERO_SET.tex", cfg.aero);
    // Takes the group, not the bonnet number, to match the range check above. The vinyl below is
    // chosen by the aero number.
    bonnet_textures.add_group(folder + model + "_CHANGE.tex", bonnet_group(cfg.bonnet));
    vinyl_textures.add_group_masked(folder + "vinyl/" + model + "_vinyl_TYPE_00_c1.tex", cfg.aero);

    load_wheels(folder);
    load_gt_wing(visual);

    const std::string height_file = car_path("position/hightDown/CarHightDown_" + visual + ".lua");
    const std::vector<float> down = read_lua_block(height_file, "CarHightDownList");
    // A short or missing list leaves zeros, which means no lowering.
    for (int i = 0; i < 4; ++i) hight_down[i] = size_t(i) < down.size() ? down[size_t(i)] : 0.0f;
    const std::vector<float> offsets = read_lua_block(height_file, "CarAeroTireOffsetList");
    // Computed in 64 bits so that doubling a large aero number cannot overflow; an index outside
    // the list reads as 0.
    const auto at = [&](int64_t i) { return i >= 0 && size_t(i) < offsets.size() ? offsets[size_t(i)] : 0.0f; };
    // Two values per aero set: aero 3 reads entries 6 and 7. The base pair below is that of aero
    // 0.
    aero_tire_offset[0] = at(2 * int64_t(cfg.aero));
    aero_tire_offset[1] = at(2 * int64_t(cfg.aero) + 1);
    tire_offset_base[0] = at(0);
    tire_offset_base[1] = at(1);
    const int visual_car = car_id_of(visual);
    // A negative id, as for an unknown car, counts as not below.
    id_below_149 = visual_car >= 0 && visual_car <= 148;

    // Applies only while wheel_fit is still 0, so a value set earlier wins over the switch.
    if (switch_starts_with("VL_WHEEL_FIT", '1') && wheel_fit == 0) wheel_fit = 2;
    if (const std::string key = env_text("VL_NEON_KEY"); !key.empty()) neon_key = std::strtof(key.c_str(), nullptr);

    // Cleared first, so that a failed reload does not go on using the last car's neon.
    neon_ok = false;
    if (cfg.neon >= 1 && cfg.neon <= 10) {
        std::vector<NutFile> nut;
        // Neon 1..5 use the straight texture and 6..10 the spot texture, with the same five
        // colours for both.
        const bool loaded = nut_load_all(car_path(cfg.neon <= 5 ? "texture/neon_straight.nut" : "texture/neon_spot.nut"), nut);
        const std::vector<float> colors = read_lua_block(car_path("color/NeonColor.lua"), "ColorList");
        // The first triple of the list is skipped. Neon 7 gives (6 % 5) * 3 + 3 = 6, so its colour
        // is entries 6..8 and the list needs at least nine numbers.
        const size_t k = size_t((cfg.neon - 1) % 5) * 3 + 3;
        if (loaded && !nut.empty() && !nut.front().textures.empty() && colors.size() >= k + 3) {
            neon_texture = make_texture(nut.front().textures.front());
            for (int c = 0; c < 3; ++c) neon_color[c] = colors[k + size_t(c)];
            neon_target = make_render_target(512, 1024, gfx::PixelFormat::rgba8, false, 1);
            neon_ok = true;
        } else {
            std::fprintf(stderr, "car %s: neon %d not loaded\n", cfg.car.c_str(), cfg.neon);
        }
    }

    const std::string custom_file = car_path("color/" + set + cfg.car + "_CustomColor.lua");
    const std::string default_file = car_path("color/" + set + cfg.car + "_DefaultColor.lua");
    CarColor color;
    if (cfg.custom_color >= 1) {
        // Custom colours count from 1 in the configuration and from 0 in the file; 0 or less means
        // none.
        color = read_car_color(custom_file, cfg.custom_color - 1);
        if (!color.found)
            std::fprintf(stderr, "car %s: no custom colour %d, using the default colour\n", cfg.car.c_str(),
                         cfg.custom_color);
    }
    // The fallback runs from the custom colour to the chosen default colour and then to default
    // colour 0.
    if (!color.found) {
        color = read_car_color(default_file, cfg.color);
        if (!color.found && cfg.color != 0) {
            const CarColor first = read_car_color(default_file, 0);
            if (first.found) {
                std::fprintf(stderr, "car %s: no colour %d, using 0\n", cfg.car.c_str(), cfg.color);
                // Only the stored config is corrected, so that it names the colour really drawn;
                // cfg keeps the requested number for the message.
                config.color = 0;
                color = first;
            }
        }
    }
    // Twelve values fill three rows of four: row 1, column 2 comes from index 6. The fourth row
    // takes the scalars. When no colour was found the initial values are copied and paint_ok tells
    // the difference.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) paint[r][c] = color.colours[size_t(4 * r + c)];
    for (int c = 0; c < 4; ++c) paint[3][c] = color.scalars[size_t(c)];
    paint_ok = color.found;

    env_param_ok = read_env_param(car_path("shader/parameter/" + model + "_ShaderParameter.lua"), false, env_param);

    // Black has alpha 0, unlike the two other solids.
    black = make_solid(0, 0, 0, 0);
    white = make_solid(255, 255, 255, 255);
    grey = make_solid(128, 128, 128, 255);
    // The sizes are fixed and do not depend on the car's textures.
    paint_targets[0] = make_render_target(1024, 1024, gfx::PixelFormat::rgba8, false, 1);
    paint_targets[1] = make_render_target(1024, 1024, gfx::PixelFormat::rgba8, false, 1);
    paint_targets[2] = make_render_target(512, 512, gfx::PixelFormat::rgba8, false, 1);
    paint_targets[3] = make_render_target(512, 512, gfx::PixelFormat::rgba8, false, 1);

    std::fprintf(stderr, "car %s: %zu draw items, %zu textures, colour %s\n", cfg.car.c_str(), body.size(),
                 textures.textures.size(), paint_ok ? "ok" : "missing");
    return true;
}

void Car::prefetch(const CarConfig& config) {
    // The same name test as in load, made before any path is built from the key.
    if (!car_name_ok(config.car)) return;
    const std::string model = model_car_of(config.car);
    const std::string folder = car_path("car_data/" + set_folder_of(config.car) + model) + "/";
    // The wheel comes from the same choice as in drawing, so an aftermarket wheel without a model
    // file is already replaced by the car's own.
    prefetch_files({folder + model + "_AERO_SET.tex", folder + model + "_CHANGE.tex", folder + model + ".mdl",
                    car_path("tire/tire_data.mdl"), wheel_file(folder, config, nullptr) + ".mdl"},
                   false);
    prefetch_textures({folder + model + ".tex", folder + model + "_STD_WHEEL.tex"});
}

}  // namespace vl
