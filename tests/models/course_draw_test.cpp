// Course drawing on the GPU layer's dummy backend: the pipeline cache and its settings, the item lists of
// one view, the deferred draw entries and the commands of every item kind (the backend validates each
// binding and uniform block against the programs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/stage_writer.h"
#include "fixtures/temp_dir.h"
#include "gpu/draw_list.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "models/blend.h"
#include "models/course.h"
#include "models/course_gpu.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using test::CourseObject;

constexpr const char* kStage = "A_OSAKA_DAY_NML";

// The settings of each pipeline made, in order. It is global because the hook is a plain function,
// and tests clear it before the step they want to observe.
std::vector<gfx::PipelineDesc> g_made;

void on_pipeline(const gfx::PipelineDesc& d, gfx::Pipeline p, void*) {
    // A failed creation has id 0 and is not recorded, so an entry here means that a pipeline
    // really came into being.
    if (p.id) g_made.push_back(d);
}

CourseObject obj(const std::string& name, uint32_t flags, uint16_t word8, uint16_t blend,
                 std::vector<uint32_t> textures = {0x100}, Vec3 at = {}) {
    CourseObject o;
    o.name = name;
    o.flags = flags;
    o.word8 = word8;
    o.blend = blend;
    o.textures = std::move(textures);
    o.at = {at.x, at.y, at.z};
    return o;
}

// A perspective looking down -z from the origin (depth 0..1), far enough for the whole fixture.
DMat4 view_proj() {
    // With column-major storage, `m[11]` makes w equal to -z. A point at z -1 gets depth 0 and one
    // at z -10000 gets depth 1; the ones on the diagonal give a 90 degree view.
    DMat4 p;
    const double n = 1, f = 10000;
    p.m[0] = 1;
    p.m[5] = 1;
    p.m[10] = f / (n - f);
    p.m[11] = -1;
    p.m[14] = n * f / (n - f);
    return p;
}

class CourseDraw : public ::testing::Test {
protected:
    // The order matters. The GPU layer must exist before the pipeline templates, and the hook goes
    // in last, after the record is cleared, so a test starts with an empty list.
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        set_pass_samples(1);
        Course::init_pipelines(gfx::PixelFormat::rgba8, 1);
        g_made.clear();
        gfx::Hooks h;
        h.make_pipeline = on_pipeline;
        previous = gfx::install_hooks(h);
    }
    void TearDown() override {
        // The earlier hooks are put back while the GPU layer is still up, so the next setup does
        // not inherit this test's recorder.
        gfx::install_hooks(previous);
        gfx::shutdown();
    }

    // One entry per object (a sky polygon makes its whole entry sky). One item per draw list, a sky item, a reflection, a water and a night item; each with its own blend
    // byte so that the pipelines made tell which items were drawn.
    void load(Course& c) {
        const std::vector<uint32_t> refl_tex = {0x100, 0x101, 0x200};
        const std::vector<uint32_t> water_tex = {0x100, 0x200, 0x102, 0x103, 0x104};
        // The third number decides the draw list: 0, 1, 3 and 0xB give lists 0, 2, 1 and 3 for the
        // wall, line, tree and sign. The dome shares the tree's 3 but, as sky, is drawn with list
        // 0. The flags 514, 537 and 641 select the reflection, water and night programs.
        test::write_stage_model(
            game, kStage, "COMMON", "C.bin",
            test::course_model_entries({{obj("DOME_BGSP_01", 0x10000001, 0x0003, 0x01, {0x100}, {0, 0, -100})},
                                {obj("WALL_NEAR_01", 0x10000001, 0x0000, 0x02, {0x100}, {0, 0, -50})},
                                {obj("LINE_ROAD_01", 0x10000001, 0x0001, 0x03, {0x100}, {0, 0, -60})},
                                {obj("TREE_LONG_01", 0x10000001, 0x0003, 0x04, {0x100}, {0, 0, -70})},
                                {obj("SIGN_ONRD_01", 0x10000001, 0x000B, 0x05, {0x100}, {0, 0, -80})},
                                {obj("GLASS_NEAR_02", 0x10000000 | 514, 0x0000, 0x06, refl_tex, {0, 0, -90})},
                                {obj("POND_EVER_01", 0x10000000 | 537, 0x0000, 0x07, water_tex, {0, 0, -95})},
                                {obj("LAMP_EVER_01", 0x10000000 | 641, 0x0000, 0x08, {0x100}, {0, 0, -99})}}));
        test::write_stage_textures(game, kStage, "COMMON", "c.nut",
                                   test::texture_file({{0x100, false}, {0x101, false}, {0x200, true}}));
        ASSERT_TRUE(c.load(kStage, "", {}));
        ASSERT_EQ(c.items.size(), 8u);
        // Every item has a blend state of its own.
        std::set<std::string> seen;
        // Checks the fixture itself. A made-up pipeline carrying one item's blend state must match
        // exactly one name; if two items shared a state, `drawn` could not tell them apart.
        for (const auto& it : c.items) {
            g_made.clear();
            gfx::PipelineDesc d;
            d.colors[0].blend = nu_blend(uint16_t(it.style.blend)).blend;
            g_made.push_back(d);
            ASSERT_EQ(drawn(c).size(), 1u) << it.name;
        }
        // The made-up entries have to go, or the first drawing check would count them as drawn.
        g_made.clear();
    }

