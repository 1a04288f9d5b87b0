// What the menus' 3D car pictures take from the card: the car description of a card car, and the size in
// render pixels of a car picture laid out in stage units. (The picture itself needs the 3D menu-car view,
// which the program does not have yet.)
#pragma once

#include "models/car_config.h"

namespace vl {

struct FlowCar;

// The card car as the model loader's description: model, colour (a negative card colour keeps 0), parts,
// aero kit of the model, GT wing, plate (with the region's place when the plate leaves it out), a plate
// frame 1..4 replacing the plate text's, and window sticker.
CarConfig menu_car_config(const FlowCar& car);

// A car picture of width x height stage units (1360x768 design) in render pixels: in proportion on a
// render target of the stage's shape (or of no size), else scaled by the smaller of the two ratios and
// rounded; never below 1.
void menu_car_view_size(int width, int height, int render_w, int render_h, int& out_w, int& out_h);

}  // namespace vl
