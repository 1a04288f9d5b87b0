#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/workers.h"
#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/temp_dir.h"
#include "gpu/prefetch.h"
#include "models/car.h"
#include "data/car_path.h"

namespace vl {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The part numbers of the car's body items.
std::set<uint32_t> body_parts(const Car& car) {
    std::set<uint32_t> out;
    for (const DrawItem& item : car.body) out.insert(item.index & 0xFFFFu);
    return out;
}

struct CarLoad : testing::Test {
    test::DummyGpu gpu;
    test::FakeGame game;
    test::CarTree tree{game};
    void SetUp() override { ASSERT_TRUE(gpu.ok()); }
};

TEST_F(CarLoad, LoadsEveryPieceOfAStockCar) {
    test::StockCar stock;
    stock.heights = test::lua_numbers("CarHightDownList", {1.5, 2.5, 3.5}) +
                    test::lua_numbers("CarAeroTireOffsetList", {0.1, 0.2, 0.3, 0.4});
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    cfg.aero = 1;
    Car car;
    ASSERT_TRUE(car.load(cfg));

    EXPECT_EQ(car.config.car, stock.key);
    EXPECT_EQ(car.config.aero, 1);
    EXPECT_EQ(car.car_id, 5);
    EXPECT_EQ(body_parts(car), (std::set<uint32_t>{0, 2, 7, 12, 13}));
    // The shared shadow reference points, and the one skinned kind-10 mesh as a shadow piece.
    ASSERT_TRUE(car.shadow_points_ok);
    EXPECT_EQ(car.shadow_points[3].x, -8);
    EXPECT_EQ(car.shadow_points[2].y, 0.5f);
    ASSERT_EQ(car.shadow_pieces.size(), 1u);
    EXPECT_EQ(car.shadow_pieces[0].item->index, 2u);

    for (uint32_t id : {10u, 11u, 20u}) EXPECT_NE(car.textures.get(id), nullptr) << id;
    // The aero kit's group and the bonnet's (bonnet 0 maps to group 0).
    ASSERT_NE(car.aero_textures.get(0), nullptr);
    ASSERT_NE(car.bonnet_textures.get(2), nullptr);
    EXPECT_TRUE(car.vinyl_textures.textures.empty());

    // Wheels: centres, radius from the two outside diameters, tyre names of "inc_normal".
    EXPECT_EQ(car.wheel_pos[3].x, 7.6f);
    EXPECT_FLOAT_EQ(car.tire_radius, (12.6f + 12.8f) * 0.25f);
    ASSERT_EQ(car.tires[0].size(), 1u);
    EXPECT_EQ(car.tires[0][0].name, "TIRE_A_R");
    EXPECT_EQ(car.tires[3][0].name, "TIRE_A_L");
    EXPECT_EQ(car.rims[0].size(), 1u);
    EXPECT_EQ(car.rims[1][0].name, "WH_PLC_TEST1_L");
    EXPECT_FALSE(car.aftermarket_wheel);
    EXPECT_NE(car.rim_textures.get(30), nullptr);
    EXPECT_NE(car.tire_textures.get(40), nullptr);

    // Height and tyre offset tables; the aero kit picks its pair.
    EXPECT_FLOAT_EQ(car.hight_down[2], 3.5f);
    EXPECT_EQ(car.hight_down[3], 0.0f);
    EXPECT_FLOAT_EQ(car.aero_tire_offset[0], 0.3f);
    EXPECT_FLOAT_EQ(car.aero_tire_offset[1], 0.4f);
    EXPECT_FLOAT_EQ(car.tire_offset_base[1], 0.2f);

    ASSERT_TRUE(car.paint_ok);
    EXPECT_FLOAT_EQ(car.paint[0][0], 0.9f);
    EXPECT_FLOAT_EQ(car.paint[1][2], 0.9f);
    EXPECT_FLOAT_EQ(car.paint[3][2], 12);
    ASSERT_TRUE(car.env_param_ok);
    EXPECT_FLOAT_EQ(car.env_param[3], 1.6f);  // the day values

    EXPECT_FALSE(car.black.empty() || car.white.empty() || car.grey.empty());
    const int sizes[4] = {1024, 1024, 512, 512};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(car.paint_targets[i].color.id, 0u) << i;
        EXPECT_EQ(car.paint_targets[i].width, sizes[i]) << i;
    }
    EXPECT_FALSE(car.neon_ok);
}

