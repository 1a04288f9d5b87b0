/*
 * Holds the GLSL text of the quad shader and describes it to the graphics layer. The vertex stage
 * places a corner and hands its colour transforms and glyph rectangle on; the fragment stage
 * samples the atlas, applies those transforms and then the flags of the draw call. The description
 * ties the text to the C++ uniform structs, so a change to a block, its name or the texture name
 * has to be made on both sides.
 */
#include "ui/ui_shader.h"

#include "ui/ui_pipelines.h"

namespace vl {

namespace {

// With stage = (2/1360, -2/768, -1, 1), position (680, 384) lands at clip (0, 0); the negative y
// scale turns the stage's downward y into clip space's upward y.
const char* const kVertexSource = R"(#version 330
layout(std140) uniform ui_vs_params { vec4 stage; };
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_mult;
layout(location = 3) in vec4 a_add;
layout(location = 4) in vec4 a_rect;
out vec2 v_uv;
out vec4 v_mult;
out vec4 v_add;
out vec4 v_rect;
void main() {
    gl_Position = vec4(a_pos * stage.xy + stage.zw, 0.0, 1.0);
    v_uv = a_uv;
    v_mult = a_mult;
    v_add = a_add;
    v_rect = a_rect;
}
)";

// The flags are floats, hence the tests against 0.5. Order matters in main: mode.w replaces the
// colour and alpha that mode.y may have set, the discard sees the alpha before clamping, and
// mode.x comes last because it needs the final alpha. It fades the colour towards white, the
// neutral value of a multiply: 0.2 at alpha 0.5 becomes 0.6. Both glyph samplers clamp to v_rect
// so that neighbouring glyphs don't bleed in, and return to the plain sample as a screen pixel
// grows from 0.7 to 1 texel.
const char* const kFragmentSource = R"(#version 330
layout(std140) uniform ui_fs_params { vec4 mode; vec4 crisp; };
uniform sampler2D t_atlas;
in vec2 v_uv;
in vec4 v_mult;
in vec4 v_add;
in vec4 v_rect;
layout(location = 0) out vec4 frag;

// Catmull-Rom weights of the four texels around a fraction x.
vec4 cubic_weights(float x) {
    return vec4(((2.0 - x) * x - 1.0) * x * 0.5, ((3.0 * x - 5.0) * x * x + 2.0) * 0.5,
                ((-3.0 * x + 4.0) * x + 1.0) * x * 0.5, (x - 1.0) * x * x * 0.5);
}

// An anti-aliased threshold at one half, one screen pixel wide.
float cut(float x) {
    float d = max(length(vec2(dFdx(x), dFdy(x))), 0.0001);
    return clamp((x - 0.5) / d + 0.5, 0.0, 1.0);
}

vec4 pixel_sample(vec4 plain, vec2 size) {
    vec2 p = v_uv * size;
    vec2 w = max(fwidth(p), vec2(0.00001));
    vec2 n = floor(p + 0.5);
    vec2 s = clamp(n + clamp((p - n) / w, -0.5, 0.5), v_rect.xy * size + 0.5, v_rect.zw * size - 0.5);
    return mix(texture(t_atlas, s / size), plain, smoothstep(0.7, 1.0, max(w.x, w.y)));
}

vec4 crisp_sample(vec4 plain, vec2 size) {
    vec2 p = v_uv * size - 0.5;
    vec2 base = floor(p);
    vec2 f = p - base;
    ivec2 lo = ivec2(floor(v_rect.xy * size + 0.5));
    ivec2 hi = max(ivec2(floor(v_rect.zw * size + 0.5)) - 1, lo);
    vec4 wx = cubic_weights(f.x), wy = cubic_weights(f.y);
    vec2 acc = vec2(0.0);
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            ivec2 at = clamp(ivec2(base) + ivec2(k - 1, j - 1), lo, hi);
            vec4 c = texelFetch(t_atlas, at, 0);
            acc += wx[k] * wy[j] * vec2(c.r * c.a, c.a);
        }
    }
    acc = clamp(acc, 0.0, 1.0);
    float a = cut(acc.y), r = cut(acc.x);
    float value = a > 0.0 ? min(r, a) / a : 0.0;
    float grain = max(length(dFdx(p)), length(dFdy(p)));
    return mix(vec4(vec3(value), a), plain, smoothstep(0.7, 1.0, grain));
}

void main() {
    vec4 t = texture(t_atlas, v_uv);
    if (crisp.x > 1.5) {
        t = pixel_sample(t, vec2(textureSize(t_atlas, 0)));
    } else if (crisp.x > 0.5) {
        t = crisp_sample(t, vec2(textureSize(t_atlas, 0)));
    }
    vec4 c = t * v_mult + v_add;
    if (mode.y > 0.5) c.a = t.a * v_mult.a * 1.003922;
    if (mode.w > 0.5) c = vec4(v_add.rgb + v_mult.rgb * t.r, (t.a * v_mult.a + v_add.a) * 1.003922);
    if (mode.z > 0.5 && c.a <= 0.0) discard;
    if (mode.x > 0.5) c.rgb = 1.0 + (c.rgb - 1.0) * c.a;
    frag = clamp(c, 0.0, 1.0);
}
)";

}  // namespace

const char* ui_vertex_source() { return kVertexSource; }

gfx::ShaderDesc ui_shader_desc() {
    gfx::ShaderDesc d;
    d.vertex_source = kVertexSource;
    d.fragment_source = kFragmentSource;
    // The sizes come from the C++ structs, which must therefore keep the std140 layout: one vec4
    // here, two in the fragment block.
    d.uniform_blocks[kUiVsSlot] = {gfx::Stage::vertex, sizeof(UiVsParams), "ui_vs_params"};
    d.uniform_blocks[kUiFsSlot] = {gfx::Stage::fragment, sizeof(UiFsParams), "ui_fs_params"};
    d.textures[0].stage = gfx::Stage::fragment;
    d.samplers[0].stage = gfx::Stage::fragment;
    d.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "t_atlas"};
    d.label = "ui_shader";
    return d;
}

}  // namespace vl
