// A card car's horsepower and the menus' status line made of it (horsepower and tune balance), which the
// card, the server exchanges and the screens all show.
#pragma once

#include <string>

namespace vl {

struct FlowCar;

// Horsepower: by the power tune 1..24 (840 above), else the model's stock figure (300 when unknown).
int car_horsepower(const FlowCar& car);
// The car's status line: horsepower and tune balance; empty without the game's message database.
std::string car_status_text(const FlowCar& car);

}  // namespace vl