TEST_F(CarLoad, CharacterCarsAndStandIns) {
    // A story character's car: its model under charCar/ by its whole key; its "_Specification.lua" and heights
    // from the first shorter player-car key that has such a file.
    test::StockCar story("CRC_M1_DRV_X");
    story.visual_model_id = -1;
    test::write_car(tree, story);
    tree.write("specification/PLC_M1_Specification.lua", test::specification_lua(40));
    tree.write("position/hightDown/CarHightDown_PLC_M1.lua", test::lua_numbers("CarHightDownList", {4}));
    CarConfig cfg;
    cfg.car = story.key;
    Car car;
    ASSERT_TRUE(car.load(cfg));
    EXPECT_EQ(car.car_id, 40);
    EXPECT_EQ(car.hight_down[0], 4);
    EXPECT_TRUE(car.paint_ok);  // color/charCar/<key>_DefaultColor.lua

    // A stand-in with a twin: model files from the twin's folder, colours from its own name.
    test::StockCar twin("PLC_NA1_AC");
    twin.model = "PLC_NA1";
    twin.wheel[0].name = "WH_PLC_NA1_R";
    test::write_car(tree, twin);
    cfg.car = "PLC_NA1_AC";
    CaptureStderr();
    Car stand_in;
    const bool ok = stand_in.load(cfg);
    const std::string log = GetCapturedStderr();
    ASSERT_TRUE(ok) << log;
    EXPECT_NE(log.find("car PLC_NA1_AC: the dump's model files are a stand-in, drawn with PLC_NA1's"), std::string::npos)
        << log;
    EXPECT_TRUE(stand_in.paint_ok);
    EXPECT_EQ(stand_in.rims[0].size(), 1u);  // the twin's own wheel name
}

TEST_F(CarLoad, PartNumbersAreCheckedAgainstTheData) {
    test::StockCar stock;
    stock.body.push_back({.id = 91, .flags = 7});   // bonnet variant 1
    stock.body.push_back({.id = 118, .flags = 7});  // aero 1's part
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    cfg.aero = 2;    // two aero groups: 0 and 1
    cfg.bonnet = 1;  // group 2 of two
    CaptureStderr();
    Car car;
    ASSERT_TRUE(car.load(cfg));
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("car PLC_TEST1: no aero 2 (2 groups), using 0"), std::string::npos) << log;
    EXPECT_NE(log.find("car PLC_TEST1: no bonnet 1 (2 groups), using 0"), std::string::npos) << log;
    EXPECT_EQ(car.config.aero, 0);
    EXPECT_EQ(car.config.bonnet, 0);

    cfg.aero = 1;
    cfg.bonnet = 4;  // variant 1, group 1
    ASSERT_TRUE(car.load(cfg));
    EXPECT_EQ(car.config.bonnet, 4);
    EXPECT_TRUE(body_parts(car).count(91) && body_parts(car).count(118));

    // Without the group files nothing is clamped.
    test::StockCar bare("PLC_BARE");
    bare.aero_groups.clear();
    bare.bonnet_groups.clear();
    test::write_car(tree, bare);
    cfg.car = "PLC_BARE";
    cfg.aero = 5;
    ASSERT_TRUE(car.load(cfg));
    EXPECT_EQ(car.config.aero, 5);
    EXPECT_TRUE(car.aero_textures.textures.empty());
}

