// The car's programs: eight that share one vertex stage and differ in their fragment stage, one pipeline
// template each, the pipelines made from them per blend word, depth-write flag and pass sample count
// (cached for the run), and the three full-screen compositors of the paint, specular and neon textures.
#include <map>
#include <string>

#include "gpu/pass_kit.h"
#include "gpu/resolution.h"
#include "models/blend.h"
#include "models/car.h"
#include "models/car_gpu.h"
#include "models/scene_pipeline.h"

namespace vl {

namespace {

// One description per kind, filled by init_pipelines; draw_pipeline copies an entry and sets what
// varies per draw.
gfx::PipelineDesc g_draw_desc[kCarKinds];
// Finished pipelines under the packed key that draw_pipeline builds.
std::map<uint32_t, gfx::Pipeline> g_draw_pips;
gfx::Pipeline g_blend_pip, g_spec_pip, g_neon_blend_pip;

// Shared by the fragment stages, after their inputs and outputs.
const char* kCommon = R"(
const float kAlphaScale = 1.003922;
float fresnel(vec3 V, vec3 N) {
    float t = 1.0 - dot(V, N);
    return t * t * t * t * t * 0.963719 + 0.036281;
}
float highlight(vec3 N, vec3 R, vec3 dir, float power) {
    float rl = dot(R, dir);
    return (dot(N, dir) >= 0.0 && rl >= 0.0) ? pow(rl, power) : 0.0;
}
vec3 flat_env_uv_sample(sampler2D t, vec4 ofs, out vec3 env) {
    vec2 e = clamp((v_refl.xy * vec2(-0.5, 0.5) + ofs.xy + 0.5) * ofs.zw, 0.0, 1.0);
    env = texture(t, vec2(e.x, 1.0 - e.y)).rgb;
    return env;
}
float env_glow(vec3 env, vec4 env_color) {
    vec3 g = clamp(((env * 255.0 - 127.0) * env_color.x + 127.0 + env_color.y * 127.0) / 255.0, 0.0, 1.0);
    return 10.0 * (g.r + g.g + g.b) / 3.0;
}
)";

// The light values the lit programs take, and their sums.
const char* kLights3 = R"(
vec3 lights3(vec3 N) {
    return light_col.rgb * max(dot(N, light_dir.xyz), 0.0) + light_col1.rgb * clamp(dot(N, light_dir1.xyz), 0.0, 1.0) +
           light_col2.rgb * clamp(dot(N, light_dir2.xyz), 0.0, 1.0) + light_amb.rgb;
}
vec3 lights1(vec3 N) { return light_col.rgb * max(dot(N, light_dir.xyz), 0.0) + light_amb.rgb; }
)";

// In std140 each vec4 takes 16 bytes, so the 15 here make the 240 bytes given in kPrograms. The
// order counts as well, because the values are uploaded as one block of bytes.
const char* kBodyBlock = R"(
layout(std140) uniform body_ps_params {
    vec4 light_dir, light_col, light_amb, fresnel_col, spec_col, vinyl_spec_col;
    vec4 light_dir1, light_col1, light_dir2, light_col2;
    vec4 key, power, env_offset, env_color, out_mode;
};
uniform sampler2D t_paint;
uniform sampler2D t_spec;
)";

