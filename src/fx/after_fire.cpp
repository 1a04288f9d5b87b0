/*
 * Simulates and draws exhaust flames from the replay's effect frames. draw brings the state up to
 * the wanted frame by calling step for the frames in between without output, then once more with
 * output for the frame itself. step starts or ends a burst, emits and ages flames and turns them
 * into camera-facing quads grouped by age. The finished vertices are kept, so drawing the same
 * frame again skips the simulation. load must have run before, or draw does nothing.
 */
#include "fx/after_fire.h"

#include <algorithm>
#include <cmath>

#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"
#include "models/car_files.h"

namespace vl {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Capacity in vertices: at six per quad this is 128 flames.
constexpr size_t kBatch = 768;
constexpr int kAges = 9;

uint32_t mix_bits(uint32_t x) {
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    return x;
}

float unit_of(uint32_t x) {
    x = mix_bits(x);
    // The first shift leaves 24 bits and the second 9, so their xor stays below 2^24 = 16777216
    // and the result lies in [0, 1), exactly representable as a float.
    return float((x >> 8) ^ (x >> 23)) / 16777216.0f;
}

}  // namespace

const ReplayEffect* effect_frame(const Replay& replay, int slot, int frame) {
    if (slot < 0 || slot > 3 || frame < 0) return nullptr;
    const std::vector<ReplayEffect>& list = replay.effects[size_t(slot)];
    return size_t(frame) < list.size() ? &list[size_t(frame)] : nullptr;
}

// Keeps no state: the same indices and frame give the same three numbers, which is what lets
// skipped frames be rebuilt identically. The three closing constants separate the numbers from one
// another.
void AfterFire::flame_randoms(uint32_t i, uint32_t frame, uint32_t k, float r[3]) {
    const uint32_t base = (i * 0x85EBCA77u + 0x0D6AE4EFu) ^ (frame * 0x9E3779B1u);
    const uint32_t v = base ^ (0xCD7D6731u + k * 0xC2B2AE3Du);
    r[0] = unit_of(v ^ 0x05CFF163u);
    r[1] = unit_of(v ^ 0x2DA4DC92u);
    r[2] = unit_of(v ^ 0x5579C7C1u);
}

void AfterFire::load() {
    if (loaded) return;
    // Set before reading, so a second call does not read the files again, even if something was
    // absent the first time.
    loaded = true;
    const std::string path = game_root() + "/data/effect/common_effect/parameter/AfterFireParam.lua";
    using fx_space::read_param;
    read_param(path, "DISP_RANGE", p.disp_range);
    read_param(path, "BACK_SLIDE", p.back_slide);
    read_param(path, "SLIDE", p.slide);
    read_param(path, "EMIT_PAR_FRAME", p.emit_per_frame);
    read_param(path, "LIFE_SPAN", p.life_span);
    read_param(path, "DISPERSION", p.dispersion);
    read_param(path, "UP_RATE", p.up_rate);
    read_param(path, "BACK_LENGTH", p.back_length);
    const std::vector<float> color = read_lua_table(path, "COLOR");
    // Two RGBA colours in a row, day first and night from index 4. A shorter table leaves the
    // defaults in place.
    if (color.size() >= 8) std::copy(color.begin(), color.begin() + 8, p.color);
    const std::vector<float> scale = read_lua_table(path, "SCALE");
    if (scale.size() >= 2) std::copy(scale.begin(), scale.begin() + 2, p.scale);
    lib.add_file(game_root() + "/data/effect/common_effect/nut/after_fire_anim.nut");
    batch.init(kBatch);
}

void AfterFire::reset() {
    active = false;
    age = 0;
    points.clear();
    flames.clear();
    out.clear();
    display_out.clear();
    parts.clear();
    last_frame = -1;
}

// Ends the burst at once but, unlike reset, keeps last_frame and the output lists, because step
// calls it in the middle of draw's frame loop.
void AfterFire::cut() {
    active = false;
    age = 0;
    points.clear();
    flames.clear();
}

