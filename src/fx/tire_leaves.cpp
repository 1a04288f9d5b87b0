/*
 * Throws up leaves behind fast wheels and animates them as tilted billboards. load() reads the
 * parameters once and picks the zones for the area; after that each step() charges a counter per
 * wheel, spawns leaves from it and ages the live ones. step() also stores a finished billboard in
 * each surviving leaf, so draw() only has build() sort them into two texture groups. The
 * parameters sit in the array p by index, and its defaults are already in the units that step()
 * and spawn_leaf() use.
 */
#include "fx/tire_leaves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"

namespace vl {

namespace {

using namespace fx_space;

constexpr float kTwoPi = 6.2831853f;
constexpr float kDegToRad = 0.017453292f;
constexpr uint32_t kPlainTexture = 41, kSpecialTexture = 42;

// The same four numbers give the same fraction, so separate uses need separate combinations;
// spawn_leaf() and step() keep theirs apart by adding 256 and 512 to the wheel number.
float rand01(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return float(fx_rand31(a, b, c, d)) / 2147483648.0f; }

// Matrices are stored column after column: columns 0 to 2 are the axes, and elements 12 to 14 hold
// the translation.
Vec3 column(const Mat4& m, int c) { return {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]}; }

}  // namespace

void TireLeaves::read_params() {
    params_read = true;
    const std::string root = game_root() + "/data/effect/common_effect/";
    const std::vector<float> v = read_lua_block(root + "parameter/TireLeavesParam.lua", "TIRE_LEAVES");
    // A block with too few values leaves every default in place. Only values from the file are
    // converted: the range is squared because step() compares it with a squared distance, and the
    // two spin limits go from degrees to radians.
    if (v.size() >= kParams) {
        std::copy(v.begin(), v.begin() + kParams, p);
        p[0] *= p[0];
        p[4] = std::trunc(p[4]);
        p[5] = std::trunc(p[5]);
        p[19] *= kDegToRad;
        p[20] *= kDegToRad;
    }
    // Frames per leaf of zero or less would never stop spawning.
    if (!(p[2] > 0)) p[2] = 3.8f;
    lib.add_file(root + "nut/fallenLeaves.nut");
    batch.init(kBatch);
}

void TireLeaves::load(const std::string& area_name) {
    if (!params_read) read_params();
    // Loading the same area again keeps its leaves and counters; only a change of name clears
    // them.
    if (area_name == area) return;
    area = area_name;
    active = area.rfind("A_TURNPIKE_", 0) == 0;
    if (active) zones.init(area, "EFFECT", "Tire");
    else zones = ShadeZones{};
    reset();
    std::fprintf(stderr, "tire leaves: %s, %zu zone triangles\n", active ? "on" : "off (not the Turnpike)",
                 size_t(zones.triangles));
}

void TireLeaves::reset() {
    leaves.clear();
    for (auto& a : accum) std::fill(std::begin(a), std::end(a), 0.0f);
}

// The first name with a match decides. The search starts at character 40, so a shorter name cannot
// match.
int TireLeaves::zone_kind(const Vec3& point, int section) const {
    if (section == 0 || zones.triangles == 0) return 0;
    std::vector<const std::string*> names;
    zones.find_all(point, section, names, false);
    for (const std::string* n : names) {
        if (n->size() > 40 && n->find("EF_OldleafTire", 40) != std::string::npos) return 2;
        if (n->size() > 40 && n->find("EF_MomijiTire", 40) != std::string::npos) return 1;
    }
    return 0;
}