// R mirrors V about N, which takes V as running into the surface. Head on, dot(V, N) is -1 and
// fresnel gives about 30.9; at a grazing angle it gives 1. The weight 1 - F * key.z thus peaks at
// the edges: with key.z 0.5 it is 0.5 there and clamped to 0 head on. spec.z shifts reflection and
// highlight from body to vinyl: with spec.y 0.5 and power.z 0.4, r is 0.2 at z 0 and 0.5 at z 1.
const char* kBodyFs = R"(
void main() {
    vec3 N = normalize(v_normal), V = normalize(v_view), R = V - 2.0 * dot(V, N) * N;
    float F = fresnel(V, N);
    vec4 base = texture(t_paint, v_uv) * v_color;
    vec4 spec = texture(t_spec, v_uv);
    float S = highlight(N, R, light_dir.xyz, power.x) * spec.x;
    float m = spec.z;
    float r = spec.y * mix(power.z, 1.0, m);
#ifdef CUBE
    vec3 env = texture(t_cube, normalize(R)).rgb;
    vec3 c = mix(lights1(N) * (base.rgb * base.a), fresnel_col.rgb, clamp(1.0 - F * key.z, 0.0, 1.0));
#else
    vec3 env;
    flat_env_uv_sample(t_env, env_offset, env);
    vec3 c = mix(lights3(N) * (base.rgb * base.a), fresnel_col.rgb, clamp(1.0 - F * key.z, 0.0, 1.0));
#endif
    c = mix(c, env, r) + env * max(1.0 - F * key.y, 0.0) * spec.y * (1.0 - r) * power.y;
    vec3 hl = mix(spec_col.rgb * S * power.w, vinyl_spec_col.rgb * S, m);
    float a = base.a * kAlphaScale;
#ifdef CUBE
    c += hl;
    o_color = clamp(vec4(c, a), 0.0, 1.0);
    o_glow = vec4(0.0, 0.0, 0.0, o_color.a);
    o_fog = o_color;
#else
    c += hl * light_col.rgb;
    o_color = clamp(vec4(c, a), 0.0, 1.0);
    float g = env_glow(env, env_color);
    o_glow = vec4(g, g, g, a);
    o_fog = vec4(mix(o_color.rgb, v_fog.rgb, v_fog.a), o_color.a);
#endif
}
)";

// Twelve vec4s, 192 bytes. The lights sit at other offsets than in the body block, as the two
// specular colours are absent, so the blocks cannot stand in for each other.
const char* kPhongBlock = R"(
layout(std140) uniform phong_ps_params {
    vec4 light_dir, light_col, light_amb, fresnel_col;
    vec4 light_dir1, light_col1, light_dir2, light_col2;
    vec4 key, power, env_offset, env_color;
};
uniform sampler2D t_tex;
uniform sampler2D t_spec;
)";

// Lighting uses the plain texture alpha, while the outputs get the scaled one. The highlight takes
// light_col in both variants, whereas the body program's cube variant leaves it out. With CUBE
// defined, the diffuse part takes the main light and ambient alone, the glow is black and no fog
// is mixed in.
const char* kPhongFs = R"(
void main() {
    vec3 N = normalize(v_normal), V = normalize(v_view), R = V - 2.0 * dot(V, N) * N;
    float F = fresnel(V, N);
    vec4 base = texture(t_tex, v_uv);
    vec4 spec = texture(t_spec, v_uv);
    float s = highlight(N, R, light_dir.xyz, power.x) * spec.x;
    float a = base.a;
#ifdef CUBE
    vec3 env = texture(t_cube, normalize(R)).rgb;
    vec3 lit = (base.rgb * a) * lights1(N);
#else
    vec3 env;
    flat_env_uv_sample(t_env, env_offset, env);
    vec3 lit = (base.rgb * a) * lights3(N);
#endif
    vec3 c = mix(mix(lit, fresnel_col.rgb, clamp(1.0 - F * key.z, 0.0, 1.0)), env, spec.y * power.z) +
             env * power.y * max(1.0 - F * key.y, 0.0) * spec.y + light_col.rgb * s * power.w;
    o_color = clamp(vec4(c, a * kAlphaScale), 0.0, 1.0);
#ifdef CUBE
    o_glow = vec4(0.0, 0.0, 0.0, o_color.a);
    o_fog = o_color;
#else
    float g = env_glow(env, env_color);
    o_glow = vec4(g, g, g, a * kAlphaScale);
    o_fog = clamp(vec4(mix(clamp(c, 0.0, 1.0), v_fog.rgb, v_fog.a), a * kAlphaScale), 0.0, 1.0);
#endif
}
)";

// Ten vec4s, 160 bytes. There is no key or fresnel_col, because kPhongRefFs has no edge term.
const char* kPhongRefBlock = R"(
layout(std140) uniform phong_ref_ps_params {
    vec4 light_dir, light_col, light_amb;
    vec4 light_dir1, light_col1, light_dir2, light_col2;
    vec4 power, env_offset, env_color;
};
uniform sampler2D t_tex;
uniform sampler2D t_spec;
)";

