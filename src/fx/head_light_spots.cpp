/*
 * Builds a ground quad in world space for each head lamp and draws them all in one additive call.
 * load turns the file's values into the extent, height and rise that draw then places with each
 * car's pose and lamp points. Each draw starts afresh by clearing the vertices and the count, so
 * both are empty after a draw that is switched off or comes before load.
 */
#include "fx/head_light_spots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"
#include "stage/lamp_points.h"

namespace vl {

namespace {

using namespace fx_space;

// Corner texture coordinates by side: side 1 (the car's negative side) plain, side 0 mirrored.
constexpr float kUv[2][4][2] = {{{1, 0}, {0, 0}, {1, 1}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}};

// The static keeps the answer of the first call, so changing the switch later has no effect on a
// running program.
bool spots_off() {
    static const bool off = [] {
        return switch_is("VL_SPOTLIGHT", "off");
    }();
    return off;
}

bool spot_log() {
    static const bool on = switch_set("VL_SPOT_LOG");
    return on;
}

}  // namespace

void HeadLightSpotlights::load() {
    if (loaded) return;
    loaded = true;
    const std::string root = game_root() + "/data/effect/common_effect/";
    const std::string path = root + "parameter/HeadLightSpotlightParam.lua";
    float scale = 140, slide_up = 1, slide_top = 3;
    read_param(path, "SCALE", scale);
    read_param(path, "ALPHA", alpha);
    read_param(path, "SLIDE_FORWARD", slide_forward);
    read_param(path, "FIRST_FORWARD", first_forward);
    read_param(path, "FIRST_SIDE", first_side);
    read_param(path, "SLIDE_UP", slide_up);
    read_param(path, "SLIDE_TOP", slide_top);
    read_param(path, "SOURCE_U", source_u);
    read_param(path, "SOURCE_V", source_v);
    // Despite its name this is the quad's whole extent along each axis, 70 for a scale of 140;
    // source_u and source_v split it around the anchor.
    half_size = scale / 2;
    // The defaults give 1 - 3.5 = -2.5 here and 3 - 1 = 2 for the rise, the same as the members'
    // initial values.
    height = slide_up - 3.5f;
    rise = slide_top - slide_up;
    lib.add_file(root + "nut/car_light.nut");
    batch.init(48);
}

void HeadLightSpotlights::draw(const std::vector<CarIn>& cars, const DMat4& view_proj, bool night, bool first_person) {
    count = 0;
    vertices.clear();
    if (!loaded || spots_off()) return;
    for (const CarIn& car : cars) {
        // Searching from position 0 matches the prefix only, not the same letters further on in
        // the name.
        if (night && car.own && car.car.rfind("PLC_", 0) == 0) continue;
        const std::vector<Vec3>& points = car_lamp_points(car.car, "HeadLightPos_", car.variant);
        if (points.size() < 2) continue;
        struct Quad {
            size_t lamp;
            int side;
        };
        Quad quads[2] = {{0, 0}, {1, 1}};
        size_t quad_count = 2;
        // Two points give a single quad at the first one, with its side taken from the sign of x;
        // zero counts as side 1. With more points, the first lamp is side 0 and the second side 1.
        if (points.size() == 2) {
            quads[0].side = points[0].x <= 0 ? 1 : 0;
            quad_count = 1;
        }
        const Vec3 x_axis{car.pose.m[0], car.pose.m[1], car.pose.m[2]};
        const Vec3 z_axis{car.pose.m[8], car.pose.m[9], car.pose.m[10]};
        const float l = half_size, v = source_v;
        // This alpha goes to corners 2 and 3, the lamp end. An unlit car still adds its quads and
        // is counted.
        const float far_alpha = car.lit ? alpha : 0.0f;
        for (size_t q = 0; q < quad_count; ++q) {
            const int side = quads[q].side;
            const Vec3& lamp = points[quads[q].lamp];
            // The lamp gives x and z only; y is the fixed height, so lamps mounted high or low
            // throw their spots at the same level. In the driver's own view fixed offsets replace
            // the lamp position altogether.
            Vec3 anchor{lamp.x, height, lamp.z + slide_forward};
            if (car.own && first_person) anchor = {side == 0 ? first_side : -first_side, height, first_forward};
            const Vec3 a = transform(car.pose, anchor);
            const float n = side == 0 ? 1 - source_u : source_u;
            const float p = side == 0 ? source_u : 1 - source_u;
            // Corners 0 and 1 at the far end (faded out, raised), 2 and 3 at the lamp end.
            const float across[4] = {-n * l, p * l, -n * l, p * l};
            const float ahead[4] = {(1 - v) * l, (1 - v) * l, -v * l, -v * l};
            FxVertex corner[4];
            for (int c = 0; c < 4; ++c) {
                FxVertex& cv = corner[c];
                cv.pos[0] = a.x + x_axis.x * across[c] + z_axis.x * ahead[c];
                cv.pos[1] = a.y + x_axis.y * across[c] + z_axis.y * ahead[c] + (c < 2 ? rise : 0.0f);
                cv.pos[2] = a.z + x_axis.z * across[c] + z_axis.z * ahead[c];
                cv.color[0] = cv.color[1] = cv.color[2] = 1;
                cv.color[3] = c < 2 ? 0.0f : far_alpha;
                cv.uv[0] = kUv[side][c][0];
                cv.uv[1] = kUv[side][c][1];
                if (spot_log())
                    std::fprintf(stderr, "spot %s side %d corner %d at %.3f %.3f %.3f alpha %.3f uv %.0f %.0f\n",
                                 car.car.c_str(), side, c, double(cv.pos[0]), double(cv.pos[1]), double(cv.pos[2]),
                                 double(cv.color[3]), double(cv.uv[0]), double(cv.uv[1]));
            }
            // Two triangles that share the edge between corners 1 and 2.
            for (int c : {0, 1, 2, 3, 2, 1}) vertices.push_back(corner[c]);
            ++count;
        }
    }
    if (vertices.empty()) return;
    // More cars than the batch was made for grow it instead of losing the last cars' spots.
    if (vertices.size() > batch.capacity) batch.init(vertices.size());
    batch.draw(vertices, lib.get(13), FxBlend::Add, view_proj, 13);
}

}  // namespace vl
