/*
 * Draws one night-lit course item: night_roles sorts the material's texture references into roles
 * by night kind, and night_draw turns the roles into texture slots, packs the two uniform blocks
 * as plain float arrays and issues the draw. The night and water programs share the vertex source
 * and the fragment head and are kept until gpu_generation() changes. The float arrays match the
 * GLSL blocks by position alone, so a change to one has to be made in the other. The caller's
 * pipeline has to be applied before night_draw runs.
 */
#include "gpu/night_draw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "data/folders.h"
#include "gpu/arena.h"
#include "gpu/pass_kit.h"
#include "gpu/samplers.h"

namespace vl {

namespace {

// v_screen is left undivided so that the fragment stage divides by w per pixel; clip x = 0 then
// gives 0.5. Scrolling counts key.x in frames and the speed per second: speed 0.5 at frame 180
// moves the texture 1.5, of which the fraction 0.5 is kept, so the offset stays below 1. The small
// constant added to q keeps a zero speed from dividing by zero, and its rate of 0 leaves the plain
// coordinates. v_window rises from 0.5 at the eye to 1 at a depth of about 380.
const char* const kVs =
    "#version 330\n"
    "layout(location = 0) in vec3 a_position;\n"
    "layout(location = 1) in vec3 a_normal;\n"
    "layout(location = 2) in vec4 a_colour;\n"
    "layout(location = 3) in vec2 a_uv0;\n"
    "layout(location = 4) in vec2 a_uv1;\n"
    "layout(location = 5) in vec3 a_bitangent;\n"
    "layout(location = 6) in vec3 a_tangent;\n"
    "layout(std140) uniform night_vs_params {\n"
    "    mat4 world; mat4 mvp; mat4 light_l; mat4 light_r;\n"
    "    vec4 eye; vec4 fog_near; vec4 fog_far; vec4 fog_param; vec4 ref_param; vec4 scroll; vec4 key;\n"
    "};\n"
    "out vec4 v_colour;\n"
    "out vec4 v_uv;\n"
    "out vec4 v_view;\n"
    "out vec4 v_normal;\n"
    "out vec3 v_bitangent;\n"
    "out vec3 v_tangent;\n"
    "out vec4 v_light_l;\n"
    "out vec4 v_light_r;\n"
    "out vec4 v_screen;\n"
    "out vec4 v_scrolled;\n"
    "out float v_window;\n"
    "out vec4 v_fog;\n"
    "%FOG%"
    // The fractional part that keeps the sign of its argument.
    "vec4 frac_signed(vec4 x) { return sign(x) * fract(abs(x)); }\n"
    "void main() {\n"
    "    vec4 clip = mvp * vec4(a_position, 1.0);\n"
    "    vec4 p = world * vec4(a_position, 1.0);\n"
    "    gl_Position = clip;\n"
    "    v_colour = a_colour;\n"
    "    v_uv = vec4(a_uv0, a_uv1);\n"
    "    v_view = vec4(p.xyz - eye.xyz, ref_param.y);\n"
    "    v_normal = vec4((world * vec4(a_normal, 0.0)).xyz, ref_param.w);\n"
    "    v_bitangent = (world * vec4(a_bitangent, 0.0)).xyz;\n"
    "    v_tangent = (world * vec4(a_tangent, 0.0)).xyz;\n"
    "    v_light_l = light_l * p;\n"
    "    v_light_r = light_r * p;\n"
    "    v_screen = vec4(0.5 * (clip.x + clip.w), 0.5 * (clip.y + clip.w), clip.z, clip.w);\n"
    "    vec4 s = scroll * 0.016667;\n"
    "    vec4 q = s + 0.000001;\n"
    "    vec4 rate = vec4(q.x != 0.0 ? s.x / q.x : 0.0, q.y != 0.0 ? s.y / q.y : 0.0,\n"
    "                     q.z != 0.0 ? s.z / q.z : 0.0, q.w != 0.0 ? s.w / q.w : 0.0);\n"
    "    v_scrolled = rate * frac_signed(key.x * q) + a_uv0.xyxy;\n"
    "    v_window = clamp(clip.w * 0.002632, 0.0, 1.0) * 0.5 + 0.5;\n"
    "    v_fog = vl_fog(fog_near, fog_far, fog_param, clip.w);\n"
    "}\n";

// Shared by both programs, which end in finish(). The alpha test comes first, so cut-out texels
// leave no item id either. Pass kind 3 writes the id as two bytes: 300 becomes red 44 and green 1.
// Otherwise fog goes into o_fogged only, and o_colour stays without it. In glow_of, 128 is neutral
// and lower values are negative; only a full 255 takes the boost, so with a boost of 15 it gives
// about 7.5.
const char* const kFsHead =
    "#version 330\n"
    "layout(std140) uniform night_ps_params { vec4 fog_power; vec4 alpha; vec4 mode; vec4 lod0; vec4 lod1; };\n"
    "in vec4 v_colour;\n"
    "in vec4 v_uv;\n"
    "in vec4 v_view;\n"
    "in vec4 v_normal;\n"
    "in vec3 v_bitangent;\n"
    "in vec3 v_tangent;\n"
    "in vec4 v_light_l;\n"
    "in vec4 v_light_r;\n"
    "in vec4 v_screen;\n"
    "in vec4 v_scrolled;\n"
    "in float v_window;\n"
    "in vec4 v_fog;\n"
    "layout(location = 0) out vec4 o_colour;\n"
    "layout(location = 1) out vec4 o_glow;\n"
    "layout(location = 2) out vec4 o_fogged;\n"
    "%ALPHA%"
    // A zero vector stays zero rather than becoming a non-number.
    "vec3 unit(vec3 v) { float l = length(v); return l > 0.0 ? v / l : vec3(0.0); }\n"
    "float glow_of(float g255) {\n"
    "    return (g255 - 128.0) * 0.003922 + clamp(trunc(g255 - 254.0), 0.0, 1.0) * (mode.z - 1.0) * 0.5;\n"
    "}\n"
    "void finish(vec3 c, float a, float glow) {\n"
    "    if (!vl_alpha_pass(a, alpha.x, alpha.z)) discard;\n"
    "    if (alpha.y > 2.5) {\n"
    "        vec4 id = vec4(mod(alpha.w, 256.0) / 255.0, floor(alpha.w / 256.0) / 255.0, 0.0, 1.0);\n"
    "        o_colour = id;\n"
    "        o_fogged = id;\n"
    "        o_glow = vec4(0.0);\n"
    "        return;\n"
    "    }\n"
    "    o_colour = vec4(c, a);\n"
    "    o_glow = vec4(vec3(glow), a);\n"
    "    o_fogged = vec4(mix(c, v_fog.rgb, v_fog.a * fog_power.x), a);\n"
    "}\n";

// The kind selects the branch: 1 plain, 2 masked lamp light, 3 to 7 cube reflection, 8 to 10
// screen reflection. Kinds 4 and 6 add the cube colour, while 3, 5 and 7 blend towards it by the
// mask. From kind 9 on the vertex alpha is a blend weight for the layer, so opacity comes from the
// diffuse texture alone. lamp() returns before dividing by q.w when a point is nearer than 1 or
// behind; at distance 100 the light has fallen to a third.
const char* const kNightFs =
    "uniform sampler2D t_diffuse;\n"
    "uniform sampler2D t_glow;\n"
    "uniform sampler2D t_mask;\n"
    "uniform samplerCube t_cube;\n"
    "uniform sampler2D t_layer;\n"
    "uniform sampler2D t_mask2;\n"
    "uniform sampler2D t_reflection;\n"
    "uniform sampler2D t_pattern;\n"
    "vec3 lamp(vec4 q) {\n"
    "    float a = q.z >= 1.0 ? 1.0 / (1.0 + 0.01 * q.z + 0.0001 * q.z * q.z) : 0.0;\n"
    "    if (a == 0.0) return vec3(0.0);\n"
    "    vec4 t = texture(t_pattern, q.xy / q.w);\n"
    "    return t.rgb * t.a * a;\n"
    "}\n"
    "void main() {\n"
    "    int k = int(floor(mode.x + 0.5));\n"
    "    vec3 h = mode.w > 0.5 ? lamp(v_light_l) + lamp(v_light_r) : vec3(0.0);\n"
    "    vec4 D = texture(t_diffuse, v_uv.xy, lod0.x);\n"
    "    vec4 V = v_colour;\n"
    "    vec4 C = D * V;\n"
    "    float G = 0.0;\n"
    "    if (mode.y > 0.5) {\n"
    "        float g = texture(t_glow, v_uv.xy, lod0.y).x;\n"
    "        if (k == 7) g *= v_window;\n"
    "        G = glow_of(g * 255.0);\n"
    "    }\n"
    "    vec3 c;\n"
    "    float a;\n"
    "    float extra = 0.0;\n"
    "    if (k == 1) {\n"
    "        c = D.rgb * V.rgb + h;\n"
    "        a = D.a * V.a;\n"
    "    } else if (k <= 2) {\n"
    "        float m = texture(t_mask, v_uv.xy, lod0.z).x;\n"
    "        c = h * m * (((C.rgb * 255.0 - 127.0) * 20.13 + 2381.25) * 0.003922 - C.rgb) + C.rgb;\n"
    "        a = C.a;\n"
    "    } else if (k <= 7) {\n"
    "        float m = texture(t_mask, v_uv.xy, lod0.z).x;\n"
    "        vec3 n = unit(v_normal.xyz);\n"
    "        vec3 v = unit(v_view.xyz);\n"
    "        vec3 r = unit(v - 2.0 * dot(v, n) * n);\n"
    "        vec3 dir = unit(vec3(r.x, r.y * v_normal.w + v_view.w, r.z));\n"
    "        vec4 E = texture(t_cube, dir, lod0.w);\n"
    "        vec3 b;\n"
    "        if (k <= 4) {\n"
    "            b = D.rgb * V.rgb + h;\n"
    "            a = D.a * V.a;\n"
    "        } else if (k == 7) {\n"
    "            b = C.rgb;\n"
    "            a = C.a;\n"
    "        } else {\n"
    "            b = h * m + C.rgb;\n"
    "            a = C.a;\n"
    "        }\n"
    "        c = (k == 4 || k == 6) ? E.rgb * m + b : (E.rgb - b) * m + b;\n"
    "        extra = (E.a * 255.0 - 128.0) * m * 0.003922;\n"
    "    } else {\n"
    "        vec3 base = D.rgb;\n"
    "        if (k >= 9) {\n"
    "            vec4 L = texture(t_layer, v_uv.zw, lod1.x);\n"
    "            base = (L.rgb - D.rgb) * (L.a * V.a) + D.rgb;\n"
    "        }\n"
    "        float m = texture(t_mask, v_uv.xy, lod0.z).x;\n"
    "        float mp = m;\n"
    "        float mh = m;\n"
    "        if (k == 10) {\n"
    "            float m2 = V.a * (texture(t_mask2, v_uv.xy, lod1.y).x - m) + m;\n"
    "            mp = m2 * V.r;\n"
    "            mh = mp;\n"
    "        }\n"
    "        c = texture(t_reflection, v_screen.xy / v_screen.w).rgb * mp + base * (h + V.rgb) + h * (mh + 0.5);\n"
    "        a = D.a;\n"
    "    }\n"
    "    finish(c, a * 1.003922, extra + G);\n"
    "}\n";

// Adds the two scrolling normal maps, turns the sum into world space and shifts the reflection
// lookup by its x and z. The factor on that shift runs from 0.05 to 0.2, as the clamped dot
// product goes from 0 to 1. The water colour's alpha then sets how much of the reflection shows.
const char* const kWaterFs =
    "uniform sampler2D t_diffuse;\n"
    "uniform sampler2D t_normal1;\n"
    "uniform sampler2D t_normal2;\n"
    "uniform sampler2D t_reflection;\n"
    "uniform sampler2D t_glow;\n"
    "void main() {\n"
    "    vec4 C = texture(t_diffuse, v_uv.xy, lod0.x) * v_colour;\n"
    "    vec4 A = texture(t_normal1, v_scrolled.xy, lod0.y);\n"
    "    vec4 B = texture(t_normal2, v_scrolled.zw, lod0.z);\n"
    "    vec3 N = unit(2.0 * B.xyz + (2.0 * A.xyz - 1.0) - 1.0);\n"
    "    vec3 W = unit(v_normal.xyz) * N.z + unit(v_tangent) * N.x + unit(v_bitangent) * N.y;\n"
    "    vec2 at = v_screen.xy / v_screen.w + W.xz * ((clamp(dot(v_view.xyz, W), 0.0, 1.0) * 3.0 + 1.0) * 0.05);\n"
    "    vec4 R = texture(t_reflection, at);\n"
    "    float G = mode.y > 0.5 ? glow_of(texture(t_glow, v_uv.xy, lod0.w).x * 255.0) : 0.0;\n"
    "    finish((R.rgb - C.rgb) * C.a + C.rgb, C.a * 1.003922, G);\n"
    "}\n";

// Replaces the first occurrence only. The mark has to be in the text: std::string::replace throws
// out_of_range when find returns npos.
std::string replaced(std::string s, const char* mark, const char* with) {
    s.replace(s.find(mark), std::strlen(mark), with);
    return s;
}

// The shader handles belong to the GPU set-up numbered by generation and mean nothing in another.
struct Programs {
    uint32_t generation = 0;
    gfx::Shader night, water;
};

// Builds both programs on the first call after the generation changes. Until the generation first
// leaves 0 it equals the initial value, so callers get empty handles and nothing is compiled.
Programs& programs() {
    static std::mutex mutex;
    static Programs p;
    std::lock_guard<std::mutex> lock(mutex);
    const uint32_t g = gpu_generation();
    if (p.generation == g) return p;
    p = Programs{};
    p.generation = g;
    // These strings have to live until both make_shader calls are done, since the description
    // holds only their c_str pointers.
    const std::string vs = replaced(kVs, "%FOG%", kGlslFog);
    const std::string head = replaced(kFsHead, "%ALPHA%", kGlslAlpha);
    const std::string night_fs = head + kNightFs, water_fs = head + kWaterFs;
    gfx::ShaderDesc d;
    d.vertex_source = vs.c_str();
    // 368 bytes are four matrices and seven vec4, the 92 floats that night_draw fills; 80 bytes
    // are its 20 fragment floats.
    d.uniform_blocks[0] = {gfx::Stage::vertex, 368, "night_vs_params"};
    d.uniform_blocks[1] = {gfx::Stage::fragment, 80, "night_ps_params"};
    static const char* const kNight[8] = {"t_diffuse", "t_glow",  "t_mask",       "t_cube",
                                          "t_layer",   "t_mask2", "t_reflection", "t_pattern"};
    for (int i = 0; i < 8; ++i) {
        d.textures[i] = {gfx::Stage::fragment, i == 3 ? gfx::ImageType::cube : gfx::ImageType::image2d,
                         gfx::SampleType::float_};
        d.samplers[i] = {gfx::Stage::fragment};
        d.texture_samplers[i] = {gfx::Stage::fragment, i, i, kNight[i]};
    }
    d.fragment_source = night_fs.c_str();
    d.label = "night_shader";
    p.night = gfx::make_shader(d);

    static const char* const kWater[5] = {"t_diffuse", "t_normal1", "t_normal2", "t_reflection", "t_glow"};
    // The description is reused, so all eight night slots are cleared first; otherwise slots 5 to
    // 7 would stay declared in the five-texture water program. The vertex source and both uniform
    // blocks carry over on purpose.
    for (int i = 0; i < 8; ++i) {
        d.textures[i] = {};
        d.samplers[i] = {};
        d.texture_samplers[i] = {};
    }
    for (int i = 0; i < 5; ++i) {
        d.textures[i] = {gfx::Stage::fragment, gfx::ImageType::image2d, gfx::SampleType::float_};
        d.samplers[i] = {gfx::Stage::fragment};
        d.texture_samplers[i] = {gfx::Stage::fragment, i, i, kWater[i]};
    }
    d.fragment_source = water_fs.c_str();
    d.label = "night_water_shader";
    p.water = gfx::make_shader(d);
    return p;
}

// The library's texture for a reference, when it exists and is flat.
const GpuTexture* flat(const TextureLib* lib, const NudTexRef* ref) {
    // A cube map is turned down because its view does not fit a slot declared as a 2D image.
    const GpuTexture* t = lib && ref ? lib->get(ref->id) : nullptr;
    return t && !t->cube ? t : nullptr;
}

gfx::View view_or(const GpuTexture* t, const GpuTexture* fallback) {
    if (t) return t->view;
    return fallback ? fallback->view : gfx::View{};
}

}  // namespace

gfx::Shader night_shader() { return programs().night; }
gfx::Shader night_water_shader() { return programs().water; }

// The position in the list is the reference's index in the material, so order matters. Water uses
// the numbers differently: roles 1 and 2 are its two normal maps, and its glow texture is role 5,
// second in the list when present.
std::vector<int> night_roles(int kind, bool no_glow) {
    switch (kind) {
        case 1: return no_glow ? std::vector<int>{0} : std::vector<int>{0, 1};
        case 2:
        case 8: return no_glow ? std::vector<int>{0, 2} : std::vector<int>{0, 1, 2};
        case 9: return no_glow ? std::vector<int>{0, 2, 4} : std::vector<int>{0, 1, 2, 4};
        case 10: return no_glow ? std::vector<int>{0, 2, 4, 5} : std::vector<int>{0, 1, 2, 4, 5};
        case 11: return no_glow ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 5, 1, 2};
        default: return no_glow ? std::vector<int>{0, 2, 3} : std::vector<int>{0, 1, 2, 3};
    }
}

