// Traffic cars on a dummy GPU: loading a model by name, what a placement queues at each distance, where
// the tyres go, the draw groups and pipeline keys, the eased light, and the lines they log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/traffic_car_files.h"
#include "gpu/draw_list.h"
#include "gpu/lighting.h"
#include "gpu/resolution.h"
#include "models/traffic.h"

namespace vl {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A pure translation: the offset sits in elements 12 to 14, where the tests below read positions.
Mat4 at(float x, float y, float z) {
    Mat4 m = Mat4::identity();
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

// The parts are listed in the order they were queued, so comparing the result checks order as well
// as content.
std::vector<int> parts_of(const Traffic& t) {
    std::vector<int> p;
    for (const Traffic::Item& e : t.entries) p.push_back(e.part);
    return p;
}

class TrafficCars : public ::testing::Test {
protected:
    // The model files are written before any test loads a car, and the pipelines are set up for
    // one sample, the count the draw test also uses.
    void SetUp() override {
        ASSERT_TRUE(gpu.ok());
        test::write_traffic_cars(game);
        Traffic::init_pipelines(gfx::PixelFormat::rgba8, 1);
    }
    test::FakeGame game;
    test::DummyGpu gpu;
};

// Distance is measured on the ground. At x 100 and height 900 the straight-line distance would be
// about 906, far beyond 150, yet the car still gets its full body and tyres.
TEST_F(TrafficCars, DetailFollowsTheDistanceInXAndZ) {
    struct Case {
        float x, y;  // the car's x and height; the camera at the origin
        std::vector<int> parts;
    } cases[] = {
        {150.0f, 0, {0, 2, 2, 3}},      // exactly 150: body and both tyres
        {150.1f, 0, {1, 3}},           // beyond: the low-detail body
        {100.0f, 900, {0, 2, 2, 3}},   // height does not count
        {3499.0f, 0, {1, 3}},
        {3500.0f, 0, {}},              // hidden
    };
    for (const Case& c : cases) {
        Traffic t;
        // add_car returns whether it queued anything, so a hidden car gives false and leaves the
        // list empty.
        EXPECT_EQ(t.add_car("OTH_RC2", at(c.x, c.y, 0), 0, Vec3{}, false), !c.parts.empty()) << c.x;
        EXPECT_EQ(parts_of(t), c.parts) << c.x;
    }
}

// The car stands at z 20, about 22 units from the camera, so it gets the detailed parts: body
// first, then front tyre, then rear. Table offsets are added to the car's position: 20 + 14 = 34
// and 20 - 13 = 7.
TEST_F(TrafficCars, TyresTurnAboutTheCarsXAxisAtTheirTablePositions) {
    Traffic t;
    const float spin = 0.5f;
    ASSERT_TRUE(t.add_car("OTH_RC2", at(10, 5, 20), spin, Vec3{}, true));
    ASSERT_EQ(t.entries.size(), 4u);
    const Traffic::Item& body = t.entries[0];
    EXPECT_FLOAT_EQ(body.matrix.m[13], 5.3f) << "raised by 0.3";
    EXPECT_TRUE(body.shaded);
    const Traffic::Item& front = t.entries[1];
    const Traffic::Item& rear = t.entries[2];
    // The fixture's table: front (0, 0, 14), rear (0, 0, -13).
    EXPECT_FLOAT_EQ(front.matrix.m[14], 34.0f);
    EXPECT_FLOAT_EQ(rear.matrix.m[14], 7.0f);
    EXPECT_FLOAT_EQ(front.matrix.m[12], 10.0f);
    // y' = cos y + sin z, z' = cos z - sin y.
    EXPECT_NEAR(front.matrix.m[5], std::cos(spin), 1e-6);
    EXPECT_NEAR(front.matrix.m[6], std::sin(spin), 1e-6);
    EXPECT_NEAR(front.matrix.m[9], -std::sin(spin), 1e-6);
    EXPECT_NEAR(front.matrix.m[10], std::cos(spin), 1e-6);
    // The front tyre's matrix is at z 34, but its position stays at the car's 20. Draw takes its
    // priority from this position, so the body and tyres of one car share the same value.
    for (const Traffic::Item& e : t.entries) EXPECT_FLOAT_EQ(e.position.z, 20.0f) << "one reference point";
}

// Two positions need six numbers and this table has five. The first three would be enough for the
// front tyre, yet both tyres keep their defaults: a short table is ignored as a whole.
TEST_F(TrafficCars, ShortTyreTableKeepsTheDefaultsAndAMissingModelLogsEveryTime) {
    test::CarTree(game).write("position/pos/getTirePos_OTH_V55WO.lua", "TirePos = { 1, 2, 3, 4, 5 }\n");
    Traffic t;
    const Traffic::Model* m = t.load_model("OTH_V55WO");
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->tyre_front.z, 13.606109f);
    EXPECT_FLOAT_EQ(m->tyre_rear.z, -12.997383f);

    // A failed load is not remembered in models, so the second round tries again and logs again.
    for (int round = 0; round < 2; ++round) {
        CaptureStderr();
        EXPECT_EQ(t.load_model("OTH_NONE"), nullptr);
        EXPECT_NE(GetCapturedStderr().find("traffic OTH_NONE: no model"), std::string::npos) << round;
    }
    EXPECT_EQ(t.models.count("OTH_NONE"), 0u);
    EXPECT_FALSE(t.add_car("OTH_NONE", at(0, 0, 0), 0, Vec3{}, false));
}

// A part number of 0 or more queues just that sub-model at the given matrix, without the 0.3 lift
// a whole car's body gets. -1 queues the car as add_car does.
TEST_F(TrafficCars, PlacementsFromTheCommandLineQueueOnePartOrAWholeCar) {
    Traffic t;
    EXPECT_TRUE(t.add({"OTH_TRUCK", 1, at(0, 0, 0), 0}));
    EXPECT_EQ(parts_of(t), std::vector<int>{1});
    EXPECT_FLOAT_EQ(t.entries[0].matrix.m[13], 0.0f) << "a part goes exactly where it is placed";
    CaptureStderr();
    // A refused placement queues nothing, which is why the list below continues directly after the
    // first part.
    EXPECT_FALSE(t.add({"OTH_TRUCK", 7, at(0, 0, 0), 0}));
    EXPECT_NE(GetCapturedStderr().find("traffic OTH_TRUCK: no sub-model 7"), std::string::npos);
    EXPECT_TRUE(t.add({"OTH_TRUCK", -1, at(0, 0, 40), 0}));
    EXPECT_EQ(parts_of(t), (std::vector<int>{1, 0, 2, 2, 3}));
    EXPECT_TRUE(t.entries[1].reflective) << "the truck's body uses flags 0x1000000F";
    EXPECT_FALSE(t.entries[0].reflective);
    EXPECT_EQ(t.describe(1).rfind("traffic OTH_TRUCK sub 0 body (VtxPhongRefSimple, 36 indices) flags 1000000f", 0), 0u)
        << t.describe(1);
    EXPECT_NE(t.describe(1).find(" 00c00001"), std::string::npos);
    EXPECT_EQ(t.describe(99), "none");
}

// Flags outside the known list do not stop the car: the item is still queued, just not as
// reflective.
TEST_F(TrafficCars, UnknownFlagsAreLoggedAndDrawnLit) {
    test::CarTree(game).write("car_data/otherCar/OTH_KDH201V.mdl", test::traffic_model(0x10000003));
    Traffic t;
    CaptureStderr();
    ASSERT_TRUE(t.add({"OTH_KDH201V", 0, at(0, 0, 0), 0}));
    EXPECT_NE(GetCapturedStderr().find("traffic OTH_KDH201V sub 0: flags 10000003 not in the traffic shader list"),
              std::string::npos);
    EXPECT_FALSE(t.entries[0].reflective);

    // A model without its texture file: each missing reference is said once, at load.
    test::CarTree(game).write("car_data/otherCar/OTH_BARE.mdl", test::traffic_model(0x10000009));
    // The capture spans both placements. The second one reuses the loaded model, so the missing
    // texture must not be reported again.
    CaptureStderr();
    ASSERT_TRUE(t.add({"OTH_BARE", 0, at(0, 0, 0), 0}));
    ASSERT_TRUE(t.add({"OTH_BARE", 0, at(0, 0, 40), 0}));
    const std::string log = GetCapturedStderr();
    const std::string line = "traffic OTH_BARE sub 0 (body): texture 00c00001 missing\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and last match being at the same place proves that the line occurs exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged once at load\n" << log;
}

// Bit 4 of the word does not affect the group: 0 and 4, 1 and 5, and 11 and 15 land together.
TEST(TrafficGroups, FollowTheSrcWordAndPass3DrawsOpaqueWithDepth) {
    struct Case {
        uint16_t src;
        int group;
    } cases[] = {{0, 0}, {4, 0}, {1, 2}, {5, 2}, {3, 1}, {11, 3}, {15, 3}};
    for (const Case& c : cases) EXPECT_EQ(traffic_group(c.src), c.group) << c.src;

    DrawItem item;
    item.material.blend = 0x21;
    item.material.raw8 = 4;  // no depth writes
    item.material.cull = 2;
    Traffic::Item it;
    // The item is held by pointer, so later changes to its material show in the next key.
    it.item = &item;
    it.reflective = true;
    // From the low end the key holds the reflective bit, two bits of culling (2 is stored as 1),
    // the blend byte from bit 3, depth writes at bit 11 and the sample count from bit 12. Here
    // that is 1 + 2 + 264 + 4096 = 4363.
    EXPECT_EQ(traffic_pipeline_key(it, 0, 1), 1u | 1u << 1 | 0x21u << 3 | 0u << 11 | 1u << 12);
    // Group 3 overrides the material: blend becomes 0 and depth writes are on, although the
    // material asks for the opposite.
    EXPECT_EQ(traffic_pipeline_key(it, 3, 4), 1u | 1u << 1 | 0u << 3 | 1u << 11 | 4u << 12);
    item.material.cull = 7;  // outside 1..3: no culling
    EXPECT_EQ(traffic_pipeline_key(it, 3, 1) & 6u, 0u);
}

TEST(TrafficLight, SnapsThenEasesAndTurnsUpInShade) {
    Lighting l;
    l.light_dir[0] = 3, l.light_dir[1] = 4, l.light_dir[2] = 0;
    l.sun_col[0] = l.sun_col[1] = l.sun_col[2] = 1;
    l.light_col[0] = 0.2f;  // the shaded colour is not the base
    TrafficLight t;
    // The last argument makes the step jump straight to its target. The direction (3, 4, 0) has
    // length 5 and is normalised to (0.6, 0.8, 0).
    t.step(false, l, true);
    EXPECT_FLOAT_EQ(t.dir[0], 0.6f);
    EXPECT_FLOAT_EQ(t.dir[1], 0.8f);
    EXPECT_FLOAT_EQ(t.colour[0], 1.0f);
    t.step(true, l, false);
    // In shade the target is 0.4 of the sun colour, and each step covers 0.3 of the remaining gap:
    // 1 - 0.6 * 0.3 = 0.82.
    EXPECT_FLOAT_EQ(t.colour[0], 1.0f + (0.4f - 1.0f) * 0.3f);
    // Each step leaves 0.7 of the gap, so after 60 steps the rest is far below the tolerance.
    for (int i = 0; i < 60; ++i) t.step(true, l, false);
    EXPECT_NEAR(t.dir[0], 0.0f, 1e-5);
    EXPECT_NEAR(t.dir[1], 1.0f, 1e-5);
    EXPECT_NEAR(t.colour[1], 0.4f, 1e-5);
    l.light_dir[1] = -4;  // a light from below turns the shaded light down
    for (int i = 0; i < 60; ++i) t.step(true, l, false);
    EXPECT_NEAR(t.dir[1], -1.0f, 1e-5);
}

// The near car queues four parts and the one at 400 only two. Part 3 gets the fixed priority 50000
// instead of its z.
TEST_F(TrafficCars, DrawQueuesEveryItemInTheSinkWithItsGroupAndKey) {
    Traffic t;
    ASSERT_TRUE(t.add_car("OTH_RC2", at(0, 0, 50), 0, Vec3{}, false));
    ASSERT_TRUE(t.add_car("OTH_RC2", at(0, 0, 400), 0, Vec3{}, false));
    DrawSink sink;
    set_draw_sink(&sink);
    set_pass_samples(1);
    t.draw(DMat4::identity(), Vec3{}, day_lighting(), GpuTexture{}, 0, 0, -1);
    // The sink is a local, so it is detached before the first ASSERT, which could leave the test
    // early with the global still pointing at it.
    set_draw_sink(nullptr);
    ASSERT_EQ(sink.entries().size(), t.entries.size());
    for (size_t i = 0; i < t.entries.size(); ++i) {
        const DrawSink::Entry& e = sink.entries()[i];
        EXPECT_EQ(e.slot, 0);
        EXPECT_EQ(e.sub, 1);
        EXPECT_FLOAT_EQ(e.prio, t.entries[i].part == 3 ? 50000.0f : t.entries[i].position.z) << i;
        EXPECT_EQ(e.label.rfind("traffic OTH_RC2 " + std::to_string(t.entries[i].part) + " ", 0), 0u) << e.label;
    }
    EXPECT_TRUE(sink.label.empty());
    sink.flush();  // the queued draws run on the dummy GPU
    EXPECT_GE(traffic_pipeline_count(), 1u);
}

}  // namespace
}  // namespace vl
