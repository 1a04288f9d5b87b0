/*
 * Rebuilds contact sparks from a replay and draws them as glows at the contact points and streaks
 * flying off. load reads the parameters once, and draw does nothing before it. draw brings the
 * state to the wanted frame through step, silently for the frames in between and with vertices for
 * the last. step updates one slot per contact kind, emits streaks, ages them and hands over to
 * glows and streak_quads. Random values are hashes of frame, kind and number, so replaying the
 * same frames with the same eye positions gives the same sparks.
 */
#include "fx/sparks.h"

#include <algorithm>
#include <cmath>

#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"

namespace vl {

namespace {

using namespace fx_space;

constexpr uint32_t kGlowTexture = 33;
constexpr int kRecordOfKind[3] = {0, 2, 1};  // wall, road, car

uint32_t mix(uint32_t v) {
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    v ^= v >> 15;
    return v;
}

// Mixes three counters instead of keeping a generator state, so a draw does not depend on what was
// drawn before. The caller's m then separates the several draws of one streak.
uint32_t streak_base(uint32_t frame, uint32_t kind, uint32_t n) {
    return (frame * 0x9E3779B1u) ^ (kind * 0x85EBCA77u + 0xC1030321u) ^ (0x48180AB7u + n * 0xC2B2AE3Du);
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 mul(const Vec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// The rotation of a pose applied to v, and its transpose.
Vec3 rotate(const Mat4& m, const Vec3& v) {
    return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
            m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z};
}
// Undoes rotate only as long as the pose's 3x3 part is a pure rotation, without scale.
Vec3 unrotate(const Mat4& m, const Vec3& v) {
    return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
            m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z};
}

// p moved `slide` units towards the eye.
Vec3 towards(const Vec3& p, const Vec3& eye, float slide) {
    const Vec3 to = sub(eye, p);
    const float d = length(to);
    // Keeps a point lying exactly on the eye where it is, since the direction would need a
    // division by zero.
    return d > 0 ? add(p, mul(to, slide / d)) : p;
}

// Corners in the order 0, 1, 2, 3, 2, 1 with uv 00, 10, 01, 11.
void quad(std::vector<FxVertex>& v, const Vec3 c[4], const float colour[4]) {
    static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
    static constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const int k : kOrder) {
        FxVertex x;
        x.pos[0] = c[k].x;
        x.pos[1] = c[k].y;
        x.pos[2] = c[k].z;
        std::copy(colour, colour + 4, x.color);
        x.uv[0] = kUv[k][0];
        x.uv[1] = kUv[k][1];
        v.push_back(x);
    }
}

// A slot without a track of its own falls back to the player's track; null only when that is
// missing too.
const ReplayTrack* slot_track(const Replay& replay, int slot) {
    if (slot >= 0 && size_t(slot) < replay.tracks.size()) return &replay.tracks[size_t(slot)];
    if (replay.player >= 0 && size_t(replay.player) < replay.tracks.size()) return &replay.tracks[size_t(replay.player)];
    return nullptr;
}

}  // namespace

float Sparks::signed_draw(uint32_t frame, uint32_t kind, uint32_t n, uint32_t m) {
    // Gives -1 to 1 in steps of 0.01: a remainder of 150 becomes 0.5.
    return float(int(mix(streak_base(frame, kind, n) ^ m) % 201u) - 100) / 100.0f;
}

float Sparks::unsigned_draw(uint32_t frame, uint32_t kind, uint32_t n, uint32_t m) {
    // Gives 0 to 1 in steps of 0.005: a remainder of 150 becomes 0.75.
    return float(mix(streak_base(frame, kind, n) ^ m) % 201u) / 200.0f;
}

