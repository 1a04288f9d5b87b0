// A test bench for the car code: the synthetic module with the car and sound tables loaded as an image, a World
// bound to it whose course operations are replaced by a flat straight road along +z (the course is tested on
// its own), and cars built, set up and placed on that road.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/car_kit.h"
#include "fixtures/pe_kit.h"
#include "sim/car/car_library.h"
#include "sim/car/car_object.h"
#include "sim/car/car_params.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_init.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"

namespace vl::test::car {

using sim::Obj;

// What the flat road answers; tests change it between calls.
struct Road {
    float curvature = 0.0f;   // every curvature query
    float left = -6000.0f;    // road edges (lateral)
    float right = 6000.0f;
    float height = 0.0f;      // road height
    bool wall = false;        // the wall-push query hits, pushing by wall_push
    float wall_push[3] = {};
    int side = 0, marker = 0, joint = 0;
    int align_calls = 0, attitude_calls = 0;
    float align = 0.0f;       // the road-alignment answer
};
inline Road g_road;

inline float road_curvature(void*, Obj, float, float) { return g_road.curvature; }
inline float road_align(void*, Obj, float) {
    ++g_road.align_calls;
    return g_road.align;
}
inline bool road_wall(void*, Obj, float* out, const float*, float, float) {
    if (!g_road.wall) return false;
    for (int i = 0; i < 3; ++i) out[i] = g_road.wall_push[i];
    return true;
}
inline void road_attitude(void*, Obj, const float*, const float*, const float*, float, float) { ++g_road.attitude_calls; }
// The road contact record of a flat road: up normal, the point under the position.
inline void road_r2w(void*, Obj record, const float*, const float* p, const float*, Obj) {
    record.clear(0, 0x64);
    record.set_f32(0x48, 0.0f);
    record.set_f32(0x4C, 1.0f);
    record.set_f32(0x50, 0.0f);
    record.set_f32(0x54, p[0]);
    record.set_f32(0x58, g_road.height);
    record.set_f32(0x5C, p[2]);
}
// The tracker follows the position: course distance = z, lateral = x.
inline void road_track_fields(Obj t, float z, float x) {
    t.set_f32(0x1C0, z);
    t.set_f32(0x1C4, x);
    t.set_f32(0x1CC, x);
    t.set_f32(0x1D0, z);
    t.set_f32(0x1DC, g_road.left);
    t.set_f32(0x1E0, g_road.right);
    t.set_f32(0x1E4, g_road.height);
}
inline void road_track(void*, Obj tracker, const float* zx) { road_track_fields(tracker, zx[0], zx[1]); }
inline void road_place(void*, Obj tracker, Obj record) {
    tracker.set_ptr(0x190, record.ptr(8));
    tracker.set_f32(0x180, 0.0f);
    road_track_fields(tracker, record.f32(0x10), record.f32(0x18));
    tracker.set_i16(0x1F8, 0);
}
inline int road_side(void*, Obj, float, float) { return g_road.side; }
inline int road_marker(void*, Obj, float, float) { return g_road.marker; }
inline int road_joint(void*, Obj, float, float, float) { return g_road.joint; }
inline bool road_shape_wall(void*, Obj, float*, float*, const float*) { return false; }

// The module: built and loaded once per test binary.
struct Module {
    CarTables tables;
    SoundTables sound;
    sim::DllImage dll;
    sim::CarLibrary library;
    std::vector<uint8_t> pristine;  // the image as loaded: each bench starts from it

    Module() {
        ModuleKit kit;
        tables = add_car_tables(kit);
        sound = add_sound_tables(kit);
        std::string error;
        if (!dll.load_bytes(kit.build(), "car", &error)) ADD_FAILURE() << error;
        library.init(dll);
        pristine.assign(dll.bytes(), dll.bytes() + dll.size());
    }
    Obj image() const { return dll.base(); }
};
inline Module& module() {
    static Module m;
    return m;
}

// One race's worth of state: heap, World on the flat road, and the frame globals.
struct Bench {
    sim::SimHeap heap;
    std::unique_ptr<sim::World> world = std::make_unique<sim::World>();
    Obj image;

    Bench() {
        g_road = Road{};
        image = module().image();
        std::memcpy(image.data(), module().pristine.data(), module().pristine.size());
        image.set_f32(sim::rva::kFrameTime, 1.0f / 60.0f);
        image.set_f32(sim::rva::kFrameStep, 1.0f / 60.0f);
        image.set_f32(sim::rva::kTimeScale, 1.0f);
        image.set_u32(sim::rva::kFrameRate, 0x426FFFFFu);
        image.set_u32(sim::rva::kRandomState, 12345u);
        sim::World& w = *world;
        w.alloc = sim::SimHeap::alloc_fn;
        w.alloc_user = &heap;
        w.bind(image);
        w.env.course_curvature = road_curvature;
        w.env.road_align_assist = road_align;
        w.env.wall_collide = road_wall;
        w.env.attitude = road_attitude;
        w.exec.road_to_world = road_r2w;
        w.exec.track = road_track;
        w.exec.side = road_side;
        w.exec.marker = road_marker;
        w.exec.joint = road_joint;
        w.exec.shape_wall = road_shape_wall;
    }
    Obj alloc(size_t n) { return Obj(heap.alloc(n)); }
    sim::StartEnv start() { return sim::StartEnv{world.get(), road_place, road_r2w}; }

    // A parameter block for a car on a course kind.
    Obj params(int32_t car_id = 40, int32_t kind = 3, int32_t power = 12, int32_t handling = 9, int32_t manual = 0,
               bool free_tune = true) {
        sim::CarDimensions d;
        const float dims[6] = {800.0f, 350.0f, 1400.0f, 790.0f, 320.0f, -1300.0f};
        std::memcpy(d.d, dims, sizeof dims);
        d.n = 5;
        return sim::build_car_params(alloc(sim::kCarParamsBytes), module().library, kind, car_id, free_tune, power,
                                     handling, manual, d, false);
    }
    // A constructed, set-up car placed on the road at a distance, lateral position and speed.
    Obj car(Obj P, float distance = 50000.0f, float lateral = 0.0f, float speed = 33333.332f, uint8_t walls_off = 0) {
        const Obj c = alloc(sim::kCarBytes);
        sim::car_construct(c);
        sim::car_setup(c, 0, 0, P, Obj(), 0, 0, walls_off, image, 1.0f / 60.0f);
        alignas(8) uint8_t rec[32] = {};
        const Obj r(static_cast<void*>(rec));
        r.set_ptr(8, image.ptr(CarTables::kAreaTable + 8 * 3));
        r.set_f32(0x10, distance);
        r.set_f32(0x18, lateral);
        sim::car_place_at_start(c, r, speed, start());
        return c;
    }
};

// Bytes of a heap block, for comparing two runs.
inline std::vector<uint8_t> bytes_of(Obj o, size_t n) { return std::vector<uint8_t>(o.data(), o.data() + n); }

}  // namespace vl::test::car
