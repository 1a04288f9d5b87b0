/*
 * Draws smoke puffs at the wheels without storing any of them. For each picture build() walks the
 * last few replay frames, adds up each wheel's smoke value, emits a puff whenever the sum passes a
 * threshold, and works out from its age where that puff is now. The scatter comes from a hash of
 * frame, wheel and puff number, so a puff keeps its own direction from picture to picture. draw()
 * needs load() first and sends the result as one batch.
 */
#include "fx/tire_smoke.h"

#include <algorithm>
#include <cmath>

#include "data/folders.h"
#include "fx/after_fire.h"
#include "fx/car_effect_values.h"
#include "fx/fx_space.h"

namespace vl {

namespace {

using namespace fx_space;

constexpr float kPi = 3.14159265358979323846f;

const ReplayTrack* slot_track(const Replay& replay, int slot) {
    if (slot >= 0 && size_t(slot) < replay.tracks.size()) return &replay.tracks[size_t(slot)];
    if (replay.player >= 0 && size_t(replay.player) < replay.tracks.size()) return &replay.tracks[size_t(replay.player)];
    return nullptr;
}

bool has_car(const ReplayTrack* t, int frame) {
    return t && frame >= 0 && size_t(frame) < t->frames.size() && t->frames[size_t(frame)].has_car == 1;
}

// Only 24 bits are kept, which a float holds exactly; 0 maps to -1 and the largest value to 1.
float unit_of(uint32_t u, uint32_t w, uint32_t k, uint32_t j) {
    return float(fx_rand31(u, w, k, j) & 0xFFFFFFu) / 16777215.0f * 2 - 1;
}

}  // namespace

void TireSmoke::load() {
    if (loaded) return;
    loaded = true;
    const std::string root = game_root() + "/data/effect/common_effect/";
    const std::string path = root + "parameter/TireSmokeParam.lua";
    read_param(path, "DISP_RANGE", p.disp_range);
    read_param(path, "ALPHA_RANGE", p.alpha_range);
    read_param(path, "FRAME_PAR_EMIT", p.frame_par_emit);
    read_param(path, "LIFE_SPAN", p.life_span);
    read_param(path, "HEIGHT", p.height);
    read_param(path, "SPEED", p.speed);
    read_param(path, "SCALE", p.scale);
    read_param(path, "SIDE", p.side);
    read_param(path, "INERTIA", p.inertia);
    read_param(path, "DISPERSION", p.dispersion);
    // A zero or negative amount per puff would never stop emitting.
    if (!(p.frame_par_emit > 0)) p.frame_par_emit = 1.2f;
    lib.add_file(root + "nut/smoke.nut");
    batch.init(kBatch);
}

int TireSmoke::life() const {
    // At least 1, because build() divides by it; a value that is not finite becomes 15.
    const float l = std::isfinite(p.life_span) ? std::clamp(std::round(p.life_span), 1.0f, 100000.0f) : 15.0f;
    return int(l);
}

bool TireSmoke::build(const Replay& replay, int frame, const DMat4& view, const Vec3& eye, int row,
                      const ReplayFrame* display_frame, std::vector<FxVertex>& out) const {
    out.clear();
    if (frame < 0 || slot < 0 || slot > 3) return false;
    const ReplayEffect* now = effect_frame(replay, slot, frame);
    const ReplayTrack* track = slot_track(replay, slot);
    if (!now || !effect_present(*now) || !has_car(track, frame)) return false;
    const int l = life();
    const ReplayFrame& shown = display_frame ? *display_frame : track->frames[size_t(frame)];
    const float* colour = rows[std::clamp(row, 0, 2)];
    const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
    const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};
    for (int w = 0; w < 4; ++w) {
        // The frame's wheels are numbered with each pair swapped against the effect values: effect
        // wheel 0 is wheel 1 here, and 2 is 3. Their matrices are relative to the car, hence the
        // transform by its pose.
        const Mat4& wheel = shown.wheels[w ^ 1];
        Vec3 current = transform(shown.pose, {wheel.m[12], wheel.m[13], wheel.m[14]});
        current.y -= 3;
        float sum = 0;
        // The eight extra frames only build up the sum, so puffs from before the life span are
        // counted but not drawn. With a life of 15 the walk starts 23 frames back.
        for (int u = frame - l - 8; u <= frame; ++u) {
            const ReplayEffect* e = effect_frame(replay, slot, u);
            if (u < 0 || !e || !effect_present(*e) || !has_car(track, u)) continue;
            const ReplayFrame& at = track->frames[size_t(u)];
            const Vec3 car{at.pose.m[12], at.pose.m[13], at.pose.m[14]};
            const Vec3 to{car.x - eye.x, car.y - eye.y, car.z - eye.z};
            // The range test takes the car's place at that frame but the present eye. Out of range
            // nothing is added, though what has gathered stays.
            if (length(to) < p.disp_range) sum += effect_smoke(*e, w);
            // With a smoke value of 0.5 and a threshold of 1.2 the sum goes 0.5, 1.0, 1.5; the
            // third frame emits one puff and carries 0.3 on.
            for (uint32_t k = 0; sum > p.frame_par_emit; ++k) {
                sum -= p.frame_par_emit;
                // A smoke value from a damaged replay must not stall the picture: no more puffs per frame
                // and wheel than the batch can draw.
                if (k >= kBatch / 6) {
                    sum = 0;
                    break;
                }
                // Tested after the subtraction, so an expired puff still uses up its share of the
                // sum.
                if (frame - u > l) continue;
                const float t = float(frame - u) / float(l);
                const Vec3 n{unit_of(uint32_t(u), uint32_t(w), k, 0), unit_of(uint32_t(u), uint32_t(w), k, 1),
                             unit_of(uint32_t(u), uint32_t(w), k, 2)};
                const float r = at.speed / 0.926f;
                float rise = p.height, push = 1;
                // Up to the set speed the rise grows and the sideways push shrinks in proportion:
                // half that speed gives half the height and half the side value. Above it, the
                // rise is the full height and the push is 1.
                if (r <= p.speed) {
                    rise = r * p.height / p.speed;
                    push = (1 - r / p.speed) * p.side;
                }
                Vec3 c = effect_wheel_point(*e, w);
                c.y += 0.5f;
                const Vec3 axis{at.pose.m[0], at.pose.m[1], at.pose.m[2]};
                // Tells which side of the car the wheel is on, so that the push points outwards.
                const float sign = dot({c.x - car.x, c.y - car.y, c.z - car.z}, axis) >= 0 ? 1.0f : -1.0f;
                const float keep = p.inertia, drift = 1 - p.inertia;
                // The puff sits between the wheel's present place and the point where it was
                // emitted; a higher inertia drags it further along with the car. Push, scatter and
                // rise grow with age from zero.
                Vec3 pos{t * (sign * push * axis.x + p.dispersion * n.x) + keep * current.x + drift * c.x,
                         t * (sign * push * axis.y + p.dispersion * n.y) + keep * current.y + drift * c.y + t * rise,
                         t * (sign * push * axis.z + p.dispersion * n.z) + keep * current.z + drift * c.z};
                // Opacity is zero at birth, highest at half the life and gone at its end, so a
                // puff emitted on this very frame is not drawn yet.
                float alpha = std::sin(t * kPi) * colour[3];
                const float distance = length({pos.x - eye.x, pos.y - eye.y, pos.z - eye.z});
                if (distance > p.alpha_range)
                    alpha *= std::max((p.disp_range - distance) / (p.disp_range - p.alpha_range), 0.0f);
                if (!(alpha > 0)) continue;
                const float rgba[4] = {colour[0], colour[1], colour[2], alpha};
                fx_quad(out, pos, p.scale, 0, right, up, rgba);
            }
        }
    }
    // True even if no puff was visible; draw() therefore tests the list as well.
    return true;
}

void TireSmoke::draw(const Replay& replay, int frame, const DMat4& view_projection, const DMat4& view, const Vec3& eye,
                     int row, const ReplayFrame* display_frame) {
    if (!loaded) return;
    const GpuTexture* texture = lib.get(kTexture);
    if (!texture) return;
    if (!build(replay, frame, view, eye, row, display_frame, vertices) || vertices.empty()) return;
    // Quads are in wheel order, so anything over the batch size is lost from the last wheels
    // first.
    if (vertices.size() > kBatch) vertices.resize(kBatch);
    batch.draw(vertices, texture, FxBlend::Alpha, view_projection, int(kTexture));
}

}  // namespace vl
