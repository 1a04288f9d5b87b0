// The render passes on the dummy GPU backend (targets, lists, cameras and constants; nothing is drawn).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "gpu/env_map.h"
#include "gpu/navi_map.h"
#include "gpu/night_draw.h"
#include "gpu/post.h"
#include "gpu/rear_mirror.h"
#include "gpu/resolution.h"
#include "gpu/side_clip.h"
#include "platform/gfx.h"

namespace vl {
namespace {

class Passes : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        set_game_root(dir.path());
    }
    void TearDown() override {
        set_game_root("");
        clip::g_clip = clip::ClipData{};
        gfx::shutdown();
    }
    test::TempDir dir;
};

// Where a world point lands: normalised device x, y and depth.
std::array<double, 3> ndc(const DMat4& m, double x, double y, double z) {
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = m.m[i] * x + m.m[4 + i] * y + m.m[8 + i] * z + m.m[12 + i];
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

TEST(EnvCamera, LooksBackAlongTheMainViewOrUpFromTheCar) {
    MainCamera main;
    main.eye = {10, 20, 30};
    main.up = {0, 2, 0};
    main.back = {0, 0, 3};
    main.fov = 0.5f;
    main.aspect = 2;
    main.far = 1000;
    EnvCamera cam = env_camera(nullptr, main);
    EXPECT_EQ(cam.eye.x, 10);
    EXPECT_EQ(cam.eye.z, 30);
    auto c = ndc(cam.view_proj, 10, 20, 31);  // one unit along the backward axis: the near depth
    EXPECT_NEAR(c[0], 0, 1e-9);
    EXPECT_NEAR(c[1], 0, 1e-9);
    EXPECT_NEAR(c[2], 0, 1e-9);
    c = ndc(cam.view_proj, 10, 20, 1030);
    EXPECT_NEAR(c[2], 1, 1e-9);
    // The half angle is 1.25 times the main field of view, the width scaled by the aspect.
    const double t = std::tan(0.625);
    c = ndc(cam.view_proj, 10, 20 + 10 * t, 40);
    EXPECT_NEAR(c[1], 1, 1e-6);
    c = ndc(cam.view_proj, 10 - 20 * t, 20, 40);  // looking along +z with +y up, screen right is -x
    EXPECT_NEAR(c[0], 1, 1e-6);

    // A car at (0, 5, 0) with the main eye behind it along +z: the camera sits 3.5 up the car's y axis
    // and looks toward the main eye, turned 30 degrees up.
    Mat4 car = Mat4::identity();
    car.m[13] = 5;
    main.eye = {0, 5, 100};
    cam = env_camera(&car, main);
    EXPECT_FLOAT_EQ(cam.eye.y, 8.5f);
    c = ndc(cam.view_proj, 0, 8.5 + 10 * 0.5, 10 * 0.8660254);
    EXPECT_NEAR(c[0], 0, 1e-6);
    EXPECT_NEAR(c[1], 0, 1e-6);
    EXPECT_NEAR(cam.proj.m[5], 1 / std::tan(1.012291), 1e-12);
    EXPECT_NEAR(cam.proj.m[0], 1 / std::tan(1.012291) / 2, 1e-12);
}

TEST(EnvMapKeys, DayAndNightEntries) {
    const std::string text =
        "DEFAULT = {\n  NIGHT = { 2.0, 0.25 },\n},\n"
        "BG = {\n  DAY = { 0.7, 0.8 },\n  NIGHT = { 0.3, 0.4 },\n},\n";
    EnvMap day;
    day.read_keys(text, "C_TOKYO_DAY_A");
    // The day stage's DEFAULT has no DAY table: the next "DAY" on, the BG entry's, gives the numbers.
    EXPECT_EQ(day.key_default[0], 0.7f);
    EXPECT_EQ(day.key_default[1], 0.8f);
    EXPECT_EQ(day.key_bg[0], 0.7f);
    EnvMap night;
    night.read_keys(text, "C_TOKYO_NGT_A");
    EXPECT_EQ(night.key_default[0], 2.0f);
    EXPECT_EQ(night.key_default[1], 0.25f);
    EXPECT_EQ(night.key_bg[1], 0.4f);
    EnvMap nobg;
    nobg.read_keys("DEFAULT = { DAY = { 1.0, 2.0 } }\nBG = { DAY = { 5 } }\n", "NGT");  // too short for night
    EXPECT_EQ(nobg.key_default[0], 1.0f);
    EXPECT_EQ(nobg.key_bg[0], 0.595f);  // one number only: kept
    EXPECT_EQ(nobg.key_bg[1], 1.0f);
}

// Side items for the passes: a box of radius 5 at `at`.
SideItem side(const std::string& name, Vec3 at, uint16_t blend = 0) {
    SideItem s;
    s.name = name;
    s.world.m[12] = at.x, s.world.m[13] = at.y, s.world.m[14] = at.z;
    s.model_sphere = {0, 0, 0, 5};
    s.material.blend = blend;
    return s;
}

TEST_F(Passes, EnvMapDrawsReflectionObjectsInOrder) {
    test::write_text(dir.file("data/course/parameter/shader_param/EnvmapParam.lua"),
                     "DEFAULT = { DAY = { 1.2, 0.3 } }\n");
    EnvMap env;
    env.init("S_X_DAY");
    EXPECT_EQ(env.env.width, 512);
    EXPECT_EQ(env.env.height, 512);
    EXPECT_NE(env.env.depth.id, 0u);
    EXPECT_EQ(env.refl.width, 128);
    EXPECT_NE(env.refl.depth.id, 0u);
    EXPECT_EQ(env.refl_blur.width, 128);
    EXPECT_EQ(env.refl_blur.depth.id, 0u);
    EXPECT_EQ(env.key_default[0], 1.2f);
    EXPECT_EQ(clip::g_clip.stage, "S_X_DAY");
    const GpuTexture t = EnvMap::as_texture(env.env);
    EXPECT_EQ(t.view.id, env.env.texture_view.id);
    EXPECT_FALSE(t.cube);

    // The camera at the origin looks down -z.
    MainCamera main;
    main.up = {0, 1, 0};
    main.back = {0, 0, -1};
    main.fov = 1.0f;
    const EnvCamera cam = env_camera(nullptr, main);
    std::vector<SideItem> items = {
        side("S_RFBG_sky", {0, 0, 9000}),         // follows the background centre, never tested
        side("S_REFC_near", {0, 0, -50}),
        side("S_REFC_behind", {0, 0, 50}),         // outside the view
        side("S_REFC_far", {0, 0, -800}),          // beyond the default distance 500
        side("S_REFC_glassA", {0, 0, -60}, 1),     // blended, nearer
        side("S_REFC_glassB", {0, 0, -200}, 1),    // blended, farther: drawn first of the two
        side("S_REFR_water", {0, 0, -40}),         // the reflection pass's
        side("S_REFC_hidden", {0, 0, -40}),
    };
    items.back().ready = false;
    // One triangle's buffers for every item.
    static const uint8_t vertices[68 * 3] = {};
    static const uint32_t indices[3] = {0, 1, 2};
    gfx::BufferDesc vb, ib;
    vb.data = {vertices, sizeof vertices};
    ib.type = gfx::BufferType::index;
    ib.data = {indices, sizeof indices};
    const gfx::Buffer vbuf = gfx::make_buffer(vb), ibuf = gfx::make_buffer(ib);
    for (SideItem& s : items) {
        s.vertex_buffer = vbuf;
        s.index_buffer = ibuf;
        s.index_count = 3;
    }
    SideCourse course;
    course.items = &items;
    const float clear[3] = {0.5f, 0.6f, 0.7f};
    env.render_env(course, cam, {0, 0, 0}, {0, 0, 0}, clear);
    EXPECT_EQ(env.env_draws, 4);
    EXPECT_EQ(env.env_draw_list(), "S_RFBG_sky S_REFC_near S_REFC_glassB S_REFC_glassA");

    Lighting lighting = day_lighting();
    env.render_reflection(course, cam.view_proj, cam.eye, {0, 0, 0}, lighting);
    EXPECT_EQ(env.refl_draws, 1);

    // A related-section list of the region clips however near.
    std::vector<EnvMap::Draw> opaque, blended;
    items[1].section = 7;
    clip::g_clip.related[0] = {7};
    clip::g_clip.regions.push_back({0, "", -1e5f, -1e5f, 1e5f, -1e5f, 0, 1e5f});
    EnvMap::collect_refc(course, cam.view_proj, cam.eye, {0, 0, 0}, {0, 0, 0}, opaque, blended);
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_TRUE(opaque[0].background);
    EXPECT_EQ(opaque[0].world.m[14], 0);  // at the background centre
    EXPECT_EQ(blended.size(), 2u);
    EXPECT_DOUBLE_EQ(blended[0].dist2, 3600);
}

TEST_F(Passes, PostTargetsStageWidthOverridesAndFilters) {
    Post post;
    post.init(1920, 1080);
    EXPECT_FLOAT_EQ(post.stage_width, 1920.0f * 768 / 1080);
    for (int i = 0; i < Post::kTargets; ++i) {
        const RenderTarget& t = post.targets[i];
        EXPECT_EQ(t.width, i == 12 ? 1920 : 960) << Post::target_name(i);
        EXPECT_EQ(t.height, i == 12 ? 1080 : 540);
        EXPECT_EQ(t.format, i >= 4 && i <= 11 ? gfx::PixelFormat::rgba16f : gfx::PixelFormat::rgba8) << i;
    }
    EXPECT_STREQ(Post::target_name(0), "07_bright_bloom");
    EXPECT_STREQ(Post::target_name(12), "19_final");
    post.init(1366, 768);
    EXPECT_FLOAT_EQ(post.stage_width, 1366.0f);
    EXPECT_EQ(post.targets[3].width, 683);
    post.init(1360, 768);
    EXPECT_EQ(post.stage_width, 1360.0f);
    post.init(1363, 768);  // aspect 1.7747: inside the stage band
    EXPECT_EQ(post.stage_width, 1360.0f);

    EXPECT_FALSE(post.set_override(6, post.targets[0].texture_view));
    EXPECT_FALSE(post.set_override(19, post.targets[0].texture_view));
    EXPECT_TRUE(post.set_override(18, post.targets[0].texture_view));
    EXPECT_EQ(post.overrides[11].id, post.targets[0].texture_view.id);
    EXPECT_TRUE(post.set_override(18, gfx::View{}));
    EXPECT_EQ(post.overrides[11].id, 0u);

    EXPECT_EQ(&post.filter(1, 0), &post.targets[12]);
    EXPECT_EQ(&post.nega(-1), &post.targets[12]);
    const RenderTarget& blur = post.filter(5, 0);  // the radial blur draws even without taps
    EXPECT_EQ(&blur, &post.filter_target);
    EXPECT_EQ(blur.width, 1363);
    EXPECT_EQ(blur.height, 768);
    post.init(640, 480);
    EXPECT_EQ(post.filter(2, 0.5f).width, 640);  // remade for the new size
}

TEST(StarPasses, OffsetsAndWeightsPerDirectionAndPass) {
    StarPassConsts s;
    star_pass_consts(2, 0, 680, 384, &s);  // the glare along screen x
    // Direction 0, pass 0: angle 0, so the step is along y only; weights white.
    EXPECT_FLOAT_EQ(s.offset[0][1][1], 0.34f / 384);
    EXPECT_EQ(s.offset[0][1][0], 0);
    EXPECT_FLOAT_EQ(s.offset[0][1][3], 5 * 0.34f / 384);  // sample 5 in zw of row 1
    EXPECT_FLOAT_EQ(s.weight1[0][0][0], 0.25f);
    const float F = std::atan(0.7853982f) + 0.1f;
    EXPECT_FLOAT_EQ(s.weight2[0][2][3], 7 * std::pow(0.87f, F * 6) * 0.25f);
    // Pass 1: eight times the step and the fall-off, the chromatic table, twice the scale.
    EXPECT_FLOAT_EQ(s.offset[1][1][1], 8 * 0.34f / 384);
    EXPECT_FLOAT_EQ(s.weight1[1][2][0], 1 * 3 * std::pow(0.87f, 8 * F * 2) * 0.5f);
    EXPECT_FLOAT_EQ(s.weight1[1][2][1], 0.72f * 3 * std::pow(0.87f, 8 * F * 2) * 0.5f);
    // Direction 1 is turned 90 degrees: along x.
    EXPECT_NEAR(s.offset[2][1][0], 0.34f / 680, 1e-7);
    EXPECT_NEAR(s.offset[2][1][1], 0, 1e-7);

    // Offsets of 0.9 or more are dropped with their weight.
    star_pass_consts(0, 1, 1, 1, &s);  // angle 90 degrees, step x = 0.34
    EXPECT_FLOAT_EQ(s.offset[0][2][0], 0.68f);
    EXPECT_EQ(s.offset[0][3][0], 0);  // 1.02
    EXPECT_EQ(s.weight1[0][3][0], 0);
    EXPECT_EQ(s.weight2[0][0][0], 0);
    StarPassConsts z;
    star_pass_consts(0, 0, 680, 384, &z);  // no direction: angle 0
    EXPECT_FLOAT_EQ(z.offset[0][1][1], 0.34f / 384);
}

TEST_F(Passes, RearMirrorSizeFogAndCamera) {
    const struct {
        int w, h, mw, mh;
    } sizes[] = {{1360, 768, 272, 104}, {2720, 1536, 544, 208}, {1600, 1200, 320, 122}, {0, 0, 1, 1},
                 {7, 4, 1, 1},         {1, 1, 1, 1}};
    for (const auto& s : sizes) {
        int w = 0, h = 0;
        mirror_size(s.w, s.h, w, h);
        EXPECT_EQ(w, s.mw) << s.w << "x" << s.h;
        EXPECT_EQ(h, s.mh) << s.w << "x" << s.h;
    }

    std::vector<float> v(24);
    for (int i = 0; i < 24; ++i) v[size_t(i)] = float(i);
    Lighting fog = day_lighting();
    ASSERT_TRUE(mirror_fog_from(v, "S_A_NGT_B", fog));
    EXPECT_EQ(fog.fog_near[0], 12);
    EXPECT_EQ(fog.fog_far[3], 21);
    EXPECT_EQ(fog.fog_param[0], 16);
    EXPECT_EQ(fog.fog_param[1], 22);
    EXPECT_EQ(fog.fog_param[2], 17);
    EXPECT_EQ(fog.fog_param[3], 23);
    ASSERT_TRUE(mirror_fog_from(v, "S_A_DAY_B", fog));
    EXPECT_EQ(fog.fog_param[1], 10);
    v.pop_back();
    EXPECT_FALSE(mirror_fog_from(v, "S_A_DAY_B", fog));
    EXPECT_EQ(fog.fog_param[0], 0);
    EXPECT_EQ(fog.fog_param[1], 1);

    // A view matrix of a camera at (1, 2, 3) turned 90 degrees about y.
    const float view[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 3, -2, -1, 1};
    const MirrorCamera cam = mirror_camera(view, 0.450295f, 5);
    EXPECT_FLOAT_EQ(cam.eye.x, 1);
    EXPECT_FLOAT_EQ(cam.eye.y, 2);
    EXPECT_FLOAT_EQ(cam.eye.z, 3);
    EXPECT_NEAR(cam.proj.m[0] * 2.6153846, cam.proj.m[5], 1e-9);
    EXPECT_NEAR(ndc(cam.proj, 0, 0, -5)[2], 0, 1e-9);
    EXPECT_NEAR(ndc(cam.proj, 0, 0, -35000)[2], 1, 1e-9);

    const RenderRes before = render_res();
    set_render_res(1360, 768, 1);  // false when it is set already
    ASSERT_EQ(render_res().width, 1360);
    test::write_text(dir.file("data/course/parameter/shader_param/GlobalLight.lua"),
                     "MIRROR_FOG = { 1,2,3,4, 100,0.5, 5,6,7,8, 900,0.25, 0,0,0,0, 0,0, 0,0,0,0, 0,0 }\n");
    RearMirror mirror;
    mirror.init("S_A_DAY_B");
    EXPECT_TRUE(mirror.ready);
    EXPECT_EQ(mirror.targets.main.width, 272);
    EXPECT_EQ(mirror.targets.main.height, 104);
    EXPECT_EQ(mirror.fog.fog_param[1], 900);
    EXPECT_FALSE(mirror.fit_render_res());
    ASSERT_TRUE(set_render_res(2720, 1536, 1));
    EXPECT_TRUE(mirror.fit_render_res());
    EXPECT_EQ(mirror.texture().width, 544);

    // Without the table the mirror is unfogged, and says why.
    test::write_text(dir.file("data/course/parameter/shader_param/GlobalLight.lua"), "LIGHT_POSITION_DAY = { 0 }\n");
    RearMirror plain;
    testing::internal::CaptureStderr();
    plain.init("S_A_DAY_B");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("mirror: no MIRROR_FOG in GlobalLight.lua: no fog\n"), std::string::npos) << log;
    EXPECT_TRUE(plain.ready);
    EXPECT_EQ(plain.fog.fog_param[0], 0);
    EXPECT_EQ(plain.fog.fog_param[1], 1);
    set_render_res(before.width, before.height, before.samples);
}