TEST_F(CarLoad, CarsWithoutDressUpAndRollBars) {
    struct Case {
        int visual;
        int rollbar;
        std::set<uint32_t> bars;  // kept parts of 70..89: the bar 70 + v and its mounting 80 + v
    };
    const Case cases[] = {
        {122, 5, {74, 84}},   // lowered by one
        {114, 8, {72, 82}},   // 7 or more becomes 2
        {5, 12, {70, 80}},    // 10 or more becomes 0
        {27, 3, {80}},        // special car: no roll bar
        {5, -1, {80}},        // none
    };
    for (const Case& c : cases) {
        test::StockCar stock("PLC_RB" + std::to_string(c.visual) + "_" + std::to_string(c.rollbar + 1));
        stock.visual_model_id = c.visual;
        for (uint32_t p = 70; p <= 89; ++p) stock.body.push_back({.id = p, .flags = 7});
        test::write_car(tree, stock);
        CarConfig cfg;
        cfg.car = stock.key;
        cfg.rollbar = c.rollbar;
        Car car;
        ASSERT_TRUE(car.load(cfg));
        std::set<uint32_t> bars;
        for (uint32_t p : body_parts(car))
            if (p >= 70 && p <= 89) bars.insert(p);
        EXPECT_EQ(bars, c.bars) << c.visual << " rollbar " << c.rollbar;
    }

    // Car id 122 has no dress-up: the parts go back to stock, a "no wing" stays.
    test::StockCar stock("PLC_STOCK");
    stock.visual_model_id = 122;
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    cfg.aero = 1;
    cfg.mirror = 2;
    cfg.wing = 127;
    cfg.gt_wing.kind = 2;
    CaptureStderr();
    Car car;
    ASSERT_TRUE(car.load(cfg));
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("car PLC_STOCK: a car without dress-up (car id 122): stock parts (aero 1, bonnet 0, mirror 2, "
                       "trunk 0, wing 127, gt wing 2 dropped)"),
              std::string::npos)
        << log;
    EXPECT_EQ(car.config.aero, 0);
    EXPECT_EQ(car.config.mirror, 0);
    EXPECT_EQ(car.config.wing, 127);
    EXPECT_EQ(car.config.gt_wing.kind, 0);

    // A story car is never stripped.
    test::StockCar story("CRC_STOCK");
    story.visual_model_id = 122;
    test::write_car(tree, story);
    cfg.car = story.key;
    ASSERT_TRUE(car.load(cfg));
    EXPECT_EQ(car.config.mirror, 2);
}

TEST_F(CarLoad, ColoursFallBackToTheDefaultFileAndColourZero) {
    test::StockCar stock;
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    cfg.custom_color = 2;  // no custom colour file
    cfg.color = 3;         // the default file has only colour 0
    CaptureStderr();
    Car car;
    ASSERT_TRUE(car.load(cfg));
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("car PLC_TEST1: no custom colour 2, using the default colour"), std::string::npos) << log;
    EXPECT_NE(log.find("car PLC_TEST1: no colour 3, using 0"), std::string::npos) << log;
    EXPECT_TRUE(car.paint_ok);
    EXPECT_EQ(car.config.color, 0);
    EXPECT_FLOAT_EQ(car.paint[0][0], 0.9f);

    // A custom colour found in its file wins.
    tree.write("color/playerCar/PLC_TEST1_CustomColor.lua",
               test::car_colour_lua({{}, {{0.25f, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1}, {1, 0.5f, 10, 0.1f}}}));
    cfg.color = 0;
    ASSERT_TRUE(car.load(cfg));
    EXPECT_FLOAT_EQ(car.paint[0][0], 0.25f);

    // No colour anywhere: the defaults, marked missing.
    test::StockCar plain("PLC_PLAIN");
    plain.colours.clear();
    test::write_car(tree, plain);
    cfg.car = plain.key;
    cfg.custom_color = 0;
    ASSERT_TRUE(car.load(cfg));
    EXPECT_FALSE(car.paint_ok);
    EXPECT_EQ(car.paint[0][0], 0.5f);
    EXPECT_EQ(car.paint[3][2], 10.0f);
}

