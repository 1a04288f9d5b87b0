// The layer every sprite and particle effect draws through: the effect vertex, the quad builders, the
// deterministic hash the effects take their randomness from, the effect shader with its pipelines (one row
// of six per sample class), the streamed vertex batch that draws at once or queues into the deferred draw
// list, and the prebuilt draws of an effect text file. Main (render) thread only; the pipeline table is
// process-wide and unsynchronised.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gpu/texture.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"
#include "platform/gfx.h"

namespace vl {

// 36 bytes: attributes a_pos (location 0), a_color (1), a_uv (2).
struct FxVertex {
    float pos[3] = {};
    float color[4] = {};
    float uv[2] = {};
};
static_assert(sizeof(FxVertex) == 36);

// One draw of a vertex list. The layer is the order key in the draw list; a negative layer draws at once.
struct FxPart {
    const GpuTexture* texture = nullptr;  // not owned; a part without texture is skipped
    uint32_t first = 0;
    uint32_t count = 0;
    int32_t layer = 0;
};

enum class FxBlend : uint8_t { Add = 0, Alpha = 1, AddAccumulate = 2 };

// A sprite with its own tilt: texture cell 0..9 (clamped), rows of the tilt rotation from tilt_rows.
struct TiltBillboard {
    Vec3 pos;
    float size = 0;
    float angle = 0;  // radians, in the camera plane
    int32_t cell = 0;
    Vec3 rows[3];
    float color[4] = {1, 1, 1, 1};
};

// A 31-bit hash of four integers: the effects' only random source, so a frame stepped again or replayed
// gives the same particles.
uint32_t fx_rand31(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// The rows of a rotation by the angles a and b (radians); v turns into v.x row0 + v.y row1 + v.z row2.
void tilt_rows(float a, float b, Vec3 rows[3]);
// Appends the 6 vertices of a tilted billboard; right and up are the camera's axes.
void tilt_quad(std::vector<FxVertex>& vertices, const TiltBillboard& billboard, const Vec3& right, const Vec3& up);
// Appends the 6 vertices of a square sprite of edge `size` at `centre`, turned by `angle` radians in the
// plane of right and up, all coloured by the 4 floats at `color`. Corner order (uv) 00, 10, 01, 11, 01, 10.
void fx_quad(std::vector<FxVertex>& vertices, const Vec3& centre, float size, float angle, const Vec3& right,
             const Vec3& up, const float* color);
// Moves the positions of vertices [first, first + count) (cut at the list's end) towards their image under
// m by the fraction t.
void fx_move(std::vector<FxVertex>& vertices, size_t first, size_t count, const Mat4& m, float t);
// A point moved all the way to its image under m, as fx_move moves a vertex.
Vec3 fx_moved(const Vec3& point, const Mat4& m);
// Cuts each part to the first `limit` vertices of the list (a part that starts past them draws nothing).
void fx_clip_parts(std::vector<FxPart>& parts, uint32_t limit);

// Sample class of a sample count: 1 or fewer 0, 2..3 1, 4..7 2, 8 or more 3.
int fx_sample_class(int samples);
// Makes the six pipelines of the sample class of `samples` (and the shader once per set-up of the GPU
// layer) and keeps `format` as the colour format for classes made later on first use.
void fx_init_pipelines(gfx::PixelFormat format, int samples);
// The pipeline of a class, blend and depth test (0 when not made).
gfx::Pipeline fx_pipeline(int sample_class, FxBlend blend, bool depth_test);
// The draw-list sub-slot of a layer: 0 for layers 13 and 39 (before the near cars), else 3.
int fx_layer_of(int layer);

// One streamed vertex buffer of an effect. Every draw rewrites it from the start, so a frame's draws all
// see the list written last: an effect that draws two lists in one frame keeps two batches.
struct FxBatch {
    uint32_t buffer = 0;
    uint64_t capacity = 0;
    uint32_t generation = 0;  // set-up of the GPU layer the buffer belongs to

    // Ensures a buffer for at least n vertices (never smaller than 6).
    void init(uint64_t n);
    // The whole list with one texture, depth tested.
    void draw(const std::vector<FxVertex>& vertices, const GpuTexture* texture, FxBlend blend,
              const DMat4& view_proj, int layer);
    // Uploads the list once (up to the capacity) and draws or queues each part.
    void draw_parts(const std::vector<FxVertex>& vertices, std::span<const FxPart> parts, FxBlend blend,
                    const DMat4& view_proj, bool depth_test);
    // A live buffer of this set-up of the GPU layer.
    bool ready() const;
};

// Prebuilt effect draws read from a text file: records "draw <nut name> <texture id> <blend word> <count>"
// followed by count vertices of 9 numbers (x y z r g b a u v); "add" blends additively, any other word by
// alpha. Textures come from data/effect/common_effect/nut/<nut name>.
class FxFile {
public:
    struct Draw {
        std::vector<FxVertex> vertices;
        uint32_t texture_id = 0;
        FxBlend blend = FxBlend::Alpha;
        size_t lib = 0;
        FxBatch batch;
    };

    // True when the whole file was read; records read before a fault stay.
    bool load(const std::string& path);
    void draw(const DMat4& view_proj);

    std::vector<Draw> draws;
    std::vector<std::unique_ptr<TextureLib>> libs;
};

}  // namespace vl
