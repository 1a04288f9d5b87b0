// The course programs: a shared vertex stage (texture animation, view and normal for the reflection, fog,
// lamp and depth fades) with the plain and the cube-reflection fragment stages, and the water program with
// normal maps, cube and projected reflection. Every fragment stage writes the colour, the glow and the
// colour with fog applied.
#include <string>

#include "gpu/lighting.h"
#include "gpu/pass_kit.h"
#include "models/course_gpu.h"

namespace vl {

namespace {

// The std140 block holds two matrices (128 bytes) and eight vec4 (128 bytes), together the 256
// bytes make_course_shader declares, so a new member has to change both. The flags inside it are
// floats tested at half steps. fmod1 keeps the sign of its input: -1.25 gives -0.25. In the plain
// vertex stage, image 5 of an atlas of 4 by 2 gives q = trunc(8 * 0.625) / 4 = 1.25, hence column
// 1 and row 1, an offset of (0.25, 0.5).
const char* const kVsBlock = R"(
layout(std140) uniform course_vs_params {
    mat4 world;
    mat4 mvp;
    vec4 eye;
    vec4 fog_near;
    vec4 fog_far;
    vec4 fog_param;
    vec4 ref_param;
    vec4 anim;
    vec4 anim_param;
    vec4 depth_param;
};
float fmod1(float x) { return x >= 0.0 ? fract(abs(x)) : -fract(abs(x)); }
)";

// The vertex stages follow the model attributes: 5 of them, the water's 7.
const char* const kVs = R"(out vec4 v_color;
out vec4 v_uv;
out vec4 v_view;
out vec4 v_normal;
out vec4 v_fog;
out float v_fade;
void main() {
    vec4 p = vec4(a_pos, 1.0);
    vec4 clip = mvp * p;
    gl_Position = clip;
    v_color = a_color;
    vec4 uv = vec4(a_uv0, a_uv1);
    if (anim.x > 0.5 && anim.x < 1.5) {
        // Kanban: image anim.y of an atlas of anim_param.x by anim_param.y images.
        float n = anim_param.x * anim_param.y;
        float q = trunc(n * fmod1(anim.y / n)) / anim_param.x;
        uv.xy += vec2(trunc(fmod1(q) * anim_param.x), trunc(q)) / anim_param.xy;
    } else if (anim.x > 1.5) {
        vec4 s = anim_param * 0.016667;
        uv += vec4(fmod1(anim.y * s.x), fmod1(anim.y * s.y), fmod1(anim.y * s.z), fmod1(anim.y * s.w));
    }
    v_uv = uv;
    v_view = vec4((world * p).xyz - eye.xyz, ref_param.y);
    v_normal = vec4((world * vec4(a_normal, 0.0)).xyz, ref_param.w);
    v_fog = vl_fog(fog_near, fog_far, fog_param, clip.w);
    float fade = 1.0;
    if (anim.z > 0.5 && anim.z < 1.5) {
        float u = clamp((clip.w - depth_param.z) / (depth_param.w - depth_param.z), 0.0, 1.0);
        float l = depth_param.y >= u ? 1.0 : depth_param.y / u;
        if (depth_param.x >= u) l = u / depth_param.x;
        fade = u <= 0.0 ? 0.0 : l;
    } else if (anim.z > 1.5) {
        fade = clamp((clip.w - 100.0) * 0.001538, 0.0, 1.0);
    }
    v_fade = fade;
}
)";

