// What the render passes share: the set-up generation of the GPU layer (so that programs and pipelines made
// once for the process are made again after the layer was set up anew), the model vertex layout, the
// GLSL pieces every pass program uses, and small conversions of material words. Render thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "data/nud.h"
#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "base/vec.h"
#include "platform/gfx.h"

namespace vl {

// A number that moves on whenever the GPU layer has been set up anew since the last call (object ids of
// an earlier set-up are meaningless then); 0 while the layer is not set up. A process-wide cache keeps the
// number it was filled at and refills when it differs.
uint32_t gpu_generation();

// The 68-byte model vertex record as vertex attributes: 0 position, 1 normal, 2 colour (normalised bytes),
// 3 first texture coordinate, then with `attrs` 5 the second texture coordinate, with 7 also the values at
// bytes 44 and 56 as attributes 5 and 6.
gfx::VertexLayout model_vertex_layout(int attrs);
// The same attributes as a vertex stage declares them, at their locations: a_pos, a_normal, a_color, a_uv0,
// with 5 also a_uv1, with 7 also a_binormal and a_tangent.
std::string glsl_model_attributes(int attrs);

// The target's colour image and texture view as a texture that does not own them.
GpuTexture target_texture(const RenderTarget& target);

// GLSL 330 pieces:
// `vec2 vl_fullscreen(out vec2 uv)`: the position of vertex gl_VertexID of one triangle over the whole
// target, with uv 0..1 from the target's top left (the picture keeps its orientation).
extern const char* const kGlslFullscreen;
// `bool vl_alpha_pass_strict(float a, float ref, float code)`: the side-item and mini-map alpha test:
// code 0 never passes, 1 a < ref, 2 a == ref, 3 a <= ref, 4 a > ref, 5 a != ref, 6 a >= ref, others always.
extern const char* const kGlslAlphaStrict;
// The three colour outputs of a scene pass fragment stage: o_color, o_glow and o_fog (the colour with fog).
extern const char* const kGlslSceneOutputs;
// `bool vl_alpha_pass(float a, float ref, float code)`: the model alpha test, the same but code 0 always
// passes.
extern const char* const kGlslAlpha;

// The material's 16-bit words as the drawing reads them (signed).
inline int16_t mat_word8(const NudMaterial& m) { return static_cast<int16_t>(m.raw8); }
inline int16_t mat_word12(const NudMaterial& m) { return static_cast<int16_t>(m.blend); }
inline int16_t mat_word16(const NudMaterial& m) { return static_cast<int16_t>(m.raw16); }
inline int16_t mat_word18(const NudMaterial& m) { return static_cast<int16_t>(m.cull); }
// The alpha function code of the material (byte 14 minus one; 7 for byte 0).
inline float mat_alpha_code(const NudMaterial& m) { return m.raw14 ? float(m.raw14 - 1) : 7.0f; }
// The first value of the material's named parameter, or `fallback`.
float mat_param(const NudMaterial& m, const char* name, int index, float fallback);

// Column-major products and conversions.
DMat4 dmul(const DMat4& a, const DMat4& b);
DMat4 to_dmat(const Mat4& m);
Mat4 to_mat(const DMat4& m);
// The 4x4 as 16 floats in a std140 block.
void put_mat(float* out, const DMat4& m);
void put_mat(float* out, const Mat4& m);
// One vec4 of a std140 block: set from four values, or copied from another.
inline void set4(float* out, float a, float b, float c, float d) { out[0] = a, out[1] = b, out[2] = c, out[3] = d; }
inline void copy4(float* out, const float* in) { std::memcpy(out, in, 4 * sizeof(float)); }

}  // namespace vl
