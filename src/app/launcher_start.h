// The launcher's place in the shell: opening it once the window exists, one launcher picture per frame
// while it is shown (controller, per-picture step, car picture, drawing, presentation), and what follows
// the player's choice: Quit ends the program; Start saves the choice into the configuration, configures
// the network from it, takes its card and starts the menu flow.
#pragma once

#include "app/present.h"

namespace vl {

// Opens the launcher on the loaded configuration, its file and the offline card file that [game] card fixes.
void launcher_open_first();

// One picture while the launcher is shown; after it, the player's quit or start is carried out.
void launcher_picture(const PresentFrame& frame);

}  // namespace vl