// Normalises the main light before every use, unlike the other programs.
const char* kPhongRefFs = R"(
void main() {
    vec3 N = normalize(v_normal), V = normalize(v_view), R = V - 2.0 * dot(V, N) * N;
    vec3 dir = normalize(light_dir.xyz);
    vec4 base = texture(t_tex, v_uv) * v_color;
    vec4 spec = texture(t_spec, v_uv);
    float s = highlight(N, R, dir, power.x) * spec.x;
    float a = base.a * kAlphaScale;
#ifdef CUBE
    vec3 env = texture(t_cube, normalize(R)).rgb;
    vec3 L = light_col.rgb * max(dot(N, dir), 0.0) + light_amb.rgb;
#else
    vec3 env;
    flat_env_uv_sample(t_env, env_offset, env);
    vec3 L = light_col.rgb * max(dot(N, dir), 0.0) + light_col1.rgb * clamp(dot(N, light_dir1.xyz), 0.0, 1.0) +
             light_col2.rgb * clamp(dot(N, light_dir2.xyz), 0.0, 1.0) + light_amb.rgb;
#endif
    vec3 c = mix(base.rgb * L, env, spec.y) + light_col.rgb * s;
#ifdef CUBE
    o_color = vec4(c, a);
    o_glow = vec4(0.0, 0.0, 0.0, a);
    o_fog = o_color;
#else
    o_color = clamp(vec4(c, a), 0.0, 1.0);
    float g = env_glow(env, env_color);
    o_glow = vec4(g, g, g, a);
    o_fog = clamp(vec4(mix(c, v_fog.rgb, v_fog.a), a), 0.0, 1.0);
#endif
}
)";

// Eight vec4s, 128 bytes. In flags, x above 0.5 turns lighting off, y is the alpha below which a
// pixel is dropped, z above 0.5 selects the early exit and w scales alpha on that exit.
const char* kSimpleBlock = R"(
layout(std140) uniform simple_ps_params {
    vec4 light_dir, light_col, light_amb;
    vec4 light_dir1, light_col1, light_dir2, light_col2;
    vec4 flags;
};
uniform sampler2D t_tex;
)";

// The flags.z branch returns before the alpha test, so it discards nothing and takes neither light
// nor fog. On the other path the test sees texture alpha times vertex alpha: 0.8 * 0.5 = 0.4 is
// dropped when flags.y is 0.5. Colour is clamped before the fog mix, so a very bright surface
// fades from 1 at most.
const char* kSimpleFs = R"(
void main() {
    vec4 c = texture(t_tex, v_uv) * v_color;
    if (flags.z > 0.5) {
        float a = c.a * flags.w * kAlphaScale;
        o_color = vec4(c.rgb, a);
        o_fog = o_color;
        o_glow = vec4(0.0, 0.0, 0.0, a);
        return;
    }
    if (c.a < flags.y) discard;
    vec3 N = normalize(v_normal);
    vec3 rgb = c.rgb;
    if (!(flags.x > 0.5))
        rgb *= light_col.rgb * max(dot(N, light_dir.xyz), 0.0) + light_col1.rgb * max(dot(N, light_dir1.xyz), 0.0) +
               light_col2.rgb * max(dot(N, light_dir2.xyz), 0.0) + light_amb.rgb;
    rgb = clamp(rgb, 0.0, 1.0);
    o_color = vec4(rgb, c.a);
    o_glow = vec4(0.0, 0.0, 0.0, c.a);
    o_fog = vec4(mix(rgb, v_fog.rgb, v_fog.a), c.a);
}
)";

// Texture alpha is added to the colour as white, and the output alpha comes from the mean of rgb
// instead: rgb 0.2 each, alpha 0.5 and key.x 1 give colour 0.7 and alpha about 0.36. The uniform
// block is declared in this text, so the block entry in kPrograms is empty.
const char* kNeonFs = R"(
layout(std140) uniform neon_ps_params { vec4 key; };
uniform sampler2D t_neon;
void main() {
    vec4 n = texture(t_neon, v_uv);
    vec4 c = vec4(n.rgb + n.a, dot(n.rgb, vec3(0.33333)) * key.x * 1.807059);
    o_color = c;
    o_fog = c;
    o_glow = vec4(0.0, 0.0, 0.0, n.a);
}
)";

