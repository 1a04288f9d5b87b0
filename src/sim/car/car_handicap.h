// Handicap records: the 332-byte record (speed ratio, three 22-float rows, row count, factor block) that the
// player car, the ghost cars, the target car and the target mode's rival carry, computed from the tune points
// of the cars involved and the module's constant tables. Every kind starts from the default fill.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

inline constexpr int kHandicapRecordBytes = 0x14C;

// The strength of a pair of tunes (power P, handling H) on course index `course`.
float handicap_strength(Obj image, int32_t course, int32_t P, int32_t H);

// The default fill: ratio 1, three default rows, count 0, factor block and the copied bytes from the image.
void handicap_default(Obj record, Obj image);

// The row block of the phantom set alone: rows 0 .. n - 1 (88 bytes each from `rows`) against the strengths
// others[0 .. n - 1] (n limited to 0 .. 3), the rest default rows; *count = n. With boost, the upper row of the
// set has position 5 = 6500 and position 10 raised by 6500.
void handicap_rows_phantom(Obj rows, int32_t* count, Obj image, int32_t course, float own, const float* others,
                           int32_t n, bool boost);

// The ghost car of phantom slot `pos` (slots 0 .. len - 1, len at most 3) replaying a stored run.
void handicap_ghost_recorded(Obj record, Obj image, int32_t course, int32_t P, int32_t H, const int32_t* slot_p,
                             const int32_t* slot_h, int32_t len, int32_t pos, const bool* present);
// The same for a generated run; the tutorial has its own fixed row and factors.
void handicap_ghost_generated(Obj record, Obj image, int32_t course, int32_t P, int32_t H, const int32_t* slot_p,
                              const int32_t* slot_h, int32_t len, int32_t pos, const bool* present, bool tutorial);

// A rival of the target mode: its ratio against the player, limited to [0.4, 2], and its factor block.
void handicap_target_rival(Obj record, Obj image, int32_t course, int32_t P, int32_t H, int32_t rival_p,
                           int32_t rival_h, bool no_handicap, bool tutorial);
// The rival's tune factors (rival object +0x2E0 .. +0x2F0, +0x478) from its strength, then its record at +0x318.
// Returns the normalised strength u.
float handicap_target_rival_tune(Obj rival, Obj image, int32_t course, int32_t P, int32_t H, int32_t rival_p,
                                 int32_t rival_h, bool no_handicap, bool tutorial);

// The target car: grade 48 .. 288 selects the blend of its rows (level set) or its factor slopes.
void handicap_target_car(Obj record, Obj image, int32_t course, int32_t P, int32_t H, int32_t target_p,
                         int32_t target_h, int32_t grade, bool level_set, bool tutorial);

// The player car's handicap record, chosen by game mode (record = parameter block + 0x30 + 0x6B8).
void player_handicap_from_config(Obj params, Obj image, Obj config, int32_t course, int32_t peers, bool target_on);

}  // namespace vl::sim
