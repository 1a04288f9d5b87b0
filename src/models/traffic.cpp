/*
 * Places traffic cars as entries, one per sub-model, and draws them with two fragment programs,
 * one plain and one with an environment reflection. load_model reads a model and keeps it by name,
 * add and add_car append entries that point into it, and draw either renders them at once or
 * queues them in the draw sink. Pipelines are built on first use from the templates init_pipelines
 * makes, so that call has to precede drawing. An entry's index is both its identity in pass 3 and
 * the argument of describe, so entries must keep their places between the two.
 */
#include "models/traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "data/car_path.h"
#include "data/lua_params.h"
#include "gpu/draw_list.h"
#include "gpu/pass_kit.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"
#include "models/scene_pipeline.h"

namespace vl {

// Reads NAME:SUB:NUMBERS, where SUB is a sub-model number or the word "car" (slot -1) and NUMBERS
// holds the 16 matrix values in storage order. A 17th number, the tyre spin, is accepted with slot
// -1 alone. The spec is written only after the checks have passed, so a false result leaves it as
// it was.
bool parse_traffic_spec(const std::string& text, TrafficSpec& spec) {
    const size_t first = text.find(':');
    if (text.empty() || first == std::string::npos || first + 1 == text.size()) return false;
    const size_t second = text.find(':', first + 1);
    if (second == std::string::npos) return false;
    const std::string name = text.substr(0, first);
    const std::string sub = text.substr(first + 1, second - first - 1);
    long slot = sub == "car" ? -1 : std::strtol(sub.c_str(), nullptr, 10);
    // A long is wider than an int on some platforms. Holding the value to the int range turns
    // 5000000000 into 2147483647 instead of letting the cast below wrap it.
    if (slot < -2147483647L - 1 || slot > 2147483647L) slot = slot < 0 ? -2147483647L - 1 : 2147483647L;
    const std::vector<float> numbers = numbers_in(std::string_view(text).substr(second + 1));
    if (name.empty() || !(numbers.size() == 16 || (numbers.size() == 17 && slot == -1))) return false;
    spec.name = name;
    spec.slot = static_cast<int>(slot);
    for (int i = 0; i < 16; ++i) spec.matrix.m[i] = numbers[i];
    spec.spin = numbers.size() == 17 ? numbers[16] : 0.0f;
    return true;
}

namespace {

// Compared with a material's whole flags word, not bit by bit. An exact kReflective picks the
// reflecting program; other values take the plain one, with a log line when they are not kPlain
// either.
constexpr uint32_t kReflective = 0x1000000Fu;
constexpr uint32_t kPlain = 0x10000009u;
constexpr float kNear = 150.0f;    // beyond: the low-detail body
constexpr float kHidden = 3500.0f;  // from here: not queued

// Shared by both fragment stages, after their inputs and outputs.
const char* kCommonFs = R"(
uniform sampler2D t_diffuse;
// Pass 3 writes the item's identity number instead of its colour.
void identity_out(float id) {
    vec4 c = vec4(mod(id, 256.0) / 255.0, floor(id / 256.0) / 255.0, 0.0, 1.0);
    o_color = c;
    o_fog = c;
    o_glow = vec4(0.0);
}
)";

// Sums three directional lights and the ambient. draw_item fills in the first light only, so the
// other two stay black and add nothing. The alpha test runs before the identity branch, so texels
// cut out of the picture write no identity either.
const char* kLambFs = R"(
layout(std140) uniform lamb_ps_params {
    vec4 light_dir, light_col, light_amb, light_dir1, light_col1, light_dir2, light_col2, alpha;
};
void main() {
    vec4 base = texture(t_diffuse, v_uv) * v_color;
    float a = base.a * 1.003922;
    if (!vl_alpha_pass_strict(a, alpha.x, alpha.y)) discard;
    if (alpha.z > 2.5) {
        identity_out(alpha.w);
        return;
    }
    vec3 n = normalize(v_normal);
    vec3 l = light_col.rgb * clamp(dot(n, light_dir.xyz), 0.0, 1.0) +
             light_col1.rgb * clamp(dot(n, light_dir1.xyz), 0.0, 1.0) +
             light_col2.rgb * clamp(dot(n, light_dir2.xyz), 0.0, 1.0) + light_amb.rgb;
    vec3 lit = base.rgb * l;
    o_color = vec4(lit, a);
    o_glow = vec4(0.0, 0.0, 0.0, a);
    o_fog = vec4(lit + (v_fog.rgb - lit) * v_fog.a, a);
}
)";