// This is the place of role 3 in the default rows of night_roles, {0, 2, 3} and {0, 1, 2, 3}, and
// has to change with them.
int night_cube_index(int kind, bool no_glow) {
    if (kind < 3 || kind > 7) return -1;
    return no_glow ? 2 : 3;
}

// Reloaded when the generation changes, as its textures belong to one GPU set-up. In generation 0
// the library stays empty, and night_draw then binds its black texture.
const TextureLib& headlight_pattern() {
    static std::mutex mutex;
    static std::unique_ptr<TextureLib> lib;
    static uint32_t generation = 0;
    std::lock_guard<std::mutex> lock(mutex);
    const uint32_t g = gpu_generation();
    if (!lib || generation != g) {
        generation = g;
        lib = std::make_unique<TextureLib>();
        if (g != 0) {
            GpuKeep keep;  // the pattern outlives every race
            lib->add_file(game_root() + "/data/shader/tex/shader.nut");
        }
    }
    return *lib;
}

void night_draw(const NightDraw& d) {
    if (!d.item) return;
    const DrawItem& item = *d.item;
    const NudMaterial& m = item.material;
    const bool water = d.kind == 11;

    // The i-th texture reference fills the i-th role of the kind's list.
    const NudTexRef* role[6] = {};
    const std::vector<int> roles = night_roles(d.kind, d.no_glow);
    // Stops at the shorter of the two lists. Kind 9 with glow and only three references fills
    // roles 0, 1 and 2 and leaves the layer, role 4, null.
    for (size_t i = 0; i < roles.size() && i < m.textures.size(); ++i) role[roles[i]] = &m.textures[i];
    auto lod = [&](int r) { return role[r] ? role[r]->scalar20 : 0.0f; };

    gfx::Bindings b = item_bindings(item);
    const GpuTexture* refl = d.reflection && !d.reflection->cube && !d.reflection->empty() ? d.reflection : nullptr;
    // Water slots follow the kWater order, not the role numbers: slot 3 is the reflection and slot
    // 4 takes role 5.
    if (water) {
        b.textures[0] = view_or(flat(d.lib, role[0]), d.white);
        b.textures[1] = view_or(flat(d.lib, role[1]), d.flat_normal);
        b.textures[2] = view_or(flat(d.lib, role[2]), d.flat_normal);
        b.textures[3] = view_or(refl, d.clear);
        b.textures[4] = view_or(flat(d.lib, role[5]), d.black);
        b.samplers[0] = sampler_for(role[0]);
        b.samplers[1] = sampler_for(role[1]);
        b.samplers[2] = sampler_for(role[2]);
        b.samplers[3] = sampler_clamp_linear();
        b.samplers[4] = sampler_for(role[5]);
    } else {
        b.textures[0] = view_or(flat(d.lib, role[0]), d.white);
        for (int r : {1, 2, 4, 5}) b.textures[r] = view_or(flat(d.lib, role[r]), d.black);
        // Not looked up through flat(), which would reject the very shape this slot needs.
        const GpuTexture* cube = d.lib && role[3] ? d.lib->get(role[3]->id) : nullptr;
        b.textures[3] = view_or(cube && cube->cube ? cube : nullptr, d.grey_cube);
        b.textures[6] = view_or(refl, d.clear);
        const GpuTexture* pattern = headlight_pattern().get(1);
        b.textures[7] = view_or(pattern && !pattern->cube ? pattern : nullptr, d.black);
        for (int r = 0; r < 6; ++r) b.samplers[r] = sampler_for(role[r]);
        b.samplers[6] = b.samplers[7] = sampler_clamp_linear();
    }
    gfx::apply_bindings(b);

    // With the lamps off both light matrices stay zero, and the same flag in mode.w keeps the
    // shader from evaluating them.
    const bool lamps = d.headlights && d.headlights->on;
    // Float offsets follow night_vs_params: world 0, mvp 16, lamps 32 and 48, eye 64, fog 68 to
    // 79, ref_param 80, scroll 84, key 88. Zero filling covers absent lighting and the unused rest
    // of key.
    float vs[92] = {};
    put_mat(vs, d.world);
    put_mat(vs + 16, d.mvp);
    if (lamps) {
        put_mat(vs + 32, d.headlights->left);
        put_mat(vs + 48, d.headlights->right);
    }
    const float eye[4] = {d.eye.x, d.eye.y, d.eye.z, 1};
    std::memcpy(vs + 64, eye, 16);
    if (d.lighting) {
        std::memcpy(vs + 68, d.lighting->fog_near, 16);
        std::memcpy(vs + 72, d.lighting->fog_far, 16);
        std::memcpy(vs + 76, d.lighting->fog_param, 16);
    }
    // Bends the cube lookup: the shader takes the reflected y times 1.19 minus 0.26, so a level
    // reflection samples slightly below the horizon.
    const float ref_param[4] = {0, -0.26f, 0, 1.19f};
    std::memcpy(vs + 80, ref_param, 16);
    const float scroll[4] = {mat_param(m, "NU_SCROLLSPEED1", 0, 0), mat_param(m, "NU_SCROLLSPEED1", 1, 0),
                             mat_param(m, "NU_SCROLLSPEED2", 0, 0), mat_param(m, "NU_SCROLLSPEED2", 1, 0)};
    std::memcpy(vs + 84, scroll, 16);
    vs[88] = d.time;
    gfx::apply_uniforms(0, {vs, sizeof vs});

    // Three vec4 in block order, fog_power, alpha and mode; the remaining eight floats are the
    // texture level biases set below.
    float fs[20] = {mat_param(m, "NU_FOGPOWER", 0, 1.0f), 0, 0, 0,
                    float(mat_word16(m)) / 255.0f, float(d.pass_kind), mat_alpha_code(m), d.item_id,
                    float(d.kind), d.no_glow ? 0.0f : 1.0f, d.glow_boost, lamps ? 1.0f : 0.0f};
    // lod0.w changes meaning with the program: the water glow's bias here, the cube map's in the
    // night shader.
    if (water) {
        fs[12] = lod(0), fs[13] = lod(1), fs[14] = lod(2), fs[15] = lod(5);
    } else {
        fs[12] = lod(0), fs[13] = lod(1), fs[14] = lod(2), fs[15] = lod(3);
        fs[16] = lod(4), fs[17] = lod(5);
    }
    gfx::apply_uniforms(1, {fs, sizeof fs});
    gfx::draw(0, item.index_count, 1);
}

}  // namespace vl