TEST(NightRoles, RoleListsAndCubeIndex) {
    const struct {
        int kind;
        bool no_glow;
        std::vector<int> roles;
    } cases[] = {
        {1, true, {0}},          {1, false, {0, 1}},         {2, true, {0, 2}},        {8, false, {0, 1, 2}},
        {3, true, {0, 2, 3}},    {7, false, {0, 1, 2, 3}},   {0, false, {0, 1, 2, 3}}, {9, true, {0, 2, 4}},
        {10, false, {0, 1, 2, 4, 5}}, {11, true, {0, 1, 2}}, {11, false, {0, 5, 1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(night_roles(c.kind, c.no_glow), c.roles) << c.kind << c.no_glow;
    EXPECT_EQ(night_cube_index(4, true), 2);
    EXPECT_EQ(night_cube_index(3, false), 3);
    EXPECT_EQ(night_cube_index(8, false), -1);
    EXPECT_EQ(night_cube_index(2, true), -1);
}

TEST(NaviMap, SideRelationsAndLists) {
    EXPECT_EQ(navi_side(1360, 768), 288);
    EXPECT_EQ(navi_side(1920, 1080), 405);
    EXPECT_EQ(navi_side(1600, 1200), 339);  // round(min(1.5625, 1.17647) x 288)
    EXPECT_EQ(navi_side(0, 0), 1);
    EXPECT_EQ(navi_piece_count(6), 39);
    EXPECT_STREQ(navi_piece_name(9, 5), "HsNiho_KureToL2");
    EXPECT_STREQ(navi_piece_name(9, 6), "");

    NaviMap map;
    NaviInput in;
    map.region = 0;
    NaviRelation r = map.relation(0, in);
    EXPECT_EQ(r.a, (std::vector<int>{44}));
    EXPECT_EQ(r.b, (std::vector<int>{27, 1, 33}));
    map.reverse = true;
    r = map.relation(0, in);
    EXPECT_EQ(r.a, (std::vector<int>{5, 44}));
    EXPECT_EQ(r.b, (std::vector<int>{27}));
    map.region = 9;
    map.reverse = false;
    r = map.relation(5, in);
    EXPECT_EQ(r.a, (std::vector<int>{0, 1}));
    EXPECT_EQ(r.b, (std::vector<int>{4, 3, 2}));
    EXPECT_TRUE(map.relation(-1, in).a.empty());

    map.region = 3;  // Osaka piece 4 switches at x = 250
    in.position.x = 250;
    EXPECT_EQ(map.relation(4, in).a, (std::vector<int>{2, 10}));
    in.position.x = 249.9f;
    EXPECT_EQ(map.relation(4, in).b, (std::vector<int>{3, 0}));

    map.region = 6;  // piece 6 gains 17 unless an exit junction leads to it
    EXPECT_EQ(map.relation(6, in).b, (std::vector<int>{7, 18, 17}));
    in.junction_a = 111;  // leads to piece 6 but is an entrance junction
    EXPECT_EQ(map.relation(6, in).b, (std::vector<int>{7, 18, 17}));
    in.junction_a = 112;  // leads to piece 6 as an exit junction
    EXPECT_EQ(map.relation(6, in).b, (std::vector<int>{7, 18}));

    // Lists: region 0 going forward on area 8 (piece 0).
    map = NaviMap{};
    map.region = 0;
    map.use = 2;
    map.field_of_view = 100;
    map.centre_to_car = 10;
    NaviInput go;
    go.valid = 1;
    go.road_area = 8;
    go.heading = {0, 0, 2};
    go.position = {50, 0, 60};
    map.update(go);
    EXPECT_TRUE(map.camera_valid);
    // The camera follows 10 ahead of the car with the heading as screen up; 5000 up is depth 0.
    auto c = ndc(map.camera, 50, 5000, 70);
    EXPECT_NEAR(c[0], 0, 1e-9);
    EXPECT_NEAR(c[1], 0, 1e-9);
    EXPECT_NEAR(c[2], 0, 1e-9);
    c = ndc(map.camera, 50, 0, 170);
    EXPECT_NEAR(c[1], 1, 1e-9);
    EXPECT_NEAR(c[2], 0.5, 1e-9);
    c = ndc(map.camera, -50, 0, 70);  // heading +z: screen right is -x
    EXPECT_NEAR(c[0], 1, 1e-9);
    // No junction ahead: the relation's pieces and the piece itself, all white.
    EXPECT_EQ(map.white_list, (std::vector<int32_t>{44, 27, 1, 33, 0}));
    EXPECT_TRUE(map.grey_list.empty());
    EXPECT_EQ(map.describe(), "white: TkTokyokou_Down TkN9_Out TkAri_N9ToRainbow TkRainbow_Out TkAri_N9ToOoi | grey:");

    // An entrance junction to piece 1 (area 44) ahead: piece 1 leads elsewhere and turns grey.
    go.junction_a = 44;
    map.update(go);
    const std::vector<int32_t> white = map.white_list;
    EXPECT_NE(std::find(map.grey_list.begin(), map.grey_list.end(), 1), map.grey_list.end());
    EXPECT_EQ(std::find(white.begin(), white.end(), 1), white.end());
    EXPECT_NE(std::find(white.begin(), white.end(), 0), white.end());  // the piece itself stays white
    map.use = 1;
    map.update(go);
    EXPECT_EQ(map.white_list, white);
    EXPECT_TRUE(map.grey_list.empty());  // white pieces only

    go.road_area = 0;  // no area: no lists, but the camera
    map.update(go);
    EXPECT_TRUE(map.camera_valid);
    EXPECT_TRUE(map.white_list.empty());
    go.road_area = 149;
    map.update(go);
    EXPECT_TRUE(map.white_list.empty());
    go.valid = 0;
    map.update(go);
    EXPECT_FALSE(map.camera_valid);
}

// A course whose region has no mini map: init answers false with one line, and from then on neither update nor
// render does anything, even on a map that drew an earlier course.
TEST_F(Passes, NaviMapOfARegionWithoutAMiniMapDrawsNothing) {
    const std::string param = "data/course/parameter/navimap/NavimapParam.lua";
    const auto write_param = [&](const std::string& text) {
        std::filesystem::create_directories(dir.file("data/course/parameter/navimap"));
        test::write_text(dir.file(param), text);
    };
    struct Case {
        const char* why;
        const char* param;  // null: no parameter file
        const char* course;
        int use;
    } cases[] = {
        {"no parameter file", nullptr, "A_TOKYO_DAY_NML", 0},
        {"the region's entry is 0", "NAVIMAP_USE = { 0, 2 }\n", "A_TOKYO_DAY_NML", 0},
        {"the region's entry is below 0", "NAVIMAP_USE = { -1, 2 }\n", "A_TOKYO_DAY_NML", -1},
        {"no entry for the region", "NAVIMAP_USE = { 2, 2 }\n", "A_HIROSHIMA_DAY_NML", 0},
        {"a region beyond the tables", "NAVIMAP_USE = { 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 }\n", "A_STORY_DAY_NML", 0},
    };
    NaviInput go;
    go.valid = 1;
    go.road_area = 8;
    go.heading = {0, 0, 1};
    for (const Case& c : cases) {
        NaviMap map;
        write_param("NAVIMAP_FIELD_OF_VIEW = 1500\nNAVIMAP_USE = { 2, 2 }\n");
        ASSERT_TRUE(map.init("A_TOKYO_DAY_NML"));
        map.update(go);
        ASSERT_TRUE(map.camera_valid);
        if (c.param) write_param(c.param);
        else std::filesystem::remove(dir.file(param));

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(map.init(c.course)) << c.why;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("navimap: no mini map for ") + c.course + "\n"), std::string::npos)
            << c.why << "\n" << err;
        EXPECT_EQ(map.use, c.use) << c.why;
        map.render();
        EXPECT_FALSE(map.drawn.valid) << c.why << ": the earlier course's camera drew";
        map.update(go);
        EXPECT_FALSE(map.camera_valid) << c.why;
        EXPECT_TRUE(map.white_list.empty() && map.grey_list.empty()) << c.why;
        map.render();
        EXPECT_FALSE(map.drawn.valid) << c.why;
    }
}

}  // namespace
}  // namespace vl
