// The event challenge screen ("ghost_ocm_challenge", "ghost_koshien_challenge"): the competition's or the
// Koshien's target car shown before its race, taken or declined. The screen registers in the source file;
// declared here is the car it shows. Main thread only.
#pragma once

#include "flow/card.h"

namespace vl {

// The target as the menus show its car: the player's car in the target's model (its colour kept only when
// the model is the same, else -1), the target's tune where it has one, its region and country, and neither
// plate text nor window sticker.
FlowCar event_target_car(const FlowCar& own, const FlowGhostPick& pick);

}  // namespace vl
