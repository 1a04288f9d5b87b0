/*
 * Makes the GPU pipelines for UI draws on demand and hands back the same one for the same state. A
 * request is packed into a key and looked up; on a miss the description is filled in, joined with
 * the shared shader and turned into a pipeline. The cache belongs to one GPU generation, so a
 * request under a new generation empties it before the lookup.
 */
#include "ui/ui_pipelines.h"

#include <map>

#include "gpu/pass_kit.h"
#include "ui/ui_shader.h"

namespace vl {

namespace {

struct PipelineCache {
    uint32_t generation = 0;
    gfx::Shader shader;
    std::map<uint64_t, gfx::Pipeline> pipelines;
};

PipelineCache& cache() {
    static auto* c = new PipelineCache;  // used at exit by nobody; kept for the run
    return *c;
}

gfx::BlendState blend_state(UiBlend blend) {
    using F = gfx::BlendFactor;
    gfx::BlendState b;
    b.enabled = blend != UiBlend::mask;
    // Alpha builds up as coverage whatever the colour mode: source 0.5 over destination 0.5 gives
    // 0.5 + 0.5 * (1 - 0.5) = 0.75.
    b.src_factor_alpha = F::one;
    b.dst_factor_alpha = F::one_minus_src_alpha;
    switch (blend) {
    case UiBlend::additive:
        b.src_factor_rgb = F::src_alpha;
        b.dst_factor_rgb = F::one;
        break;
    case UiBlend::multiply:
        // The result is source times destination, so a white source leaves the picture as it was.
        b.src_factor_rgb = F::dst_color;
        b.dst_factor_rgb = F::zero;
        break;
    case UiBlend::opaque:
        b.src_factor_rgb = F::one;
        b.dst_factor_rgb = F::zero;
        break;
    default:
        b.src_factor_rgb = F::src_alpha;
        b.dst_factor_rgb = F::one_minus_src_alpha;
        break;
    }
    return b;
}

gfx::StencilState stencil_state(UiStencil stencil, uint8_t reference) {
    gfx::StencilState s;
    s.enabled = stencil != UiStencil::off;
    gfx::StencilFace face;
    if (stencil == UiStencil::write) {
        face.compare = gfx::CompareFunc::always;
        // With all three operations on replace, each covered sample takes the reference value
        // whatever it held before.
        face.fail_op = face.depth_fail_op = face.pass_op = gfx::StencilOp::replace;
    } else if (stencil == UiStencil::test) {
        face.compare = gfx::CompareFunc::equal;
    }
    s.front = s.back = face;
    s.read_mask = s.write_mask = 0xFF;
    s.ref = reference;
    return s;
}

}  // namespace

uint32_t ui_pipeline_key(UiBlend blend, UiStencil stencil, uint8_t reference) {
    return uint32_t(blend) | uint32_t(stencil) << 8 | uint32_t(reference) << 16;
}

gfx::PipelineDesc ui_pipeline_desc(UiBlend blend, UiStencil stencil, uint8_t reference, int samples) {
    gfx::PipelineDesc d;
    const gfx::VertexFormat formats[5] = {gfx::VertexFormat::float2, gfx::VertexFormat::float2,
                                          gfx::VertexFormat::float4, gfx::VertexFormat::float4,
                                          gfx::VertexFormat::float4};
    // These must follow UiVertex's field order: two fields of 8 bytes, then three of 16, which
    // ends at the 64-byte stride.
    const int offsets[5] = {0, 8, 16, 32, 48};
    for (int i = 0; i < 5; ++i) d.layout.attrs[i] = {0, offsets[i], formats[i]};
    d.layout.buffers[0].stride = sizeof(UiVertex);
    d.primitive_type = gfx::PrimitiveType::triangles;
    d.index_type = gfx::IndexType::none;
    d.depth.format = gfx::PixelFormat::depth_stencil;
    d.depth.compare = gfx::CompareFunc::always;
    d.depth.write_enabled = false;
    d.stencil = stencil_state(stencil, reference);
    d.colors[0].format = gfx::PixelFormat::rgba8;
    d.colors[0].blend = blend_state(blend);
    // A mask shape leaves the picture's colour alone; its effect is what it writes to the stencil.
    d.colors[0].write_mask = blend == UiBlend::mask ? gfx::kColorMaskNone : gfx::kColorMaskRGBA;
    d.sample_count = samples < 1 ? 1 : samples;
    d.label = "ui";
    return d;
}

gfx::Pipeline ui_pipeline(UiBlend blend, UiStencil stencil, uint8_t reference, int samples) {
    PipelineCache& c = cache();
    const uint32_t now = gpu_generation();
    if (now == 0) return {};
    if (c.generation != now) {  // a GPU layer set up anew: the old ids mean nothing
        // The shader handle goes too, so the next miss makes a new shader before any pipeline.
        c = PipelineCache{};
        c.generation = now;
    }
    const uint64_t key = uint64_t(ui_pipeline_key(blend, stencil, reference)) | uint64_t(samples) << 32;
    if (auto it = c.pipelines.find(key); it != c.pipelines.end()) return it->second;
    if (c.shader.id == 0) c.shader = gfx::make_shader(ui_shader_desc());
    if (c.shader.id == 0) return {};
    gfx::PipelineDesc d = ui_pipeline_desc(blend, stencil, reference, samples);
    d.shader = c.shader;
    const gfx::Pipeline p = gfx::make_pipeline(d);
    // A failed pipeline is not stored, so the next request for that key tries again.
    if (p.id != 0) c.pipelines.emplace(key, p);
    return p;
}

// A cache left from an earlier generation counts as empty, although it is not cleared until the
// next request.
size_t ui_pipeline_count() { return cache().generation == gpu_generation() ? cache().pipelines.size() : 0; }

}  // namespace vl