public:
    // The names of the loaded items whose blend state a pipeline made since the last clear carries.
    std::set<std::string> drawn(const Course& c) const {
        std::set<std::string> out;
        for (const auto& d : g_made)
            for (const auto& it : c.items)
                if (same(nu_blend(uint16_t(it.style.blend)).blend, d.colors[0].blend)) out.insert(it.name);
        return out;
    }
    // Compares field by field: enabled, then factors and operation for colour and for alpha.
    static bool same(const gfx::BlendState& a, const gfx::BlendState& b) {
        return a.enabled == b.enabled && a.src_factor_rgb == b.src_factor_rgb && a.dst_factor_rgb == b.dst_factor_rgb &&
               a.op_rgb == b.op_rgb && a.src_factor_alpha == b.src_factor_alpha &&
               a.dst_factor_alpha == b.dst_factor_alpha && a.op_alpha == b.op_alpha;
    }
    // Returns the first match, or null if the item had no pipeline made. The pointer leads into
    // `g_made`, so it is valid only until that list is cleared or grows.
    const gfx::PipelineDesc* made_for(const Course& c, const std::string& name) const {
        for (const auto& it : c.items)
            if (it.name == name)
                for (const auto& d : g_made)
                    if (same(nu_blend(uint16_t(it.style.blend)).blend, d.colors[0].blend)) return &d;
        return nullptr;
    }
    // Opens a pass with three colour targets, matching the three that the course pipelines are
    // built for. The targets are kept in a member so that they outlive the pass.
    void begin_scene() {
        targets = make_scene_targets(64, 64, 1);
        gfx::Pass p = render_target_pass(targets.main, gfx::PassAction{});
        p.attachments.colors[1] = targets.hdr.color_view;
        p.attachments.colors[2] = targets.aux.color_view;
        gfx::begin_pass(p);
    }

    SceneTargets targets;
    test::FakeGame game;
    gfx::Hooks previous;
};

