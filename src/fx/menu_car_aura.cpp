/*
 * Turns one aura value per car slot into blended shells and rising sprites. load has to succeed
 * first, since disp, step and draw return at once until assets_ready is set. disp then unpacks a
 * value into an entry, step reads that car's axle positions, advances the phases and spawns and
 * ages particles, and draw turns the result into draw calls without changing it. Phases go by an
 * entry's index in the list, while poses are looked up by its slot number.
 */
#include "fx/menu_car_aura.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "base/switches.h"
#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "gpu/pass_kit.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"
#include "models/blend.h"
#include "models/menu_car_view.h"

namespace vl {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kMaxVertices = 1536;

// The scroll time is wrapped to one period before it is scaled, so the offset stays within one
// texture repeat however long the time grows. With s = 2 the period P is about 30; at t = 45, q is
// 1.5, f is 0.5 and the offset is about 2 * 15 / 60 = 0.5. A speed of 0 would divide by zero, so
// that axis returns early.
const char* kAuraVs = R"(#version 330
layout(std140) uniform aura_vs_params {
    mat4 mvp;
    vec4 scroll;
    vec4 keep;
};
layout(location = 0) in vec3 a_pos;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
out vec4 v_color;
out vec2 v_uv;
float scrolled(float u, float s, float t) {
    if (s == 0.0) return keep.x > 0.5 ? u : 0.0;
    float P = 59.99880218505859375 / s;
    float q = t / P;
    float f = sign(q) * fract(abs(q));
    return u + s * 0.01666699908673763275146484375 * (P * f);
}
void main() {
    gl_Position = mvp * vec4(a_pos, 1.0);
    v_color = a_color;
    v_uv = vec2(scrolled(a_uv.x, scroll.x, scroll.z), scrolled(a_uv.y, scroll.y, scroll.z));
}
)";

const char* kAuraFs = R"(#version 330
layout(std140) uniform aura_ps_params { vec4 color; };
uniform sampler2D t_tex;
in vec4 v_color;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
layout(location = 1) out vec4 o_glow;
layout(location = 2) out vec4 o_fog;
void main() {
    vec4 c = texture(t_tex, v_uv) * v_color * color;
    vec4 o = vec4(c.rgb + c.a, c.a * 1.003921985626220703125);
    o_color = o;
    o_glow = vec4(0.0, 0.0, 0.0, c.a);
    o_fog = o;
}
)";

struct VsParams {
    float mvp[16];
    float scroll[4];
    float keep[4];
};
static_assert(sizeof(VsParams) == 96);

gfx::Shader aura_shader() {
    static gfx::Shader shader;
    static uint32_t made_at = 0;
    if (shader.id && made_at == gpu_generation()) return shader;
    gfx::ShaderDesc d;
    d.vertex_source = kAuraVs;
    d.fragment_source = kAuraFs;
    d.label = "aura_shader";
    d.uniform_blocks[0] = {gfx::Stage::vertex, sizeof(VsParams), "aura_vs_params"};
    d.uniform_blocks[1] = {gfx::Stage::fragment, 16, "aura_ps_params"};
    d.textures[0] = {gfx::Stage::fragment};
    d.samplers[0] = {gfx::Stage::fragment};
    d.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "t_tex"};
    shader = gfx::make_shader(d);
    made_at = gpu_generation();
    return shader;
}