// mask.r scales the highlight and mask.g blends the lit base towards the environment: 0 keeps the
// base, 1 replaces it. The highlight is skipped unless r is above 0, as pow is undefined for a
// negative base. With the env_color of 5 and -6 that draw_item sets, a channel of E at 254/255
// gives -762 + 635 + 127 = 0, so glow starts above that and full white reaches about 0.2.
const char* kSimpleFs = R"(
layout(std140) uniform simple_ps_params {
    vec4 light_dir, light_col, light_amb, power, env_offset, env_color, alpha;
};
uniform sampler2D t_mask;
uniform sampler2D t_env;
void main() {
    vec4 base = texture(t_diffuse, v_uv) * v_color;
    float a = base.a * 1.003922;
    if (!vl_alpha_pass_strict(a, alpha.x, alpha.y)) discard;
    if (alpha.z > 2.5) {
        identity_out(alpha.w);
        return;
    }
    vec3 n = normalize(v_normal), v = normalize(v_view);
    float d = dot(n, light_dir.xyz);
    float r = dot(v - 2.0 * dot(v, n) * n, light_dir.xyz);
    float s = (d >= 0.0 && r > 0.0) ? pow(r, power.x) : 0.0;
    vec2 e = clamp((vec2(-0.5 * v_refl.x, 0.5 * v_refl.y) + env_offset.xy + 0.5) * env_offset.zw, 0.0, 1.0);
    vec3 E = texture(t_env, vec2(e.x, 1.0 - e.y)).rgb;
    vec4 mask = texture(t_mask, v_uv);
    vec3 D = light_col.rgb * max(d, 0.0) + light_amb.rgb;
    vec3 c = light_col.rgb * s * mask.r + (E - D * base.rgb) * mask.g + base.rgb * D;
    vec3 g3 = clamp((env_color.y * 127.0 + (E * 255.0 - 127.0) * env_color.x + 127.0) * 0.003922, 0.0, 1.0);
    float g = 10.0 * (g3.r + g3.g + g3.b) / 3.0;
    o_color = vec4(c, a);
    o_glow = vec4(g, g, g, a);
    o_fog = vec4(c + (v_fog.rgb - c) * v_fog.a, a);
}
)";

// Byte image of the lamb_ps_params block. Under std140 a vec4 takes 16 bytes without padding, so
// the float[4] members line up as long as both lists keep the same order.
struct LambParams {
    float light_dir[4], light_col[4], light_amb[4], light_dir1[4], light_col1[4], light_dir2[4], light_col2[4];
    float alpha[4];
};
static_assert(sizeof(LambParams) == 128);

// Byte image of the simple_ps_params block. The size check catches an added or dropped member but
// not two that are swapped, so change the order here and in the shader text together.
struct SimpleParams {
    float light_dir[4], light_col[4], light_amb[4], power[4], env_offset[4], env_color[4], alpha[4];
};
static_assert(sizeof(SimpleParams) == 112);

// Templates by program, 0 plain and 1 reflecting; pipeline_for copies one and sets what depends on
// the material, the pass and the sample count.
gfx::PipelineDesc g_base[2];
// Built pipelines by traffic_pipeline_key. One that failed to build is kept as well, so it is not
// tried again for each draw; draw_item skips it by its state.
std::map<uint32_t, gfx::Pipeline> g_pips;