// The full-screen triangle of the compositors.
const char* kFullVs = R"(#version 330
out vec2 v_uv;
void main() {
    float x = float((2 * gl_VertexID) & 2), y = float(gl_VertexID & 2);
    gl_Position = vec4(2.0 * x - 1.0, 2.0 * y - 1.0, 0.0, 1.0);
    v_uv = vec2(x, 1.0 - y);
}
)";

// In the mask, x is how far paint tints the base, z picks between body1 and body2, and y is where
// vinyl may show. In t_vmask, y replaces the vinyl's own colour with a mix of vinyl1 and vinyl2
// chosen by x. Example: base 0.8, body1 0.5, mask (1, 1, 0) gives body 0.4; a white vinyl with
// alpha 0.5 and t_vmask 0 becomes 0.8, and the result is 0.6.
const char* kColorBlendFs = R"(#version 330
layout(std140) uniform blend_params { vec4 vinyl1, vinyl2, body1, body2; };
uniform sampler2D t_base;
uniform sampler2D t_mask;
uniform sampler2D t_vinyl;
uniform sampler2D t_vmask;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 m = texture(t_mask, v_uv), v = texture(t_vinyl, v_uv), w = texture(t_vmask, v_uv);
    vec3 b = texture(t_base, v_uv).rgb;
    vec3 body = b * mix(vec3(1.0), mix(body1.rgb, body2.rgb, m.z), m.x);
    vec3 vinyl = mix(v.rgb, mix(vinyl1.rgb, vinyl2.rgb, w.x), w.y) * mix(vec3(1.0), b, m.x);
    o_color = vec4(mix(body, vinyl, v.a * m.y), 1.0);
}
)";

// k is the vinyl coverage, mask y times vinyl alpha, for example 0.5 * 0.8 = 0.4. It scales the
// vinyl's addition to x and y and is stored in blue, the channel kBodyFs reads as its
// body-to-vinyl weight.
const char* kSpecBlendFs = R"(#version 330
layout(std140) uniform spec_params { vec4 power; };
uniform sampler2D t_specbase;
uniform sampler2D t_mask;
uniform sampler2D t_vinyl;
uniform sampler2D t_vspec;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
    float k = texture(t_mask, v_uv).y * texture(t_vinyl, v_uv).a;
    vec4 vspec = texture(t_vspec, v_uv);
    o_color = vec4(texture(t_specbase, v_uv).xy + vec2(vspec.x * power.z, vspec.y) * k, k, 1.0);
}
)";

// The pattern's red channel alone carries the brightness; its alpha passes through, so the target
// keeps the pattern's outline.
const char* kNeonBlendFs = R"(#version 330
layout(std140) uniform neon_blend_params { vec4 color; };
uniform sampler2D t_shape;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 shape = texture(t_shape, v_uv);
    o_color = vec4(color.rgb * shape.x, shape.a);
}
)";

// What make_car_shader needs to build one kind: the uniform block text is kept apart from the main
// function so that shared functions can be placed between them.
struct Program {
    const char* label;
    const char* block;
    const char* fs;
    // Selects the cube variant: defines CUBE for the source and declares t_cube in place of t_env.
    bool cube;
    // Name and size must agree with the GLSL block text; changing a block means changing its size
    // in each row that uses it.
    const char* block_name;
    uint32_t block_size;
};

// Rows are looked up by kind, so their order must follow the kCar constants. The cube rows reuse
// the text of their flat counterparts and differ through CUBE.
const Program kPrograms[kCarKinds] = {
    {"car_body_shader", kBodyBlock, kBodyFs, false, "body_ps_params", 240},
    {"car_simple_shader", kSimpleBlock, kSimpleFs, false, "simple_ps_params", 128},
    {"car_phong_ref_shader", kPhongRefBlock, kPhongRefFs, false, "phong_ref_ps_params", 160},
    {"car_phong_shader", kPhongBlock, kPhongFs, false, "phong_ps_params", 192},
    {"car_neon_shader", "", kNeonFs, false, "neon_ps_params", 16},
    {"car_cube_body_shader", kBodyBlock, kBodyFs, true, "body_ps_params", 240},
    {"car_cube_phong_ref_shader", kPhongRefBlock, kPhongRefFs, true, "phong_ref_ps_params", 160},
    {"car_cube_phong_shader", kPhongBlock, kPhongFs, true, "phong_ps_params", 192},
};

