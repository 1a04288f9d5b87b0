// The target car: its trail loaded from a trail file (written by the fixture writer as the program writes
// them), the refusals of trails it cannot drive, the smoothing threshold, the sample blend and the clock, on a
// bare image whose course answers come from a straight road along z (course distance = z, lateral = x).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../files/race_files_harness.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "sim/files/work_files.h"
#include "sim/others/target_car.h"

namespace vl::test {
namespace {

using race_files_test::RaceImage;
using sim::Obj;
namespace sf = sim::sample_f;

constexpr char kName[] = "data/Kova/ytTrailTempFile.trail";

void road_fields(Obj t, float z, float x) {
    t.set_f32(0x1C0, z);
    t.set_f32(0x1C4, x);
    t.set_f32(0x1CC, x);
    t.set_f32(0x1D0, z);
    // The lateral line through the point: origin (z, 0), direction (0, 1), the point x along it.
    t.set_f32(0x1AC, 0.0f);
    t.set_f32(0x1B0, z);
    t.set_f32(0x1B4, 0.0f);
    t.set_f32(0x1B8, 0.0f);
    t.set_f32(0x1BC, 1.0f);
    t.set_f32(0x1C8, x);
    t.set_f32(0x1F0, 1.0f);  // the road's direction (z, x)
    t.set_f32(0x1F4, 0.0f);
}
void road_advance(void*, Obj t, float d, float lateral) { road_fields(t, d, lateral); }
float road_locate(void*, Obj t, Obj rec) {
    t.set_ptr(0x190, rec.ptr(8));
    t.set_f32(0x180, 0.0f);
    road_fields(t, rec.f32(0x10), rec.f32(0x18));
    return 0.0f;
}
void road_track(void*, Obj t, const float* zx) { road_fields(t, zx[0], zx[1]); }
void road_frame(void*, Obj, float* m) {
    std::memset(m, 0, 64);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}
void road_r2w(void*, Obj record, const float*, const float* p, const float*, Obj) {
    record.clear(0, 0x64);
    record.set_f32(0x4C, 1.0f);
    record.set_f32(0x54, p[0]);
    record.set_f32(0x5C, p[2]);
}
void road_walls(void*, Obj shape, const float*, Obj) { shape.clear(0x6C, 12); }

std::vector<uint8_t> sample(float distance, float lateral, float speed, int32_t area = 3) {
    RecordBytes b(52);
    b.f32(sf::kDistance, distance).f32(sf::kLateral, lateral).f32(sf::kSpeed, speed).u32(sf::kFour, 4);
    b.u32(sf::kArea, static_cast<uint32_t>(area)).f32(sf::kTimeScale, 1.0f);
    return b.b;
}

class TargetCar : public ::testing::Test {
protected:
    TempDir dir;
    RaceImage r;
    Obj config, car;