// Joins the pieces in order of dependence: identity_out in kCommonFs writes the scene outputs, so
// the head that declares them goes before it, and the chosen main comes last.
gfx::Shader make_program(bool reflective) {
    std::string fs = "#version 330\n";
    fs += kGlslAlphaStrict;
    fs += scene_model_fs_head();
    fs += kCommonFs;
    fs += reflective ? kSimpleFs : kLambFs;
    const std::string vs = scene_model_vs("traffic_vs_params");
    gfx::ShaderDesc d;
    // The description keeps bare pointers into vs and fs, so both strings have to live until
    // make_shader returns.
    d.vertex_source = vs.c_str();
    d.fragment_source = fs.c_str();
    d.label = reflective ? "traffic_simple_shader" : "traffic_lamb_shader";
    d.uniform_blocks[0] = {gfx::Stage::vertex, sizeof(SceneVsParams), "traffic_vs_params"};
    const gfx::Stage f = gfx::Stage::fragment;
    d.uniform_blocks[1] = reflective ? gfx::ShaderUniformBlock{f, sizeof(SimpleParams), "simple_ps_params"}
                                     : gfx::ShaderUniformBlock{f, sizeof(LambParams), "lamb_ps_params"};
    d.textures[0] = {f};
    d.samplers[0] = {f};
    // Each entry names a texture slot, then a sampler slot. t_diffuse and t_mask share sampler 0
    // while t_env has sampler 1, and draw_item fills its bindings by these same numbers.
    d.texture_samplers[0] = {f, 0, 0, "t_diffuse"};
    if (reflective) {
        d.textures[1] = {f};
        d.textures[2] = {f};
        d.samplers[1] = {f};
        d.texture_samplers[1] = {f, 1, 0, "t_mask"};
        d.texture_samplers[2] = {f, 2, 1, "t_env"};
    }
    return gfx::make_shader(d);
}

// Turns cull 1, 2 and 3 into selector 0, 1 and 2, and other values into 0. traffic_pipeline_key
// repeats this mapping; if the two drift apart, materials with different culling can end up
// sharing one cached pipeline.
bool cull_from(uint16_t cull, int& selector) {
    selector = cull >= 1 && cull <= 3 ? cull - 1 : 0;
    return true;
}

gfx::Pipeline pipeline_for(const Traffic::Item& it, int pass) {
    const int samples = pass_samples();
    const uint32_t key = traffic_pipeline_key(it, pass, samples);
    if (const auto found = g_pips.find(key); found != g_pips.end()) return found->second;
    const NudMaterial& m = it.item->material;
    int selector = 0;
    cull_from(m.cull, selector);
    // Pass 3 overrides the material's blend and its depth-write bit: an identity mixed with what
    // lies behind it would read as a different number.
    const uint16_t blend = pass == 3 ? 0 : uint16_t(m.blend & 0xFFu);
    const bool depth_write = pass == 3 || !(m.raw8 & 4);
    gfx::PipelineDesc d = g_base[it.reflective ? 1 : 0];
    d.sample_count = samples;
    // A material cull of 2 therefore drops front faces, 3 drops back faces, and other values draw
    // both sides.
    d.cull_mode = selector == 1 ? gfx::CullMode::front : selector == 2 ? gfx::CullMode::back : gfx::CullMode::none;
    d.depth.write_enabled = depth_write;
    set_scene_targets(d, blend);
    const gfx::Pipeline pip = gfx::make_pipeline(d);
    g_pips.emplace(key, pip);
    return pip;
}

Vec3 translation(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }

// Matrices are stored by columns, with the translation in m[12] to m[14]. The point counts as
// having w = 1, and the bottom row is not used.
Vec3 transform(const Mat4& m, float x, float y, float z) {
    return {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12], m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13],
            m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]};
}

bool traffic_log() {
    // Looked up on the first call only, so a later change of the switch goes unnoticed until the
    // program restarts.
    static const bool on = switch_set("VL_TRAFFIC_LOG");
    return on;
}

// What every item of one draw call shares.
struct State {
    // The matrix, light values and textures are copies, so a draw queued in the sink can run after
    // the arguments of Traffic::draw are gone.
    DMat4 view_proj;
    Vec3 eye;
    float main_dir[4], shade_dir[4], shade_col[4], base_col[4], amb[4];
    float fog_near[4], fog_far[4], fog_param[4];
    const GpuTexture* env = nullptr;
    GpuTexture env_tex;
    const Lighting* lighting = nullptr;
    bool night = false;
    int pass = 0, id_base = 0;
    GpuTexture white, black;
};

