// Where a car model's lamps sit (tail lamps, head lights, strobe lamps), read from the car's position file
// and kept for the whole run.
#pragma once

#include <string>
#include <vector>

#include "base/vec.h"

namespace vl {

// The lamp points (at most 8, in the car's model space) of `car` for the lamp prefix ("TailLampPos_",
// "HeadLightPos_", "StroboPos_", "StroboRoofPos_") and variant 0..11, from the car's
// position/pos/getTirePos_<car>.lua: the count "<prefix without Pos_>Num_<letter>" and the block
// "<prefix><letter>" of x, y, z triples, the letter being "NABCDEFGHIJK"[variant]. Empty for another
// variant or a missing file or entry. Read once per car, prefix and variant; the reference stays valid for
// the life of the process. Any thread.
const std::vector<Vec3>& car_lamp_points(const std::string& car, const std::string& prefix, int variant);

}  // namespace vl