const std::vector<Vec3>& AfterFire::mufflers(int kind_in, int variant_in) {
    // Variants must stay below 16 or keys collide: kind 1 with variant 16 would give 32, the same
    // as kind 2 with variant 0. The model is not in the key, so draw empties the cache when it
    // changes.
    const int key = kind_in * 16 + variant_in;
    auto it = muffler_cache.find(key);
    if (it == muffler_cache.end()) it = muffler_cache.emplace(key, read_muffler_points(model, kind_in, variant_in)).first;
    return it->second;
}

void AfterFire::step(const Replay& replay, int frame, const Vec3& eye, const DMat4* view, bool night,
                     std::vector<FxVertex>* vertices, std::vector<FxPart>* out_parts) {
    const ReplayEffect* e = slot <= 3 ? effect_frame(replay, slot, frame) : nullptr;
    const ReplayTrack* track = size_t(slot) < replay.tracks.size() ? &replay.tracks[size_t(slot)] : nullptr;
    const bool shown = track && frame >= 0 && size_t(frame) < track->frames.size() &&
                       track->frames[size_t(frame)].has_car == 1;
    if (!e || !effect_present(*e) || !shown) {
        cut();
        return;
    }
    const Mat4& pose = track->at(frame);
    const Vec3 car{pose.m[12], pose.m[13] + 0.5f, pose.m[14]};
    // A running burst goes on after the trigger flag has dropped, and the distance is tested again
    // on its further frames. A flag during a burst does not restart it.
    if (effect_after_fire(*e) || active) {
        const Vec3 d{car.x - eye.x, car.y - eye.y, car.z - eye.z};
        if (fx_space::length(d) > p.disp_range) {
            cut();
        } else {
            if (!active) {
                // A copy, so the shift on the next line does not build up in the cached points.
                points = mufflers(kind, variant);
                for (Vec3& q : points) q.z -= p.back_slide;
                scale_index = kind == 1 ? 1 : 0;
                age = 0;
                active = true;
            }
            // Emission stops early enough for the last flames to live through their nine ages.
            // With a life span of 13, flames are added at burst ages 0 to 4, and those from age 4
            // reach their own age 8 at burst age 12, the last one drawn.
            if (p.life_span >= age + 9) {
                const int per = int(p.emit_per_frame);
                for (size_t i = 0; i < points.size(); ++i)
                    for (int k = 0; k < per; ++k) {
                        float r[3];
                        flame_randoms(uint32_t(i), uint32_t(frame), uint32_t(k), r);
                        // theta turns around the backward axis and phi tilts away from it. A
                        // dispersion of 0.35 allows a tilt of up to 31.5 degrees and lengths
                        // between 65% and 100% of back_length; 0 would give straight flames of
                        // equal length.
                        const float theta = r[0] * 2 * kPi, phi = r[1] * (kPi / 2) * p.dispersion;
                        const float len = p.back_length * (r[2] * p.dispersion + 1 - p.dispersion);
                        const Vec3& q = points[i];
                        Flame f;
                        f.point = int32_t(i);
                        f.target[0] = q.x + std::cos(theta) * len * std::sin(phi);
                        f.target[1] = q.y + std::sin(theta) * len * std::sin(phi);
                        f.target[2] = q.z - std::cos(phi) * len;
                        flames.push_back(f);
                    }
            }
        }
    }
    if (!active) return;
    if (age >= p.life_span) {
        active = false;
        return;
    }
    // Catch-up steps pass null lists: they must still emit and age the flames but build no
    // vertices.
    const bool output = vertices && out_parts;
    // The first two rows of the view matrix are the camera's right and up axes in the world, which
    // turn the quads towards the viewer.
    const Vec3 right = view ? Vec3{float(view->m[0]), float(view->m[4]), float(view->m[8])} : Vec3{1, 0, 0};
    const Vec3 up = view ? Vec3{float(view->m[1]), float(view->m[5]), float(view->m[9])} : Vec3{0, 1, 0};
    const float size = p.scale[scale_index];
    const float* colour = night ? p.color + 4 : p.color;
    std::vector<FxVertex> by_age[kAges];
    for (Flame& f : flames) {
        const int a = int(f.age);
        // This also keeps a within the nine by_age lists. The point index is checked because the
        // flames outlive a burst's end while points is replaced at the next start.
        if (a > 8 || f.point < 0 || size_t(f.point) >= points.size()) continue;
        if (output) {
            const Vec3& q = points[size_t(f.point)];
            // The sine makes the backward motion fast at first: at age 3, t is 1/3 but s is 0.5,
            // so the flame is halfway back and only a third of the way sideways. The rise grows
            // with the square of t.
            const float t = f.age / 9, s = std::sin(t * kPi / 2);
            const Vec3 local{(1 - t) * q.x + t * f.target[0], (1 - t) * q.y + t * f.target[1] + t * t * p.up_rate,
                             (1 - s) * q.z + s * f.target[2]};
            Vec3 w = fx_space::transform(pose, local);
            w.y += 0.5f;
            const Vec3 to{eye.x - w.x, eye.y - w.y, eye.z - w.z};
            const float dist = fx_space::length(to);
            // Moves the flame towards the eye by slide; at distance zero there is no direction and
            // the division would fail.
            if (dist != 0) {
                w.x += to.x / dist * p.slide;
                w.y += to.y / dist * p.slide;
                w.z += to.z / dist * p.slide;
            }
            fx_quad(by_age[a], w, size, 0, right, up, colour);
        }
        f.age += 1;
    }
    age += 1;
    if (!output) return;
    for (int a = 0; a < kAges; ++a) {
        if (by_age[a].empty()) continue;
        // Each age has its own texture and so its own part. The part takes the current vertex
        // count as its start, so it must be added before the vertices are.
        out_parts->push_back({lib.get(uint32_t(a)), uint32_t(vertices->size()), uint32_t(by_age[a].size()), a});
        vertices->insert(vertices->end(), by_age[a].begin(), by_age[a].end());
    }
    if (!vertices->empty() && !points.empty()) {
        anchor_local = points[0];
        Vec3 w = fx_space::transform(pose, anchor_local);
        w.y += 0.5f;
        anchor_world = w;
        anchor_set = true;
    }
}

