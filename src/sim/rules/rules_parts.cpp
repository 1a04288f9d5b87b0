/*
 * Fills the SeqParts table with the input, statistics and getter functions of the rules modules,
 * so that they can be called through the table. Nothing is run here, and the functions of
 * race_state.h are not among the entries.
 */
#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"
#include "sim/rules/car_records.h"
#include "sim/rules/hud_records.h"
#include "sim/rules/input_latch.h"
#include "sim/rules/pace_comp.h"
#include "sim/rules/play_log.h"

namespace vl::sim {

// Installation is assignment alone: it reads no race state and replaces what the fields held, so
// running it twice gives the same table. A field not named here keeps its former value.
void install_rules_parts(SeqParts& p) {
    // Exec.
    p.latch_input = latch_input;
    p.pedal_deadzone = pedal_deadzone;
    p.exec_post_latch = exec_post_latch;
    p.exec_pre_rules = exec_pre_rules;
    p.compensate_update = compensate_update;
    p.exec_wall_stats = exec_wall_stats;
    p.drive_stats_update = drive_stats_update;
    p.listener_update = listener_update;
    p.exec_reactive = exec_reactive;
    p.play_log_update = play_log_update;
    // Getters.
    p.get_play_state = get_play_state;
    p.get_my_car_disp = get_my_car_disp;
    p.get_rival_car_disp = get_rival_car_disp;
    p.get_se_info_my_car = get_se_info_my_car;
    p.get_2d_info_meter = get_2d_info_meter;
    p.get_2d_info_race = get_2d_info_race;
    p.get_play_result = get_play_result;
    p.get_play_log = get_play_log;
    p.get_reactive_param = get_reactive_param;
    p.get_info_my_car_place = get_info_my_car_place;
    p.get_2d_info_sign = get_2d_info_sign;
    p.get_2d_info_time_attack = get_2d_info_time_attack;
    p.get_2d_info_story = get_2d_info_story;
    p.get_2d_info_cut_in = get_2d_info_cut_in;
    p.get_info_mirror_camera = get_info_mirror_camera;
    p.get_2d_info_target = get_2d_info_target;
    p.get_2d_info_phantom = get_2d_info_phantom;
    p.get_2d_info_battle = get_2d_info_battle;
}

}  // namespace vl::sim
