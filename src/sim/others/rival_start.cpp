#include "sim/others/rival_start.h"

#include <cstring>

#include "sim/car/car_object.h"
#include "sim/car/car_params.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/world.h"
#include "sim/others/rival_brain.h"
#include "sim/others/rival_config.h"

namespace vl::sim {

namespace {
constexpr uint32_t kStoryBase = 0x29B01C;  // f32: the course distance story offsets count from
constexpr uint32_t kFrameTime = 0x29AD50;  // f32
constexpr uint32_t kProcessor = 0x29B4E0;  // the area processor head
constexpr uint32_t kLevelCurve = 0x596B0;  // 129 f32

// A wheel-pair record (0x38 bytes): spring record, its two words, the frame time, three factors, counters.
void wheel_pair(Obj w, Obj setup, float frame_time) {
    w.set_ptr(0x00, setup.at(0x2F8));
    w.set_u64(0x08, setup.u64(0x300));
    w.set_f32(0x10, frame_time);
    w.set_f32(0x14, 1.0f);
    w.set_f32(0x18, 1.0f);
    w.set_f32(0x1C, 1.0f);
    w.clear(0x20, 0x18);
}
}  // namespace

Obj story_rival_setup(World& w, Obj config, int k, int32_t c, int32_t area_course, int32_t level_row, int32_t alt,
                      float goal) {
    const Obj record = w.allocate(kRivalSetupBytes);
    w.image.set_ptr(rival_start_rva::kSetups + 8 * k, record);
    const Obj block = config.at(0x84 + 36 * k);
    CarDimensions dims;
    car_dimensions(dims, block);  // the rival's measured dimensions are taken as they are
    uint32_t d[7];
    std::memcpy(d, dims.d, sizeof dims.d);
    d[6] = static_cast<uint32_t>(dims.n);
    return rival_setup(record, config.i32(0x450), area_course, block.i32(0), c, config.i32(0x74), d, level_row, goal,
                       w.image.f32(kStoryBase), alt, w.image);
}

void story_rival_place(RivalStart& out, Obj image, Obj config, Obj carry, int k, int32_t c, Obj setup,
                       float player_distance, RivalLocateFn locate, void* user) {
    const Obj loc(static_cast<void*>(out.location));
    if (carry && carry.u8(0x19 + k)) {
        // Carried over from the previous race: its own place and speed.
        out.start[0] = 0.0f;
        out.start[1] = carry.f32(0x58 + 32 * k);
        out.start[2] = carry.f32(0xA4 + 4 * k);
        std::memcpy(out.location, carry.data() + 0x40 + 32 * k, 32);
    } else if (carry && setup.i32(0x48C) == 0) {
        // A rival without a pattern joining a carried race: 9 m ahead of the carried player, one lane aside.
        const float lateral = carry.f32(0x38);
        out.start[0] = 9000.0f;
        out.start[1] = fp::add(lateral, lateral <= 0.0f ? -2500.0f : 2500.0f);
        out.start[2] = carry.f32(0xA0);
        locate(user, loc, fp::add(player_distance, 9000.0f), out.start[1]);
    } else {
        rival_start_config(out.start, k + 1, config.i32(0x80), c, config.i32(0x74), kRivalText, image);
        locate(user, loc, fp::add(image.f32(kStoryBase), out.start[0]), out.start[1]);
    }
    for (int i = 0; i < 3; ++i) image.set_f32(rival_start_rva::kStarts + 12 * k + 4 * i, out.start[i]);
}

Obj rival_brain_create(World& w, int k, Obj setup8) {
    const Obj b = w.allocate(kRivalBrainBytes);
    b.set_i16(0x74, 0);
    b.set_u8(0x84, 0);
    b.set_f32(0x88, 1.0f);
    b.set_f32(0x8C, 0.0f);
    b.set_f32(0x90, 1.0f);
    b.set_i16(0x94, 0);
    b.set_u8(0x97, 0);
    w.image.set_ptr(rva::kRivalBrain1 + 8 * k, b);
    rival_brain_init(b, setup8);
    return b;
}

void rival_car_ctor(Obj car) {
    car.clear(0, kRivalCarBytes);
    shape_construct(car.at(0x58));
    attitude_base_construct(car.at(0x2D0));  // the base attitude: the wheel pairs follow at +0x4E0
    motion_construct(car.at(0x56C));
    tracker_construct(car.at(0x598));
    car.set_f32(0x550, 0.016666668f);
    car.set_f32(0x554, 1.0f);
    car.set_f32(0x558, 1.0f);
    car.set_f32(0x55C, 1.0f);
    car.set_f32(0x7FC, 1.0f);
    car.set_f32(0x898, 1.0f);
}

void rival_car_init(Obj car, int32_t slot, Obj setup8, const RivalEnv& env) {
    const Obj s = setup8.at(-8), img = env.image;
    const float frame_time = img.f32(kFrameTime);
    car.set_i32(0x000, slot);
    car.set_i32(0x004, s.i32(0x008));
    car.set_u8(0x008, s.u8(0x4A0));
    std::memcpy(car.data() + 0x00C, s.data() + 0x00C, 12);
    car.set_u32(0x018, s.u32(0x018));
    car.set_ptr(0x020, s.at(0x01C));
    car.set_ptr(0x028, s.at(0x02C));
    suspension_params(car.at(0x030), s.at(0x464), s.at(0x01C));
    car.set_ptr(0x100, s.at(0x064));
    car.set_u64(0x108, car.u64(0x000));
    handicap_block_init(car.at(0x238), s.at(0x318), 0);  // also the base pace factor at +0x29C
    car.set_ptr(0x2A8, s.at(0x0C8));
    car.set_ptr(0x2B0, s.at(0x1D4));
    car.set_ptr(0x2B8, s.at(0x0B4));
    car.set_u32(0x2C0, 0);
    car.set_ptr(0x2C8, s.at(0x2E0));
    car.set_ptr(0x2D0, s.at(0x02C));
    car.set_u64(0x2D8, s.u64(0x0C0));
    car.set_u32(0x2E0, s.u32(0x058));
    wheel_pair(car.at(0x4E0), s, frame_time);
    wheel_pair(car.at(0x518), s, frame_time);
    car.set_f32(0x550, frame_time);
    car.set_f32(0x554, s.f32(0x01C + 0x0C));
    car.set_f32(0x558, s.f32(0x01C + 0x08));
    car.set_f32(0x55C, fp::div(1.0f, s.f32(0x02C + 0x14)));
    car.set_f32(0x56C, frame_time);
    car.set_f32(0x570, s.f32(0x01C + 4));
    car.set_f32(0x574, s.f32(0x01C));
    car.set_u64(0x720, img.u64(kProcessor));
    car.clear(0x90C, 0x92C - 0x90C);
    car.set_f32(0x928, curve129(img.at(kLevelCurve), 0.73f));
    const float top = s.f32(0x2E8);
    car.set_f32(0x92C, top);
    car.set_f32(0x930, top > 0.0f ? fp::div(1.0f, top) : 0.0f);
    car.set_i32(0x934, 1);
    car.set_i32(0x938, 1);
}

}  // namespace vl::sim