void Sparks::load() {
    if (loaded) return;
    loaded = true;
    const std::string root = game_root() + "/data/effect/common_effect/";
    const std::string path = root + "parameter/SparkParam.lua";
    read_param(path, "DISP_RANGE", p.disp_range);
    read_param(path, "ALPHA_RANGE", p.alpha_range);
    read_param(path, "IDENTICAL", p.identical);
    read_param(path, "ANIM_MIN", p.anim_min);
    read_param(path, "TOUCH_U", p.touch_u);
    read_param(path, "TOUCH_V", p.touch_v);
    read_param(path, "BASIC_VEL", p.basic_vel);
    read_param(path, "SCALE_FAR", p.scale_far);
    read_param(path, "SCALE_NEAR", p.scale_near);
    read_param(path, "SCALE_RATE", p.scale_rate);
    static const char* const kTables[3] = {"WALL", "ROAD", "CAR"};
    for (int i = 0; i < 3; ++i) {
        const std::vector<float> t = read_lua_table(path, kTables[i]);
        // A missing or short table leaves the values the object already has.
        if (t.size() >= 4) {
            p.kinds[i].size = t[0];
            p.kinds[i].threshold = t[3];
        }
    }
    const std::vector<float> t = read_lua_table(path, "PARTICLE");
    if (t.size() >= 10) {
        p.width = t[0];
        p.alpha = t[1];
        p.life = t[2];
        p.slide = t[4];
        p.launch = t[5];
        p.follow = t[6];
        p.spread = t[7];
        p.length = t[8];
        // Scaled by 1/60 twice because streak_quads multiplies it by the age squared, and the age
        // counts steps. With t[3] at 0 and t[9] at 1 it is about 0.01362, a drop of 1.362 at age
        // 10.
        p.gravity = (1 - t[3]) * t[9] * 49.03325f * (1.0f / 60) * (1.0f / 60);
    }
    lib.add_file(root + "nut/spark.nut");
    lib.add_file(root + "nut/spark_anim.nut");
    batch.init(kBatch);
}

void Sparks::reset() {
    for (Slot& s : slots) s = Slot{};
    std::fill(std::begin(accum), std::end(accum), 0.0f);
    std::fill(std::begin(counters), std::end(counters), 0);
    streaks.clear();
    last_frame = -1;
    out.clear();
    display_out.clear();
    parts.clear();
    anchor_set = false;
}

float Sparks::scale(float distance) const {
    if (distance >= p.scale_far) return 1;
    if (distance < p.scale_near) return p.scale_rate;
    // Linear between the two ranges: with near 10, far 50 and rate 0.2, a distance of 30 gives
    // 0.6. Equal ranges never get here, so the divisor is not zero.
    return p.scale_rate + (distance - p.scale_near) * (1 - p.scale_rate) / (p.scale_far - p.scale_near);
}

void Sparks::emit(int kind, int frame, int n, const EffectContact& c, float q, const Vec3& car, const Vec3& eye) {
    const uint32_t f = uint32_t(frame), i = uint32_t(kind), k = uint32_t(n);
    auto d = [&](uint32_t m) { return signed_draw(f, i, k, m); };
    Streak s;
    s.start = c.position;
    s.start.y += 0.3f * q * d(0x2DA4DC92u) * p.kinds[kind].size * 0.5f;
    const float len = length(c.vector);
    const Vec3 dir = len > 0 ? mul(c.vector, 1 / len) : Vec3{};
    Vec3 h{eye.x - car.x, 0, eye.z - car.z};
    const float hl = std::sqrt(h.x * h.x + h.z * h.z);
    h = hl > 0 ? Vec3{h.x / hl, 0, h.z / hl} : Vec3{};
    const Vec3 random{d(0xB6261B05u), d(0xDDFB0634u), d(0x05CFF163u)};
    // The launch goes against the contact vector, stronger with q. Random spread is added, plus a
    // level push from the car towards the eye.
    s.velocity = add(sub(mul(random, p.spread), mul(dir, q * p.launch)),
                     mul(h, unsigned_draw(f, i, k, 0x5579C7C1u) * p.spread));
    // A contact at half strength, q 0.5, lives 0.75 of the full life.
    s.life = (0.5f + 0.5f * q) * p.life;
    streaks.push_back(s);
}

