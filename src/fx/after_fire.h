// Flame bursts at a car's exhaust outlets when the race logic reports an after-fire. Every frame since the
// last picture is stepped again from the replay, and all randomness is a hash of frame and indices, so a
// picture shows the same flames live, replayed or after a seek.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drive/replay.h"
#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

// The effect bytes of a car effect frame.
inline bool effect_after_fire(const ReplayEffect& e) { return e.flags[0] != 0; }
inline bool effect_engine_blow(const ReplayEffect& e) { return e.flags[1] != 0; }
inline bool effect_present(const ReplayEffect& e) { return e.flags[2] != 0; }

// The effect frame of a slot at a frame, or null.
const ReplayEffect* effect_frame(const Replay& replay, int slot, int frame);

// The camera position of any frame.
using EyeAt = std::function<Vec3(int frame)>;

class AfterFire {
public:
    struct Flame {
        int32_t point = 0;
        float target[3] = {};
        float age = 0;
    };
    struct Params {
        float disp_range = 500;
        float back_slide = -0.5f;
        float slide = 0;
        float emit_per_frame = 3;
        float life_span = 13;
        float dispersion = 0.35f;
        float up_rate = 1.3f;
        float back_length = 4.7f;
        float color[8] = {0.3f, 0.3f, 1, 0.5f, 0.3f, 0.3f, 1, 0.5f};
        float scale[2] = {1.8f, 2.4f};
    };

    bool loaded = false;
    Params p;
    TextureLib lib;
    FxBatch batch;
    std::string model;
    std::map<int, std::vector<Vec3>> muffler_cache;  // kind * 16 + variant
    int32_t kind = 0, variant = 0;
    int32_t slot = 0;
    bool active = false;
    int32_t scale_index = 0;
    float age = 0;
    std::vector<Vec3> points;  // car space, z shifted by BACK_SLIDE
    std::vector<Flame> flames;
    int32_t last_frame = -1;
    std::vector<FxVertex> out, display_out;
    std::vector<FxPart> parts;
    Vec3 anchor_local, anchor_world, anchor_display;
    bool anchor_set = false;

    void load();
    void reset();
    const std::vector<Vec3>& mufflers(int kind, int variant);
    void step(const Replay& replay, int frame, const Vec3& eye, const DMat4* view, bool night,
              std::vector<FxVertex>* vertices, std::vector<FxPart>* out_parts);
    void draw(const Replay& replay, int frame, const DMat4& view_projection, const DMat4& view, const EyeAt& eye_at,
              const std::string& model_name, int variant_in, int kind_in, bool night, const Mat4* display);

    // The uniform numbers of flame k of exhaust point i at a frame (tests).
    static void flame_randoms(uint32_t i, uint32_t frame, uint32_t k, float r[3]);

private:
    void cut();
};

}  // namespace vl
