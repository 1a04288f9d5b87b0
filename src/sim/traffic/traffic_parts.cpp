/*
 * Connects the traffic functions to the SeqParts table, grouped as init, exec and getter entries,
 * so that the race sequence can reach the traffic through the table alone.
 */
#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"
#include "sim/traffic/traffic_car.h"
#include "sim/traffic/traffic_records.h"
#include "sim/traffic/traffic_setup.h"
#include "sim/traffic/traffic_sound.h"
#include "sim/traffic/traffic_spawn.h"

namespace vl::sim {

// Only assigns entries and touches no traffic state; a changed signature must stay compatible with
// its table member.
void install_traffic_parts(SeqParts& p) {
    // Init.
    p.traffic_wanted = traffic_wanted;
    p.traffic_setup = traffic_setup;
    // Exec.
    p.traffic_record = traffic_record;
    p.traffic_lane_keep = traffic_lane_keep;
    p.traffic_exec_spawn = traffic_exec_spawn;
    p.traffic_update_cars = traffic_update_cars;
    p.traffic_update_shapes = traffic_update_shapes;
    p.traffic_apply_impulse = traffic_apply_impulse;
    p.traffic_integrate = traffic_integrate;
    p.traffic_move = traffic_move;
    p.traffic_sound_slots = traffic_sound_slots;
    // Getters.
    p.traffic_disp = traffic_disp;
    p.traffic_effect = traffic_effect;
}

}  // namespace vl::sim