State make_state(const DMat4& view_proj, const Vec3& eye, const Lighting& l, const GpuTexture& env, int pass,
                 int id_base, const GpuTexture& white, const GpuTexture& black) {
    State s;
    s.view_proj = view_proj;
    s.eye = eye;
    const float len = std::sqrt(l.light_dir[0] * l.light_dir[0] + l.light_dir[1] * l.light_dir[1] +
                                l.light_dir[2] * l.light_dir[2]);
    // A direction of zero length stays zero rather than dividing by zero, which leaves ambient
    // light alone on the unshaded entries.
    const float k = len > 0 ? 1.0f / len : 0.0f;
    set4(s.main_dir, l.light_dir[0] * k, l.light_dir[1] * k, l.light_dir[2] * k, 0);
    // In shade the light runs straight along the vertical axis, on the same side as the main
    // light: a main y of -0.7 gives (0, -1, 0), and 0 or more gives (0, 1, 0).
    set4(s.shade_dir, 0, s.main_dir[1] < 0 ? -1.0f : 1.0f, 0, 0);
    set4(s.shade_col, 0.4f * l.sun_col[0], 0.4f * l.sun_col[1], 0.4f * l.sun_col[2], l.sun_col[3]);
    std::memcpy(s.base_col, l.sun_col, sizeof s.base_col);
    std::memcpy(s.amb, l.sun_amb, sizeof s.amb);
    std::memcpy(s.fog_near, l.fog_near, sizeof s.fog_near);
    // The far fog colour is the lighting's far colour whole; taking its red alone would tint every
    // distant traffic car grey on a coloured fog.
    std::memcpy(s.fog_far, l.fog_far, sizeof s.fog_far);
    s.fog_far[3] = 0;
    std::memcpy(s.fog_param, l.fog_param, sizeof s.fog_param);
    // t_env is a 2D sampler, so a cube map cannot be bound to it; a cube or an empty environment
    // gives way to white.
    s.env_tex = env.cube || env.empty() ? white : env;
    s.night = l.night;
    s.pass = pass;
    s.id_base = id_base;
    s.white = white;
    s.black = black;
    return s;
}

// Finds a material's i-th texture for a 2D sampler. A list that is too short, an id the library
// lacks, an empty texture and a cube map all lead to the fallback. White as the base leaves the
// vertex colour unchanged, and black as the mask turns off highlight and reflection.
const GpuTexture& flat_or(const TextureLib& lib, const NudMaterial& m, size_t i, const GpuTexture& fallback) {
    if (i >= m.textures.size()) return fallback;
    const GpuTexture* t = lib.get(m.textures[i].id);
    return t && !t->empty() && !t->cube ? *t : fallback;
}