void TireLeaves::spawn_leaf(int frame, int n, int car, int wheel, const Mat4& pose, float speed, int kind) {
    const uint32_t f = uint32_t(frame), k = uint32_t(n), d = uint32_t(wheel + 4 * car + 256);
    auto r = [&](uint32_t j) { return rand01(f, k, j, d); };
    // s grows from 0 at speed p[11] to 1 at p[10]: with the defaults 30 and 190, a speed of 110
    // gives 80 / 160 = 0.5. step() has already turned away slower wheels, so s does not go
    // negative.
    const float s = (std::min(p[10], speed) - p[11]) / (p[10] - p[11]);
    // The random share does not depend on speed. Wheels 0 and 2 throw towards the negative side of
    // the wheel's first axis, the others towards the positive, and wheels 0 and 1 get half the
    // lift.
    const float side = (r(0) - 0.5f) * p[13] + s * (wheel == 0 || wheel == 2 ? -p[8] : p[8]);
    const float up = r(1) * p[13] + s * (wheel <= 1 ? p[7] / 2 : p[7]);
    const float back = -r(2) * p[13] - p[9] * s;
    const Vec3 c0 = column(pose, 0), c1 = column(pose, 1), c2 = column(pose, 2);
    Leaf leaf;
    leaf.velocity = {side * c0.x + up * c1.x + back * c2.x, side * c0.y + up * c1.y + back * c2.y,
                     side * c0.z + up * c1.z + back * c2.z};
    leaf.spawn = {pose.m[12] - p[6] * c2.x, pose.m[13] - p[6] * c2.y - 4.3f, pose.m[14] - p[6] * c2.z};
    tilt_rows(r(3) * 1.8849558f - 0.9424779f, r(4) * 1.8849558f - 0.9424779f, leaf.rows);
    leaf.angle = r(5) * kTwoPi;
    leaf.spin = p[20] + r(6) * (p[19] - p[20]);
    if (fx_rand31(f, k, 7, d) % 2 == 0) leaf.spin = -leaf.spin;
    const float percent = kind == 1 ? p[4] : p[5];
    // The remainder runs from 0 to 99, so a percentage of 80 picks the special cell for 0 to 79.
    // The other leaves get one of the plain cells 0 to 3.
    if (float(fx_rand31(f, k, 8, d) % 100) < percent) leaf.cell = kind == 1 ? 4 : 5;
    else leaf.cell = int32_t(fx_rand31(f, k, 9, d) & 3);
    leaf.car = car;
    leaf.wheel = wheel;
    leaves.push_back(leaf);
    ++spawned;
}