TEST_F(CourseDraw, PipelineKeyAndSettings) {
    const size_t before = course_pipeline_count();
    // The arguments start with the program kind, the cull selector and the blend word. With the
    // last two flags true there is no depth test and the second and third targets are not written;
    // the call with both false below turns depth writes and the third target back on.
    const gfx::Pipeline a = course_pipeline(0, 2, 0x1234, true, true, true);
    ASSERT_NE(a.id, 0u);
    ASSERT_EQ(g_made.size(), 1u);
    const gfx::PipelineDesc& d = g_made[0];
    EXPECT_EQ(d.cull_mode, gfx::CullMode::back);
    EXPECT_FALSE(d.depth.write_enabled) << "depth writes need the depth test";
    EXPECT_EQ(d.depth.compare, gfx::CompareFunc::always);
    ASSERT_EQ(d.color_count, 3);
    EXPECT_EQ(d.colors[0].format, gfx::PixelFormat::rgba8);
    EXPECT_EQ(d.colors[1].format, gfx::PixelFormat::rgba16f);
    EXPECT_EQ(d.colors[2].format, gfx::PixelFormat::rgba8);
    // Only 0x34 of 0x1234 is used for blending, so the call with 0x5634 below must find the same
    // cached pipeline and make none.
    EXPECT_EQ(d.colors[0].write_mask, nu_blend(0x34).write_mask);
    EXPECT_EQ(d.colors[1].write_mask, gfx::kColorMaskNone);
    EXPECT_EQ(d.colors[2].write_mask, gfx::kColorMaskNone);
    EXPECT_EQ(d.colors[0].blend.enabled, nu_blend(0x34).blend.enabled);

    EXPECT_EQ(course_pipeline(0, 2, 0x5634, true, true, true).id, a.id) << "only the low blend byte counts";
    EXPECT_EQ(g_made.size(), 1u);
    EXPECT_EQ(course_pipeline_count(), before + 1);

    const gfx::Pipeline plain = course_pipeline(1, 3, 0, true, false, false);
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_EQ(g_made[1].cull_mode, gfx::CullMode::none) << "selector 3 culls nothing";
    EXPECT_TRUE(g_made[1].depth.write_enabled);
    EXPECT_EQ(g_made[1].depth.compare, gfx::CompareFunc::less_equal);
    EXPECT_EQ(g_made[1].colors[2].write_mask, nu_blend(0).write_mask);
    EXPECT_STREQ(g_made[1].label, "course_refcube");
    // Changing just the cull selector is enough for a new key. This call makes the third recorded
    // pipeline, which the next check reads.
    EXPECT_EQ(course_pipeline(1, 1, 0, true, false, false).id == plain.id, false);
    EXPECT_EQ(g_made[2].cull_mode, gfx::CullMode::front);
    // There is no kind 5, and the answer is the null pipeline, not a failure.
    EXPECT_EQ(course_pipeline(5, 0, 0, true, false, false).id, 0u);

    // The plain program without its layer and glow parts is another pipeline of another program; the
    // other kinds have no such parts.
    const gfx::Pipeline whole = course_pipeline(0, 0, 0, true, false, false);
    // The last argument names the parts to leave out of the plain program. The check below it
    // compares the shaders of the two newest pipelines, so no other pipeline may be made in
    // between.
    const gfx::Pipeline bare = course_pipeline(0, 0, 0, true, false, false, kPlainLayer | kPlainGlow);
    ASSERT_NE(bare.id, 0u);
    EXPECT_NE(bare.id, whole.id);
    EXPECT_NE(g_made.back().shader.id, g_made[g_made.size() - 2].shader.id);
    // For a kind without such parts the argument must not enter the key, or equal pipelines would
    // be made twice.
    EXPECT_EQ(course_pipeline(1, 3, 0, true, false, false, kPlainGlow).id, plain.id);

    // The sample count is not passed as an argument but taken from the current pass setting, which
    // is why it is put back to 1 before the templates are set up again.
    set_pass_samples(4);
    const gfx::Pipeline ms = course_pipeline(1, 3, 0, true, false, false);
    EXPECT_NE(ms.id, plain.id) << "another sample count is another key";
    EXPECT_EQ(g_made.back().sample_count, 4);
    set_pass_samples(1);
    // Setting up the templates empties the cache, so the pipelines made above are no longer
    // counted.
    Course::init_pipelines(gfx::PixelFormat::rgba8, 1);
    EXPECT_EQ(course_pipeline_count(), 0u);

    // A GPU layer set up anew: the templates are made again from the last settings.
    gfx::shutdown();
    gfx::Desc again;
    again.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(again));
    EXPECT_EQ(gfx::query_pipeline_state(course_pipeline(2, 0, 0, true, false, false)), gfx::State::valid);
}