gfx::Pipeline aura_pipeline(const DrawItem& item) {
    const NudMaterial& m = item.material;
    // The order follows the shader's three outputs, and the formats and sample count have to match
    // the pass the aura is drawn in.
    const gfx::PixelFormat formats[3] = {gfx::PixelFormat::rgba8, gfx::PixelFormat::rgba16f, gfx::PixelFormat::rgba8};
    gfx::PipelineDesc d;
    d.shader = aura_shader();
    d.layout.buffers[0].stride = 68;
    d.layout.attrs[0] = {0, 0, gfx::VertexFormat::float3};
    d.layout.attrs[2] = {0, 24, gfx::VertexFormat::ubyte4n};
    d.layout.attrs[3] = {0, 28, gfx::VertexFormat::float2};
    d.index_type = gfx::IndexType::uint32;
    d.depth.format = gfx::PixelFormat::depth_stencil;
    d.depth.compare = gfx::CompareFunc::less_equal;
    d.depth.write_enabled = !(m.flags & 4);
    d.cull_mode = m.cull == 2 ? gfx::CullMode::front : m.cull == 3 ? gfx::CullMode::back : gfx::CullMode::none;
    d.color_count = 3;
    const NuBlend b = nu_blend(m.blend);
    for (int i = 0; i < 3; ++i) {
        d.colors[i].format = formats[i];
        d.colors[i].blend = b.blend;
        d.colors[i].write_mask = b.write_mask;
    }
    d.sample_count = pass_samples();
    d.label = "aura_shader";
    return gfx::make_pipeline(d);
}

// One pipeline per sample count and draw item, for the run.
gfx::Pipeline pipeline_of(std::map<std::pair<int, const DrawItem*>, gfx::Pipeline>& cache, const DrawItem& item) {
    // Items are told apart by address, so the model vectors must keep their storage while the aura
    // is in use; load fills them before the first draw and does nothing once assets_ready is set.
    const auto key = std::make_pair(pass_samples(), &item);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    const gfx::Pipeline p = aura_pipeline(item);
    cache.emplace(key, p);
    return p;
}

struct Instance {
    Mat4 matrix;
    float scroll_time = 0;
    float colour[4] = {};
};

void draw_models(const std::vector<DrawItem>& items, const TextureLib& lib, const Instance& in, const DMat4& view_proj,
                 std::map<std::pair<int, const DrawItem*>, gfx::Pipeline>& cache) {
    static const bool zero_u = switch_is("VL_AURA_U", "zero");
    for (const DrawItem& item : items) {
        if (item.index_count <= 0 || item.material.textures.empty()) continue;
        const NudTexRef& ref = item.material.textures[0];
        const GpuTexture* t = lib.get(ref.id);
        if (!t || t->empty()) continue;
        const gfx::Pipeline pip = pipeline_of(cache, item);
        if (gfx::query_pipeline_state(pip) != gfx::State::valid) continue;
        gfx::apply_pipeline(pip);
        gfx::Bindings b = item_bindings(item);
        b.textures[0] = t->view;
        b.samplers[0] = sampler_for(&ref);
        gfx::apply_bindings(b);
        VsParams vs{};
        put_mat(vs.mvp, view_proj * in.matrix);
        vs.scroll[0] = mat_param(item.material, "NU_SCROLLSPEED1", 0, 0);
        vs.scroll[1] = mat_param(item.material, "NU_SCROLLSPEED1", 1, 0);
        vs.scroll[2] = in.scroll_time;
        vs.keep[0] = zero_u ? 0.0f : 1.0f;
        gfx::apply_uniforms(0, {&vs, sizeof vs});
        gfx::apply_uniforms(1, {in.colour, sizeof in.colour});
        gfx::draw(0, item.index_count, 1);
    }
}

std::map<std::pair<int, const DrawItem*>, gfx::Pipeline> g_cw_pips, g_ccw_pips;

}  // namespace

int aura_field(int k) { return k < 4 ? 0 : std::min(k - 4, 8); }

// A seed of 0 would stay 0 for ever under the shifts, so it has to start from another value.
// Dropping the lowest bit leaves 31 bits, divided by 2^31; the largest quotients round up to
// exactly 1 when narrowed to float.
float aura_random(uint32_t& seed) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return float(double(seed >> 1) / 2147483648.0);
}

