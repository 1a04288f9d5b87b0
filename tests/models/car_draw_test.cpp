#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "gpu/draw_list.h"
#include "gpu/lighting.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "models/car.h"
#include "models/car_gpu.h"

namespace vl {
namespace {

TEST(CarPipelines, MadeOncePerKindBlendByteDepthWriteAndSampleCount) {
    test::DummyGpu gpu;
    ASSERT_TRUE(gpu.ok());
    set_pass_samples(1);
    Car::init_pipelines(gfx::PixelFormat::rgba8, 1);
    EXPECT_EQ(car_pipeline_count(), 0u);
    for (gfx::Pipeline p : {car_blend_pipeline(), car_spec_pipeline(), car_neon_blend_pipeline()})
        EXPECT_EQ(gfx::query_pipeline_state(p), gfx::State::valid);

    const gfx::Pipeline body = draw_pipeline(0, 0x21, true);
    EXPECT_EQ(gfx::query_pipeline_state(body), gfx::State::valid);
    EXPECT_EQ(draw_pipeline(0, 0x1521, true).id, body.id);  // bits above the low byte do not count
    EXPECT_EQ(car_pipeline_count(), 1u);
    EXPECT_NE(draw_pipeline(0, 0x21, false).id, body.id);
    EXPECT_NE(draw_pipeline(1, 0x21, true).id, body.id);
    EXPECT_NE(draw_pipeline(0, 0x22, true).id, body.id);
    EXPECT_EQ(car_pipeline_count(), 4u);
    // A blend word the table does not know still makes a pipeline (blending off).
    EXPECT_EQ(gfx::query_pipeline_state(draw_pipeline(7, 0xF1, true)), gfx::State::valid);

    // The same material in a multisampled pass gets its own pipeline.
    set_pass_samples(4);
    const gfx::Pipeline msaa = draw_pipeline(0, 0x21, true);
    EXPECT_NE(msaa.id, body.id);
    EXPECT_EQ(gfx::query_pipeline_state(msaa), gfx::State::valid);
    set_pass_samples(1);
    EXPECT_EQ(draw_pipeline(0, 0x21, true).id, body.id);
    EXPECT_EQ(car_pipeline_count(), 6u);

    EXPECT_EQ(draw_pipeline(8, 0, true).id, 0u);
    EXPECT_EQ(draw_pipeline(-1, 0, true).id, 0u);
    EXPECT_EQ(car_pipeline_count(), 6u);
}

// A loaded stock car with meshes in every layer: far (8, an effect part), near (11), and part 297, which
// the car's state hides while state_flag0 is false.
struct CarDraw : testing::Test {
    test::DummyGpu gpu;
    test::FakeGame game;
    test::CarTree tree{game};
    Car car;
    DrawSink sink;
    DMat4 pose = DMat4::identity();
    Lighting light = day_lighting();
    const Vec3 eye{0, 100, 0};

    void SetUp() override {
        ASSERT_TRUE(gpu.ok());
        set_pass_samples(1);
        Car::init_pipelines(gfx::PixelFormat::rgba8, 1);
        test::StockCar stock;
        stock.body.push_back({.id = 8, .flags = 7, .word8 = 3});
        stock.body.push_back({.id = 11, .flags = 7, .word8 = 11});
        stock.body.push_back({.id = 297, .flags = 7});
        stock.wheel.push_back({.id = 27, .flags = 7});
        stock.wheel.push_back({.id = 35, .flags = 7});
        test::write_car(tree, stock);
        CarConfig cfg;
        cfg.car = stock.key;
        ASSERT_TRUE(car.load(cfg));
        car.composite_paint();
        pose.m[12] = 30, pose.m[13] = 5, pose.m[14] = 40;  // 50 from the eye across the ground
        set_draw_sink(&sink);
    }
    void TearDown() override { set_draw_sink(nullptr); }