// Both branches scroll by the fraction of anim.y times the speed. In the cube branch s * per is
// about 1 for a moving texture and 0 for a still one; the 0.000001 keeps the division finite at
// speed 0. v_proj maps clip x and y from -w..w to 0..w and leaves the division by w to the
// fragment stage, because dividing per vertex would bend the projected picture across a triangle.
// The cube choice here comes from anim.w, while the fragment stage chooses by mode.x, so the two
// flags have to be set to agree.
const char* const kWaterVs = R"(out vec4 v_color;
out vec4 v_uv;
out vec4 v_view;
out vec4 v_normal;
out vec4 v_fog;
out vec4 v_proj;
out vec3 v_binormal;
out vec3 v_tangent;
void main() {
    vec4 p = vec4(a_pos, 1.0);
    vec4 clip = mvp * p;
    gl_Position = clip;
    v_color = a_color;
    bool cube = anim.w > 0.5;
    vec4 base_uv = vec4(a_uv0, a_uv1);
    if (cube) {
        vec4 s = anim_param * 0.016667;
        vec4 per = 1.0 / (s + 0.000001);
        v_uv = s * per * vec4(fmod1(anim.y / per.x), fmod1(anim.y / per.y), fmod1(anim.y / per.z),
                              fmod1(anim.y / per.w)) + base_uv;
    } else {
        v_uv = base_uv + fract(anim_param * anim.y * 0.016667);
    }
    v_proj = vec4(0.5 * (clip.x + clip.w), 0.5 * (clip.y + clip.w), clip.z, clip.w);
    v_view = vec4((world * p).xyz - eye.xyz, cube ? ref_param.y : 0.0);
    v_normal = vec4((world * vec4(a_normal, 0.0)).xyz, cube ? ref_param.w : 1.0);
    v_binormal = (world * vec4(a_binormal, 0.0)).xyz;
    v_tangent = (world * vec4(a_tangent, 0.0)).xyz;
    v_fog = vl_fog(fog_near, fog_far, fog_param, clip.w);
}
)";

// Six vec4 make the 96 bytes make_course_shader declares. fog_power.x scales the fog and
// fog_power.y picks the fog mode. layer.x turns the layer texture on, and layer.y sends the vertex
// fade into the glow (1) or into the alpha (2). The lod_bias channels serve base, glow or mask,
// cube and layer in that order; the water stage does not use them.
const char* const kFsBlock = R"(
layout(std140) uniform course_ps_params {
    vec4 fog_power;
    vec4 vtx_shadow;
    vec4 alpha;
    vec4 mode;
    vec4 layer;
    vec4 lod_bias;
};
)";

// These helpers read alpha and layer and write the outputs, so the text has to follow the
// parameter block and the scene outputs. id_pass splits the number into bytes: item 300 gives 44
// in red and 1 in green, which holds up to 65535. It fills all three outputs itself, so a caller
// returns at once when it is true, and calls it after the alpha test so that cut-out texels take
// no id. In glow_term a texel of 128 is neutral, darker ones give a negative glow, and 254 still
// gets no extra from layer.w.
const char* const kFsCommon = R"(
float luma(vec3 c) { return 0.29891 * c.r + 0.58661 * c.g + 0.11448 * c.b; }
// The item number in the first two channels, for the item-id picture.
bool id_pass() {
    if (alpha.y <= 2.5) return false;
    vec4 id = vec4(mod(alpha.w, 256.0) / 255.0, floor(alpha.w / 256.0) / 255.0, 0.0, 1.0);
    o_color = id;
    o_glow = vec4(0.0);
    o_fog = id;
    return true;
}
// A glow texel of 255 adds (layer.w - 1) / 2: nothing by day, more at night.
float glow_term(sampler2D t, vec2 uv, float bias) {
    float v = texture(t, uv, bias).r * 255.0;
    return (v - 128.0) * 0.003922 + clamp(trunc(v - 254.0), 0.0, 1.0) * (layer.w - 1.0) * 0.5;
}
)";