bool MenuAura::set_tables(const std::vector<float>& model, const std::vector<float>& particle,
                          const std::vector<float>& mc, const std::vector<float>& pc) {
    // Checked before anything is written, so short tables leave the earlier numbers in place. 51
    // and 20 are one past the highest index read from each table, and 243 is 9 rows by 9 columns
    // by 3 channels.
    if (model.size() < 51 || particle.size() < 20 || mc.size() < 243 || pc.size() < 243) return false;
    ref_length = model[0], spread = model[1], outer_scale = model[2], inner_scale = model[3];
    phase_wrap = model[4], fade_len = model[5];
    for (int i = 0; i < 8; ++i) {
        level_height[i] = model[6 + size_t(i)];
        level_alpha[i] = model[14 + size_t(i)];
        level_speed[i] = model[22 + size_t(i)];
        level_lift[i] = particle[4 + size_t(i)];
        level_period[i] = particle[12 + size_t(i)];
    }
    special_width = model[50];
    particle_size = particle[0], particle_alpha = particle[1], particle_rise = particle[2], particle_life = particle[3];
    for (int r = 0; r < 9; ++r)
        for (int w = 0; w < 9; ++w)
            for (int c = 0; c < 3; ++c) {
                // Colours lie row by row, three numbers each: row 2, column 3, channel 1 is at 27
                // * 2 + 3 * 3 + 1 = 64.
                model_color[r][w][c] = mc[size_t(27 * r + 3 * w + c)];
                particle_color[r][w][c] = pc[size_t(27 * r + 3 * w + c)];
            }
    tables_ready = true;
    return true;
}

bool MenuAura::load() {
    if (assets_ready) return true;
    const std::string dir = game_root() + "/data/effect/common_effect/";
    const std::string path = dir + "parameter/AuraParam.lua";
    const std::vector<float> model = read_lua_block(path, "MODEL"), particle = read_lua_block(path, "PARTICLE"),
                             mc = read_lua_block(path, "MODEL_COLOR"), pc = read_lua_block(path, "PARTICLE_COLOR");
    if (!set_tables(model, particle, mc, pc)) {
        std::fprintf(stderr, "aura: %s: unexpected tables (%zu %zu %zu %zu numbers)\n", path.c_str(), model.size(),
                     particle.size(), mc.size(), pc.size());
        return false;
    }
    const DrawItemFilter all = [](uint32_t, const std::string&) { return true; };
    cw_models = load_draw_items(dir + "nud/aura02_cw.nud", all);
    ccw_models = load_draw_items(dir + "nud/aura02_ccw.nud", all);
    lib.add_file(dir + "nut/aura02_ccw.nut");
    lib.add_file(dir + "nut/aura.nut");
    texture = lib.get(10);
    // On failure assets_ready stays false, so the other methods keep doing nothing and a later
    // call runs the load again. The tables' numbers are already stored by then.
    if (cw_models.empty() || ccw_models.empty() || !texture) {
        std::fprintf(stderr, "aura: the models or textures did not load (%zu %zu %d)\n", cw_models.size(),
                     ccw_models.size(), texture ? 1 : 0);
        return false;
    }
    batch.init(kMaxVertices);
    assets_ready = true;
    return true;
}

void MenuAura::disp(int slot, int value, const std::string& name) {
    if (!assets_ready) return;
    // Bits 0 to 2 hold the level, 3 to 6 rough and 7 to 10 wild. 1597 = 5 + 7 * 8 + 12 * 128 gives
    // level 5, rough 7 and wild 12, which aura_field turns into row 3 and column 8. Level 0
    // returns before anything changes, so an entry already in the slot stays.
    const int level = value & 7;
    if (level == 0) return;
    // The phases of all entries restart, not only this car's, so every aura fades in again
    // together. The fade follows phase_b; phase_a only scrolls the outer shell, from a start 200
    // ahead.
    std::fill(std::begin(phase_a), std::end(phase_a), 200.0f);
    std::fill(std::begin(phase_b), std::end(phase_b), 0.0f);
    Entry* e = nullptr;
    for (Entry& x : entries)
        if (x.slot == slot) e = &x;
    if (!e) {
        if (entries.size() >= 4) {
            std::fprintf(stderr, "aura: DispAura: Failed!\n");
            return;
        }
        Entry n;
        n.slot = slot;
        // The seed depends on the slot alone, so a slot's random sequence repeats from run to run.
        // An entry that is reused keeps its seed and emit count running.
        n.seed = (uint32_t(slot) * 7919u + 1u) ^ 0x9e3779b9u;
        entries.push_back(n);
        e = &entries.back();
    }
    e->ready = false;
    e->level = level;
    e->name = name;
    const int id = car_id_of(name);
    e->special = id >= 123 && id <= 126;
    const int rough = (value >> 3) & 15, wild = (value >> 7) & 15;
    e->rough = aura_field(rough);
    e->wild = aura_field(wild);
    std::fprintf(stderr, "aura: DispAura car %d (%s) level %d rough %d wild %d\n", slot, name.c_str(), level,
                 rough - 4, wild - 4);
}

