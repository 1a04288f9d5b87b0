// The car object: the module's 3624-byte record of one physically simulated car, in the race heap, with its
// fields at the module's offsets (a snapshot of the module's state must fit them). Here: its construction, the
// set-up from a car parameter block, the player car's initialisation, the start grid and the placement at the
// start, and the small operations other car-like objects share.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

struct CarLibrary;
struct GridEnv;
struct StartEnv;
struct PlayerCarInit;

inline constexpr uint32_t kCarBytes = 3624;
inline constexpr float kStartSpeed = 33333.332f;  // 120 km/h

void car_construct(Obj car);
void attitude_construct(Obj A);
void attitude_base_construct(Obj A);
void motion_construct(Obj M);
void tracker_construct(Obj T);

// params: the parameter block + 0x30. slot 0 is the player car, k + 1 ghost car k.
void car_setup(Obj car, int16_t slot, uint8_t ghost, Obj params, Obj route, int32_t hits_aligned, int32_t cap_mode,
               uint8_t walls_off, Obj image, float frame_time);

// The player car of a new race: construction, parameters, handicap, set-up and placement. out: start distance,
// lateral position and start speed. Returns the parameter block's + 0x30.
Obj player_car_init(Obj car, Obj block, const CarLibrary& library, const PlayerCarInit& init, const GridEnv& grid,
                    const StartEnv& start, float* out);
// The start position of the player car by game mode (out: distance, lateral position, speed).
void start_grid(float* out, Obj image, int32_t mode, int32_t a, int32_t b, int32_t n, int32_t p, int32_t q,
                int32_t F, int32_t c, int32_t G, int32_t car_id, const GridEnv& grid);
// Places a set-up car at a start record (32 bytes: +8 area, +0x10 distance, +0x18 lateral) with a speed.
void car_place_at_start(Obj car, Obj record, float speed, const StartEnv& start);

void suspension_params(Obj out, Obj s, Obj o);
void handicap_block_init(Obj H, Obj record, int32_t n);
void attitude_place(Obj A, Obj matrix, Obj position);
void car_effect_default(uint8_t* effect);

}  // namespace vl::sim