// With a layer, the vertex alpha becomes the blend weight between the two textures, so the
// result's alpha falls back to the base texture's. The alpha is scaled by about 256/255 before the
// test, so the threshold sees the scaled value. Fog mode 1 multiplies the colour by alpha and
// fades it to black. Mode 2 mixes from white, so colour 0.2 at alpha 0.5 gives 0.6, and fog pulls
// it back to white, which changes nothing in a multiply. Mode 3 adds the vertex colour instead of
// multiplying and fogs like mode 0.
const char* const kPlainFs = R"(
uniform sampler2D t_base;
uniform sampler2D t_glow;
uniform sampler2D t_layer;
in vec4 v_color;
in vec4 v_uv;
in vec4 v_view;
in vec4 v_normal;
in vec4 v_fog;
in float v_fade;
void main() {
    vec4 d = texture(t_base, v_uv.xy, lod_bias.x);
    vec3 base = d.rgb;
    float a = d.a * v_color.a;
#ifndef VL_NO_LAYER
    if (layer.x > 0.5) {
        vec4 l = texture(t_layer, v_uv.zw, lod_bias.w);
        base = mix(d.rgb, l.rgb, l.a * v_color.a);
        a = d.a;
    }
#endif
    vec3 c = base * v_color.rgb;
    if (fog_power.y > 2.5) {
        c = d.rgb + v_color.rgb;
        a = d.a + v_color.a;
    }
    if (layer.y > 1.5) a *= v_fade;
    a *= 1.003922;
    if (!vl_alpha_pass(a, alpha.x, alpha.z)) discard;
    if (id_pass()) return;
    float g = 0.0;
#ifndef VL_NO_GLOW
    if (mode.w > 0.5) g = glow_term(t_glow, v_uv.xy, lod_bias.y);
#endif
    if (layer.y > 0.5 && layer.y < 1.5) g = v_fade * v_fade * layer.z;
    o_glow = vec4(g, g, g, a);
    float f = v_fog.a * fog_power.x;
    if (fog_power.y > 0.5 && fog_power.y < 1.5) {
        o_color = vec4(c * a, a);
        o_fog = vec4(c * a * (1.0 - f), a);
    } else if (fog_power.y > 1.5 && fog_power.y < 2.5) {
        vec3 m = mix(vec3(1.0), c, a);
        o_color = vec4(m, a);
        o_fog = vec4(mix(m, vec3(1.0), f), a);
    } else {
        o_color = vec4(c, a);
        o_fog = vec4(mix(c, v_fog.rgb, f), a);
    }
}
)";

const char* const kRefCubeFs = R"(
uniform sampler2D t_base;
uniform sampler2D t_mask;
uniform samplerCube t_cube;
uniform sampler2D t_layer;
uniform sampler2D t_glow;
in vec4 v_color;
in vec4 v_uv;
in vec4 v_view;
in vec4 v_normal;
in vec4 v_fog;
in float v_fade;
void main() {
    vec4 t = texture(t_base, v_uv.xy, lod_bias.x);
    float a = t.a * v_color.a;
    if (layer.x > 0.5) {
        vec4 l = texture(t_layer, v_uv.zw, lod_bias.w);
        t.rgb = mix(t.rgb, l.rgb, l.a * v_color.a);
        a = t.a;
    }
    if (mode.y > 2.5) t.rgb = mix(t.rgb, texture(t_layer, v_uv.zw, lod_bias.w).rgb, v_color.a);
    vec3 c;
    if (mode.z > 0.5) {
        a = t.a;
        c = t.rgb;
    } else {
        c = t.rgb * v_color.rgb;
    }
    vec3 n = normalize(v_normal.xyz);
    vec3 v = normalize(v_view.xyz);
    vec3 r = normalize(v - 2.0 * dot(v, n) * n);
    vec4 e = texture(t_cube, normalize(vec3(r.x, r.y * v_normal.w + v_view.w, r.z)), lod_bias.z);
    float k = texture(t_mask, v_uv.xy, lod_bias.y).r;
    if (mode.y > 2.5) {
        k = mix(k, texture(t_glow, v_uv.zw).r, v_color.a) * v_color.r;
    } else if (mode.y > 1.5) {
        k = clamp(0.33333 * (v_color.r + v_color.g + v_color.b) * k, 0.0, 1.0);
    } else if (mode.y > 0.5) {
        k *= clamp((luma(v_color.rgb) - vtx_shadow.x) / (vtx_shadow.y - vtx_shadow.x), 0.0, 1.0);
    }
    if (mode.z > 1.5) k = clamp(e.a + k, 0.0, 1.0);
    vec3 col = mode.x > 0.5 ? c + e.rgb * k : mix(c, e.rgb, k);
    float h = e.a * 255.0 - 128.0;
    float g = k * h / 255.0;
    if (mode.z > 0.5) {
        col *= v_color.rgb;
        g = mode.z > 1.5 ? k * h * 0.003922 : h / 255.0 + k;
    }
    if (mode.w > 0.5) g += glow_term(t_glow, v_uv.xy, 0.0);
    a *= 1.003922;
    if (!vl_alpha_pass(a, alpha.x, alpha.z)) discard;
    if (id_pass()) return;
    o_color = vec4(col, a);
    o_glow = vec4(g, g, g, a);
    o_fog = vec4(mix(col, v_fog.rgb, v_fog.a * fog_power.x), a);
}
)";