// Needs no GPU fixture, as `course_uniforms` only fills two structs from the course, the item, the
// light and the time constants.
TEST(CourseUniforms, AnimationAlphaAndTextureRoles) {
    Course c;
    c.frame = 2128;
    c.scroll_specular = 0.5f;
    Course::Item it;
    it.material.flags = 0x20000000 | 546;  // type 2, reflection with a layer: glow 1, mask 2, cube 3, layer 4
    // Texture k gets the LOD bias k + 0.5, so each bias found in the result tells which texture
    // was taken for that role: 3.5 is texture 3, the cube.
    for (int k = 0; k < 5; ++k) it.material.textures.push_back(NudTexRef{uint32_t(k), 0, 0, 0, 0, 0, 0, float(k) + 0.5f});
    it.material.raw16 = 51;
    it.material.params["NU_FOGPOWER"] = {0.25f};
    it.style = Course::style_for(it.material, "X");
    const float* consts = course_time_consts(true);
    Lighting light;
    // An arbitrary marker value, checked further down to show that the fog settings are copied
    // from the light passed in.
    light.fog_param[1] = 123;
    CourseVsParams vs;
    CoursePsParams ps;
    course_uniforms(c, it, Mat4::identity(), Mat4::identity(), Vec3{1, 2, 3}, light, consts, 0, 300, vs, ps);
    EXPECT_EQ(vs.eye[0], 1);
    EXPECT_EQ(vs.eye[3], 1);
    EXPECT_EQ(vs.fog_param[1], 123);
    EXPECT_FLOAT_EQ(vs.ref_param[1], -0.26f);
    EXPECT_EQ(vs.depth_param[0], consts[1]);
    EXPECT_EQ(vs.depth_param[3], consts[4]);
    EXPECT_EQ(ps.fog_power[0], 0.25f);
    EXPECT_FLOAT_EQ(ps.alpha[0], 51 / 255.0f);
    EXPECT_EQ(ps.alpha[2], 7) << "alpha byte 0: no test";
    EXPECT_EQ(ps.alpha[3], 300);
    EXPECT_EQ(ps.vtx_shadow[2], 0.5f);
    EXPECT_EQ(ps.mode[3], 1) << "glow";
    EXPECT_EQ(ps.layer[0], 1);
    EXPECT_EQ(ps.layer[2], consts[5]);
    EXPECT_EQ(ps.layer[3], 15) << "the night glow constant";
    // LOD biases of base, mask (a reflection reads its mask there), cube and layer.
    EXPECT_EQ(ps.lod_bias[0], 0.5f);
    EXPECT_EQ(ps.lod_bias[1], 2.5f);
    EXPECT_EQ(ps.lod_bias[2], 3.5f);
    EXPECT_EQ(ps.lod_bias[3], 4.5f);

    // Kanban 1: 2128 / 100 = 21, modulo 48; a count of 0 leaves the quotient, a step of 0 gives 0.
    Course::Item k;
    k.material.flags = 548;
    k.material.params["NU_COMA_MAX"] = {4};
    k.style = Course::style_for(k.material, "K");
    struct Case { int step, count; float a; };
    // The frame is divided by the step without a fraction, then reduced by the count: 21 modulo 10
    // is 1. Both divisors can be 0, and the two last cases make sure that neither leads to a
    // division by zero.
    for (const Case& w : {Case{100, 48, 21}, Case{100, 10, 1}, Case{100, 0, 21}, Case{0, 48, 0}}) {
        c.kanban_step[1] = w.step;
        c.kanban_count[1] = w.count;
        course_uniforms(c, k, Mat4::identity(), Mat4::identity(), Vec3{}, light, consts, 3, 1, vs, ps);
        EXPECT_EQ(vs.anim[0], 1);
        EXPECT_EQ(vs.anim[1], w.a) << w.step << " " << w.count;
        EXPECT_EQ(vs.anim_param[0], 4);
        EXPECT_EQ(vs.anim_param[1], 1) << "a missing value falls back to 1";
        EXPECT_EQ(ps.alpha[1], 3);
    }
    // Scroll: the fractional frame when set, the speeds of both parameters.
    Course::Item sc;
    sc.material.flags = 561;
    sc.material.params["NU_SCROLLSPEED1"] = {1, 2};
    // One speed is given where two are possible. The missing one becomes 0, unlike the missing
    // animation value above, which becomes 1.
    sc.material.params["NU_SCROLLSPEED2"] = {3};
    sc.style = Course::style_for(sc.material, "S");
    // Once set, this time is used in place of the whole frame number, so scrolling keeps the
    // quarter frame: 10.25, not 2128.
    c.frame_time = 10.25;
    course_uniforms(c, sc, Mat4::identity(), Mat4::identity(), Vec3{}, light, consts, 0, 1, vs, ps);
    EXPECT_EQ(vs.anim[0], 2);
    EXPECT_EQ(vs.anim[1], 10.25f);
    EXPECT_EQ(vs.anim_param[0], 1);
    EXPECT_EQ(vs.anim_param[1], 2);
    EXPECT_EQ(vs.anim_param[2], 3);
    EXPECT_EQ(vs.anim_param[3], 0);
    EXPECT_EQ(ps.fog_power[0], 1) << "no fog power: 1";
    EXPECT_EQ(ps.mode[3], 0);
}

