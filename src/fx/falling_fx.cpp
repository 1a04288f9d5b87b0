/*
 * Drops tilted billboards around the car while it is inside a matching stage zone, and goes on
 * ageing those in the air after it leaves. load takes the parameters once and the zones per area,
 * step advances the simulation by one frame, and draw turns what is left in particles into quads
 * for the batch. Random draws depend on the frame number and not on a running generator, so
 * stepping the same frames with the same inputs after reset gives the same particles.
 */
#include "fx/falling_fx.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"

namespace vl {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg = kPi / 180.0f;

const char* name_of(int kind) { return kind == 0 ? "cherry petals" : "fallen leaves"; }

bool holds_at(const std::string& name, const char* what, size_t from) { return name.find(what, from) != std::string::npos; }

}  // namespace

// A leaf block holds three numbers more than a petal block, so o shifts the shared fields: most is
// b[2] for petals and b[3] for leaves, and the ten values at r start at b[5] or b[8]. The last one
// read is b[14] or b[17], which the size test covers before anything is written.
bool FallingFx::apply_block(int kind, const std::vector<float>& b, Params& p) {
    if (b.size() < (kind == 1 ? 18u : 15u)) return false;
    size_t o = 0;
    p.size = b[0];
    p.bright = b[1];
    if (kind == 1) {
        p.night = b[2];
        o = 1;
    }
    p.most = int32_t(b[2 + o]);
    p.frames_per = b[3 + o];
    p.life = int32_t(b[4 + o]);
    if (kind == 1) {
        p.momiji_pct = int32_t(b[6]);
        p.old_pct = int32_t(b[7]);
        o = 3;
    }
    const float* r = &b[5 + o];
    p.fade_in = r[0];
    p.fade_out = r[1];
    p.fall_max = r[2];
    p.fall_min = r[3];
    p.spin_max = r[4] * kDeg;
    p.spin_min = r[5] * kDeg;
    p.tilt = r[6] * kDeg;
    p.radius = r[7];
    p.height = r[8];
    p.lead = r[9];
    return true;
}

void FallingFx::load(const std::string& area_name) {
    if (!loaded) {
        loaded = true;
        const std::string folder = game_root() + "/data/effect/common_effect/";
        const std::vector<float> block =
            kind == 1 ? read_lua_block(folder + "parameter/FallenLeavesParam.lua", "FALLEN_LEAVES")
                      : read_lua_block(folder + "parameter/CherryPetalsParam.lua", "CHERRY_PETALS");
        Params read = p;
        // A rate at or below zero would emit without end within one frame; such a block is refused.
        if (apply_block(kind, block, read) && read.frames_per > 0) p = read;
        lib.add_file(folder + (kind == 1 ? "nut/fallenLeaves.nut" : "nut/course.nut"));
        batch.init(uint64_t(std::max(1, p.most)) * 6);
    }
    // The same area again keeps the zones and the falling particles. area_set lets the first call
    // through even when the area name is empty.
    if (area_set && area_name == area) return;
    area = area_name;
    area_set = true;
    const auto t0 = std::chrono::steady_clock::now();
    if (kind == 0) {
        zones[0].init(area, "EFFECT", "EF_Sakura");
    } else {
        zones[0].init(area, "EFFECT", "EF_MomijiCar");
        zones[1].init(area, "EFFECT", "EF_OldleafCar");
    }
    reset();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "%s: %llu zone triangles on %s (%.1f ms)\n", name_of(kind),
                 static_cast<unsigned long long>(zone_triangles()), area.c_str(), ms);
}

void FallingFx::reset() {
    particles.clear();
    acc = 0;
    last_kind = 0;
    in_zone = 0;
    zone_kind = 0;
    // The next step then only records the car's position, instead of taking the jump to it for
    // speed.
    prev_valid = false;
    velocity = {};
}