const char* const kWaterFs = R"(
uniform sampler2D t_base;
uniform samplerCube t_cube;
uniform sampler2D t_normal1;
uniform sampler2D t_normal2;
uniform sampler2D t_layer;
uniform sampler2D t_reflection;
uniform sampler2D t_glow;
in vec4 v_color;
in vec4 v_uv;
in vec4 v_view;
in vec4 v_normal;
in vec4 v_fog;
in vec4 v_proj;
in vec3 v_binormal;
in vec3 v_tangent;
void main() {
    vec4 d = texture(t_base, v_uv.xy);
    vec4 l = texture(t_layer, v_uv.zw);
    vec3 base = mix(d.rgb, l.rgb, l.a) * v_color.rgb;
    float a = d.a * v_color.a;
    vec3 n = normalize(v_normal.xyz);
    vec3 m = normalize((texture(t_normal1, v_uv.xy).rgb * 2.0 - 1.0) + texture(t_normal2, v_uv.zw).rgb * 2.0 - 1.0);
    vec3 b = normalize(v_binormal) * m.y + normalize(v_tangent) * m.x + n * m.z;
    vec3 nb = normalize(b);
    vec3 v = normalize(v_view.xyz);
    vec3 r = normalize(v - 2.0 * dot(v, nb) * nb);
    float span = vtx_shadow.y - vtx_shadow.x;
    float s = clamp(luma(v_color.rgb) / span - vtx_shadow.x / span, 0.0, 1.0) * vtx_shadow.z;
    vec4 e = texture(t_cube, normalize(vec3(r.x, r.y * v_normal.w + v_view.w, r.z)));
    float gm = mode.w > 0.5 ? glow_term(t_glow, v_uv.xy, 0.0) : 0.0;
    vec3 col;
    float g;
    if (mode.x > 0.5) {
        col = e.rgb * s + base;
        a *= 1.003922;
        if (!vl_alpha_pass(a, alpha.x, alpha.z)) discard;
        if (id_pass()) return;
        g = s * (e.a * 255.0 - 128.0) * 0.003922 + gm;
    } else {
        vec2 at = v_proj.xy / v_proj.w + b.xz * ((clamp(dot(v_view.xyz, b), 0.0, 1.0) * 3.0 + 1.0) * 0.05);
        vec4 q = texture(t_reflection, at);
        float fr = 1.0 - dot(-v, n);
        col = mix(base, mix(e.rgb, q.rgb, q.a), s * min(fr * fr * fr * fr, 1.0));
        a *= 1.003922;
        if (!vl_alpha_pass(a, alpha.x, alpha.z)) discard;
        if (id_pass()) return;
        float w = s * (e.a * 255.0 - 128.0) * 0.003922 * (1.0 - q.a);
        col = mix(col, e.rgb, w);
        g = w + gm;
    }
    o_color = vec4(col, a);
    o_glow = vec4(g, g, g, a);
    o_fog = vec4(mix(col, v_fog.rgb, v_fog.a * fog_power.x), a);
}
)";