TEST_F(CarLoad, NeonsShareTheirColourTriples) {
    test::StockCar stock;
    test::write_car(tree, stock);
    tree.write("texture/neon_spot.nut", test::car_textures({{0, {255, 255, 255, 255}}}));
    tree.write("color/NeonColor.lua", test::lua_numbers("ColorList", {9, 9, 9, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
    CarConfig cfg;
    cfg.car = stock.key;
    cfg.neon = 7;  // a spot, the colour of neon 2
    Car car;
    ASSERT_TRUE(car.load(cfg));
    ASSERT_TRUE(car.neon_ok);
    EXPECT_EQ(car.neon_color[0], 0);
    EXPECT_EQ(car.neon_color[1], 1);
    EXPECT_EQ(car.neon_target.width, 512);
    EXPECT_EQ(car.neon_target.height, 1024);
    EXPECT_TRUE(body_parts(car).count(9) == 0);  // the stock body has no neon mesh

    cfg.neon = 3;  // straight tubes: no such texture file
    CaptureStderr();
    ASSERT_TRUE(car.load(cfg));
    EXPECT_NE(GetCapturedStderr().find("car PLC_TEST1: neon 3 not loaded"), std::string::npos);
    EXPECT_FALSE(car.neon_ok);
    cfg.neon = 10;  // colour triple 12..14 is past the list
    ASSERT_TRUE(car.load(cfg));
    EXPECT_FALSE(car.neon_ok);
}

TEST_F(CarLoad, ABodyWithoutMeshesFailsAndABadShadowFileMakesNoPieces) {
    test::StockCar stock;
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    Car car;
    ASSERT_TRUE(car.load(cfg));

    // Only parts that are never kept: false, with the wheels and textures of the last load left alone.
    test::StockCar empty("PLC_EMPTY");
    empty.body = {{.id = 3, .flags = 7}, {.id = 10, .flags = 7}};
    test::write_car(tree, empty);
    cfg.car = empty.key;
    EXPECT_FALSE(car.load(cfg));
    EXPECT_TRUE(car.body.empty());
    EXPECT_TRUE(car.shadow_pieces.empty());
    EXPECT_EQ(car.config.car, "PLC_EMPTY");
    EXPECT_EQ(car.tires[0].size(), 1u);
    EXPECT_NE(car.textures.get(10), nullptr);

    cfg.car = "PLC_NOWHERE";
    EXPECT_FALSE(car.load(cfg));

    // A shadow file one byte shorter than its table offset + 364 is ignored.
    test::FakeGame other;
    test::CarTree other_tree(other);
    test::write_car(other_tree, stock);
    other_tree.write("shadow/PLC_BNR34_shado.ACT", test::shadow_act({}, 100, 7, 100 + 364 - 1));
    cfg.car = stock.key;
    Car shadowless;
    ASSERT_TRUE(shadowless.load(cfg));
    EXPECT_FALSE(shadowless.shadow_points_ok);
    EXPECT_TRUE(shadowless.shadow_pieces.empty());
    // Exactly long enough, but six records: ignored as well.
    other_tree.write("shadow/PLC_BNR34_shado.ACT", test::shadow_act({}, 100, 6));
    drop_file_caches();
    ASSERT_TRUE(shadowless.load(cfg));
    EXPECT_FALSE(shadowless.shadow_points_ok);
    other_tree.write("shadow/PLC_BNR34_shado.ACT", test::shadow_act({{{}, {}, {}, {1, 2, 3}}}, 100, 7));
    drop_file_caches();
    ASSERT_TRUE(shadowless.load(cfg));
    EXPECT_TRUE(shadowless.shadow_points_ok);
    EXPECT_EQ(shadowless.shadow_points[3].z, 3);
}

TEST_F(CarLoad, SwitchesReadAtEveryLoad) {
    test::StockCar stock;
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    {
        test::ScopedEnv fit("VL_WHEEL_FIT", "1");
        test::ScopedEnv key("VL_NEON_KEY", "2.5");
        test::ScopedEnv log("VL_CAR_MODEL_LOG", "1");
        Car car;
        CaptureStderr();
        ASSERT_TRUE(car.load(cfg));
        const std::string text = GetCapturedStderr();
        EXPECT_NE(text.find("car PLC_TEST1: model " + car_path("car_data/playerCar/PLC_TEST1") + "/PLC_TEST1.mdl"),
                  std::string::npos)
            << text;
        EXPECT_EQ(car.wheel_fit, 2);
        EXPECT_EQ(car.neon_key, 2.5f);
        car.wheel_fit = 1;  // a fit the owner chose stays
        ASSERT_TRUE(car.load(cfg));
        EXPECT_EQ(car.wheel_fit, 1);
    }
    test::ScopedEnv fit("VL_WHEEL_FIT", "0");
    test::ScopedEnv key("VL_NEON_KEY", "");
    test::ScopedEnv log("VL_CAR_MODEL_LOG", "0");
    Car car;
    CaptureStderr();
    ASSERT_TRUE(car.load(cfg));
    EXPECT_EQ(GetCapturedStderr().find(": model "), std::string::npos);
    EXPECT_EQ(car.wheel_fit, 0);
    EXPECT_EQ(car.neon_key, 1.0f);
}

std::mutex g_jobs_lock;
std::set<std::string> g_texture_jobs;
void note_texture_job(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_jobs_lock);
    g_texture_jobs.insert(path);
}

// The prefetch reads the raw configuration's files ahead on the worker pool: the group files, the body and
// tyre models and the chosen wheel's model as bytes, and the body and own wheel textures as textures.
TEST_F(CarLoad, PrefetchQueuesTheBigFilesOfTheRawConfiguration) {
    if (worker_count() == 0) GTEST_SKIP() << "the worker pool has no threads here";
    test::StockCar stock("PLC_AHEAD");
    test::write_car(tree, stock);
    tree.write("wheel/SWH_RC3.mdl", test::car_model({{.id = 0, .name = "WH_SWH_RC3_R"}}));
    const std::string folder = car_path("car_data/playerCar/PLC_AHEAD") + "/";
    uint64_t bytes = 0;
    for (const std::string& f : {folder + "PLC_AHEAD_AERO_SET.tex", folder + "PLC_AHEAD_CHANGE.tex",
                                 folder + "PLC_AHEAD.mdl", car_path("tire/tire_data.mdl"), car_path("wheel/SWH_RC3.mdl")})
        bytes += std::filesystem::file_size(f);
    {
        std::lock_guard<std::mutex> lock(g_jobs_lock);
        g_texture_jobs.clear();
    }
    set_prefetch_job_hook(note_texture_job);
    const uint64_t before = prefetch_kept_bytes();
    CarConfig cfg;
    cfg.car = stock.key;
    cfg.wheel = 1;
    Car::prefetch(cfg);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::set<std::string> jobs;
    while (std::chrono::steady_clock::now() < give_up) {
        {
            std::lock_guard<std::mutex> lock(g_jobs_lock);
            jobs = g_texture_jobs;
        }
        if (jobs.size() >= 2 && prefetch_kept_bytes() >= before + bytes) break;
        std::this_thread::yield();
    }
    set_prefetch_job_hook(nullptr);
    EXPECT_EQ(jobs, (std::set<std::string>{folder + "PLC_AHEAD.tex", folder + "PLC_AHEAD_STD_WHEEL.tex"}));
    EXPECT_GE(prefetch_kept_bytes(), before + bytes);
    // The load takes what was read ahead.
    Car car;
    ASSERT_TRUE(car.load(cfg));
    EXPECT_LT(prefetch_kept_bytes(), before + bytes);
}

}  // namespace
}  // namespace vl