void Sparks::step(const Replay& replay, int frame, const Vec3& eye, const DMat4* view, std::vector<FxVertex>* vertices,
                  std::vector<FxPart>* out_parts) {
    const ReplayEffect* e = slot >= 0 && slot <= 3 ? effect_frame(replay, slot, frame) : nullptr;
    const ReplayTrack* track = slot_track(replay, slot);
    bool valid = e && effect_present(*e) && track && frame >= 0 && size_t(frame) < track->frames.size() &&
                 track->frames[size_t(frame)].has_car == 1;
    if (valid && slot == replay.player && track->frames[size_t(frame)].shown != 1) valid = false;
    Mat4 pose = Mat4::identity();
    Vec3 car{};
    if (valid) {
        pose = track->frames[size_t(frame)].pose;
        car = {pose.m[12], pose.m[13] + 0.5f, pose.m[14]};
    }
    int emitted = 0;
    for (int i = 0; i < 3; ++i) {
        const EffectContact c = valid ? effect_contact(*e, kRecordOfKind[i]) : EffectContact{};
        // A contact, once begun, is held for at least anim_min steps: with anim_min 6, a single
        // active frame counts up to 6 and then stops. An invalid frame ends it at once.
        const bool active = valid && (c.active > 0.5f || (counters[i] > 0 && float(counters[i]) < p.anim_min));
        if (!active) {
            counters[i] = 0;
            slots[i].active = false;
            continue;
        }
        // Beyond the range the slot and accum keep their values, while the counter below still
        // runs.
        if (length(sub(car, eye)) < p.disp_range) {
            const Vec3 local = unrotate(pose, sub(c.position, car));
            const float len = length(c.vector);
            const float q = std::min(len / p.basic_vel, 1.0f);
            const Vec3 dir = len > 0 ? mul(c.vector, 1 / len) : Vec3{};
            // Compared in the car's own space, so driving on does not count as movement. A contact
            // that jumps by identical or more restarts the glow animation.
            if (!slots[i].active || length(sub(local, slots[i].local)) >= p.identical) {
                slots[i].active = true;
                slots[i].anim = 0;
            }
            slots[i].local = local;
            slots[i].direction = dir;
            // Strength saves up and each streak costs the threshold. With threshold 0.4 and q 1,
            // accum goes from 1 to 0.6 to 0.2: two streaks now, and 0.2 carried to the next step.
            accum[i] += q;
            const float t = p.kinds[i].threshold;
            // No more streaks per kind and frame than the batch can draw, whatever threshold the file gives.
            for (int made = 0; t > 0 && accum[i] > t; ++made) {
                if (made >= int(kBatch / 6)) {
                    accum[i] = 0;
                    break;
                }
                emit(i, frame, emitted++, c, q, car, eye);
                Streak& s = streaks.back();
                // emit leaves this unset; streak_quads needs it to carry the start point along
                // with the car.
                s.local_start = unrotate(pose, sub(s.start, car));
                accum[i] -= t;
            }
        }
        ++counters[i];
    }
    const bool output = vertices && out_parts;
    // glows advances anim itself, so the other branch does the same for silent steps. Otherwise
    // the animation cell would depend on which frames were drawn.
    if (output) glows(pose, car, eye, view, *vertices, *out_parts);
    else
        for (Slot& s : slots)
            if (s.active) s.anim += 1;
    // Ageing comes after emission and before drawing, so a new streak is first drawn at age 1, and
    // those past their life are gone before their fade could turn negative.
    for (Streak& s : streaks) s.age += 1;
    streaks.erase(std::remove_if(streaks.begin(), streaks.end(), [](const Streak& s) { return s.age > s.life; }),
                  streaks.end());
    if (output) streak_quads(pose, car, eye, *vertices, *out_parts);
}

void Sparks::glows(const Mat4& pose, const Vec3& car, const Vec3& eye, const DMat4* view, std::vector<FxVertex>& v,
                   std::vector<FxPart>& parts_out) {
    const float colour[4] = {1, 1, 1, p.alpha};
    for (int i = 0; i < 3; ++i) {
        Slot& s = slots[i];
        if (!s.active) continue;
        const Vec3 world = add(rotate(pose, s.local), car);
        const Vec3 at = towards(world, eye, p.slide);
        const float size = scale(length(sub(at, eye))) * p.kinds[i].size;
        const float l = p.length * size;
        Vec3 u{0, 1, 0};
        if (p.kinds[i].flat && view) u = {-float(view->m[0]), -float(view->m[1]), -float(view->m[2])};
        // touch_u and touch_v say where within the quad the contact point lies. With l 4 and
        // touch_u 0.25, it reaches 1 unit back and 3 units ahead along the direction.
        const Vec3 back = mul(s.direction, -l * p.touch_u), front = mul(s.direction, l * (1 - p.touch_u));
        const Vec3 down = mul(u, -size * p.touch_v), top = mul(u, size * (1 - p.touch_v));
        const Vec3 c[4] = {add(add(at, back), down), add(add(at, front), down), add(add(at, back), top),
                           add(add(at, front), top)};
        // Cycles through six cells, 33 to 38: anim 7 gives 34.
        const int cell = int(kGlowTexture) + int(std::fmod(s.anim, 6.0f));
        // Recorded before quad appends, so that v.size() is still the index of this glow's first
        // vertex.
        parts_out.push_back({lib.get(uint32_t(cell)), uint32_t(v.size()), 6, cell});
        quad(v, c, colour);
        if (!anchor_set) {
            anchor_local = s.local;
            anchor_world = at;
            anchor_set = true;
        }
        s.anim += 1;
    }
}

