/*
 * Plugs the car functions into the slots of the same names in a SeqParts table, so that code
 * holding the table can call them through it; other slots keep the value they had on entry.
 */
#include "sim/car/body_step.h"
#include "sim/car/car_camera.h"
#include "sim/car/car_collide.h"
#include "sim/car/car_object.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/car/wheel_contact.h"
#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"

namespace vl::sim {

void install_car_parts(SeqParts& p) {
    p.player_car_init = player_car_init;
    p.update_dynamics = update_dynamics;
    p.my_shape_update = my_shape_update;
    p.shape_update = shape_update;
    p.collide_list = collide_list;
    p.collide_pairs = collide_pairs;
    p.collision_impulse = collision_impulse;
    p.update_0c0 = update_0c0;
    p.update_478 = update_478;
    p.zone_sound = zone_sound;
    p.get_car_camera = get_car_camera;
}

}  // namespace vl::sim
