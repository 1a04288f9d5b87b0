// One car's own steps of a logic frame (body step with handling and powertrain, shape, impulse, walls, road
// contact with wheels and the sound state) on the synthetic module and a flat straight road, against copying
// the car object once (the least any per-frame work on a car costs). Counters: ns per car frame, ns per copy,
// their ratio, and the share of the 16.67 ms frame that one car takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/car_kit.h"
#include "fixtures/pe_kit.h"
#include "sim/car/body_step.h"
#include "sim/car/car_collide.h"
#include "sim/car/car_library.h"
#include "sim/car/car_object.h"
#include "sim/car/car_params.h"
#include "sim/car/car_shapes.h"
#include "sim/car/wheel_contact.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_init.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"

namespace {

using vl::sim::Obj;
using Clock = std::chrono::steady_clock;

// The flat road: no curvature, no walls, the contact record under the position, the tracker following it.
float no_curve(void*, Obj, float, float) { return 0.0f; }
float no_align(void*, Obj, float) { return 0.0f; }
bool no_wall(void*, Obj, float*, const float*, float, float) { return false; }
void no_tilt(void*, Obj, const float*, const float*, const float*, float, float) {}
void flat_r2w(void*, Obj r, const float*, const float* p, const float*, Obj) {
    r.clear(0, 0x64);
    r.set_f32(0x4C, 1.0f);
    r.set_f32(0x54, p[0]);
    r.set_f32(0x5C, p[2]);
}
void follow(Obj t, float z, float x) {
    t.set_f32(0x1C0, z);
    t.set_f32(0x1C4, x);
    t.set_f32(0x1CC, x);
    t.set_f32(0x1D0, z);
    t.set_f32(0x1DC, -6000.0f);
    t.set_f32(0x1E0, 6000.0f);
}
void track(void*, Obj t, const float* zx) { follow(t, zx[0], zx[1]); }
void place(void*, Obj t, Obj r) {
    t.set_ptr(0x190, r.ptr(8));
    follow(t, r.f32(0x10), r.f32(0x18));
}
int none(void*, Obj, float, float) { return 0; }
int no_joint(void*, Obj, float, float, float) { return 0; }
bool no_shape_wall(void*, Obj, float*, float*, const float*) { return false; }

void BM_CarFrame(benchmark::State& state) {
    vl::test::ModuleKit kit;
    vl::test::add_car_tables(kit);
    vl::test::add_sound_tables(kit);
    vl::sim::DllImage dll;
    std::string error;
    if (!dll.load_bytes(kit.build(), "car", &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    vl::sim::CarLibrary library;
    library.init(dll);
    const Obj img = dll.base();
    img.set_f32(vl::sim::rva::kFrameStep, 1.0f / 60.0f);
    img.set_f32(vl::sim::rva::kTimeScale, 1.0f);
    img.set_u32(vl::sim::rva::kFrameRate, 0x426FFFFFu);
    vl::sim::SimHeap heap;
    vl::sim::World w;
    w.alloc = vl::sim::SimHeap::alloc_fn;
    w.alloc_user = &heap;
    w.bind(img);
    w.env.course_curvature = no_curve;
    w.env.road_align_assist = no_align;
    w.env.wall_collide = no_wall;
    w.env.attitude = no_tilt;
    w.exec.road_to_world = flat_r2w;
    w.exec.track = track;
    w.exec.side = none;
    w.exec.marker = none;
    w.exec.joint = no_joint;
    w.exec.shape_wall = no_shape_wall;

    vl::sim::CarDimensions d;
    const float dims[6] = {800.0f, 350.0f, 1400.0f, 790.0f, 320.0f, -1300.0f};
    std::memcpy(d.d, dims, sizeof dims);
    d.n = 5;
    const Obj P = vl::sim::build_car_params(w.allocate(vl::sim::kCarParamsBytes), library, 3, 40, true, 12, 9, 0, d, false);
    const Obj car = w.allocate(vl::sim::kCarBytes);
    vl::sim::car_construct(car);
    vl::sim::car_setup(car, 0, 0, P, Obj(), 0, 0, 0, img, 1.0f / 60.0f);
    alignas(8) uint8_t rec[32] = {};
    Obj(rec).set_f32(0x10, 50000.0f);
    const vl::sim::StartEnv start{&w, place, flat_r2w};
    vl::sim::car_place_at_start(car, Obj(rec), 33333.332f, start);
    const std::vector<uint8_t> placed(car.data(), car.data() + vl::sim::kCarBytes);
    std::vector<uint8_t> copy(vl::sim::kCarBytes);

    alignas(8) uint8_t input[24] = {};
    const Obj in(input);
    double frame_ns = 0, copy_ns = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // A lap of 600 frames from the same start: throttle, a weave, a brake.
        std::memcpy(car.data(), placed.data(), placed.size());
        auto t0 = Clock::now();
        for (int i = 0; i < 600; ++i) {
            in.set_f32(0, std::sin(static_cast<float>(i) * 0.02f) * 0.4f);
            in.set_f32(4, i % 200 < 150 ? 1.0f : 0.0f);
            in.set_f32(8, i % 200 < 150 ? 0.0f : 0.8f);
            vl::sim::update_dynamics(car, in, w.env);
            vl::sim::my_shape_update(car);
            vl::sim::collision_impulse(car);
            vl::sim::update_0c0(car, w.exec);
            vl::sim::update_478(car, w.exec);
        }
        auto t1 = Clock::now();
        for (int i = 0; i < 600; ++i) {
            std::memcpy(copy.data(), car.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        auto t2 = Clock::now();
        frame_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copy_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        frames += 600;
    }
    const double n = static_cast<double>(frames);
    state.counters["car_frame_ns"] = frame_ns / n;
    state.counters["copy_ns"] = copy_ns / n;
    state.counters["ratio"] = copy_ns > 0 ? frame_ns / copy_ns : 0;
    state.counters["share_of_frame"] = frame_ns / n / 16666667.0;
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_CarFrame);

}  // namespace

BENCHMARK_MAIN();
