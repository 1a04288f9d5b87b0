// Course drawing: the five pipeline templates and the pipelines made from them per setting, the item
// lists of one view (sky, OPAQUE, FAR, SORT, NEAR) with the section filter and frustum culling, and the
// drawing of one item, at once or queued in the deferred draw list with a draw state shared by all the
// callbacks of one call.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "base/switches.h"
#include "gpu/draw_list.h"
#include "gpu/night_draw.h"
#include "gpu/pass_kit.h"
#include "gpu/redraw.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"
#include "models/blend.h"
#include "models/course.h"
#include "models/course_gpu.h"
#include "models/scene_pipeline.h"

namespace vl {

namespace {

// Templates indexed by kind: 0 plain, 1 cube reflection, 2 water, 3 night, 4 night water.
// course_pipeline copies one and fills in the sample count, culling, depth, blending and targets.
gfx::PipelineDesc g_base[5];
// Filled on first use by course_pipeline and emptied by init_pipelines.
gfx::Shader g_plain_without[4];  // the plain program without the CoursePlainPart bits of the index (0: none)
// Finished pipelines under the packed key that course_pipeline builds.
std::map<uint32_t, gfx::Pipeline> g_pips;
// The GPU set-up that the pipelines above belong to; a different gpu_generation() makes them
// stale.
uint32_t g_pips_generation = 0;
// The settings of the last init_pipelines, so that templates are made again for a GPU layer set up anew.
bool g_inited = false;
gfx::PixelFormat g_colour = gfx::PixelFormat::rgba8;
int g_samples = 1;

// Read once per run. It matters only when draw has a draw list: with "first" the sky is drawn at
// once instead of being queued with the other items.
bool sky_first() {
    static const bool first = switch_is("VL_SKY", "first");
    return first;
}

// On unless the switch starts with 0. It applies to queued sky items only; a sky drawn at once is
// not culled.
bool sky_cull() {
    static const bool on = !switch_starts_with("VL_SKY_CULL", '0');
    return on;
}

// What every item callback of one draw call reads.
struct DrawState {
    // Queued callbacks run after draw has returned, so the matrix, eye and lighting are held as
    // copies. The course is only pointed to, so it and its items must stay in place until the list
    // has run.
    const Course* course = nullptr;
    int pass_kind = 0;
    DMat4 view_proj;
    Vec3 eye;
    Lighting lighting;
    const float* consts = nullptr;  // time-of-day constants
};

// A slot that is negative or past the texture list gives 0, so callers may pass the -1 of an
// unused slot.
float lod_of(const NudMaterial& m, int slot) {
    return slot >= 0 && static_cast<size_t>(slot) < m.textures.size() ? m.textures[slot].scalar20 : 0.0f;
}

const NudTexRef* ref_at(const NudMaterial& m, int slot) {
    return slot >= 0 && static_cast<size_t>(slot) < m.textures.size() ? &m.textures[slot] : nullptr;
}

// The library's texture of a reference, when it holds one (flat or cube as asked).
const GpuTexture* tex_at(const TextureLib& lib, const NudMaterial& m, int slot, bool cube) {
    // Null also covers an empty texture and one of the other shape, so a flat image does not reach
    // a cube binding.
    const NudTexRef* r = ref_at(m, slot);
    const GpuTexture* t = r ? lib.get(r->id) : nullptr;
    return t && !t->empty() && t->cube == cube ? t : nullptr;
}

// Flat textures that the library holds under the reference, whatever their kind, are used as given; the
// fallback stands in for a missing one.
gfx::View view_or(const TextureLib& lib, const NudMaterial& m, int slot, const GpuTexture& fallback) {
    // A cube texture under the slot counts as missing here and gives the fallback, so the binding
    // is filled in every case.
    const NudTexRef* r = ref_at(m, slot);
    const GpuTexture* t = r ? lib.get(r->id) : nullptr;
    return t && !t->empty() && !t->cube ? t->view : fallback.view;
}

gfx::Sampler sampler_at(const NudMaterial& m, int slot) { return sampler_for(ref_at(m, slot)); }

// Whether the material's layer and glow textures take part (the block's layer.x and mode.w).
bool layer_on(const MaterialStyle& s) { return s.layer && s.layer_slot >= 0; }
bool glow_on(const MaterialStyle& s) { return s.glow && s.glow_slot >= 0; }

// The parts of the plain program the material switches off; none under VL_FULL_REDRAW=1, which runs the
// whole program.
int plain_parts_unused(const MaterialStyle& s) {
    if (full_redraw()) return 0;
    // The sum is a bit mask that also indexes g_plain_without: a material with a layer but no glow
    // gives kPlainGlow alone.
    return (layer_on(s) ? 0 : kPlainLayer) | (glow_on(s) ? 0 : kPlainGlow);
}

// One item, drawn with the call's state. `number` is the item's index in the course's list plus one;
// `queued_sky`: a sky item that goes through the draw list.
void draw_item(const DrawState& st, const Course::Item& it, size_t number, bool queued_sky) {
    // Works out the depth, blend and cull settings first, then takes one of two ways: night items
    // hand everything to night_draw and return, the rest bind textures and uniforms here.
    const Course& c = *st.course;
    const MaterialStyle& s = it.style;
    const NudMaterial& m = it.material;
    // Material values 1, 2, 3 become 0 (none), 1 (front) and 2 (back); other values turn culling
    // off.
    const int cull = m.cull >= 1 && m.cull <= 3 ? m.cull - 1 : 0;
    // Pass kind 3 writes item numbers, so blending is off: mixed numbers would name a wrong item.
    // Items other than sky also write depth and all colour targets, even when their style is depth
    // only.
    const bool id_pic = st.pass_kind == 3;
    const uint16_t blend = id_pic ? 0 : static_cast<uint16_t>(s.blend);
    const bool zwrite = id_pic && !s.sky ? true : s.zwrite;
    const bool no_colour = id_pic && !s.sky ? false : s.depth_only;

    Mat4 world = it.world;
    if (s.sky) {
        // The item's own matrix is replaced by a move to the eye, so the sky keeps the same
        // distance however far the camera travels.
        world = Mat4::identity();
        world.m[12] = st.eye.x;
        world.m[13] = st.eye.y;
        world.m[14] = st.eye.z;
    }
    const Mat4 mvp = to_mat(st.view_proj * world);
    // A negative frame_time means it is not set, and the frame counter takes its place.
    const double time = c.frame_time >= 0 ? c.frame_time : double(c.frame);

    if (s.night_kind != 0 && !s.sky) {
        const gfx::Pipeline pip = course_pipeline(s.night_kind == 11 ? 4 : 3, cull, blend, zwrite, false, false);
        // An empty pipeline skips the item for this call; course_pipeline tries to make it again
        // on the next request.
        if (!pip.id) return;
        gfx::apply_pipeline(pip);
        NightDraw d;
        d.item = &it;
        d.kind = s.night_kind;
        // True only when the bits from 28 up hold exactly 1: 0x10000000 switches the glow off,
        // 0x30000000 does not.
        d.no_glow = (m.flags >> 28) == 1;
        d.world = world;
        d.mvp = mvp;
        d.eye = st.eye;
        d.lighting = &st.lighting;
        d.headlights = &c.night_state;
        d.glow_boost = st.consts[0];
        d.time = static_cast<float>(time);
        d.reflection = c.reflection;
        d.pass_kind = st.pass_kind;
        d.item_id = static_cast<float>(number);
        d.lib = &c.lib;
        d.white = &c.white;
        d.black = &c.black;
        d.clear = &c.clear;
        d.flat_normal = &c.flat_normal;
        d.grey_cube = &c.grey_cube;
        night_draw(d);
        return;
    }

    const int unused = plain_parts_unused(s);
    gfx::Pipeline pip;
    // Water is tested before reflection, so a style with both uses the water program. A queued sky
    // keeps its depth test. A sky drawn at once neither tests nor writes depth, so whatever is
    // drawn later can cover it.
    if (!s.sky) pip = course_pipeline(s.water ? 2 : s.reflect ? 1 : 0, cull, blend, zwrite, false, no_colour, unused);
    else if (queued_sky) pip = course_pipeline(0, sky_cull() ? cull : 0, blend, zwrite, false, false, unused);
    else pip = course_pipeline(0, 0, blend, false, true, false, unused);
    if (!pip.id) return;
    gfx::apply_pipeline(pip);

    gfx::Bindings b = item_bindings(it);
    const TextureLib& lib = c.lib;
    if (s.water && !s.sky) {
        // A glow texture sits in slot 1 and moves the later ones up by one: the cube goes from
        // slot 1 to 2, the two normal maps from 2 and 3 to 3 and 4, and the last texture from 4 to
        // 5. The binding numbers stay the same in both cases.
        const int g = s.glow ? 1 : 0;
        b.textures[0] = view_or(lib, m, 0, c.white);
        b.samplers[0] = sampler_at(m, 0);
        const GpuTexture* cube = tex_at(lib, m, g + 1, true);
        b.textures[1] = cube ? cube->view : c.grey_cube.view;
        b.samplers[1] = sampler_at(m, g + 1);
        b.textures[2] = view_or(lib, m, g ? 3 : 2, c.flat_normal);
        b.samplers[2] = sampler_at(m, g ? 3 : 2);
        b.textures[3] = view_or(lib, m, g + 3, c.flat_normal);
        b.samplers[3] = sampler_at(m, g + 3);
        b.textures[4] = view_or(lib, m, g ? 5 : 4, c.clear);
        b.samplers[4] = sampler_at(m, g ? 5 : 4);
        // The reflection picture is optional; without a usable flat one the clear texture is
        // bound.
        const GpuTexture* refl = c.reflection && !c.reflection->empty() && !c.reflection->cube ? c.reflection : nullptr;
        b.textures[5] = refl ? refl->view : c.clear.view;
        b.samplers[5] = sampler_clamp_linear();
        b.textures[6] = g ? view_or(lib, m, 1, c.black) : c.black.view;
        b.samplers[6] = sampler_at(m, g ? 1 : -1);
    } else {
        const bool refl = s.reflect && !s.sky;
        b.textures[0] = view_or(lib, m, s.base_slot, c.white);
        b.samplers[0] = sampler_at(m, s.base_slot);
        // The reflecting program has its mask and cube at bindings 1 and 2, which pushes the layer
        // to 3 and the glow to 4. The plain program has glow at 1 and layer at 2.
        const int glow_at = refl ? 4 : 1, layer_at = refl ? 3 : 2;
        b.textures[glow_at] = view_or(lib, m, s.glow_slot, c.black);
        b.samplers[glow_at] = sampler_at(m, s.glow_slot);
        b.textures[layer_at] = view_or(lib, m, s.layer_slot, c.black);
        b.samplers[layer_at] = sampler_at(m, s.layer_slot);
        if (refl) {
            b.textures[1] = view_or(lib, m, s.mask_slot, c.black);
            b.samplers[1] = sampler_at(m, s.mask_slot);
            const GpuTexture* cube = tex_at(lib, m, s.cube_slot, true);
            b.textures[2] = cube ? cube->view : c.grey_cube.view;
            b.samplers[2] = sampler_at(m, s.cube_slot);
        }
    }
    gfx::apply_bindings(b);

    CourseVsParams vs;
    CoursePsParams ps;
    course_uniforms(c, it, world, mvp, st.eye, st.lighting, st.consts, st.pass_kind, number, vs, ps);
    gfx::apply_uniforms(0, {&vs, sizeof vs});
    gfx::apply_uniforms(1, {&ps, sizeof ps});
    gfx::draw(0, it.index_count, 1);
}

// The matrix is stored by columns, with the translation in elements 12 to 14.
Vec3 world_point(const Mat4& m, const std::array<float, 3>& p) {
    return Vec3{m.m[0] * p[0] + m.m[4] * p[1] + m.m[8] * p[2] + m.m[12],
                m.m[1] * p[0] + m.m[5] * p[1] + m.m[9] * p[2] + m.m[13],
                m.m[2] * p[0] + m.m[6] * p[1] + m.m[10] * p[2] + m.m[14]};
}

}  // namespace

// Fills both uniform blocks from the item, the lighting and the time constants. consts must hold
// at least six floats: 0 and 5 go to the layer block and 1 to 4 to depth_param.
void course_uniforms(const Course& c, const Course::Item& it, const Mat4& world, const Mat4& mvp, const Vec3& eye_pos,
                     const Lighting& lighting, const float* consts, int pass_kind, size_t number, CourseVsParams& vs,
                     CoursePsParams& ps) {
    const MaterialStyle& s = it.style;
    const NudMaterial& m = it.material;
    const double time = c.frame_time >= 0 ? c.frame_time : double(c.frame);
    // Clears the whole block first, so values that the chosen animation does not set are 0 and not
    // left over from another item.
    vs = CourseVsParams{};
    put_mat(vs.world, world);
    put_mat(vs.mvp, mvp);
    const float eye[4] = {eye_pos.x, eye_pos.y, eye_pos.z, 1};
    copy4(vs.eye, eye);
    copy4(vs.fog_near, lighting.fog_near);
    copy4(vs.fog_far, lighting.fog_far);
    copy4(vs.fog_param, lighting.fog_param);
    const float ref_param[4] = {0, -0.26f, 0, 1.19f};
    copy4(vs.ref_param, ref_param);
    float a = 0;
    // Scrolling passes the running time and two speed pairs to the vertex program. A material
    // without the speeds gets 0 and stands still.
    if (s.anim == 2) {
        a = static_cast<float>(time);
        vs.anim_param[0] = mat_param(m, "NU_SCROLLSPEED1", 0, 0);
        vs.anim_param[1] = mat_param(m, "NU_SCROLLSPEED1", 1, 0);
        vs.anim_param[2] = mat_param(m, "NU_SCROLLSPEED2", 0, 0);
        vs.anim_param[3] = mat_param(m, "NU_SCROLLSPEED2", 1, 0);
    } else if (s.anim == 1) {
        // The clamp keeps the group inside the step and count arrays.
        const int k = std::clamp(s.kanban, 0, 4);
        // The step is the number of frames each picture lasts, and the count makes it wrap: at
        // frame 130 with step 30 and count 3, 130 / 30 = 4 and 4 % 3 = 1. The tests against 0
        // avoid a division by zero; a zero step holds picture 0 and a zero count does not wrap.
        int v = c.kanban_step[k] != 0 ? c.frame / c.kanban_step[k] : 0;
        if (c.kanban_count[k] != 0) v %= c.kanban_count[k];
        a = static_cast<float>(v);
        vs.anim_param[0] = mat_param(m, "NU_COMA_MAX", 0, 1);
        vs.anim_param[1] = mat_param(m, "NU_COMA_MAX", 1, 1);
    }
    const float anim[4] = {float(s.anim), a, float(s.fade), s.water ? s.mode[0] : 0.0f};
    copy4(vs.anim, anim);
    copy4(vs.depth_param, consts + 1);

    ps = CoursePsParams{};
    ps.fog_power[0] = mat_param(m, "NU_FOGPOWER", 0, 1);
    ps.fog_power[1] = float(s.fog_mode);
    ps.vtx_shadow[0] = 0.318f;
    ps.vtx_shadow[1] = 0.724f;
    ps.vtx_shadow[2] = c.scroll_specular;
    ps.alpha[0] = float(mat_word16(m)) / 255.0f;
    ps.alpha[1] = float(pass_kind);
    ps.alpha[2] = mat_alpha_code(m);
    // Numbers start at 1, so a drawn item never carries 0. A float holds them exactly up to
    // 16777216.
    ps.alpha[3] = float(number);
    ps.mode[0] = s.mode[0];
    ps.mode[1] = s.mode[1];
    ps.mode[2] = s.mode[2];
    // Uses the same test as plain_parts_unused, so a part left out of the shader is also switched
    // off in the block. The two must change together.
    ps.mode[3] = glow_on(s) ? 1.0f : 0.0f;
    ps.layer[0] = layer_on(s) ? 1.0f : 0.0f;
    ps.layer[1] = float(s.fade);
    ps.layer[2] = consts[5];
    ps.layer[3] = consts[0];
    ps.lod_bias[0] = lod_of(m, s.base_slot);
    // Follows the texture at binding 1, which is the mask for a reflecting material and the glow
    // for a plain one.
    ps.lod_bias[1] = lod_of(m, s.reflect ? s.mask_slot : s.glow_slot);
    ps.lod_bias[2] = lod_of(m, s.cube_slot);
    ps.lod_bias[3] = lod_of(m, s.layer_slot);
}

// Looks the settings up in g_pips and builds the pipeline from its template only on a miss.
// Callers must check the id, which is 0 when the pipeline could not be made.
gfx::Pipeline course_pipeline(int kind, int cull, uint16_t blend, bool zwrite, bool no_depth, bool first_only,
                              int plain_left_out) {
    if (kind < 0 || kind > 4) return {};
    // Only the plain program has reduced versions, so the bits are dropped for other kinds and do
    // not split their cache entries.
    const int left_out = kind == 0 ? plain_left_out & 3 : 0;
    if (g_pips_generation != gpu_generation()) {
        // Ids of an earlier set-up of the GPU layer mean nothing now.
        if (g_inited) Course::init_pipelines(g_colour, g_samples);
        g_pips.clear();
        g_pips_generation = gpu_generation();
    }
    // Taken from the running pass and not from the template, so one template serves passes with
    // different sample counts; that is why the count is part of the key.
    const int samples = pass_samples();
    // Each setting has its own bits: kind at 0, cull at 4, blend at 8, three flags at 16 to 18,
    // samples at 20 and left-out parts at 28. Kind 2, cull 1, blend 0, depth write and 4 samples
    // give 0x410012. A new setting needs bits of its own, or different pipelines would share an
    // entry.
    const uint32_t key = uint32_t(kind) | uint32_t(cull & 0xF) << 4 | uint32_t(blend & 0xFF) << 8 |
                         uint32_t(zwrite) << 16 | uint32_t(no_depth) << 17 | uint32_t(first_only) << 18 |
                         uint32_t(samples) << 20 | uint32_t(left_out) << 28;
    if (const auto it = g_pips.find(key); it != g_pips.end()) return it->second;
    gfx::PipelineDesc d = g_base[kind];
    if (left_out) {
        gfx::Shader& shader = g_plain_without[left_out];
        // Made the first time a material needs this combination, then shared by all pipelines that
        // leave out the same parts.
        if (shader.id == 0) shader = make_course_shader(kCoursePlain, left_out);
        d.shader = shader;
    }
    d.sample_count = samples;
    d.cull_mode = cull == 1 ? gfx::CullMode::front : cull == 2 ? gfx::CullMode::back : gfx::CullMode::none;
    // no_depth wins over zwrite: nothing is written, and the compare function set below lets every
    // pixel pass.
    d.depth.write_enabled = zwrite && !no_depth;
    if (no_depth) d.depth.compare = gfx::CompareFunc::always;
    const NuBlend nb = nu_blend(blend);
    // These replace the colour format given to init_pipelines and must match the three targets of
    // the pass in this order.
    const gfx::PixelFormat formats[3] = {gfx::PixelFormat::rgba8, gfx::PixelFormat::rgba16f, gfx::PixelFormat::rgba8};
    d.color_count = 3;
    for (int i = 0; i < 3; ++i) {
        d.colors[i].format = formats[i];
        d.colors[i].blend = nb.blend;
        // With first_only the second and third targets keep what they hold.
        d.colors[i].write_mask = first_only && i > 0 ? gfx::kColorMaskNone : nb.write_mask;
    }
    const gfx::Pipeline pip = gfx::make_pipeline(d);
    if (pip.id) g_pips.emplace(key, pip);  // a failed make (no templates yet) is tried again
    return pip;
}

size_t course_pipeline_count() { return g_pips.size(); }

// Orders far before near by the centroid taken to world space. Squared distances give the same
// order without a root, and the strict comparison returns false for equal items, as std::sort
// requires.
bool course_farther(const Course::Item& a, const Course::Item& b, const Vec3& eye) {
    auto d2 = [&](const Course::Item& it) {
        const Vec3 p = world_point(it.world, it.centroid);
        const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        return dx * dx + dy * dy + dz * dz;
    };
    return d2(a) > d2(b);
}

// Must run before course_pipeline can give a usable pipeline. It also keeps its arguments, so that
// course_pipeline can repeat the call after the GPU layer is set up anew.
void Course::init_pipelines(gfx::PixelFormat colour, int samples) {
    const gfx::PipelineDesc t = model_pipeline_desc({}, colour, samples, nullptr, 5);
    g_base[0] = t;
    g_base[0].shader = make_course_shader(kCoursePlain);
    g_base[0].label = "course_vtxcolor";
    g_base[1] = t;
    g_base[1].shader = make_course_shader(kCourseRefCube);
    g_base[1].label = "course_refcube";
    g_base[2] = t;
    g_base[2].layout = model_vertex_layout(7);
    g_base[2].shader = make_course_shader(kCourseWater);
    g_base[2].label = "course_water";
    // Copied after template 2 is complete, so the night programs take over the water vertex
    // layout.
    g_base[3] = g_base[2];
    g_base[3].shader = night_shader();
    g_base[3].label = "course_night";
    g_base[4] = g_base[2];
    g_base[4].shader = night_water_shader();
    g_base[4].label = "course_night_water";
    // Shaders of an earlier set-up are forgotten here, and course_pipeline makes them again when
    // needed.
    for (gfx::Shader& shader : g_plain_without) shader = {};
    g_pips.clear();
    // Marks the templates as current; otherwise the next course_pipeline call would run this
    // function again.
    g_pips_generation = gpu_generation();
    g_inited = true;
    g_colour = colour;
    g_samples = samples;
}

// lists chooses what is drawn: -1 everything, 0 the sky and the first list, 1 to 3 that list
// alone. Only pass kind 0 with all lists may use the draw list; other calls draw at once.
void Course::draw(const DMat4& view_proj, const Vec3& eye, const Lighting& lighting, int pass_kind, int lists) {
    // Held by shared_ptr because each queued callback keeps a copy; the state goes away with the
    // last of them.
    auto st = std::make_shared<DrawState>();
    st->course = this;
    st->pass_kind = pass_kind;
    st->view_proj = view_proj;
    st->eye = eye;
    st->lighting = lighting;
    st->consts = course_time_consts(night);

    // 1. Lists of the shown, revealed items.
    std::vector<const Item*> sky, list[4];
    const bool cull = exe_draw_order();
    for (const Item& it : items) {
        // An item must be both shown and ready.
        if (!it.shown || !it.ready) continue;
        // An empty visible list means no filter, and items with section 0 or below pass whatever
        // it holds.
        if (!visible.empty() && it.section > 0 && std::find(visible.begin(), visible.end(), it.section) == visible.end())
            continue;
        // Sky items skip this test because they are drawn around the eye, not where their stored
        // sphere lies.
        if (cull && !it.style.sky &&
            !sphere_visible(view_proj, Vec3{it.sphere[0], it.sphere[1], it.sphere[2]}, it.sphere[3]))
            continue;
        // Pass kind 3 puts all other items into list 0, so the split by pass does not apply there.
        // Elsewhere a pass outside 0 to 3 goes to the nearest list.
        if (it.style.sky) sky.push_back(&it);
        else list[pass_kind == 3 ? 0 : std::clamp(it.style.pass, 0, 3)].push_back(&it);
    }
    // A stable sort keeps the course's order among sky items of the same pass.
    std::stable_sort(sky.begin(), sky.end(), [](const Item* a, const Item* b) { return a->style.pass < b->style.pass; });
    // The position is found from the address inside items, so the pointer must lead into that
    // vector. The first item gets 1.
    auto number = [this](const Item* it) { return size_t(it - items.data()) + 1; };

    DrawSink* sink = pass_kind == 0 && lists == -1 ? draw_sink() : nullptr;
    if (!sink) {
        // Only list 2 is sorted, farthest first; the others keep the course's order.
        std::sort(list[2].begin(), list[2].end(),
                  [&](const Item* a, const Item* b) { return course_farther(*a, *b, eye); });
        if (lists == -1 || lists == 0) {
            for (const Item* it : sky) draw_item(*st, *it, number(it), false);
            for (const Item* it : list[0]) draw_item(*st, *it, number(it), false);
        }
        for (int l = 1; l < 4; ++l)
            if (lists == -1 || lists == l)
                for (const Item* it : list[l]) draw_item(*st, *it, number(it), false);
        return;
    }

    auto label = [&](const Item* it) { sink->label = "course " + it->name + " " + std::to_string(it->poly_index_count); };
    // Drawn here and now, ahead of anything still waiting in the list, and without depth.
    if (sky_first()) {
        for (const Item* it : sky) draw_item(*st, *it, number(it), false);
    } else {
        for (const Item* it : sky) {
            label(it);
            // The same matrix that draw_item builds for the sky, so the depth given to the list
            // fits where the item is drawn.
            Mat4 at = Mat4::identity();
            at.m[12] = eye.x;
            at.m[13] = eye.y;
            at.m[14] = eye.z;
            const size_t n = number(it);
            sink->add(it->style.pass, 2, sink->depth(at, it->object_sphere.data()), 0,
                      [st, it, n] { draw_item(*st, *it, n, true); });
        }
    }
    // Distances for the priority start from the clip point, the same origin that clipped uses, and
    // not from the eye.
    const Vec3 cp = clip.clip_pos;
    for (int l = 0; l < 4; ++l)
        for (const Item* it : list[l]) {
            label(it);
            const float dx = it->sphere[0] - cp.x, dz = it->sphere[2] - cp.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            // The offsets keep the classes in separate bands as long as d stays below about 50000:
            // at distance 250, class 3 gets 100250, class 5 gets 50250, class 6 gets 251 and the
            // rest 0.
            const float prio = it->cls == 3 ? 100000 + d : it->cls == 5 ? 50000 + d : it->cls == 6 ? 1 + d : 0;
            const size_t n = number(it);
            // The state, item pointer and number are captured by value because the loop variables
            // are gone when the callback runs.
            sink->add(l, 2, sink->depth(it->world, it->object_sphere.data()), prio,
                      [st, it, n] { draw_item(*st, *it, n, false); });
        }
    // Cleared so that later additions to the list do not carry the name of the last course item.
    sink->label.clear();
}

}  // namespace vl