// Joins the fragment source in dependency order: GLSL wants the version line first, kLights3 reads
// names declared in the block, and flat_env_uv_sample in kCommon reads v_refl, so it must come
// after the shared head. Then it describes the slots that draw code has to fill for this kind.
gfx::Shader make_car_shader(int kind) {
    const Program& p = kPrograms[kind];
    const bool lit = kind != kCarNeon;
    std::string fs = "#version 330\n";
    if (p.cube) fs += "#define CUBE 1\nuniform samplerCube t_cube;\n";
    else if (kind != kCarSimple && kind != kCarNeon) fs += "uniform sampler2D t_env;\n";
    fs += p.block;
    fs += scene_model_fs_head();
    fs += kCommon;
    // The neon program has no light uniforms, so these functions would not compile there; the
    // simple program sums its lights itself.
    if (lit && kind != kCarSimple) fs += kLights3;
    fs += p.fs;

    // The description holds bare pointers into vs and fs, so both strings must live until
    // make_shader has run.
    const std::string vs = scene_model_vs("car_vs_params");
    gfx::ShaderDesc d;
    d.vertex_source = vs.c_str();
    d.fragment_source = fs.c_str();
    d.label = p.label;
    d.uniform_blocks[0] = {gfx::Stage::vertex, 192, "car_vs_params"};
    // Vertex values go to uniform slot 0 and fragment values to slot 1, unlike the compositors,
    // whose fragment block is in slot 0.
    d.uniform_blocks[1] = {gfx::Stage::fragment, p.block_size, p.block_name};
    const gfx::Stage f = gfx::Stage::fragment;
    const gfx::ImageType env_type = p.cube ? gfx::ImageType::cube : gfx::ImageType::image2d;
    const char* env_name = p.cube ? "t_cube" : "t_env";
    switch (kind) {
    case kCarBody:
    case kCarCubeBody:
        d.textures[0] = {f};
        d.textures[1] = {f};
        d.textures[2] = {f, env_type};
        d.samplers[0] = d.samplers[1] = {f};
        d.texture_samplers[0] = {f, 0, 0, "t_paint"};
        // Paint and specular share sampler 0, and the environment map uses sampler 1.
        d.texture_samplers[1] = {f, 1, 0, "t_spec"};
        d.texture_samplers[2] = {f, 2, 1, env_name};
        break;
    case kCarPhongRef:
    case kCarPhong:
    case kCarCubePhongRef:
    case kCarCubePhong:
        d.textures[0] = {f};
        d.textures[1] = {f};
        d.textures[2] = {f, env_type};
        d.samplers[0] = d.samplers[1] = d.samplers[2] = {f};
        d.texture_samplers[0] = {f, 0, 0, "t_tex"};
        // Here the specular map has sampler 2 of its own, so these kinds need three samplers bound
        // where the body kinds need two.
        d.texture_samplers[1] = {f, 1, 2, "t_spec"};
        d.texture_samplers[2] = {f, 2, 1, env_name};
        break;
    case kCarSimple:
        d.textures[0] = {f};
        d.samplers[0] = {f};
        d.texture_samplers[0] = {f, 0, 0, "t_tex"};
        break;
    default:  // neon
        d.textures[0] = {f};
        d.samplers[0] = {f};
        d.texture_samplers[0] = {f, 0, 0, "t_neon"};
        break;
    }
    return gfx::make_shader(d);
}