    TargetCar() {
        sim::set_work_dir(dir.path());
        r.area(3, "alpha");
        r.ramp(7, "ramp-seven");
        r.img.set_f32(sim::rva::kFrameStep, 1.0f / 60.0f);
        sim::World& w = r.world;
        w.traffic.advance = road_advance;
        w.traffic.locate = road_locate;
        w.traffic.frame = road_frame;
        w.traffic.walls = road_walls;
        w.exec.track = road_track;
        w.exec.road_to_world = road_r2w;
        config = r.alloc(sim::kTargetConfigBytes);
        const float dims[6] = {800.0f, 330.0f, 1300.0f, 790.0f, 120.0f, -1250.0f};
        const uint32_t given[4] = {};
        sim::target_config(config, 0, dims, 5, false, 0, given, r.img);
        car = r.alloc(sim::kTargetCarBytes);
        sim::target_car_ctor(car, r.img);
    }
    ~TargetCar() override {
        sim::set_work_dir("");
        sim::target_trail_unsmoothed(false);
    }
    void write(const TrailFile& t) {
        const std::vector<uint8_t> bytes = trail_file_bytes(t);
        write_text(sim::work_path(kName), std::string(bytes.begin(), bytes.end()));
    }
    // A trail along the road at 20 m/s sampled every 3 frames, with a kink at samples 30 and 60.
    TrailFile trail(int m, uint32_t interval = 3, float step = 1000.0f) {
        TrailFile t;
        t.areas = {"alpha"};
        t.ramp = "ramp-seven";
        t.seed = 0x5EED;
        t.interval = interval;
        for (int i = 0; i < m; ++i) {
            const float lateral = i < 30 ? 0.0f : (i < 60 ? 1500.0f : -900.0f);
            t.records.push_back(sample(30000.0f + step * static_cast<float>(i), lateral, 20000.0f + 10.0f * i));
        }
        for (int k : {30, 60})
            if (k < m) std::memcpy(t.records[k].data() + sf::kClosing, &kBend, 4);
        return t;
    }
    int load() { return sim::target_car_load(r.world, car, 1, config, kName, 1.0f / 60.0f); }
    std::vector<uint8_t> samples(int off) {
        const uint8_t* p = car.ptr(off).data();
        return std::vector<uint8_t>(p, p + 52 * static_cast<size_t>(car.i32(0x1C)));
    }
    static constexpr float kBend = 5000.0f;
};

TEST_F(TargetCar, TrailLoadsIntoBothCopies) {
    const TrailFile t = trail(40);
    write(t);
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(car.i32(0x1C), 40);
    EXPECT_EQ(car.i32(0x38), 3);
    EXPECT_EQ(car.i32(0x34), 3);
    EXPECT_EQ(car.i32(0x2C), 7);
    EXPECT_EQ(car.u32(0x30), 0x5EEDu);
    EXPECT_EQ(car.i32(0xF0), 1);
    // Trail B: a copy of A's samples in its own block, with A's counts, ramp and spacing.
    EXPECT_NE(car.ptr(0x88), car.ptr(0x10));
    EXPECT_EQ(samples(0x88), samples(0x10));
    const std::vector<uint8_t> a = samples(0x10);
    EXPECT_EQ(std::vector<uint8_t>(a.begin() + 52 * 5, a.begin() + 52 * 6), t.records[5]);
    EXPECT_EQ(car.i32(0x94), 40);
    EXPECT_EQ(car.i32(0xB0), 3);
    EXPECT_EQ(car.ptr(0x98).ptr(0), car.ptr(0x20).ptr(0));
    // The highest sample speed and its inverse; the trackers share the car's straight list.
    EXPECT_EQ(car.f32(0xA30), 20390.0f);
    EXPECT_EQ(car.f32(0xA34), 1.0f / 20390.0f);
    EXPECT_EQ(car.ptr(0x2A0), car.at(0x100));
    EXPECT_EQ(car.ptr(0x4A0), car.at(0x100));
}

TEST_F(TargetCar, TrailsItCannotDriveAreRefused) {
    struct Case {
        const char* what;
        TrailFile t;
    };
    std::vector<Case> cases;
    cases.push_back({"spacing 0", trail(40, 0)});
    cases.push_back({"two samples", trail(2)});
    TrailFile far = trail(40);
    const int32_t outside = 150;
    std::memcpy(far.records[0].data() + sf::kArea, &outside, 4);
    cases.push_back({"area id past the table", far});
    TrailFile neg = trail(40);
    const int32_t minus = -1;
    std::memcpy(neg.records[0].data() + sf::kArea, &minus, 4);
    cases.push_back({"negative area id", neg});
    for (const Case& c : cases) {
        write(c.t);
        sim::target_car_ctor(car, r.img);
        EXPECT_EQ(load(), 0) << c.what;
        EXPECT_FALSE(car.ptr(0x10)) << c.what;
        EXPECT_EQ(car.i32(0x1C), 0) << c.what;
        EXPECT_FALSE(car.ptr(0x20)) << c.what;
    }
    // No file: nothing loads.
    sim::target_car_ctor(car, r.img);
    EXPECT_EQ(sim::target_car_load(r.world, car, 1, config, "data/Kova/none.trail", 1.0f / 60.0f), 0);
}

TEST_F(TargetCar, LongTrailsAreSmoothedUnlessSwitchedOff) {
    struct Case {
        int m;
        bool unsmoothed;
        bool changed;
    };
    for (const Case c : {Case{99, false, false}, Case{100, false, true}, Case{100, true, false}}) {
        const TrailFile t = trail(c.m);
        write(t);
        sim::target_trail_unsmoothed(c.unsmoothed);
        sim::target_car_ctor(car, r.img);
        ASSERT_EQ(load(), 1) << c.m;
        std::vector<uint8_t> as_read;
        for (const auto& rec : t.records) as_read.insert(as_read.end(), rec.begin(), rec.end());
        EXPECT_EQ(samples(0x10) != as_read, c.changed) << c.m << " " << c.unsmoothed;
        // Trail B is taken after the smoothing.
        EXPECT_EQ(samples(0x88), samples(0x10));
    }
}

TEST(TargetBlend, SampleBlendWrapsAnglesAndTakesTheLaterArea) {
    RecordBytes a(52), b(52);
    a.f32(0x00, 100.0f).f32(0x20, 10.0f).u32(0x1C, 3).u32(0x18, 4).i16(0x30, 2).i16(0x32, 9);
    b.f32(0x00, 300.0f).f32(0x20, 50.0f).u32(0x1C, 3).u32(0x18, 5).i16(0x30, 1).i16(0x32, 4);
    a.i16(0x12, static_cast<int16_t>(65000 - 65536));
    b.i16(0x12, 500);
    alignas(8) uint8_t out[52] = {};
    sim::rec_lerp(Obj(static_cast<void*>(a.b.data())), Obj(static_cast<void*>(out)), Obj(static_cast<void*>(b.b.data())),
                  0.5f);
    const Obj o(static_cast<void*>(out));
    EXPECT_EQ(o.f32(0x00), 200.0f);
    EXPECT_EQ(o.u16(0x12), 65518);  // the short way across zero: 65000 + 1036 / 2
    EXPECT_EQ(o.i32(0x18), 4);      // a's
    EXPECT_EQ(o.f32(0x20), 30.0f);  // same area: blended
    EXPECT_EQ(o.i16(0x30), 2);      // the higher priority's pair
    // Another area: b's distance within it.
    RecordBytes c = b;
    c.u32(0x1C, 4);
    sim::rec_lerp(Obj(static_cast<void*>(a.b.data())), o, Obj(static_cast<void*>(c.b.data())), 0.5f);
    EXPECT_EQ(o.i32(0x1C), 4);
    EXPECT_EQ(o.f32(0x20), 50.0f);
}

TEST_F(TargetCar, ClockRunsAtTheSamplesPaceAndStopsAtTheEnd) {
    // Time scales 1, 0 (plain rate), 0.1 (at most four times faster) and 0.5.
    for (auto [scale, H] : {std::pair{1.0f, 1.0f}, {0.0f, 1.0f}, {0.1f, 4.0f}, {0.5f, 2.0f}}) {
        TrailFile t = trail(20);
        for (auto& rec : t.records) std::memcpy(rec.data() + sf::kTimeScale, &scale, 4);
        write(t);
        sim::target_car_ctor(car, r.img);
        ASSERT_EQ(load(), 1);
        sim::target_car_place(r.world, car);
        const float fs = r.img.f32(sim::rva::kFrameStep);
        sim::target_finish(r.world, car);
        EXPECT_EQ(car.f32(0xF8), ((H * 1.0f) * 1.0f) * (fs * 60.0f)) << scale;
    }
    // At (m - 1) x spacing every step leaves the car as it is.
    car.set_f32(0xF8, 19.0f * 3.0f);
    std::vector<uint8_t> before(car.data(), car.data() + sim::kTargetCarBytes);
    sim::target_move(r.world, car);
    sim::target_post_collide(r.world, car);
    sim::target_walls(r.world, car);
    sim::target_finish(r.world, car);
    EXPECT_EQ(std::vector<uint8_t>(car.data(), car.data() + sim::kTargetCarBytes), before);
    EXPECT_TRUE(sim::target_trail_ended(car));
}

TEST_F(TargetCar, SlowDownRecoversAlongARaisedCosine) {
    write(trail(400));
    ASSERT_EQ(load(), 1);
    sim::target_car_place(r.world, car);
    r.img.set_f32(sim::rva::kFrameStep, 0.25f);
    car.set_f32(0xAB8, 0.6f);
    car.set_f32(0xAC0, 0.0f);
    std::vector<float> seen;
    for (int i = 0; i < 32; ++i) {
        sim::target_finish(r.world, car);
        seen.push_back(car.f32(0xABC));
    }
    // Over 7.5 s in quarter seconds: from 0.6, halfway at 3.75 s, back to 1 from then on.
    EXPECT_EQ(seen[0], 0.6f);
    EXPECT_NEAR(seen[15], 0.8f, 1e-3f);
    for (int i = 1; i < 30; ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_EQ(seen[30], 1.0f);
    EXPECT_EQ(seen[31], 1.0f);
}

TEST_F(TargetCar, FollowsItsTrailAlongTheRoad) {
    write(trail(200));
    ASSERT_EQ(load(), 1);
    sim::target_car_place(r.world, car);
    EXPECT_EQ(car.f32(0xAF0), 31000.0f);  // sample 1: the first sample is only reached by blending
    for (int i = 0; i < 120; ++i) {
        const float z = car.f32(0xAF0);
        sim::target_move(r.world, car);
        sim::target_post_collide(r.world, car);
        sim::target_walls(r.world, car);
        sim::target_finish(r.world, car);
        // Clocks up to one spacing stay on sample 1; from there the car moves every frame.
        if (i > 3) {
            EXPECT_GT(car.f32(0xAF0), z) << i;
        }
    }
    // Two seconds at 60 frames: 120 clock units; the last move stood at clock 119, 39.67 samples on.
    EXPECT_FLOAT_EQ(car.f32(0xF8), 120.0f);
    EXPECT_NEAR(car.f32(0xAF0), 30000.0f + 119.0f / 3.0f * 1000.0f, 1.0f);
    EXPECT_NEAR(car.f32(0xAE8), 1500.0f, 400.0f);  // the trail's lateral there, swerving toward it
}

TEST_F(TargetCar, BackwardPushRetimesTheClockOnlyWhereSamplesAreFarApart) {
    // Samples 1000 apart (more than 3 x 1/60 x 8333.333 = 417): the clock follows the push; 300 apart: it stays.
    for (auto [step, moves] : {std::pair{1000.0f, true}, {300.0f, false}}) {
        write(trail(60, 3, step));
        sim::target_car_ctor(car, r.img);
        ASSERT_EQ(load(), 1);
        sim::target_car_place(r.world, car);
        car.set_f32(0xF8, 30.0f);
        sim::target_move(r.world, car);  // the trail point at clock 30: sample 10
        const Obj shape = car.at(0x540);
        shape.set_u8(0, 1);
        shape.set_i32(4, 0);
        // Displacement z backward along the road; its along-road part counts twice: 2.5 samples back.
        shape.set_f32(0x20, -1.25f * step);
        sim::target_post_collide(r.world, car);
        EXPECT_EQ(car.f32(0xF8) < 30.0f, moves) << step;
        if (moves) {
            EXPECT_EQ(car.f32(0xF8), 22.5f);  // 7.5 samples of 3 units
        }
    }
}

}  // namespace
}  // namespace vl::test
