// Smoke puffs rising from the wheels of a car the race logic reports as spinning or sliding. No particle
// state is kept: every picture recomputes the live puffs from the replay's last frames, so the smoke is a
// function of the replay, the frame and the camera alone.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/replay.h"
#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class TireSmoke {
public:
    struct Params {
        float disp_range = 840;
        float alpha_range = 250;
        float frame_par_emit = 1.2f;
        float life_span = 15;
        float height = 15;
        float speed = 190;
        float scale = 11;
        float side = 4.8f;
        float inertia = 0.64f;
        float dispersion = 2.8f;
    };

    static constexpr uint32_t kTexture = 31;
    static constexpr uint32_t kBatch = 1536;

    bool loaded = false;
    Params p;
    TextureLib lib;
    FxBatch batch;
    float rows[3][4] = {{0.8f, 0.8f, 0.8f, 0.5f}, {0.55f, 0.55f, 0.55f, 0.5f}, {0.55f, 0.55f, 0.55f, 0.5f}};
    int32_t slot = 0;
    std::vector<FxVertex> vertices;

    void load();
    // The puffs of a picture into `out` (emptied first); false when the car gives none this frame.
    bool build(const Replay& replay, int frame, const DMat4& view, const Vec3& eye, int row,
               const ReplayFrame* display_frame, std::vector<FxVertex>& out) const;
    void draw(const Replay& replay, int frame, const DMat4& view_projection, const DMat4& view, const Vec3& eye,
              int row, const ReplayFrame* display_frame);
    // The life in frames: LIFE_SPAN rounded, at least 1.
    int life() const;
};

}  // namespace vl