TEST_F(CourseDraw, FarToNearOrder) {
    Course::Item a, b;
    a.centroid = {0, 0, 0};
    b.centroid = {0, 0, 0};
    // The centroids are equal, so only the world matrices separate the items: 100 units away for
    // `a` and 50 for `b`. The order thus depends on the transformed centre.
    a.world.m[14] = -100;
    b.world.m[12] = 50;
    const Vec3 eye{0, 0, 0};
    EXPECT_TRUE(course_farther(a, b, eye));
    EXPECT_FALSE(course_farther(b, a, eye));
    // An item must not count as farther than itself, because standard sorting requires a strict
    // order.
    EXPECT_FALSE(course_farther(a, a, eye)) << "strictly farther";
}

TEST_F(CourseDraw, DirectDrawingTakesTheAskedLists) {
    Course c;
    load(c);
    // Without a sink, `draw` issues its commands at once, so it must be called inside an open
    // pass.
    set_draw_sink(nullptr);
    // Taken as a baseline, because the count may already be above 0. The comparison at the end
    // covers just this test's drawing.
    const uint64_t errors = gfx::error_count();
    begin_scene();
    const Lighting light = day_lighting();
    struct Case { int lists; std::set<std::string> names; };
    for (const Case& k : {Case{1, {"TREE_LONG_01"}},
                          Case{0, {"DOME_BGSP_01", "WALL_NEAR_01", "GLASS_NEAR_02", "POND_EVER_01", "LAMP_EVER_01"}},
                          Case{2, {"LINE_ROAD_01"}}, Case{3, {"SIGN_ONRD_01"}}}) {
        // Clearing per case works because each item has its own blend state, so its pipeline
        // cannot already be cached from another item's list.
        g_made.clear();
        c.draw(view_proj(), Vec3{}, light, 0, k.lists);
        EXPECT_EQ(drawn(c), k.names) << "lists " << k.lists;
        if (k.lists == 0) {
            // The other items give this check its meaning: a sky without a depth test must not
            // write depth, or it would block what is drawn after it.
            const gfx::PipelineDesc* sky = made_for(c, "DOME_BGSP_01");
            ASSERT_NE(sky, nullptr);
            EXPECT_EQ(sky->depth.compare, gfx::CompareFunc::always) << "a sky drawn at once ignores depth";
            EXPECT_FALSE(sky->depth.write_enabled);
            EXPECT_STREQ(made_for(c, "GLASS_NEAR_02")->label, "course_refcube");
            EXPECT_STREQ(made_for(c, "POND_EVER_01")->label, "course_water");
            EXPECT_STREQ(made_for(c, "LAMP_EVER_01")->label, "course_night");
        }
    }
    gfx::end_pass();
    EXPECT_EQ(gfx::error_count(), errors) << gfx::last_error();
}

TEST_F(CourseDraw, FiltersSkipHiddenUnrevealedOffSectionAndOutOfViewItems) {
    Course c;
    load(c);
    set_draw_sink(nullptr);
    begin_scene();
    auto item = [&](const char* name) -> Course::Item& {
        return *std::find_if(c.items.begin(), c.items.end(), [&](const Course::Item& it) { return it.name == name; });
    };
    // Each item fails or passes one filter: the wall is in a section that is not visible, the
    // glass is not shown, the pond is not ready, and the tree lies behind the eye. The lamp has
    // section -1, which the section filter lets through.
    item("WALL_NEAR_01").section = 7;
    item("GLASS_NEAR_02").shown = false;
    item("POND_EVER_01").ready = false;
    item("LAMP_EVER_01").section = -1;
    c.visible = {5};
    item("TREE_LONG_01").sphere = {0, 0, 500, 20};  // behind the eye
    c.draw(view_proj(), Vec3{}, day_lighting(), 0, 0);
    c.draw(view_proj(), Vec3{}, day_lighting(), 0, 1);
    EXPECT_EQ(drawn(c), (std::set<std::string>{"DOME_BGSP_01", "LAMP_EVER_01"}));
    // An empty set switches the section filter off, so the wall now appears. The dome and the lamp
    // are drawn again too, but from cached pipelines, and so are missing from the expected set.
    c.visible.clear();
    g_made.clear();
    c.draw(view_proj(), Vec3{}, day_lighting(), 0, 0);
    EXPECT_EQ(drawn(c), std::set<std::string>{"WALL_NEAR_01"});
    gfx::end_pass();
}