void Sparks::streak_quads(const Mat4& pose, const Vec3& car, const Vec3& eye, std::vector<FxVertex>& v,
                          std::vector<FxPart>& parts_out) const {
    const uint32_t first = uint32_t(v.size());
    for (const Streak& s : streaks) {
        // Divides by the common life, not the streak's own, so a short-lived streak moves at the
        // same pace and simply ends earlier on its path.
        const float t = s.age / p.life;
        const Vec3 free = add(s.start, mul(s.velocity, t));
        const Vec3 attached = add(rotate(pose, s.local_start), car);
        // A blend of two paths: follow 1 keeps the streak fixed to the car, and 0 leaves it flying
        // free from where it started.
        Vec3 pos = add(mul(attached, p.follow), mul(free, 1 - p.follow));
        pos.y -= p.gravity * s.age * s.age;
        pos = towards(pos, eye, p.slide);
        const float distance = length(sub(pos, eye));
        if (distance > p.disp_range) continue;
        float alpha = (1 - s.age / s.life) * p.alpha;
        // A second fade over distance: with alpha_range 60 and disp_range 100, a streak at 80
        // keeps half its alpha. Equal ranges cannot divide by zero, because anything farther was
        // skipped above.
        if (distance > p.alpha_range) alpha *= (p.disp_range - distance) / (p.disp_range - p.alpha_range);
        if (!(alpha > 0)) continue;
        const Vec3 d = normalised(sub(pos, attached));
        // The width shrinks with age to half at the end of life; the length follows, being a
        // multiple of it.
        const float w = (1 - 0.5f * s.age / s.life) * p.width * scale(distance);
        const Vec3 dl = mul(d, w * p.length), up{0, w, 0};
        const Vec3 c[4] = {sub(sub(pos, dl), up), sub(add(pos, dl), up), add(sub(pos, dl), up), add(add(pos, dl), up)};
        const float colour[4] = {1, 1, 1, alpha};
        quad(v, c, colour);
    }
    // All streaks share one layer and go out as a single part, left out when none was visible.
    if (v.size() > first)
        parts_out.push_back({lib.get(uint32_t(kStreakLayer)), first, uint32_t(v.size()) - first, kStreakLayer});
}

void Sparks::draw(const Replay& replay, int frame, const DMat4& view_projection, const DMat4& view, const EyeAt& eye_at,
                  const Mat4* display) {
    if (!loaded) return;
    if (frame != last_frame) {
        const ReplayTrack* track = slot_track(replay, slot);
        // Going back, or ahead by more than 600 frames, rebuilds the state from the track's first
        // frame. A smaller step only fills the gap: from 100 to 105, frames 101 to 104 run
        // silently and 105 produces the vertices.
        if (last_frame < 0 || frame < last_frame || frame - last_frame > 600) {
            reset();
            for (int i = std::max(track ? track->first : 0, 0); i < frame; ++i)
                step(replay, i, eye_at(i), nullptr, nullptr, nullptr);
        } else {
            for (int i = last_frame + 1; i < frame; ++i) step(replay, i, eye_at(i), nullptr, nullptr, nullptr);
        }
        out.clear();
        parts.clear();
        anchor_set = false;
        step(replay, frame, eye_at(frame), &view, &out, &parts);
        last_frame = frame;
    }
    anchor_display = anchor_world;
    const std::vector<FxVertex>* list = &out;
    if (display && !out.empty()) {
        // Works on a copy, because out must stay unmoved for another draw of the same frame with a
        // different display pose. Glows ride fully on the car and get 1; streaks get follow, the
        // share that streak_quads gives to the car-bound position.
        display_out = out;
        for (const FxPart& part : parts)
            fx_move(display_out, part.first, part.count, *display, part.layer == kStreakLayer ? p.follow : 1.0f);
        anchor_display = fx_moved(anchor_display, *display);
        list = &display_out;
    }
    if (list->empty()) return;
    std::vector<FxPart> clipped = parts;
    fx_clip_parts(clipped, kBatch);
    batch.draw_parts(*list, clipped, FxBlend::Add, view_projection, true);
}

}  // namespace vl
