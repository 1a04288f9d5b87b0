// The screen flash when the player passes a ZOZIV gate: one additive sprite just in front of the camera,
// red (white on the night Turnpike), faded with the gate's flash level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

// The area code of a stage name for the gates: 7 Turnpike, 8 Kobe, 9 Hiroshima, 1 Hakone, else 0.
int32_t zoziv_stage_area(const std::string& stage);

class ZozivFlash {
public:
    static constexpr uint32_t kTexture = 40;

    bool loaded = false;
    bool drawn = false;  // the last draw produced a sprite
    TextureLib lib;
    FxBatch batch;
    float scale = 20;
    float min_level = 0.05f;
    float colors[2][4] = {{1, 0, 0, 1}, {0.9f, 0.9f, 0.9f, 1}};
    std::vector<FxVertex> vertices;

    void load();
    // The sprite of a flash into `out` (emptied first); false when none is shown. The texture is not asked.
    bool build(float level, int32_t area, bool night, const DMat4& view, const Vec3& position, float distance,
               std::vector<FxVertex>& out) const;
    void draw(float level, int32_t area, bool night, const DMat4& view_proj, const DMat4& view, const Vec3& position,
              float distance);
};

}  // namespace vl