// Builds a full-screen pass pipeline. The position of a name in textures becomes its slot, and all
// of them share sampler 0, the one that full_screen_pass binds.
gfx::Pipeline make_compositor(const char* label, const char* fs, const char* block, uint32_t block_size,
                              const char* const* textures, int texture_count) {
    gfx::ShaderDesc d;
    d.vertex_source = kFullVs;
    d.fragment_source = fs;
    d.label = label;
    d.uniform_blocks[0] = {gfx::Stage::fragment, block_size, block};
    d.samplers[0] = {gfx::Stage::fragment};
    for (int i = 0; i < texture_count; ++i) {
        d.textures[i] = {gfx::Stage::fragment};
        d.texture_samplers[i] = {gfx::Stage::fragment, i, 0, textures[i]};
    }
    gfx::PipelineDesc p;
    p.shader = gfx::make_shader(d);
    // The compositors draw into a colour target without depth; pass and pipeline formats have to
    // match.
    p.depth.format = gfx::PixelFormat::none;
    p.colors[0].format = gfx::PixelFormat::rgba8;
    p.label = label;
    return gfx::make_pipeline(p);
}

}  // namespace

// Must run before draw_pipeline or composite_paint can have an effect. It prepares descriptions
// for the car kinds, while the compositors are made at once because nothing in them varies.
void Car::init_pipelines(gfx::PixelFormat color_format, int samples) {
    for (int kind = 0; kind < kCarKinds; ++kind) {
        gfx::PipelineDesc& d = g_draw_desc[kind];
        d = model_pipeline_desc(make_car_shader(kind), color_format, samples, kPrograms[kind].label);
        // Only counter-clockwise triangles are drawn.
        d.cull_mode = gfx::CullMode::front;
        d.face_winding = gfx::FaceWinding::cw;
    }
    const char* paint[4] = {"t_base", "t_mask", "t_vinyl", "t_vmask"};
    const char* spec[4] = {"t_specbase", "t_mask", "t_vinyl", "t_vspec"};
    const char* shape[1] = {"t_shape"};
    // The sizes are again 16 bytes per vec4: four for the colour block, one each for the other
    // two.
    g_blend_pip = make_compositor("color_blend_shader", kColorBlendFs, "blend_params", 64, paint, 4);
    g_spec_pip = make_compositor("spec_blend_shader", kSpecBlendFs, "spec_params", 16, spec, 4);
    g_neon_blend_pip = make_compositor("neon_blend_shader", kNeonBlendFs, "neon_blend_params", 16, shape, 1);
    // Cached pipelines were built from the previous descriptions and shaders; keeping them would
    // let draw_pipeline return those after a new set-up.
    g_draw_pips.clear();
    Plate::init_pipelines();
}

// Returns the pipeline for a kind, blend word and depth-write flag in the current pass, making it
// on first use. An unknown kind gives an empty handle.
gfx::Pipeline draw_pipeline(int kind, uint16_t blend, bool depth_write) {
    if (kind < 0 || kind >= kCarKinds) return {};
    const int samples = pass_samples();
    // Kind takes bits 0 to 3, blend 4 to 11, depth write bit 12 and the sample count starts at bit
    // 16. Kind 3, blend 0x21, depth write and 4 samples give 3 + 528 + 4096 + 262144 = 266771.
    // More than 16 kinds would run into the blend bits.
    const uint32_t key = uint32_t(kind) + (blend & 0xFFu) * 16u + (depth_write ? 4096u : 0u) +
                         (uint32_t(samples) & 0xFFFFu) * 65536u;
    if (const auto it = g_draw_pips.find(key); it != g_draw_pips.end()) return it->second;
    gfx::PipelineDesc d = g_draw_desc[kind];
    // The pass may have another sample count than the one given to init_pipelines, and a pipeline
    // must match its pass.
    d.sample_count = samples;
    d.depth.write_enabled = depth_write;
    set_scene_targets(d, blend);
    const gfx::Pipeline pip = gfx::make_pipeline(d);
    g_draw_pips.emplace(key, pip);
    return pip;
}

// Before init_pipelines these handles are unset, which full_screen_pass tests for.
gfx::Pipeline car_blend_pipeline() { return g_blend_pip; }
gfx::Pipeline car_spec_pipeline() { return g_spec_pip; }
gfx::Pipeline car_neon_blend_pipeline() { return g_neon_blend_pip; }
// Counts the cached draw pipelines; the three compositors are not included.
size_t car_pipeline_count() { return g_draw_pips.size(); }

}  // namespace vl