void MenuAura::step() {
    if (!assets_ready) return;
    for (Entry& e : entries) {
        if (e.ready) continue;
        // Numbers 5 and 8 are the z values of the second and third points. Front 12 and rear -13
        // against a ref_length of 20 give a slope of 25 / 20 = 1.25. With fewer than nine numbers
        // both are 0, so the shells get no width or length; ready is set all the same, and the
        // file is not read again each step.
        const std::vector<float> c = read_lua_block(car_path("position/pos/getTirePos_" + e.name + ".lua"), "CenterPos");
        e.front = c.size() >= 9 ? c[5] : 0.0f;
        e.rear = c.size() >= 9 ? c[8] : 0.0f;
        e.slope = ref_length != 0 ? (e.front - e.rear) / ref_length : 0.0f;
        e.ready = true;
    }
    // Wrapping starts only past phase_wrap + fade_len, so a phase that comes down still lies above
    // fade_len and the fade-in does not replay. With a wrap of 600 and a fade of 60, 661 becomes
    // 61.
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        const float speed = level_speed[entries[i].level & 7];
        for (float* p : {&phase_a[i], &phase_b[i]}) {
            *p += speed;
            // A wrap of 0 or less could never bring the phase down: it is left as it is then.
            if (phase_wrap > 0)
                while (*p > phase_wrap + fade_len) *p -= phase_wrap;
        }
    }
    for (Entry& e : entries) {
        const float period = level_period[e.level & 7];
        // With a period of 0 or less emit would never fall, and the loop below would not end.
        if (!(period > 0)) continue;
        e.emit += 1;
        // The remainder of emit carries over: a period of 4 gives the first particle on step 5 and
        // then one every 4 steps, while a period of 0.5 gives one on the first step and two on
        // each later one.
        while (e.emit > period) {
            Particle p;
            p.slot = e.slot, p.rough = e.rough, p.wild = e.wild;
            const float r1 = aura_random(e.seed), r2 = aura_random(e.seed), r3 = aura_random(e.seed);
            p.x = e.slope * spread * (r1 - 0.5f);
            p.y = level_lift[e.level & 7] * r2;
            p.z = e.rear + r3 * (e.front - e.rear);
            particles.push_back(p);
            e.emit -= period;
        }
    }
    for (Particle& p : particles) p.age += 1;
    // Survivors are no older than particle_life, which keeps the age ratio in draw from passing 1.
    std::erase_if(particles, [&](const Particle& p) { return p.age > particle_life; });
}