    void draw(int out_mode = 0, int layer = -1) { car.draw(DMat4::identity(), pose, eye, light, car.grey, out_mode, layer); }
    // Runs `fn` inside a pass onto the three scene targets, as the race picture draws cars.
    template <class F>
    void in_pass(F fn) {
        SceneTargets t = make_scene_targets(64, 64, 1);
        gfx::Pass pass;
        pass.attachments.colors[0] = t.main.color_view;
        pass.attachments.colors[1] = t.hdr.color_view;
        pass.attachments.colors[2] = t.aux.color_view;
        pass.attachments.depth_stencil = t.main.depth_view;
        gfx::begin_pass(pass);
        fn();
        gfx::end_pass();
        destroy_scene_targets(t);
    }
    // The queued labels without their polygon counts, in order.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const DrawSink::Entry& e : sink.entries()) out.push_back(e.label.substr(0, e.label.rfind(' ')));
        return out;
    }
    const DrawSink::Entry* entry(const std::string& label) const {
        for (const DrawSink::Entry& e : sink.entries())
            if (e.label.rfind(label + " ", 0) == 0) return &e;
        return nullptr;
    }
};

TEST_F(CarDraw, QueuesEveryEntryInItsLayersPass) {
    draw();
    EXPECT_TRUE(sink.label.empty());
    // Layers in order: opaque (0, 12, 13, the tyres and the front rims), far (8), sorted (2, 7), near (11).
    const std::vector<std::string> want = {
        "car MESH_0/p0",       "car MESH_12/p12",     "car MESH_13/p13",     "car TIRE_A_R/p-1",
        "car WH_PLC_TEST1_R/p0", "car TIRE_A_L/p-1",  "car WH_PLC_TEST1_L/p0", "car TIRE_A_R/p-1",
        "car MESH_27/p27",     "car TIRE_A_L/p-1",    "car MESH_35/p35",     "car MESH_8/p8",
        "car MESH_2/p2",       "car MESH_7/p7",       "car MESH_11/p11",
    };
    EXPECT_EQ(labels(), want);
    const std::map<std::string, std::pair<int, int>> slots = {
        {"car MESH_0/p0", {0, 1}},  {"car MESH_8/p8", {1, 4}},  {"car MESH_2/p2", {2, 1}},
        {"car MESH_7/p7", {2, 4}},  {"car MESH_11/p11", {3, 1}}, {"car TIRE_A_R/p-1", {0, 1}},
    };
    for (const auto& [label, slot] : slots) {
        const DrawSink::Entry* e = entry(label);
        ASSERT_NE(e, nullptr) << label;
        EXPECT_EQ(e->slot, slot.first) << label;
        EXPECT_EQ(e->sub, slot.second) << label;
        EXPECT_TRUE(std::isfinite(e->z)) << label;
    }
    // Priority: the ground distance from the eye plus the part's bias (0.95 for parts without a slot).
    EXPECT_FLOAT_EQ(entry("car TIRE_A_R/p-1")->prio, 50.95f);
    EXPECT_FLOAT_EQ(entry("car MESH_0/p0")->prio, 50 + car_slot_bias(car_parts_slot(0)));

    // The queued entries draw when the sink is flushed (after the car call returned).
    in_pass([&] { sink.flush(); });
    EXPECT_TRUE(sink.entries().empty());
}

TEST_F(CarDraw, StateShadowFlagsRunLevelsAndTheGtWing) {
    car.state_flag0 = true;
    draw();
    EXPECT_NE(entry("car MESH_297/p297"), nullptr);
    in_pass([&] { sink.flush(); });

    car.state_flag0 = false;
    car.shadow_only = true;
    draw();
    EXPECT_EQ(labels(), (std::vector<std::string>{"car MESH_2/p2", "car MESH_7/p7"}));
    in_pass([&] { sink.flush(); });
    car.shadow_only = false;
    car.hide_shadow = true;
    draw();
    EXPECT_EQ(sink.entries().size(), 13u);
    EXPECT_EQ(entry("car MESH_2/p2"), nullptr);
    EXPECT_EQ(entry("car MESH_7/p7"), nullptr);
    in_pass([&] { sink.flush(); });
    car.hide_shadow = false;

    // Fast front wheels show their running rims (level 2: parts 26 and 34).
    car.run_levels[0] = 2;
    draw();
    EXPECT_NE(entry("car MESH_26/p26"), nullptr);
    EXPECT_NE(entry("car MESH_34/p34"), nullptr);
    EXPECT_EQ(entry("car WH_PLC_TEST1_R/p0"), nullptr);
    in_pass([&] { sink.flush(); });
    car.run_levels[0] = 0;

    // End plates without a flap draw nothing; a flap draws both.
    car.gt_wing_end_plates = {car.body[3]};
    draw();
    EXPECT_EQ(sink.entries().size(), 15u);
    in_pass([&] { sink.flush(); });
    car.gt_wing_items = {car.body[4]};
    draw();
    EXPECT_EQ(sink.entries().size(), 17u);
    in_pass([&] { sink.flush(); });
}

TEST_F(CarDraw, OneLayerOrAnotherOutputModeDrawsAtOnce) {
    in_pass([&] {
        draw(0, 2);
        EXPECT_TRUE(sink.entries().empty());
        draw(1, -1);
        EXPECT_TRUE(sink.entries().empty());
        set_draw_sink(nullptr);
        car.cube_env = &car.grey;  // not a cube map: the flat reflection serves
        draw();
    });
    // A pose that is not finite draws nothing and leaves the shadow alone.
    set_draw_sink(&sink);
    pose.m[13] = std::nan("");
    car.shadow_density = 0.5f;
    draw();
    EXPECT_TRUE(sink.entries().empty());
    EXPECT_EQ(car.shadow_density, 0.5f);
}

}  // namespace
}  // namespace vl
