/*
 * Supplies the render passes with a key for caches of GPU objects, a vertex layout with the GLSL
 * declarations that match it, shared GLSL text and small matrix helpers. A cache compares
 * gpu_generation() with the number it stored and rebuilds when the two differ. The layout and the
 * attribute text take the same `attrs` and must change together, since the one feeds the locations
 * the other declares. Only the redraw flag and the generation counter with its marker buffer
 * change between calls.
 */
#include "gpu/pass_kit.h"
#include "gpu/redraw.h"

#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "gpu/arena.h"

namespace vl {

namespace {

// A buffer of a size nothing else makes tells one set-up of the GPU layer from the next: ids restart with
// every set-up, so an id alone cannot. The marker is made outside every arena so that no release ends it.
constexpr size_t kMarkerBytes = 4084;

// The switch is read once, on the first call from either function below; set_full_redraw() then
// replaces its value.
bool& full_redraw_flag() {
    static bool on = switch_is("VL_FULL_REDRAW", "1");
    return on;
}

}  // namespace

bool full_redraw() { return full_redraw_flag(); }
void set_full_redraw(bool on) { full_redraw_flag() = on; }

uint32_t gpu_generation() {
    static gfx::Buffer marker;
    static uint32_t generation = 0;
    if (!gfx::is_valid()) return 0;
    // A marker that was never made, or that belongs to an earlier set-up, does not report 4084
    // bytes, so the number moves on once per set-up. A counter that wraps skips 0, which stands
    // for no GPU layer.
    if (gfx::query_buffer_size(marker) != kMarkerBytes) {
        GpuKeep keep;
        gfx::BufferDesc d;
        d.size = kMarkerBytes;
        d.usage = gfx::Usage::dynamic;
        d.label = "pass-generation";
        marker = gfx::make_buffer(d);
        if (++generation == 0) generation = 1;
    }
    return generation;
}

// The stride stays 68 whatever `attrs` is: with 4 the bytes from 36 on are skipped. The fields add
// up as 12 + 12 + 4 + 8 + 8 + 12 + 12 = 68.
gfx::VertexLayout model_vertex_layout(int attrs) {
    gfx::VertexLayout l;
    l.buffers[0].stride = 68;
    l.attrs[0] = {0, 0, gfx::VertexFormat::float3};
    l.attrs[1] = {0, 12, gfx::VertexFormat::float3};
    l.attrs[2] = {0, 24, gfx::VertexFormat::ubyte4n};
    l.attrs[3] = {0, 28, gfx::VertexFormat::float2};
    if (attrs >= 5) l.attrs[4] = {0, 36, gfx::VertexFormat::float2};
    if (attrs >= 7) {
        l.attrs[5] = {0, 44, gfx::VertexFormat::float3};
        l.attrs[6] = {0, 56, gfx::VertexFormat::float3};
    }
    return l;
}

std::string glsl_model_attributes(int attrs) {
    std::string s =
        "layout(location = 0) in vec3 a_pos;\n"
        "layout(location = 1) in vec3 a_normal;\n"
        "layout(location = 2) in vec4 a_color;\n"
        "layout(location = 3) in vec2 a_uv0;\n";
    if (attrs >= 5) s += "layout(location = 4) in vec2 a_uv1;\n";
    if (attrs >= 7) s += "layout(location = 5) in vec3 a_binormal;\nlayout(location = 6) in vec3 a_tangent;\n";
    return s;
}

GpuTexture target_texture(const RenderTarget& t) {
    GpuTexture g;
    g.image = t.color;
    g.view = t.texture_view;
    g.width = t.width;
    g.height = t.height;
    g.cube = false;
    g.tag = 1;
    return g;
}

// Vertices 0, 1 and 2 land on (-1, -1), (3, -1) and (-1, 3) with uv (0, 1), (2, 1) and (0, -1), so
// the part inside the target covers exactly 0..1.
const char* const kGlslFullscreen =
    "vec2 vl_fullscreen(out vec2 uv) {\n"
    "    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "    uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);\n"
    "    return p;\n"
    "}\n";

// The alpha comparisons both tests share, by the rounded code f.
#define VL_ALPHA_COMPARE                          \
    "    int f = int(floor(code + 0.5));\n"       \
    "    if (f == 1) return a < ref;\n"           \
    "    if (f == 2) return a == ref;\n"          \
    "    if (f == 3) return a <= ref;\n"          \
    "    if (f == 4) return a > ref;\n"           \
    "    if (f == 5) return a != ref;\n"          \
    "    if (f == 6) return a >= ref;\n"          \
    "    return true;\n"

// Code 0 must be caught before the shared comparisons, whose last line would let it pass. Both
// places round, so 2.9 counts as 3.
const char* const kGlslAlphaStrict =
    "bool vl_alpha_pass_strict(float a, float ref, float code) {\n"
    "    if (int(floor(code + 0.5)) == 0) return false;\n" VL_ALPHA_COMPARE "}\n";

const char* const kGlslAlpha = "bool vl_alpha_pass(float a, float ref, float code) {\n" VL_ALPHA_COMPARE "}\n";

#undef VL_ALPHA_COMPARE

const char* const kGlslSceneOutputs =
    "layout(location = 0) out vec4 o_color;\n"
    "layout(location = 1) out vec4 o_glow;\n"
    "layout(location = 2) out vec4 o_fog;\n";

// An absent name, a negative index and an index past the end all give the fallback.
float mat_param(const NudMaterial& m, const char* name, int index, float fallback) {
    const auto it = m.params.find(name);
    if (it == m.params.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return fallback;
    return it->second[static_cast<size_t>(index)];
}

DMat4 dmul(const DMat4& a, const DMat4& b) { return a * b; }

DMat4 to_dmat(const Mat4& m) {
    DMat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = m.m[i];
    return r;
}

Mat4 to_mat(const DMat4& m) {
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(m.m[i]);
    return r;
}

void put_mat(float* out, const DMat4& m) {
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m.m[i]);
}

void put_mat(float* out, const Mat4& m) { std::memcpy(out, m.m, sizeof m.m); }

}  // namespace vl