// The index is the entry's place in entries, not its place in the sorted order, and it is used
// only for the identity number.
void draw_item(const State& s, const Traffic::Item& it, int index) {
    const DrawItem& item = *it.item;
    const NudMaterial& m = item.material;
    const gfx::Pipeline pip = pipeline_for(it, s.pass);
    if (gfx::query_pipeline_state(pip) != gfx::State::valid) return;

    SceneVsParams vs{};
    put_mat(vs.world, it.matrix);
    put_mat(vs.mvp, s.view_proj * it.matrix);
    set4(vs.eye, s.eye.x, s.eye.y, s.eye.z, 1);
    std::memcpy(vs.fog_near, s.fog_near, sizeof vs.fog_near);
    std::memcpy(vs.fog_far, s.fog_far, sizeof vs.fog_far);
    std::memcpy(vs.fog_param, s.fog_param, sizeof vs.fog_param);

    float dir[4], col[4];
    // A light given with the entry wins over the shaded flag, because TrafficLight::step has
    // already worked the shade into it.
    if (it.has_light) {
        set4(dir, it.light[0], it.light[1], it.light[2], 0);
        set4(col, it.light[3], it.light[4], it.light[5], s.base_col[3]);
    } else if (it.shaded) {
        std::memcpy(dir, s.shade_dir, sizeof dir);
        std::memcpy(col, s.shade_col, sizeof col);
    } else {
        std::memcpy(dir, s.main_dir, sizeof dir);
        std::memcpy(col, s.base_col, sizeof col);
    }
    // x and y feed the alpha test: a raw16 of 128 becomes about 0.502, and raw14 is lowered by
    // one, with 0 mapped to 7. z is the pass. w is the identity, which identity_out splits into
    // two bytes: base 1000 and entry 7 make 1007, written as red 239 and green 3.
    const float alpha[4] = {float(m.raw16) / 255.0f, m.raw14 ? float(m.raw14 - 1) : 7.0f, float(s.pass),
                            float(s.id_base + index)};

    const NudTexRef* ref = m.textures.empty() ? nullptr : &m.textures[0];
    gfx::Bindings b = item_bindings(item);
    b.textures[0] = flat_or(it.model->lib, m, 0, s.white).view;
    b.samplers[0] = sampler_for(ref);
    gfx::apply_pipeline(pip);
    if (it.reflective) {
        b.textures[1] = flat_or(it.model->lib, m, 1, s.black).view;
        b.textures[2] = s.env_tex.view;
        b.samplers[1] = sampler_clamp_linear();
        gfx::apply_bindings(b);
        SimpleParams p{};
        std::memcpy(p.light_dir, dir, sizeof dir);
        std::memcpy(p.light_col, col, sizeof col);
        std::memcpy(p.light_amb, s.amb, sizeof p.light_amb);
        set4(p.power, 21, 0, 0, 0);
        std::memcpy(p.env_offset, s.night ? it.model->env_night : it.model->env_day, sizeof p.env_offset);
        set4(p.env_color, 5, -6, 0, 0);
        std::memcpy(p.alpha, alpha, sizeof alpha);
        gfx::apply_uniforms(0, {&vs, sizeof vs});
        gfx::apply_uniforms(1, {&p, sizeof p});
    } else {
        gfx::apply_bindings(b);
        LambParams p{};
        std::memcpy(p.light_dir, dir, sizeof dir);
        std::memcpy(p.light_col, col, sizeof col);
        std::memcpy(p.light_amb, s.amb, sizeof p.light_amb);
        std::memcpy(p.alpha, alpha, sizeof alpha);
        gfx::apply_uniforms(0, {&vs, sizeof vs});
        gfx::apply_uniforms(1, {&p, sizeof p});
    }
    gfx::draw(0, item.index_count, 1);
}