TEST_F(CourseDraw, QueuedEntriesCarrySlotsPrioritiesAndLabels) {
    Course c;
    load(c);
    // While a sink is set, `draw` only stores entries, and no pass needs to be open yet. The list
    // argument -1 takes all four lists, hence eight entries.
    DrawSink sink;
    set_draw_sink(&sink);
    const uint64_t errors = gfx::error_count();
    c.draw(view_proj(), Vec3{}, day_lighting(), 0, -1);
    EXPECT_TRUE(g_made.empty()) << "nothing is drawn before the flush";
    EXPECT_TRUE(sink.label.empty());
    ASSERT_EQ(sink.entries().size(), 8u);
    struct Want { const char* label; int slot; float prio; };
    // The slot equals the draw list for the wall, tree, line and sign: 0, 1, 2 and 3. The dome is
    // queued in slot 1 with the tree, although direct drawing puts it in list 0.
    for (const Want& w : {Want{"course DOME_BGSP_01 3", 1, 0}, Want{"course WALL_NEAR_01 3", 0, 100000},
                          Want{"course LINE_ROAD_01 3", 2, 50000}, Want{"course TREE_LONG_01 3", 1, 0},
                          Want{"course SIGN_ONRD_01 3", 3, 1}}) {
        const auto e = std::find_if(sink.entries().begin(), sink.entries().end(),
                                    [&](const DrawSink::Entry& x) { return x.label == w.label; });
        ASSERT_NE(e, sink.entries().end()) << w.label;
        EXPECT_EQ(e->slot, w.slot) << w.label;
        EXPECT_EQ(e->sub, 2);
        EXPECT_FLOAT_EQ(e->prio, w.prio) << w.label;
    }
    EXPECT_EQ(sink.entries()[0].label, "course DOME_BGSP_01 3") << "the sky is queued first";
    begin_scene();
    // The flush runs the stored entries, so it needs the open pass, and the pipelines are made at
    // this point. The course must still be alive, as its items are being drawn.
    sink.flush();
    gfx::end_pass();
    // The sink is a local object, so the global pointer to it has to be cleared before the test
    // ends.
    set_draw_sink(nullptr);
    EXPECT_EQ(drawn(c).size(), 8u);
    const gfx::PipelineDesc* sky = made_for(c, "DOME_BGSP_01");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->depth.compare, gfx::CompareFunc::less_equal) << "a queued sky is depth tested";
    EXPECT_EQ(gfx::error_count(), errors) << gfx::last_error();
}

TEST_F(CourseDraw, ItemIdPictureDrawsEverythingOpaqueWithDepth) {
    Course c;
    load(c);
    DrawSink sink;
    set_draw_sink(&sink);
    const uint64_t errors = gfx::error_count();
    begin_scene();
    // The 3 asks for the item id picture. The sink is set on purpose, to prove that this picture
    // goes straight to the open pass.
    c.draw(view_proj(), Vec3{}, day_lighting(), 3, -1);
    gfx::end_pass();
    set_draw_sink(nullptr);
    EXPECT_TRUE(sink.entries().empty()) << "the id picture never queues";
    ASSERT_FALSE(g_made.empty());
    for (const auto& d : g_made) {
        // Blending would mix the ids of overlapping items into a number that belongs to neither.
        EXPECT_FALSE(d.colors[0].blend.enabled);
        // Pipelines that ignore depth are left out, since depth writes need the depth test.
        if (d.depth.compare != gfx::CompareFunc::always) EXPECT_TRUE(d.depth.write_enabled);
    }
    EXPECT_EQ(gfx::error_count(), errors) << gfx::last_error();
}

