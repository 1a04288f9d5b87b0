// The guide lights across the road at a split point (blue) or the goal (orange): an even number of evenly
// spaced glowing lights centred on the segment the race logic gives, pulsing in alternation, shown only
// within range of the camera. Stepped once per logic frame, drawn once per picture. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class RaceLine {
public:
    // End points A = (0, 1, 2) and B = (3, 4, 5).
    using Segment = std::array<float, 6>;
    static constexpr int kMaxLights = 64;

    bool loaded = false;
    TextureLib lib;
    FxBatch batch;
    float disp_range = 3000;
    float height = 10;
    float space = 20;
    float anim_frame = 60;
    float scale_bloom = 18.4f;
    float scale_glare = 11.5f;
    int32_t disp_max = 16;  // 1..64
    bool goal_seen = false;  // a goal segment came and no split since
    float t = 0;             // pulse counter
    bool shown = false;
    bool goal = false;  // orange rather than blue
    int32_t count = 0;  // lights placed, always even
    std::array<Vec3, kMaxLights> pos{};
    std::array<float, kMaxLights> bloom{};
    Vec3 anchor;  // the raised end A
    float eye_distance = 0;
    std::vector<FxVertex> list;  // the last picture's sprites: fixed-size ones first, then the pulsed ones

    // Parameters, textures and batch once; later calls do nothing.
    void load();
    void reset();
    // Places and pulses the lights for one logic frame; `visible` is false once the race has ended.
    void step(const std::optional<Segment>& goal_segment, const std::optional<Segment>& split_segment, bool visible,
              const Vec3& eye);
    void draw(const DMat4& view_proj, const DMat4& view);
    std::string describe() const;

    // Sets `disp_max` from a parameter value: whole part, clamped to 1..64 (not-a-number keeps it).
    void set_disp_max(float v);
};

}  // namespace vl