// Height is left out, so a car on a bridge right above the camera counts as near.
float dist_xz(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

// Picks the draw group from the low bits. With bit 0 clear the group is 0, which draw leaves
// unsorted; 1 gives group 2, 3 gives group 1 and 11 gives group 3.
int traffic_group(uint16_t src) {
    if (!(src & 1)) return 0;
    if (!(src & 2)) return 2;
    return src & 8 ? 3 : 1;
}

// Packs whatever pipeline_for varies into one number: program in bit 0, culling in bits 1 and 2,
// blend in bits 3 to 10, depth write in bit 11 and samples from bit 12. A reflecting item with
// cull 3, blend 1, depth write off and 4 samples gives 1 + 4 + 8 + 16384 = 16397. A new setting in
// pipeline_for needs a place here, or the cache returns the wrong pipeline.
uint32_t traffic_pipeline_key(const Traffic::Item& it, int pass, int samples) {
    const NudMaterial& m = it.item->material;
    const uint32_t selector = m.cull >= 1 && m.cull <= 3 ? m.cull - 1u : 0u;
    const uint32_t blend = pass == 3 ? 0u : (m.blend & 0xFFu);
    const uint32_t depth_write = pass == 3 || !(m.raw8 & 4) ? 1u : 0u;
    return (it.reflective ? 1u : 0u) | selector << 1 | blend << 3 | depth_write << 11 | uint32_t(samples) << 12;
}

size_t traffic_pipeline_count() { return g_pips.size(); }

// Moves the light 0.3 of the way to its target per call, so its pace follows the call rate and not
// the clock. Entering shade, a colour of 1.0 goes to 0.82, then 0.694, on its way to 0.4. With
// snap it takes the target at once, which suits a light that has no earlier value to start from.
void TrafficLight::step(bool shaded, const Lighting& l, bool snap) {
    const float td[3] = {shaded ? 0.0f : l.light_dir[0], l.light_dir[1], shaded ? 0.0f : l.light_dir[2]};
    const float k = shaded ? 0.4f : 1.0f;
    const float tc[3] = {l.sun_col[0] * k, l.sun_col[1] * k, l.sun_col[2] * k};
    for (int i = 0; i < 3; ++i) {
        dir[i] = snap ? td[i] : dir[i] + (td[i] - dir[i]) * 0.3f;
        colour[i] = snap ? tc[i] : colour[i] + (tc[i] - colour[i]) * 0.3f;
    }
    // A mix of two directions is usually shorter than either, so it is brought back to length 1; a
    // zero vector is left alone.
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (len > 0)
        for (float& d : dir) d /= len;
}

void Traffic::init_pipelines(gfx::PixelFormat colour, int samples) {
    for (int r = 0; r < 2; ++r)
        g_base[r] = model_pipeline_desc(make_program(r == 1), colour, samples,
                                        r == 1 ? "traffic_simple_shader" : "traffic_lamb_shader");
    // Cached pipelines come from the previous templates and would still be found by their keys, so
    // the cache is emptied with them.
    g_pips.clear();
}

// Returns the kept model when the name has been loaded before. A missing model gives null and is
// not remembered, so asking again repeats the file access and the message. Entries hold pointers
// to the model and its items, so a loaded model has to stay in place and unchanged while entries
// refer to it.
Traffic::Model* Traffic::load_model(const std::string& name) {
    // Made with the first load, which add and add_car go through before they append an entry, so
    // draw has both fallbacks ready.
    if (white.empty()) {
        white = make_solid(255, 255, 255, 255);
        black = make_solid(0, 0, 0, 0);
    }
    if (const auto it = models.find(name); it != models.end()) return it->second.get();
    const std::string folder = car_path("car_data/otherCar/");
    auto model = std::make_unique<Model>();
    model->name = name;
    model->items = load_draw_items(folder + name + ".mdl", [](uint32_t, const std::string&) { return true; });
    if (model->items.empty()) {
        std::fprintf(stderr, "traffic %s: no model (%s.mdl)\n", name.c_str(), (folder + name).c_str());
        return nullptr;
    }
    model->lib.add_file(folder + name + ".nut");
    const std::string param = car_path("shader/parameter/" + name + "_ShaderParameter.lua");
    read_env_param(param, false, model->env_day);
    read_env_param(param, true, model->env_night);
    // Missing textures are reported here, once per load; at draw time flat_or replaces them
    // without a word.
    for (const DrawItem& item : model->items)
        for (const NudTexRef& ref : item.material.textures)
            if (!model->lib.get(ref.id))
                std::fprintf(stderr, "traffic %s sub %d (%s): texture %08x missing\n", name.c_str(), int(item.index),
                             item.name.c_str(), ref.id);
    const std::vector<float> tyres = read_lua_block(car_path("position/pos/getTirePos_" + name + ".lua"), "TirePos");
    // Three numbers for the front tyres, then three for the rear. A shorter list leaves the
    // model's default offsets.
    if (tyres.size() >= 6) {
        model->tyre_front = {tyres[0], tyres[1], tyres[2]};
        model->tyre_rear = {tyres[3], tyres[4], tyres[5]};
    }
    Model* out = model.get();
    models[name] = std::move(model);
    return out;
}

// Appends one entry for each item of the model whose index is the given part, since a sub-model
// can consist of several, and returns how many there were. Zero means the model has no such part.
int Traffic::add_entry(const Model& model, int part, const Mat4& matrix, bool shaded, const Vec3& position,
                       const TrafficLight* light) {
    int added = 0;
    for (const DrawItem& item : model.items) {
        if (int64_t(item.index) != part) continue;
        const uint32_t flags = item.material.flags;
        if (flags != kReflective && flags != kPlain)
            std::fprintf(stderr, "traffic %s sub %d: flags %08x not in the traffic shader list, drawn as VtxLamb\n",
                         model.name.c_str(), part, flags);
        Item e;
        e.item = &item;
        e.model = &model;
        e.part = part;
        e.matrix = matrix;
        e.reflective = flags == kReflective;
        e.group = traffic_group(item.material.raw8);
        e.shaded = shaded;
        e.position = position;
        // The light is copied, direction in 0 to 2 and colour in 3 to 5 as draw_item reads it, so
        // later steps of the TrafficLight do not reach entries already added.
        if (light) {
            e.has_light = true;
            std::memcpy(e.light, light->dir, sizeof light->dir);
            std::memcpy(e.light + 3, light->colour, sizeof light->colour);
        }
        entries.push_back(e);
        ++added;
    }
    return added;
}

bool Traffic::add(const TrafficSpec& spec) {
    // The whole car is measured against Vec3{} instead of a real camera, so the matrix's own
    // position decides its level of detail and whether it is added at all. A single slot skips
    // that test, as well as the lift and the spin of add_car.
    if (spec.slot == -1) return add_car(spec.name, spec.matrix, spec.spin, Vec3{}, false, nullptr);
    const Model* model = load_model(spec.name);
    if (!model) return false;
    const int n = add_entry(*model, spec.slot, spec.matrix, false, translation(spec.matrix), nullptr);
    if (n == 0) std::fprintf(stderr, "traffic %s: no sub-model %d\n", spec.name.c_str(), spec.slot);
    return n > 0;
}

// Chooses the parts by ground distance: part 1 alone beyond kNear, otherwise part 0 with part 2
// placed twice, at the front and rear tyre offsets. Part 3 joins at both levels. At exactly 150
// the car still gets its full body; at exactly 3500 it is hidden.
bool Traffic::add_car(const std::string& name, const Mat4& pose, float spin, const Vec3& camera, bool shaded,
                      const TrafficLight* light) {
    const Vec3 at = translation(pose);
    const float d = dist_xz(at, camera);
    if (traffic_log())
        std::fprintf(stderr, "traffic %s at %.1f %.1f %.1f: %.1f from the camera, %s%s, spin %.3f\n", name.c_str(),
                     at.x, at.y, at.z, d, !(d < kHidden) ? "hidden" : d > kNear ? "low detail" : "body + tyres",
                     shaded ? ", in shade" : "", spin);
    // Written as a negated less-than so that a NaN distance also counts as hidden.
    if (!(d < kHidden)) return false;
    const Model* model = load_model(name);
    if (!model) return false;
    Mat4 m = pose;
    m.m[13] += 0.3f;
    // All parts get the car's own position, tyres included, so draw gives them the same distance
    // when it queues them.
    const Vec3 ref = translation(m);
    int added = 0;
    if (d > kNear) {
        added += add_entry(*model, 1, m, shaded, ref, light);
    } else {
        added += add_entry(*model, 0, m, shaded, ref, light);
        const float c = std::cos(spin), s = std::sin(spin);
        for (const Vec3& t : {model->tyre_front, model->tyre_rear}) {
            Mat4 w = m;
            // Turns the tyre about the car's x axis by mixing the y and z columns: at a spin of a
            // quarter turn, y becomes z and z becomes -y. The sums read m and not w, because w's y
            // column has already changed when the z column is computed. The offset goes through
            // the unspun axes, so the tyre turns in place instead of circling the car.
            for (int i = 0; i < 3; ++i) {
                w.m[4 + i] = c * m.m[4 + i] + s * m.m[8 + i];
                w.m[8 + i] = c * m.m[8 + i] - s * m.m[4 + i];
                w.m[12 + i] = m.m[12 + i] + t.x * m.m[i] + t.y * m.m[4 + i] + t.z * m.m[8 + i];
            }
            added += add_entry(*model, 2, w, shaded, ref, light);
        }
    }
    added += add_entry(*model, 3, m, shaded, ref, light);
    return added > 0;
}

bool Traffic::cull_sphere(const std::string& name, const Mat4& pose, Vec3& centre, float& radius) {
    const Model* model = load_model(name);
    if (!model) return false;
    for (const DrawItem& item : model->items) {
        if (item.index != 0) continue;
        centre = {item.model_sphere[0] + pose.m[12], item.model_sphere[1] + pose.m[13] + 0.3f,
                  item.model_sphere[2] + pose.m[14]};
        radius = item.model_sphere[3];
        return true;
    }
    return false;
}

// Looks only among models already loaded and never loads one, so false can also mean that the name
// has not been used yet. The sphere is in model space.
bool Traffic::sphere_of(const std::string& name, int part, float out[4]) const {
    const auto it = models.find(name);
    if (it == models.end()) return false;
    for (const DrawItem& item : it->second->items) {
        if (int64_t(item.index) != part) continue;
        std::memcpy(out, item.model_sphere.data(), 4 * sizeof(float));
        return true;
    }
    return false;
}

// Builds a list of entry indices group by group and draws it, or passes the entries to the sink if
// one is active, the pass is 0 and no single group is asked for. A group of -1 means all four, and
// pass 3 takes all four whatever the group.
void Traffic::draw(const DMat4& view_proj, const Vec3& eye, const Lighting& lighting, const GpuTexture& environment,
                   int pass, int id_base, int group) {
    if (entries.empty()) return;
    std::vector<int> order;
    for (int g = 0; g < 4; ++g) {
        if (!(group == -1 || pass == 3 || group == g)) continue;
        const size_t from = order.size();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].group == g) order.push_back(int(i));
        if (g == 0) continue;
        // Blended groups far to near.
        std::vector<float> dist2(entries.size(), 0);
        // Squared distances are enough for comparing. They are stored by entry index, not list
        // position, so the sort can look them up from the indices it moves around.
        for (size_t k = from; k < order.size(); ++k) {
            const Item& e = entries[size_t(order[k])];
            const auto& c = e.item->centroid;
            const Vec3 p = transform(e.matrix, c[0], c[1], c[2]);
            const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
            dist2[size_t(order[k])] = dx * dx + dy * dy + dz * dz;
        }
        std::sort(order.begin() + long(from), order.end(), [&](int a, int b) { return dist2[size_t(a)] > dist2[size_t(b)]; });
    }
    DrawSink* sink = draw_sink();
    if (pass == 0 && group == -1 && sink) {
        // One state is shared by all the queued draws and lives until the last of them is
        // released.
        auto shared = std::make_shared<const State>(
            make_state(view_proj, eye, lighting, environment, pass, id_base, white, black));
        for (size_t i = 0; i < entries.size(); ++i) {
            const Item& e = entries[i];
            int number = 0;
            // Counts the item's place within its model, so that several items of one part get
            // different labels.
            for (const DrawItem& d : e.model->items) {
                if (&d == e.item) break;
                ++number;
            }
            sink->label = "traffic " + e.model->name + " " + std::to_string(e.part) + " " + std::to_string(number);
            const auto& sp = e.item->object_sphere;
            const Vec3 c = transform(e.matrix, sp[0], sp[1], sp[2]);
            const float z = sink->depth(c, 0);
            const float key = e.part == 3 ? 50000.0f : dist_xz(e.position, eye);
            // The entry is captured by value because the list may change before the sink runs the
            // draw. The model it points to still has to exist by then.
            const Item copy = e;
            sink->add(e.group, 1, z, key, [shared, copy, i] { draw_item(*shared, copy, int(i)); });
        }
        sink->label.clear();
        return;
    }
    // Immediate path: the sorted order decides when an entry is drawn, while the index passed on
    // stays its place in entries.
    const State s = make_state(view_proj, eye, lighting, environment, pass, id_base, white, black);
    for (int i : order) draw_item(s, entries[size_t(i)], i);
}