// The drawing switches are read once per process, so each combination runs in a fresh child process.
class CourseDrawSwitches : public CourseDraw {
protected:
    // Queues a colour picture of the fixture (the wall moved behind the eye) and reports what the queue and
    // the pipelines made show; exits 0 when `expect` holds.
    void run(bool (*expect)(const Course&, const DrawSink&, const CourseDrawSwitches&)) {
        Course c;
        load(c);
        for (auto& it : c.items) {
            if (it.name == "DOME_BGSP_01") it.material.cull = 3;  // back faces
            if (it.name == "WALL_NEAR_01") it.sphere = {0, 0, 500, 20};
        }
        DrawSink sink;
        set_draw_sink(&sink);
        begin_scene();
        c.draw(view_proj(), Vec3{}, day_lighting(), 0, -1);
        // Evaluated before the flush, so the queue is still full and pipelines of queued items do
        // not exist yet. An expectation that looks at those pipelines has to flush by itself.
        const bool ok = expect(c, sink, *this);
        sink.flush();
        gfx::end_pass();
        set_draw_sink(nullptr);
        std::exit(ok ? 0 : 1);
    }
    static bool queued(const DrawSink& sink, const std::string& name) {
        // The name is searched with a space on each side, as in "course NAME 3", so a name that is
        // part of a longer one does not match.
        for (const auto& e : sink.entries())
            if (e.label.find(" " + name + " ") != std::string::npos) return true;
        return false;
    }
};

TEST_F(CourseDrawSwitches, SkyFirstAndTheOldDrawOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set in the parent before the child starts, so the child inherits both values and finds them
    // at its first read. They are undone when the test ends.
    test::ScopedEnv sky("VL_SKY", "first"), order("VL_DRAW_ORDER", "old");
    // The lambda captures nothing and so converts to the plain function pointer that `run` takes;
    // whatever it needs must come through its parameters.
    EXPECT_EXIT(run([](const Course& c, const DrawSink& sink, const CourseDrawSwitches& t) {
                    const gfx::PipelineDesc* d = t.made_for(c, "DOME_BGSP_01");
                    // The sky is drawn at once, ignoring depth; the wall behind the eye is not culled.
                    return !queued(sink, "DOME_BGSP_01") && d && d->depth.compare == gfx::CompareFunc::always &&
                           !d->depth.write_enabled && queued(sink, "WALL_NEAR_01");
                }),
                testing::ExitedWithCode(0), "");
}

TEST_F(CourseDrawSwitches, QueuedSkyCullingCanBeSwitchedOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        EXPECT_EXIT(run([](const Course&, const DrawSink& sink, const CourseDrawSwitches&) {
                        // Default order: the wall behind the eye is culled, the sky is queued.
                        return queued(sink, "DOME_BGSP_01") && !queued(sink, "WALL_NEAR_01");
                    }),
                    testing::ExitedWithCode(0), "");
    }
    for (const char* value : {"1", "0"}) {
        // Scoped to one round of the loop, so each child sees a single value of the switch.
        test::ScopedEnv cull("VL_SKY_CULL", value);
        // The plus signs turn both lambdas into function pointers. Without them the two branches
        // would have unrelated types and the conditional expression would not compile.
        EXPECT_EXIT(run(value[0] == '0'
                            ? +[](const Course& c, const DrawSink& sink, const CourseDrawSwitches& t) {
                                  DrawSink& s = const_cast<DrawSink&>(sink);
                                  // The sky is queued here, and its pipeline with the cull mode is
                                  // made only when the queue is flushed. Casting away const is
                                  // allowed because `run` passes a sink that is not const itself.
                                  s.flush();
                                  const gfx::PipelineDesc* d = t.made_for(c, "DOME_BGSP_01");
                                  return d && d->cull_mode == gfx::CullMode::none;
                              }
                            : +[](const Course& c, const DrawSink& sink, const CourseDrawSwitches& t) {
                                  DrawSink& s = const_cast<DrawSink&>(sink);
                                  s.flush();
                                  const gfx::PipelineDesc* d = t.made_for(c, "DOME_BGSP_01");
                                  // `run` gave the dome a material that culls back faces. With the
                                  // switch at 1 that setting reaches the pipeline; at 0 the sky is
                                  // drawn without culling.
                                  return d && d->cull_mode == gfx::CullMode::back;
                              }),
                    testing::ExitedWithCode(0), "")
            << "VL_SKY_CULL=" << value;
    }
}

}  // namespace
}  // namespace vl
