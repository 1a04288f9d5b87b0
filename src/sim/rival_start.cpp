#include "sim/rival_start.h"

#include <cstring>

#include "sim/car_object.h"
#include "sim/car_shapes.h"
#include "sim/globals.h"
#include "sim/numerics.h"
#include "sim/rival_brain.h"
#include "sim/rival_config.h"
#include "sim/world.h"

namespace vl::sim {

namespace {
constexpr uint32_t kStoryBase = 0x29B01C;  // f32: the course distance story offsets count from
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

}  // namespace vl::sim
