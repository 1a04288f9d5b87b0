/*
 * Draws smoke puffs from a car's exhaust outlets once its engine has blown. latch_frame settles
 * the frame at which the smoke starts, from the replay's effect flags or an event's start frame.
 * draw then emits puffs for the frames not yet simulated and builds camera-facing quads from those
 * still alive. Noise depends only on outlet, frame and slot, so going back clears the puffs and
 * runs again from the start frame with the same values.
 */
#include "fx/engine_blow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/switches.h"
#include "data/folders.h"
#include "data/json.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"
#include "hud/cutin_text.h"
#include "models/car_files.h"

namespace vl {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Capacity in vertices: 256 quads of six. Being a multiple of six, it lets draw cut the list
// without splitting a quad.
constexpr size_t kBatch = 1536;
constexpr uint32_t kTexture = 31;

bool blow_log() {
    static const bool on = switch_set("VL_ENGINE_BLOW_LOG");
    return on;
}

float noise_of(uint32_t h) {
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The remainder 0 to 200 becomes -1 to 1 in steps of 0.01.
    return float(int(h % 201u) - 100) / 100.0f;
}

Vec3 at_exhaust(const Mat4& pose, const Vec3& point) {
    Vec3 w = fx_space::transform(pose, point);
    w.y += 0.5f;
    return w;
}

}  // namespace

// Gives the earliest start frame per car from the folder's event seeds, with CAR_ID 1 to 4 stored
// at index 0 to 3. Cars without a seed of type 8 keep -1.
std::array<int32_t, 4> engine_blow_event_starts(const std::string& folder) {
    std::array<int32_t, 4> out{-1, -1, -1, -1};
    if (folder.empty()) return out;
    const std::string text = read_text(folder + "/Event.xmlt");
    for (const std::string& seed : cutin_seeds(text, "POST_EFFECT")) {
        if (std::atoi(cutin_field(seed, "TYPE_ID").c_str()) != 8) continue;
        const int car = std::atoi(cutin_field(seed, "CAR_ID").c_str());
        const int start = std::atoi(cutin_field(seed, "START_FRAME").c_str());
        if (car < 1 || car > 4) continue;
        int32_t& e = out[size_t(car - 1)];
        if (e == -1 || start < e) e = start;
    }
    return out;
}

Vec3 EngineBlow::puff_noise(uint32_t k, uint32_t i, uint32_t c) {
    const uint32_t v = (0x57511DFEu + k * 0x85EBCA77u) ^ (i * 0x9E3779B1u) ^ (c * 0x27D4EB2Fu + 0xB6261B05u);
    return {noise_of(v ^ 0x48180AB7u), noise_of(v ^ 0x0ACAB8F4u), noise_of(v ^ 0xCD7D6731u)};
}

void EngineBlow::load() {
    if (loaded) return;
    loaded = true;
    const std::string path = game_root() + "/data/effect/common_effect/parameter/EngineBlowParam.lua";
    using fx_space::read_param;
    read_param(path, "DISP_RANGE", p.disp_range);
    read_param(path, "ALPHA_RANGE", p.alpha_range);
    read_param(path, "FRAME_PAR_EMIT", p.frames_per_emit);
    read_param(path, "LIFE_SPAN", p.life_span);
    read_param(path, "HEIGHT", p.height);
    read_param(path, "SCALE", p.scale);
    read_param(path, "SLIDE", p.slide);
    read_param(path, "INERTIA", p.inertia);
    read_param(path, "DISPERSION", p.dispersion);
    const std::vector<float> color = read_lua_table(path, "COLOR");
    // Three RGBA rows, from which draw picks one by its light argument.
    if (color.size() >= 12) std::copy(color.begin(), color.begin() + 12, p.color);
    // A rate at or below zero would emit without end in one frame.
    if (!(p.frames_per_emit > 0)) p.frames_per_emit = 1.5f;
    lib.add_file(game_root() + "/data/effect/common_effect/nut/smoke.nut");
    batch.init(kBatch);
}

void EngineBlow::clear_puffs() {
    puffs.clear();
    acc = 0;
}

// Drops the smoke but not what latch_frame has found, so the replay need not be searched again.
void EngineBlow::reset() {
    clear_puffs();
    start_frame = next_frame = -1;
}

// Remembers how far the replay was searched, so playing forward tests only new frames. Stepping
// back behind that point forgets the find and searches from the beginning. Answers the start
// frame, or -1 as long as the given frame lies before it.
int EngineBlow::latch_frame(const Replay& replay, int frame) {
    int from;
    if (frame < searched) {
        searched = blow_frame = -1;
        from = 0;
    } else {
        from = blow_frame >= 0 ? frame + 1 : searched + 1;
    }
    const ReplayTrack* track = size_t(slot) < replay.tracks.size() ? &replay.tracks[size_t(slot)] : nullptr;
    if (blow_frame < 0) {
        bool found = false;
        for (int i = std::max(from, track ? track->first : 0); i <= frame; ++i) {
            const ReplayEffect* e = effect_frame(replay, slot, i);
            if (e && effect_present(*e) && effect_engine_blow(*e)) {
                searched = blow_frame = i;
                found = true;
                break;
            }
        }
        if (!found) searched = frame;
    }
    // The smoke starts one frame after the flag, and an earlier event start wins: a flag at frame
    // 200 gives 201, but an event at 150 gives 150.
    int w = blow_frame >= 0 ? blow_frame + 1 : -1;
    if (event_start >= 0 && (blow_frame < 0 || event_start < w)) w = event_start;
    if (w < 0 || frame < w) return -1;
    return w;
}