void FallingFx::step(int frame, bool has_car, const Vec3& car, const Vec3& eye, int section, bool night) {
    if (has_car) {
        if (prev_valid) {
            velocity = {(car.x - prev.x) * 21.6f, (car.y - prev.y) * 21.6f, (car.z - prev.z) * 21.6f};
            // 400 is reached at about 18.5 units in one frame; a longer move counts as a jump and
            // gives no lead.
            if (fx_space::length(velocity) > 400) velocity = {};
        }
        prev = car;
        prev_valid = true;
    }
    in_zone = 0;
    zone_kind = 0;
    if (has_car && section != 0 && zone_triangles() > 0) {
        std::vector<const std::string*> names;
        zones[0].find_all(car, section, names, false);
        if (kind == 1) zones[1].find_all(car, section, names, false);
        auto any = [&](const char* what, size_t from) {
            return std::any_of(names.begin(), names.end(), [&](const std::string* n) { return holds_at(*n, what, from); });
        };
        if (kind == 0)
            zone_kind = any("EF_Sakura", 24) ? 1 : 0;
        else
            zone_kind = any("EF_MomijiCar", 40) ? 2 : any("EF_OldleafCar", 40) ? 1 : 0;
        in_zone = zone_kind != 0;
        // Kept after the car leaves the zone, because leaves still in the air take their night
        // brightness from it.
        if (kind == 1 && zone_kind != 0) last_kind = zone_kind;
    }

    if (zone_kind != 0) {
        acc += 1;
        // One particle per frames_per frames in a zone, with the remainder carried on. At 1.4, acc
        // goes 1 (none), 2 (one, 0.6 left), 1.6 (one, 0.2 left), 1.2 (none).
        for (uint32_t k = 0; acc > p.frames_per; ++k) {
            acc -= p.frames_per;
            // The time is spent even when the list is full, so no burst follows once places free
            // up.
            if (particles.size() >= size_t(std::max(0, p.most))) continue;
            const uint32_t salt = uint32_t(16 * kind + 3);
            auto R = [&](uint32_t n) { return fx_rand31(uint32_t(frame), k, n - 1, salt); };
            auto u = [&](uint32_t n) { return float(R(n)) / 2147483648.0f; };
            Particle q;
            // s counts the draws used up by the choice of cell; an ordinary leaf takes a second
            // one, and the later draws move up so that none is used twice.
            uint32_t s = 1;
            if (kind == 0) {
                q.b.cell = 2 + int32_t(R(1) & 1);
            } else {
                const uint32_t r = R(1);
                const int32_t pct = zone_kind == 2 ? p.momiji_pct : p.old_pct;
                if (int32_t(r % 100) < pct) {
                    q.b.cell = zone_kind == 2 ? 4 : 5;
                    q.special = 1;
                } else {
                    q.b.cell = 6 + int32_t(R(2) & 3);
                    s = 2;
                }
            }
            const Vec3 d{car.x - eye.x, car.y - eye.y, car.z - eye.z};
            // Within 70 units of the eye (4900 is the square) the ring is centred on the car,
            // moved ahead by lead times its velocity; otherwise it surrounds the eye.
            const Vec3 centre = fx_space::dot(d, d) < 4900
                                    ? Vec3{car.x + p.lead * velocity.x, car.y + p.lead * velocity.y, car.z + p.lead * velocity.z}
                                    : eye;
            const float theta = u(s + 1) * 2 * kPi;
            q.b.pos = {centre.x + std::sin(theta) * p.radius, centre.y + p.height, centre.z + std::cos(theta) * p.radius};
            tilt_rows(u(s + 2) * kPi / 2 - kPi / 4, u(s + 3) * kPi / 2 - kPi / 4, q.b.rows);
            const float alpha = u(s + 7) * p.tilt, psi = u(s + 8) * 2 * kPi;
            const float speed = p.fall_min + u(s + 6) * (p.fall_max - p.fall_min);
            q.velocity = {speed * std::sin(psi) * std::sin(alpha), -speed * std::cos(alpha), speed * std::cos(psi) * std::sin(alpha)};
            q.spin = p.spin_min + u(s + 4) * (p.spin_max - p.spin_min);
            q.running = u(s + 5) * 2 * kPi;
            q.b.angle = 0;
            if (kind == 1) {
                q.b.color[0] = q.b.color[1] = q.b.color[2] = p.bright;
                q.b.color[3] = 0;
            } else {
                q.b.color[0] = q.b.color[1] = q.b.color[2] = q.b.color[3] = 1;
            }
            q.b.size = p.size;
            q.life = p.life;
            particles.push_back(q);
        }
    }

    // Survivors are packed to the front in place, which works because w never passes i. A particle
    // emitted above also moves in this same step, and one with life 60 is moved 60 times before it
    // is dropped.
    size_t w = 0;
    for (size_t i = 0; i < particles.size(); ++i) {
        Particle q = particles[i];
        if (q.age >= q.life) continue;
        q.b.pos = {q.b.pos.x + q.velocity.x, q.b.pos.y + q.velocity.y, q.b.pos.z + q.velocity.z};
        q.running += q.spin;
        q.b.angle = q.running;
        const int32_t left = q.life - q.age;
        if (kind == 1) {
            // last_kind belongs to the whole effect, so entering another kind of zone changes the
            // night brightness of leaves already falling.
            const float rgb = night && last_kind != 2 ? p.bright * p.night : p.bright;
            q.b.color[0] = q.b.color[1] = q.b.color[2] = rgb;
            const float a = float(q.age) < p.fade_in ? float(q.age) / p.fade_in : 1.0f;
            const float b = float(left) < p.fade_out ? float(left) / p.fade_out : 1.0f;
            q.b.color[3] = a * b;
        } else {
            // Petals write alpha only inside a ramp and otherwise hold the last value; where both
            // ramps apply, the fade-out wins.
            if (float(q.age) < p.fade_in) q.b.color[3] = p.bright * float(q.age) / p.fade_in;
            if (float(left) < p.fade_out) q.b.color[3] = p.bright * float(left) / p.fade_out;
        }
        q.age += 1;
        particles[w++] = q;
    }
    particles.resize(w);
}

