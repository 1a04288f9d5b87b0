/*
 * Fills the frame's sequence table with the ghost functions, so that the frame code reaches a
 * phantom battle through pointers: one for Init, seven for the running race and one for race end.
 */
#include "sim/frame/part_install.h"
#include "sim/files/phantom_merge.h"
#include "sim/frame/seq_parts.h"
#include "sim/others/ghost_car.h"
#include "sim/others/ghost_driver.h"
#include "sim/others/ghost_setup.h"

namespace vl::sim {

void install_ghost_parts(SeqParts& p) {
    // Init.
    p.phantom_cars = phantom_cars;
    // Exec.
    p.ghost_driver_think = ghost_driver_think;
    p.ghost_control = ghost_control;
    p.ghost_shape_update = ghost_shape_update;
    p.ghost_impulse = ghost_impulse;
    p.ghost_0c0 = ghost_0c0;
    p.ghost_state = ghost_state;
    p.ghost_sound = ghost_sound;
    // Race end.
    p.phantom_end = phantom_end;
}

}  // namespace vl::sim
