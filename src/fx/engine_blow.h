// Smoke pouring from a car's exhaust outlets once its engine has blown: from the frame after the race logic
// reports the blow, or from an event scene's start frame for the car, whichever is first. Re-simulated from
// the replay frame by frame, so live and replayed pictures agree.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "drive/replay.h"
#include "fx/after_fire.h"
#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

// The engine-blow start frame of each slot 0..3 (-1 where none) from an event scene folder's Event.xmlt.
std::array<int32_t, 4> engine_blow_event_starts(const std::string& folder);

class EngineBlow {
public:
    struct Puff {
        int32_t frame = 0;
        Vec3 pos[4];
        Vec3 vel[4];
    };
    struct Params {
        float disp_range = 3500;
        float alpha_range = 3000;
        float frames_per_emit = 1.5f;
        float life_span = 20;
        float height = 14;
        float scale = 11;
        float slide = 3.8f;
        float inertia = 0.78f;
        float dispersion = 2.8f;
        float color[12] = {0.8f, 0.8f, 0.8f, 0.9f, 0.55f, 0.55f, 0.55f, 0.9f, 0.55f, 0.55f, 0.55f, 0.9f};
    };

    bool loaded = false;
    Params p;
    TextureLib lib;
    FxBatch batch;
    int32_t slot = 0;
    int32_t event_start = -1;
    int32_t searched = -1, blow_frame = -1;  // the latch
    int32_t start_frame = -1, next_frame = -1;
    float acc = 0;
    std::deque<Puff> puffs;
    std::string model;
    int32_t variant = -1, kind = -1;
    std::vector<Vec3> outlets;
    size_t sprites = 0;
    std::vector<FxVertex> vertices;

    void load();
    void reset();
    int latch_frame(const Replay& replay, int frame);
    void draw(const Replay& replay, int frame, const DMat4& view_projection, const DMat4& view, const EyeAt& eye_at,
              const std::string& model_name, int variant_in, int kind_in, int light, const ReplayFrame* display_frame);

    // The velocity hash of outlet k in the puff of frame i of car slot c, without the slide (tests).
    static Vec3 puff_noise(uint32_t k, uint32_t i, uint32_t c);

private:
    void clear_puffs();
};

}  // namespace vl