void MenuAura::draw(const DMat4& view_proj, const std::vector<const Mat4*>& poses, const Vec3& right, const Vec3& up) {
    if (!assets_ready || entries.empty()) return;
    const auto pose_of = [&](int slot) -> const Mat4* {
        return slot >= 0 && size_t(slot) < poses.size() ? poses[size_t(slot)] : nullptr;
    };
    std::vector<Instance> instances;
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        const Entry& e = entries[i];
        const Mat4* pose = pose_of(e.slot);
        if (!pose || !e.ready) continue;
        const float p = phase_b[i];
        const bool fading = p < fade_len;
        // Height eases in along a quarter sine while opacity rises in a straight line: halfway
        // through the fade a is about 0.71 and g is 0.5. With a fade_len of 0 no phase lies below
        // it, so nothing divides by 0.
        const float a = fading ? float(std::sin(p * kPi / 2 / fade_len)) : 1.0f;
        const float g = fading ? p / fade_len : 1.0f;
        const int lv = e.level & 7;
        for (int k = 0; k < 2; ++k) {
            const float scale = k == 0 ? outer_scale : inner_scale;
            const float d = scale * e.slope;
            const float w = e.special ? d * special_width : d;
            const float h = a * level_height[lv];
            const float r = (e.front + e.rear) / 2;
            Instance in;
            const float* c = pose->m;
            for (int j = 0; j < 3; ++j) {
                in.matrix.m[j] = c[j] * w;
                in.matrix.m[4 + j] = c[4 + j] * h;
                in.matrix.m[8 + j] = c[8 + j] * d;
                in.matrix.m[12 + j] = c[12 + j] + r * c[8 + j];
            }
            // Replaces the y the loop has just written: the shell's height comes from the pose
            // origin alone, 3.5 below it, without the share of r.
            in.matrix.m[13] = c[13] - 3.5f;
            in.matrix.m[15] = 1;
            in.scroll_time = k == 0 ? phase_a[i] : phase_b[i];
            const float* mc = model_color[e.rough][e.wild];
            in.colour[0] = mc[0], in.colour[1] = mc[1], in.colour[2] = mc[2];
            in.colour[3] = g * level_alpha[lv];
            instances.push_back(in);
        }
    }
    // Blending makes the order count: one shell model is drawn for every instance, then the
    // sprites, then the other shell model over them.
    for (const Instance& in : instances) draw_models(ccw_models, lib, in, view_proj, g_ccw_pips);

    std::vector<FxVertex> sprites;
    for (const Particle& p : particles) {
        const Mat4* pose = pose_of(p.slot);
        if (!pose) continue;
        // After 255 quads there are 1530 vertices and one more quad fits; at 1536 the loop ends.
        // Particles left out here still age in step.
        if (sprites.size() > kMaxVertices - 6) break;
        const float l = particle_life > 0 ? p.age / particle_life : 1.0f;
        const float y = p.y + l * particle_rise;
        const float* m = pose->m;
        const Vec3 at{m[0] * p.x + m[4] * y + m[8] * p.z + m[12], m[1] * p.x + m[5] * y + m[9] * p.z + m[13],
                      m[2] * p.x + m[6] * y + m[10] * p.z + m[14]};
        const float* pc = particle_color[p.rough][p.wild];
        const float colour[4] = {pc[0], pc[1], pc[2], float(std::sin(l * kPi)) * particle_alpha};
        fx_quad(sprites, at, particle_size, 0, right, up, colour);
    }
    if (!sprites.empty()) batch.draw(sprites, texture, FxBlend::AddAccumulate, view_proj, -1);

    for (const Instance& in : instances) draw_models(cw_models, lib, in, view_proj, g_cw_pips);
}

void install_menu_aura() {
    set_menu_aura_maker([] {
        // The hooks share this one pointer, so the aura lives as long as the last of them, and
        // each call of the maker creates a separate aura.
        auto aura = std::make_shared<MenuAura>();
        MenuAuraHooks h;
        h.load = [aura] { return aura->load(); };
        h.disp = [aura](int slot, int value, const std::string& name) { aura->disp(slot, value, name); };
        h.step = [aura] { aura->step(); };
        h.has_any = [aura] { return aura->assets_ready && !aura->entries.empty(); };
        h.draw = [aura](const DMat4& vp, const std::vector<const Mat4*>& poses, const Vec3& right, const Vec3& up) {
            aura->draw(vp, poses, right, up);
        };
        return h;
    });
}

}  // namespace vl