void TireLeaves::step(int frame, const std::vector<CarIn>& cars, const Vec3& eye, int section, bool first_person,
                      bool night) {
    if (!active) return;
    for (size_t c = 0; c < cars.size() && c < 4; ++c) {
        const CarIn& car = cars[c];
        const Vec3 to{car.position.x - eye.x, car.position.y - eye.y, car.position.z - eye.z};
        // These cases empty the car's counters, while a slow wheel or one outside a zone further
        // down only pauses its own.
        if (car.has_effect != 1 || dot(to, to) > p[0] || (car.main && first_person)) {
            std::fill(std::begin(accum[c]), std::end(accum[c]), 0.0f);
            continue;
        }
        const float speed = length(car.velocity) / 150;
        for (int w = 0; w < 4; ++w) {
            if (speed < p[11]) continue;
            const Mat4& pose = car.wheels[w];
            const Vec3 c2 = column(pose, 2);
            const Vec3 spawn{pose.m[12] - p[6] * c2.x, pose.m[13] - p[6] * c2.y, pose.m[14] - p[6] * c2.z};
            const int kind = zone_kind(spawn, section);
            if (kind == 0) continue;
            float& a = accum[c][w];
            // With p[2] at 3.8 the fourth step reaches 4, spawns one leaf and carries 0.2 over, so
            // the average stays at one leaf per 3.8 steps.
            a += 1;
            for (int n = 0; a > p[2]; ++n) {
                if (n >= int(kBatch / 6)) {  // no more leaves per wheel and frame than can be drawn
                    a = 0;
                    break;
                }
                spawn_leaf(frame, n, int(c), w, pose, speed, kind);
                a -= p[2];
            }
        }
    }
    // Four entries per car in the order of the cars, so a leaf finds its wheel at car * 4 + wheel.
    // They are lowered by 4.3 like the spawn point, since the two are blended below.
    std::vector<Vec3> wheels;
    for (const CarIn& car : cars)
        for (const Mat4& w : car.wheels) wheels.push_back({w.m[12], w.m[13] - 4.3f, w.m[14]});
    const float rgb = night ? p[22] : p[21];
    uint32_t m = 0;
    std::vector<Leaf> kept;
    kept.reserve(leaves.size());
    for (Leaf& leaf : leaves) {
        ++m;
        // A leaf that is not copied to the kept list is gone, so one step in first person removes
        // them all.
        if (first_person || leaf.age > p[3]) continue;
        // A rising leaf loses the same share of its whole velocity each step: at 0.6, a lift of
        // 2.6 becomes 1.56, then 0.936. Once the lift is 0.1 or less it is replaced by a random
        // fall speed. With the default limits that is negative, so neither branch applies again
        // and the leaf sinks evenly.
        if (leaf.velocity.y > 0.1f) {
            leaf.velocity = {leaf.velocity.x * p[14], leaf.velocity.y * p[14], leaf.velocity.z * p[14]};
        } else if (leaf.velocity.y >= 0) {
            const float q = rand01(uint32_t(frame), m, 85, uint32_t(leaf.wheel + 4 * leaf.car + 512));
            leaf.velocity.y = -(p[18] + q * (p[17] - p[18]));
        }
        leaf.displacement = {leaf.displacement.x + leaf.velocity.x, leaf.displacement.y + leaf.velocity.y,
                             leaf.displacement.z + leaf.velocity.z};
        const size_t at = size_t(leaf.car) * 4 + size_t(leaf.wheel);
        const Vec3 followed = wheels.empty() ? leaf.spawn : at < wheels.size() ? wheels[at] : wheels[0];
        TiltBillboard& bb = leaf.billboard;
        // At 0.9 the leaf takes nine tenths of the wheel's present place and one tenth of its
        // spawn point, plus its own displacement.
        const float keep = p[12];
        bb.pos = {keep * followed.x + (1 - keep) * leaf.spawn.x + leaf.displacement.x,
                  keep * followed.y + (1 - keep) * leaf.spawn.y + leaf.displacement.y,
                  keep * followed.z + (1 - keep) * leaf.spawn.z + leaf.displacement.z};
        const float distance = length({bb.pos.x - eye.x, bb.pos.y - eye.y, bb.pos.z - eye.z});
        // Near leaves are shrunk to 0.73 and reach full size at 65; at 45.5 the factor is 0.73 +
        // 19.5 * 0.27 / 39 = 0.865.
        const float f = distance < 26 ? 0.73f : distance < 65 ? 0.73f + (distance - 26) * 0.27f / 39 : 1.0f;
        bb.size = p[1] * f;
        leaf.angle += leaf.spin;
        bb.angle = leaf.angle;
        std::copy(std::begin(leaf.rows), std::end(leaf.rows), bb.rows);
        bb.cell = leaf.cell < 4 ? leaf.cell + 6 : leaf.cell;
        bb.color[0] = bb.color[1] = bb.color[2] = rgb;
        // With the defaults, opacity rises over ages 0 to 5 and falls from age 10 to 19: age 2
        // gives 0.4 and age 13 gives 6 / 9.
        bb.color[3] = leaf.age < p[15] ? leaf.age / p[15] : leaf.age > p[3] - p[16] ? (p[3] - leaf.age) / p[16] : 1.0f;
        leaf.age += 1;
        kept.push_back(leaf);
    }
    leaves.swap(kept);
}

void TireLeaves::build(const DMat4& view, std::vector<FxVertex>& out, std::vector<FxPart>& out_parts) const {
    out.clear();
    out_parts.clear();
    const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
    const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};
    // Each texture's leaves must lie in one unbroken run of vertices, because a part is just a
    // start and a count. A texture that is not there skips its leaves.
    for (const bool special : {true, false}) {
        const uint32_t texture = special ? kSpecialTexture : kPlainTexture;
        const GpuTexture* t = lib.get(texture);
        if (!t) continue;
        const uint32_t first = uint32_t(out.size());
        for (const Leaf& leaf : leaves)
            if ((leaf.cell == 4 || leaf.cell == 5) == special) tilt_quad(out, leaf.billboard, right, up);
        if (out.size() > first) out_parts.push_back({t, first, uint32_t(out.size()) - first, int32_t(texture)});
    }
}

void TireLeaves::draw(const DMat4& view_projection, const DMat4& view) {
    if (!active || leaves.empty()) return;
    build(view, vertices, parts);
    fx_clip_parts(parts, kBatch);
    if (!vertices.empty()) batch.draw_parts(vertices, parts, FxBlend::Alpha, view_projection, true);
}

std::string TireLeaves::describe() const {
    char line[96];
    std::snprintf(line, sizeof line, "tire leaves: %zu leaves (%d spawned)", leaves.size(), spawned);
    return line;
}

}  // namespace vl
