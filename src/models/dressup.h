// The race HUD's dress-up rules that other subsystems share. So far only which cars have no dress-up
// parts (car loading strips their parts); the dress-up levels and gauge come with the rest of the HUD.
#pragma once

namespace vl {

// True for the car ids without dress-up parts: 27, 28, 99, 116, 118, 119, 120, 122, 125..135, 140, 142,
// 143, 144 and 148.
bool car_without_dressup(int car_id);

}  // namespace vl