void FallingFx::draw(const DMat4& view_projection, const DMat4& view) {
    if (particles.empty()) return;
    const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
    const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};
    vertices.clear();
    std::vector<FxPart> parts;
    if (kind == 1) {
        // Special leaves use another texture, so each group gets its own range of the shared
        // vertex list. If a texture is missing, its vertices stay in the list but no part refers
        // to them.
        for (int special = 1; special >= 0; --special) {
            const size_t first = vertices.size();
            for (const Particle& q : particles)
                if (q.special == special) tilt_quad(vertices, q.b, right, up);
            const uint32_t id = special ? 42 : 41;
            const GpuTexture* tex = lib.get(id);
            if (tex && vertices.size() > first)
                parts.push_back({tex, uint32_t(first), uint32_t(vertices.size() - first), int32_t(id)});
        }
        if (!parts.empty()) batch.draw_parts(vertices, parts, FxBlend::Alpha, view_projection, true);
    } else {
        for (const Particle& q : particles) tilt_quad(vertices, q.b, right, up);
        if (const GpuTexture* tex = lib.get(19)) {
            parts.push_back({tex, 0, uint32_t(vertices.size()), 19});
            batch.draw_parts(vertices, parts, FxBlend::Add, view_projection, true);
        }
    }
}

std::string FallingFx::describe() const {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s: on %d area %d, %zu particles, acc %.2f, velocity %.1f,%.1f,%.1f", name_of(kind),
                  int(in_zone), zone_kind, particles.size(), double(acc), double(velocity.x), double(velocity.y),
                  double(velocity.z));
    return buf;
}

}  // namespace vl