// One sampler uniform of a fragment stage. Its position in the table becomes its binding number,
// so reordering a table also changes where textures have to be bound.
struct Slot {
    const char* name;
    bool cube;
};

}  // namespace

// Joins the GLSL pieces of one program and describes its blocks and textures to the graphics
// layer. The left_out bits count for the plain program alone; the other two ignore them. A value
// that is neither plain nor cube reflection falls through to the water fragment stage.
gfx::Shader make_course_shader(CourseProgram program, int left_out) {
    static const Slot kPlain[] = {{"t_base", false}, {"t_glow", false}, {"t_layer", false}};
    static const Slot kRef[] = {{"t_base", false}, {"t_mask", false}, {"t_cube", true}, {"t_layer", false},
                                {"t_glow", false}};
    static const Slot kWater[] = {{"t_base", false},  {"t_cube", true},       {"t_normal1", false}, {"t_normal2", false},
                                  {"t_layer", false}, {"t_reflection", false}, {"t_glow", false}};
    const std::string head = "#version 330\n";
    const bool water = program == kCourseWater;
    // The version directive has to come first in GLSL, and the block, fog function and attributes
    // before the main that uses them. Water takes 7 attributes because its stage also reads
    // a_binormal and a_tangent.
    const std::string vs = head + kVsBlock + kGlslFog + glsl_model_attributes(water ? 7 : 5) + (water ? kWaterVs : kVs);
    const char* body = program == kCoursePlain ? kPlainFs : program == kCourseRefCube ? kRefCubeFs : kWaterFs;
    std::string parts;
    // The defines cut out the texture reads, while the sampler declarations and the three bindings
    // below stay the same, so every plain variant is bound alike.
    if (program == kCoursePlain && (left_out & kPlainLayer)) parts += "#define VL_NO_LAYER\n";
    if (program == kCoursePlain && (left_out & kPlainGlow)) parts += "#define VL_NO_GLOW\n";
    const std::string fs = head + parts + kFsBlock + kGlslSceneOutputs + kFsCommon + kGlslAlpha + body;
    const Slot* slots = program == kCoursePlain ? kPlain : program == kCourseRefCube ? kRef : kWater;
    // These counts have to equal the lengths of the tables above: a larger one reads past the
    // array, a smaller one leaves a sampler without a description.
    const int count = program == kCoursePlain ? 3 : program == kCourseRefCube ? 5 : 7;

    gfx::ShaderDesc d;
    // The description borrows the character data, so both strings have to live until make_shader
    // returns.
    d.vertex_source = vs.c_str();
    d.fragment_source = fs.c_str();
    d.uniform_blocks[0] = {gfx::Stage::vertex, 256, "course_vs_params"};
    d.uniform_blocks[1] = {gfx::Stage::fragment, 96, "course_ps_params"};
    const gfx::Stage f = gfx::Stage::fragment;
    for (int i = 0; i < count; ++i) {
        d.textures[i] = {f, slots[i].cube ? gfx::ImageType::cube : gfx::ImageType::image2d, gfx::SampleType::float_};
        d.samplers[i] = {f};
        // Texture i is paired with sampler i, and the name has to match the uniform in the GLSL
        // text letter for letter.
        d.texture_samplers[i] = {f, i, i, slots[i].name};
    }
    d.label = program == kCoursePlain    ? "course_vtxcolor_shader"
              : program == kCourseRefCube ? "course_refcube_shader"
                                          : "course_water_shader";
    return gfx::make_shader(d);
}

}  // namespace vl