void EngineBlow::draw(const Replay& replay, int frame, const DMat4& view_projection, const DMat4& view,
                      const EyeAt& eye_at, const std::string& model_name, int variant_in, int kind_in, int light,
                      const ReplayFrame* display_frame) {
    sprites = 0;
    if (!loaded || !lib.get(kTexture)) return;
    if (model_name != model || variant_in != variant || kind_in != kind) {
        model = model_name;
        variant = variant_in;
        kind = kind_in;
        outlets = read_muffler_points(model, kind, variant);
        // A kind without outlets of its own falls back to those of kind 0.
        if (kind != 0 && outlets.empty()) outlets = read_muffler_points(model, 0, variant);
        reset();
    }
    const int start = latch_frame(replay, frame);
    if (start < 0) {
        reset();
        return;
    }
    // next_frame - 1 is the last simulated frame. If it lies beyond the wanted one, puffs from the
    // future may exist, so the run starts over. Drawing the same frame twice simulates nothing.
    if (start != start_frame || next_frame - 1 > frame) {
        clear_puffs();
        start_frame = next_frame = start;
    }
    const int life = std::max(1, int(std::lround(p.life_span)));
    const ReplayTrack* track = size_t(slot) < replay.tracks.size() ? &replay.tracks[size_t(slot)] : nullptr;
    const size_t outs = std::min<size_t>(outlets.size(), 4);
    for (int i = next_frame; track && i <= frame; ++i) {
        if (i < 0 || size_t(i) >= track->frames.size() || track->frames[size_t(i)].has_car != 1) continue;
        const Mat4& pose = track->at(i);
        const Vec3 car{pose.m[12], pose.m[13] + 0.5f, pose.m[14]};
        const Vec3 eye = eye_at(i);
        // Frames out of range add nothing, so emission pauses there while existing puffs still
        // age.
        if (fx_space::length({car.x - eye.x, car.y - eye.y, car.z - eye.z}) < p.disp_range) acc += 1;
        // The remainder carries over, which allows fractional rates. At 1.5 frames per emit,
        // counting from an empty acc, puffs come on the 2nd, 4th, 5th, 7th and 8th frames, two in
        // three on average.
        while (acc > p.frames_per_emit) {
            Puff puff;
            puff.frame = i;
            for (size_t k = 0; k < outs; ++k) {
                puff.pos[k] = at_exhaust(pose, outlets[k]);
                const Vec3 n = puff_noise(uint32_t(k), uint32_t(i), uint32_t(slot));
                // Elements 8 to 10 are the pose's third axis, so slide drives the smoke backwards
                // from the car, with the noise spread on top.
                puff.vel[k] = {p.dispersion * n.x - p.slide * pose.m[8], p.dispersion * n.y - p.slide * pose.m[9],
                               p.dispersion * n.z - p.slide * pose.m[10]};
            }
            puffs.push_back(puff);
            acc -= p.frames_per_emit;
        }
        while (!puffs.empty() && puffs.front().frame < i - life) puffs.pop_front();
    }
    next_frame = std::max(next_frame, frame + 1);

    vertices.clear();
    const int row = std::clamp(light, 0, 2);
    if (!puffs.empty() && !outlets.empty() && track) {
        // The outlets' present place follows the displayed pose when one is given, while emission
        // above used the replay's own poses.
        const Mat4& shown = display_frame ? display_frame->pose : track->at(frame);
        const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
        const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};
        const Vec3 eye = eye_at(frame);
        const float* rgba = p.color + 4 * row;
        for (const Puff& puff : puffs) {
            const int a = frame - puff.frame;
            if (a < 0 || a > life) continue;
            const float t = float(a) / p.life_span;
            for (size_t k = 0; k < outs; ++k) {
                const Vec3 now = at_exhaust(shown, outlets[k]);
                const float keep = 1 - p.inertia;
                // Inertia blends between the outlet's place now and at emission: at 1 the puff
                // hangs on the car, at 0 it stays where it was released. Drift and rise grow with
                // age on top of that.
                const Vec3 pos{p.inertia * now.x + keep * puff.pos[k].x + t * puff.vel[k].x,
                               p.inertia * now.y + keep * puff.pos[k].y + t * puff.vel[k].y + t * p.height,
                               p.inertia * now.z + keep * puff.pos[k].z + t * puff.vel[k].z};
                // Fades in from zero, peaks at half the life span and fades out again.
                float alpha = std::sin(t * kPi) * rgba[3];
                const float dist = fx_space::length({pos.x - eye.x, pos.y - eye.y, pos.z - eye.z});
                // Between the two ranges opacity falls linearly: halfway it is half, and from
                // disp_range on it is zero.
                if (dist > p.alpha_range)
                    alpha = std::max(0.0f, alpha * (p.disp_range - dist) / (p.disp_range - p.alpha_range));
                const float colour[4] = {rgba[0], rgba[1], rgba[2], alpha};
                fx_quad(vertices, pos, p.scale * (1 + t) / 2, 0, right, up, colour);
            }
        }
    }
    sprites = vertices.size() / 6;
    if (blow_log())
        std::fprintf(stderr, "engine blow: frame %d car %d from frame %d, %zu mufflers, %zu sprites, colour row %d\n",
                     frame, slot, start_frame, outlets.size(), sprites, row);
    if (vertices.empty()) return;
    // Puffs are listed oldest first, so an overflow drops the newest ones. The sprite count above
    // was taken before this cut.
    if (vertices.size() > kBatch) vertices.resize(kBatch);
    batch.draw(vertices, lib.get(kTexture), FxBlend::Alpha, view_projection, int(kTexture));
}

}  // namespace vl
