// The flashing strobe lamps of the police car: additive glow sprites at the car's strobe lamp points that
// light one lamp of each pair after the other in the rhythm of the car's on/off file, for the main and the
// rear-mirror camera. One instance serves the aero-bar lamps, another the roof lamps. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "fx/head_light_halos.h"
#include "fx/lamp_halo_view.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class StroboHalos : public LampHaloView {
public:
    // One car of a picture.
    struct CarIn {
        Mat4 pose;            // model to world; the third column is the car's forward axis
        std::string car;      // model name; only "PLC_E89P" has strobes
        int32_t variant = 0;  // lamp variant
        int32_t frames = 0;   // frames since the strobes started; 0 or less is dark
    };
    // One span of the rhythm.
    struct Span {
        int32_t frames = 0;
        uint32_t on = 0;  // 1 lit, 0 dark
    };

    bool roof = false;  // false: aero-bar lamps, true: roof lamps
    bool loaded = false;
    TextureLib lib;
    FxBatch batch, mirror_batch;
    std::vector<Span> rhythm;
    int32_t cycle = 0;  // sum of the spans' frames
    float scale_max = 7.5f;
    float scale_day_rate = 0.8f;
    float scale_mirror_rate = 3.5f;
    std::vector<FxVertex> main_list, mirror_list;

    // Parameters, rhythm and texture once; later calls do nothing.
    void load();
    // 0 dark, 1 side A lit, 2 side B lit, for a car `frames` into its strobes.
    int sides(int32_t frames) const;
    // Rebuilds both sprite lists; `mirror` may be null. Nothing before load.
    void update(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
                const HeadLightHalos::Mirror* mirror);
    void draw(const DMat4& view_proj);
    void draw_mirror(const DMat4& view_proj);

    // The spans of a list of numbers taken in pairs (lit length, dark length); an odd last number is
    // ignored. Also sets `cycle`.
    void set_rhythm(const std::vector<float>& numbers);
};

}  // namespace vl
