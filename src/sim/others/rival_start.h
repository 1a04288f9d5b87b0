// Bringing a story rival into being at Init: its start place (carried over from the previous race, placed
// ahead of the carried player, or from the rival text and the image's table), the start record Init keeps,
// its brain, and the construction of its 2376-byte car object.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

inline constexpr size_t kRivalCarBytes = 2376;

namespace rival_start_rva {
inline constexpr uint32_t kSetups = 0x29B4B8;  // 3 pointers: the setup records
inline constexpr uint32_t kStarts = 0x29CE54;  // 3 x {f32 distance offset, f32 lateral, f32 speed}
}  // namespace rival_start_rva

// The setup record of rival slot k (0..2), character c: allocated, stored at its global and built from the
// rival's car block in the configuration (+0x84 + 36k); answers the record + 8.
Obj story_rival_setup(World& w, Obj config, int k, int32_t c, int32_t area_course, int32_t level_row, int32_t alt,
                      float goal);

// The 32-byte course location record at a course distance and lateral position (the player's tracker's
// course_location at Init).
using RivalLocateFn = void (*)(void* user, Obj out, float distance, float lateral);

struct RivalStart {
    float start[3] = {};                // distance offset, lateral, speed
    alignas(8) uint8_t location[32] = {};
};

// The start place of rival slot k (0..2), character c, with its setup record; carry is the carry-over record
// or null, player_distance the player car's course distance. Stores the start record in the image.
void story_rival_place(RivalStart& out, Obj image, Obj config, Obj carry, int k, int32_t c, Obj setup,
                       float player_distance, RivalLocateFn locate, void* user);
// The brain of slot k: allocated, preset as Init does, stored at its global and initialised from the setup.
Obj rival_brain_create(World& w, int k, Obj setup8);
// The rival car's sub-objects (shape, base attitude, motion, course tracker) and its own fields.
void rival_car_ctor(Obj car);
// Fills a constructed rival car of slot 1..3 from its setup record (setup8: the record + 8); the car keeps
// pointers into the record, which lives for the race.
void rival_car_init(Obj car, int32_t slot, Obj setup8, const RivalEnv& env);
// Places an initialised rival car on the course at the 32-byte location record, at rest on the road frame with
// the start speed along the road, and picks its start gear.
void rival_car_place(Obj car, Obj location, float speed, const RivalEnv& env);

// The setup record of the target mode's rival: the race field, course row, defaults and dimensions as for a
// story rival, then the level and drive-force curve from the tunes of the player and the ghost it stands in
// for. Answers record + 8.
Obj rival_setup_target(Obj record, int32_t field_code, int32_t area_course, int32_t car_type, const uint32_t* dims,
                       int32_t player_p, int32_t player_h, int32_t ghost_p, float goal, int32_t ghost_h, bool crown,
                       bool tutorial, Obj image);

struct InitCtx;
// Init's story rival of slot 1..3 (eMode 3): setup, start place, brain, car, placement and one neutral step.
void story_rival_start(InitCtx& ctx, int32_t slot, int32_t level_row, int32_t alternate);
// Init's target rival (eMode 6 without a target car): the same in slot 1, beside the player's start.
void target_rival_start(InitCtx& ctx);

}  // namespace vl::sim