// Accepts the identity read back from pass 3 once id_base has been subtracted; an index past the
// end gives "none".
std::string Traffic::describe(size_t index) const {
    if (index >= entries.size()) return "none";
    const Item& e = entries[index];
    const NudMaterial& m = e.item->material;
    char line[512];
    int n = std::snprintf(line, sizeof line,
                          "traffic %s sub %d %s (%s, %d indices%s) flags %08x src/dst %u/%u cull %u atest %u tex",
                          e.model->name.c_str(), e.part, e.item->name.c_str(),
                          e.reflective ? "VtxPhongRefSimple" : "VtxLamb", e.item->index_count,
                          e.shaded ? ", in shade" : "", m.flags, unsigned(m.raw8), unsigned(m.blend),
                          unsigned(m.cull), unsigned(m.raw14));
    if (n < 0) return {};
    // snprintf returns the length the full text would have had, so the count is cut to the 511
    // characters that fit in the buffer.
    std::string out(line, size_t(std::min(n, int(sizeof line) - 1)));
    for (const NudTexRef& ref : m.textures) {
        char t[32];
        std::snprintf(t, sizeof t, " %08x%s", ref.id, e.model->lib.get(ref.id) ? "" : "(missing)");
        // Stops before a texture id that would push the line past 511 characters, so no id is cut
        // in half.
        if (out.size() + std::strlen(t) > 511) break;
        out += t;
    }
    return out;
}

}  // namespace vl