void AfterFire::draw(const Replay& replay, int frame, const DMat4& view_projection, const DMat4& view,
                     const EyeAt& eye_at, const std::string& model_name, int variant_in, int kind_in, bool night,
                     const Mat4* display) {
    if (!loaded) return;
    if (model_name != model) {
        muffler_cache.clear();
        model = model_name;
    }
    kind = kind_in;
    variant = variant_in;
    // The fallback to the first track only serves to find the frame where a rebuild starts; step
    // does its own lookup by slot.
    const ReplayTrack* track = size_t(slot) < replay.tracks.size() ? &replay.tracks[size_t(slot)]
                               : replay.tracks.empty()             ? nullptr
                                                                   : &replay.tracks[0];
    if (frame != last_frame) {
        // Going back, a first picture or a gap of over 600 frames rebuilds from the track's first
        // frame. Otherwise only the gap is filled: from 100 to 103, frames 101 and 102 are stepped
        // silently and 103 with output.
        if (last_frame < 0 || frame < last_frame || frame - last_frame > 600) {
            reset();
            for (int i = std::max(track ? track->first : 0, 0); i < frame; ++i)
                step(replay, i, eye_at(i), nullptr, night, nullptr, nullptr);
        } else {
            for (int i = last_frame + 1; i < frame; ++i) step(replay, i, eye_at(i), nullptr, night, nullptr, nullptr);
        }
        // step appends to these lists, so the previous picture has to go first.
        out.clear();
        parts.clear();
        anchor_set = false;
        step(replay, frame, eye_at(frame), &view, night, &out, &parts);
        last_frame = frame;
    }
    anchor_display = anchor_world;
    const std::vector<FxVertex>* list = &out;
    if (display && !out.empty()) {
        // Moves a copy, since out may be drawn again for the same frame with another display
        // matrix.
        display_out = out;
        fx_move(display_out, 0, display_out.size(), *display, 1);
        anchor_display = fx_moved(anchor_display, *display);
        list = &display_out;
    }
    if (list->empty()) return;
    std::vector<FxPart> clipped = parts;
    fx_clip_parts(clipped, uint32_t(kBatch));
    batch.draw_parts(*list, clipped, FxBlend::Add, view_projection, true);
}

}  // namespace vl
