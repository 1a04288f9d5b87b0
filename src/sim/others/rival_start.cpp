/*
 * Creates the rivals of a race: story rivals in slots 1 to 3, or one target rival in slot 1. Both
 * entry points fill a setup record, work out a start location and speed, then create the brain and
 * the car and store their pointers in the image. The car is constructed, initialised and placed,
 * then run through one move and finish from the part table, so those parts must be installed
 * beforehand. Setups are handed around as record + 8, and the car keeps pointers into the record,
 * which must therefore outlive it.
 */
#include "sim/others/rival_start.h"

#include <cstdio>
#include <cstring>

#include "sim/car/car_float.h"
#include "sim/car/car_handicap.h"
#include "sim/car/car_math.h"
#include "sim/car/car_object.h"
#include "sim/car/car_params.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/frame/globals.h"
#include "sim/course/course_geometry.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_init.h"
#include "sim/frame/seq_parts.h"
#include "sim/frame/world.h"
#include "sim/others/rival_brain.h"
#include "sim/others/rival_config.h"
#include "sim/others/rival_motion.h"

namespace vl::sim {

namespace {
constexpr uint32_t kStoryBase = 0x29B01C;  // f32: the course distance story offsets count from
constexpr uint32_t kFrameTime = 0x29AD50;  // f32
constexpr uint32_t kProcessor = 0x29B4E0;  // the area processor head
constexpr uint32_t kLevelCurve = 0x596B0;  // 129 f32
constexpr uint32_t kGearSpeeds = 0x58F18;  // 4 f32: the speed ratio at which each gear ends
constexpr uint32_t kPlayerStart = 0x29B3B4;  // f32: the player's start distance
constexpr std::ptrdiff_t kTracker = 0x598;
constexpr float kTargetRivalLateral = -1800.0f;
constexpr float kTargetRivalSpeed = 33333.332f;

using namespace carf;

// The seven dimension words of a car block of the configuration, as the rival setup takes them.
void car_block_dims(uint32_t* d, Obj block) {
    CarDimensions dims;
    car_dimensions(dims, block);  // measured dimensions are taken as they are
    std::memcpy(d, dims.d, sizeof dims.d);
    d[6] = static_cast<uint32_t>(dims.n);
}

// Context behind the void pointer of the locate callback. It sits on the stack of
// story_rival_start, which suffices because the callback runs within story_rival_place.
struct PlayerTrack {
    const World* world;
    Obj tracker;
};

// A course location relative to the player car's tracker.
void locate_from_player(void* user, Obj out, float distance, float lateral) {
    const PlayerTrack& p = *static_cast<PlayerTrack*>(user);
    course_location(p.tracker, out, distance, lateral, p.world->rules.area_call, p.world->rules.user);
}

// The rival car of slot 1..3: constructed, stored, filled from its setup, placed and moved once with a neutral
// command so that it is consistent before the first frame.
void rival_car_create(World& w, int32_t slot, Obj setup8, Obj location, float speed) {
    const Obj car = w.allocate(kRivalCarBytes);
    rival_car_ctor(car);
    // Slots count from 1 and the pointer table from 0, so slot 3 lands 16 bytes behind the first
    // entry.
    w.image.set_ptr(rva::kRivalCar1 + 8 * (slot - 1), car);
    const RivalEnv env = w.rival_env();
    rival_car_init(car, slot, setup8, env);
    rival_car_place(car, location, speed, env);
    // rival_car_move reads the command up to byte +0x13, so it needs all 20 bytes. Zeros mean no
    // hold, steering or yaw offset, but the pace must not stay 0: it multiplies the step sizes,
    // and rival_post_collide divides by it.
    alignas(8) uint8_t bytes[20] = {};
    const Obj command(static_cast<void*>(bytes));
    command.set_f32(0x04, 1.0f);  // target speed
    command.set_f32(0x0C, 1.0f);  // pace factor
    seq_parts().rival_car_move(car, command, w.rival_env());
    seq_parts().rival_car_finish(car, w.rival_env());
}

// A wheel-pair record (0x38 bytes): spring record, its two words, the frame time, three factors, counters.
void wheel_pair(Obj w, Obj setup, float frame_time) {
    // The pair points into the setup record instead of copying the spring. The factor at +0x14
    // starts at 1 and is replaced by the paced step in rival_car_move, at car +0x4F4 and +0x52C.
    w.set_ptr(0x00, setup.at(0x2F8));
    w.set_u64(0x08, setup.u64(0x300));
    w.set_f32(0x10, frame_time);
    w.set_f32(0x14, 1.0f);
    w.set_f32(0x18, 1.0f);
    w.set_f32(0x1C, 1.0f);
    w.clear(0x20, 0x18);
}

// What the tunes made of the target rival: its level, the drive-force curve it races on and its speed ratio.
void log_target_rival(Obj setup) {
    std::fprintf(stderr,
                 "sim: Init: target rival level %.4f, drive force A %.1f B %.1f C %.1f D %.1f E %.1f, "
                 "speed ratio %.4f\n",
                 static_cast<double>(setup.f32(0x478)), static_cast<double>(setup.f32(0x2E0)),
                 static_cast<double>(setup.f32(0x2E4)), static_cast<double>(setup.f32(0x2E8)),
                 static_cast<double>(setup.f32(0x2EC)), static_cast<double>(setup.f32(0x2F0)),
                 static_cast<double>(setup.f32(0x318)));
}

}  // namespace

Obj story_rival_setup(World& w, Obj config, int k, int32_t c, int32_t area_course, int32_t level_row, int32_t alt,
                      float goal) {
    const Obj record = w.allocate(kRivalSetupBytes);
    // k counts from 0, and the configuration holds 36 bytes per rival from +0x84, so k = 2 reads
    // its block at +0xCC.
    w.image.set_ptr(rival_start_rva::kSetups + 8 * k, record);
    const Obj block = config.at(0x84 + 36 * k);
    uint32_t d[7];
    car_block_dims(d, block);
    return rival_setup(record, config.i32(0x450), area_course, block.i32(0), c, config.i32(0x74), d, level_row, goal,
                       w.image.f32(kStoryBase), alt, w.image);
}

void story_rival_place(RivalStart& out, Obj image, Obj config, Obj carry, int k, int32_t c, Obj setup,
                       float player_distance, RivalLocateFn locate, void* user) {
    const Obj loc(static_cast<void*>(out.location));
    // A nonzero byte at +0x19 + k marks this rival as carried over; its saved location is then
    // copied whole and locate is not called.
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
        // Moves 2500 further out on the player's own side: -1000 becomes -3500 and 1000 becomes
        // 3500. Exactly 0 counts as the negative side.
        out.start[1] = fp::add(lateral, lateral <= 0.0f ? -2500.0f : 2500.0f);
        out.start[2] = carry.f32(0xA0);
        locate(user, loc, fp::add(player_distance, 9000.0f), out.start[1]);
    } else {
        // Reached without carried data, or by a patterned rival that was not carried. The distance
        // then counts from the story base and not from the player.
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
    // Runs last, when the fields above have their starting values and the image already points to
    // the brain.
    rival_brain_init(b, setup8);
    return b;
}

void rival_car_ctor(Obj car) {
    // Zeroing comes first, because it would wipe what the constructors below write.
    car.clear(0, kRivalCarBytes);
    shape_construct(car.at(0x58));
    attitude_base_construct(car.at(0x2D0));  // the base attitude: the wheel pairs follow at +0x4E0
    motion_construct(car.at(0x56C));
    tracker_construct(car.at(0x598));
    // Neutral step values for a car without a setup; rival_car_init replaces these four.
    car.set_f32(0x550, 0.016666668f);
    car.set_f32(0x554, 1.0f);
    car.set_f32(0x558, 1.0f);
    car.set_f32(0x55C, 1.0f);
    // The second component of the road normal and of its saved copy, so both start out pointing
    // straight up.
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
    // The body record that the motion code reads through +0x028. Like the other pointers set here,
    // it leads into the setup record, so that record must stay in place.
    car.set_ptr(0x028, s.at(0x02C));
    suspension_params(car.at(0x030), s.at(0x464), s.at(0x01C));
    car.set_ptr(0x100, s.at(0x064));
    // Copies the car's own first eight bytes, so the slot and +0x004 have to be set before this.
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
    // rival_vertical multiplies by this reciprocal to turn force into acceleration, so the setup
    // needs a nonzero value at body +0x14.
    car.set_f32(0x55C, fp::div(1.0f, s.f32(0x02C + 0x14)));
    car.set_f32(0x56C, frame_time);
    car.set_f32(0x570, s.f32(0x01C + 4));
    car.set_f32(0x574, s.f32(0x01C));
    car.set_u64(0x720, img.u64(kProcessor));
    // The cleared range includes +0x928, so the curve value has to be written after it.
    car.clear(0x90C, 0x92C - 0x90C);
    car.set_f32(0x928, curve129(img.at(kLevelCurve), 0.73f));
    const float top = s.f32(0x2E8);
    car.set_f32(0x92C, top);
    // sound_update multiplies the speed by this to get the share of top speed. A top speed of 0 or
    // less stores 0, which avoids the division and keeps the ratio at 0.
    car.set_f32(0x930, top > 0.0f ? fp::div(1.0f, top) : 0.0f);
    car.set_i32(0x934, 1);
    car.set_i32(0x938, 1);
}

void rival_car_place(Obj car, Obj location, float speed, const RivalEnv& env) {
    const Env& e = *env.env;
    const Obj tr = car.at(kTracker), body = car.ptr(0x28);
    // 1.
    car.set_u8(0x944, 0);
    car.set_u8(0x945, 0);
    car.set_u8(0x93D, 0);
    // Step 3 divides by this pace, so it is set first. It still holds the handicap's value,
    // because step 7 resets +0x29C to 1 later.
    car.set_u32(0x940, car.u32(0x29C));
    // 2.
    env.init(e.user, tr, location);
    // 3. Road position and velocity.
    const Mf distance = f32(car, 0x768), lateral = f32(car, 0x764);
    // env.init has just set the tracker's position. Current and previous road position get the
    // same values, so the car starts without apparent movement.
    for (std::ptrdiff_t at : {0x8B8, 0x8C0}) {
        put(car, at, -distance);
        put(car, at + 4, lateral);
    }
    car.set_f32(0x900, speed);
    // Reverses the scaling of pace_speed: a speed of 30000 with a product of 2 gives 15000, stored
    // as -15000 because forward is negative.
    const Mf along = Mf(speed) / (f32(car, 0x030) * f32(car, 0x940));
    put(car, 0x8FC, along);
    put(car, 0x8C8, -along);
    car.set_f32(0x8CC, 0.0f);
    car.set_f32(0x908, 0.0f);
    // Eight bytes cover both the vertical speed and the road movement at +0x8B4, so the first
    // rival_vertical starts at rest.
    car.set_u64(0x8B0, 0);
    car.set_f32(0x904, 1.0f);
    // Starting at the rest height gives the spring no deflection in the first step.
    car.set_f32(0x8AC, body.f32(0x10));
    car.set_u32(0x8F4, 0);
    car.set_u16(0x8F8, 0);
    // 4. Road frame, road point and the body above it.
    float F[16] = {};
    env.frame(e.user, tr, F);
    for (int i = 0; i < 3; ++i) car.set_f32(0x7F8 + 4 * i, F[4 + i]);
    const float P[3] = {tr.f32(0x1C4), tr.f32(0x1E4), tr.f32(0x1C0)};
    for (int i = 0; i < 3; ++i) car.set_f32(0x804 + 4 * i, P[i]);
    car.set_f32(0x810, 0.0f);
    const Mf h = f32(car, 0x8AC);
    for (int i = 0; i < 3; ++i) {
        const Mf p = Mf(P[i]) + h * Mf(F[4 + i]);
        put(car, 0x8D0 + 4 * i, p);
        put(car, 0x8DC + 4 * i, p);
    }
    // 5. Orientation: the road frame at yaw 0, the road record, the basis and the world velocity.
    float Y[16], G[16];
    rival_yaw_matrix(Y, 0);
    std::memcpy(G, F, sizeof G);
    mat_mul_rot(F, G, Y);
    env.road_to_world(e.user, car.at(0x7B0), G, P, body.as<const float>(), tr);
    rival_store_basis(car, car.as<const float>(0x7F8), tr.f32(0x1F4), tr.f32(0x1F0));
    // vy and vx are 0 here, so the velocity is the forward vector times a negative speed, which
    // points down the road.
    const Mf vy = f32(car, 0x8B0), vx = f32(car, 0x8CC), vz = f32(car, 0x8C8);
    for (int i = 0; i < 3; ++i) {
        const Mf v = (f32(car, 0x824 + 4 * i) * vy + f32(car, 0x814 + 4 * i) * vx) + f32(car, 0x834 + 4 * i) * vz;
        put(car, 0x8E8 + 4 * i, v + 0.0f);
    }
    // 6. Attitude at the body pose, its axis angles from the body matrix, motion values, shape.
    float B[16];
    std::memcpy(B, F, sizeof B);
    mat_mul_rot(car.as<const float>(0x814), B, Y);
    attitude_place(car.at(0x2D0), Obj(static_cast<void*>(B)), car.at(0x8D0));
    int16_t angles[3];
    // Comes after attitude_place, which sets the pose these angles are taken from. They go to
    // +0x20 of the two wheel-pair records.
    mat_to_angles(angles, car.as<const float>(0x2E4));
    car.set_i16(0x500, angles[2]);
    car.set_i16(0x538, angles[0]);
    for (std::ptrdiff_t at : {0x504, 0x50C, 0x53C, 0x544}) car.set_f32(at, 0.0f);
    car.set_f32(0x568, 0.0f);
    car.set_u32(0x580, car.u32(0x8C8));
    car.set_u32(0x584, car.u32(0x8CC));
    // One frame of travel at the start speed, without the pace and scale factors that
    // rival_long_speed applies.
    put(car, 0x588, f32(car, 0x8C8) * f32(car, 0x56C));
    put(car, 0x58C, f32(car, 0x8CC) * f32(car, 0x56C));
    car.set_u32(0x57C, car.u32(0x8FC));
    shape_init(car.at(0x58), car.at(0x2E4), car.at(0x324));
    // 7. Pace reset and the start gear: the first whose end speed lies above the start speed.
    car.set_f32(0x28C, 0.0f);
    for (std::ptrdiff_t at : {0x290, 0x294, 0x298, 0x29C}) car.set_f32(at, 1.0f);
    car.set_u32(0x2A0, 0);
    car.set_u32(0x2A4, 0);
    // The same ratio that sound_update forms. With gear ends at 0.2, 0.4, 0.6 and 0.8, a ratio of
    // 0.5 picks gear 2, and 0.9 finds none and stays at 4. Since sound_update shifts by one gear
    // per call, a wrong start gear would take several frames to correct.
    const Mf v = f32(car, 0x930) * f32(car, 0x900);
    int32_t gear = 4;
    for (int g = 0; g < 4; ++g) {
        if (f32(env.image, kGearSpeeds + 4 * g) > v) {
            gear = g;
            break;
        }
    }
    car.set_i32(0x934, gear);
    car.set_i32(0x938, gear);
}

Obj rival_setup_target(Obj r, int32_t field_code, int32_t area_course, int32_t car_type, const uint32_t* dims,
                       int32_t player_p, int32_t player_h, int32_t ghost_p, float goal, int32_t ghost_h, bool crown,
                       bool tutorial, Obj image) {
    // The order matters: the tune works on the record filled here, and its result is the level
    // that rival_config_level applies.
    rival_setup_car(r, field_code, area_course, car_type, dims, image);
    const float u = handicap_target_rival_tune(r, image, area_course, player_p, player_h, ghost_p, ghost_h, crown,
                                               tutorial);
    rival_config_level(r, image, u);
    r.set_f32(0x4A4, goal);
    return r.at(8);
}

void story_rival_start(InitCtx& ctx, int32_t slot, int32_t level_row, int32_t alternate) {
    World& w = ctx.w;
    const Obj img = ctx.image, cfg = ctx.config;
    const int k = slot - 1;
    // One 32-bit entry per slot from +0x18, so slot 3 reads +0x20.
    const int32_t c = ctx.series.obj().i32(0x18 + 4 * k);
    const int32_t course = ctx.library.area_course(cfg.i32(0x454));
    const Obj setup8 = story_rival_setup(w, cfg, k, c, course, level_row, alternate, ctx.goal);
    const Obj player = img.ptr(rva::kPlayerCar);
    // The player car must exist by now. Its distance at +0x958 is this tracker's +0x1D0, the same
    // field a rival has at +0x768.
    PlayerTrack track{&w, player.at(0x788)};
    RivalStart start;
    story_rival_place(start, img, cfg, ctx.carry_or_null(), k, c, setup8.at(-8), player.f32(0x958),
                      locate_from_player, &track);
    rival_brain_create(w, k, setup8);
    rival_car_create(w, slot, setup8, Obj(static_cast<void*>(start.location)), start.start[2]);
}

void target_rival_start(InitCtx& ctx) {
    World& w = ctx.w;
    const Obj img = ctx.image, cfg = ctx.config;
    const Obj record = w.allocate(kRivalSetupBytes);
    // Takes setup entry 0, and below it brain 0 and car slot 1, the places story slot 1 uses;
    // running both starts would overwrite the pointers.
    img.set_ptr(rival_start_rva::kSetups, record);
    const Obj ghost = cfg.at(0x2BC);
    uint32_t d[7];
    car_block_dims(d, ghost);
    const Obj setup8 = rival_setup_target(record, cfg.i32(0x450), ctx.library.area_course(cfg.i32(0x454)), ghost.i32(0),
                                          d, cfg.i32(0x24), cfg.i32(0x28), cfg.i32(0x2E0), ctx.goal, cfg.i32(0x2E4),
                                          cfg.u8(0x2F0) != 0, cfg.u8(0x1B8) != 0, img);
    log_target_rival(record);
    rival_brain_create(w, 0, setup8);
    // The location has its area pointer at +0x08, distance at +0x10 and lateral offset at +0x18,
    // the rest zero. The rival starts level with the player; a configured offset of 500 puts it at
    // -1800 + 500 = -1300.
    alignas(8) uint8_t bytes[32] = {};
    const Obj location(static_cast<void*>(bytes));
    location.set_ptr(0x08, img.ptr(CarLibrary::kAreaTable + 8 * cfg.i32(0x454)));
    location.set_f32(0x10, fp::add(0.0f, img.f32(kPlayerStart)));
    location.set_f32(0x18, fp::add(kTargetRivalLateral, cfg.f32(0x460)));
    rival_car_create(w, 1, setup8, location, kTargetRivalSpeed);
}

}  // namespace vl::sim
