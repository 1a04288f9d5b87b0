// The menu-car picture tool (--menu-car motion[:frame[:drop]]): the player's car in a menu car view that
// plays a motion file, shown (and with --shot written) on its own.
#pragma once

#include "app/present.h"

namespace vl {

// Makes the view for G.menu_car; false when the view, the car or the motion does not load.
bool start_menu_car_tool();
// One picture of the view: steps, renders, presents; writes the shot on the second picture.
void menu_car_picture(const PresentFrame& frame);

}  // namespace vl
