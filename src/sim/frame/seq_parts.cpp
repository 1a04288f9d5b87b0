/*
 * Builds the call table the race frame works through and decides which table is in use. The native
 * table first gets a throwing stub in each entry make_native lists; the install functions then
 * overwrite entries with real code, so an operation left without any fails by name when it is
 * called, not at start-up. A host table is kept as a copy beside the native one, with a flag
 * choosing between them. Both are process-wide and unlocked, so switch tables between races.
 */
#include "sim/frame/seq_parts.h"

#include "sim/frame/part_install.h"
#include "sim/frame/seq_missing.h"

namespace vl::sim {

namespace {

// An entry without native code throws SeqMissing with its name: the frame stops there and the race goes over
// to the logic host program. Each entry gets its own small function, the name as a template argument.
template <const char* Name, class R, class... A>
R throw_missing(A...) {
    throw SeqMissing(Name);
}

// The name goes into a static array because a string literal cannot be a template argument. The
// macro expects a local SeqParts called p and expands to two statements, so it cannot be the body
// of an unbraced if.
#define VL_PART(name)                                       \
    static constexpr char k_##name[] = #name;               \
    set_missing<k_##name>(p.name)

// R and A are deduced from the entry's own pointer type, so the stub matches it exactly and a
// changed signature in SeqParts needs no edit here.
template <const char* Name, class R, class... A>
void set_missing(R (*&entry)(A...)) {
    entry = &throw_missing<Name, R, A...>;
}

// Stubs come first and installs second; the other way round the stubs would wipe out the native
// code. An entry added to SeqParts also needs its VL_PART line, since p{} leaves it null and a
// call through it would not end in SeqMissing.
SeqParts make_native() {
    SeqParts p{};
    VL_PART(course_area_counts);
    VL_PART(course_link_areas);
    VL_PART(link_init);
    VL_PART(rival_parse_series);
    VL_PART(target_build);
    VL_PART(make_area_processor);
    VL_PART(race_state_init);
    VL_PART(target_rival_start);
    VL_PART(story_rival_start);
    VL_PART(phantom_cars);
    VL_PART(phantom_player_run);
    VL_PART(player_car_init);
    VL_PART(link_cars_init);
    VL_PART(traffic_wanted);
    VL_PART(traffic_setup);
    VL_PART(link_extra_init);
    VL_PART(map_runner_ctor);
    VL_PART(map_runner_start);
    VL_PART(map_runner_move);

    VL_PART(link_receive);
    VL_PART(link_handshake);
    VL_PART(link_record);
    VL_PART(traffic_record);
    VL_PART(link_send_fields);
    VL_PART(latch_input);
    VL_PART(pedal_deadzone);
    VL_PART(exec_post_latch);
    VL_PART(rival_think);
    VL_PART(ghost_driver_think);
    VL_PART(traffic_lane_keep);
    VL_PART(exec_pre_rules);
    VL_PART(race_state_machine);
    VL_PART(traffic_exec_spawn);
    VL_PART(update_dynamics);
    VL_PART(ghost_control);
    VL_PART(rival_car_move);
    VL_PART(target_move);
    VL_PART(traffic_update_cars);
    VL_PART(link_extrapolate);
    VL_PART(link_car_matrix);
    VL_PART(link_extra_assign);
    VL_PART(link_extra_matrices);
    VL_PART(my_shape_update);
    VL_PART(ghost_shape_update);
    VL_PART(rival_pre_collide);
    VL_PART(shape_update);
    VL_PART(traffic_update_shapes);
    VL_PART(collide_list);
    VL_PART(collide_pairs);
    VL_PART(collision_impulse);
    VL_PART(ghost_impulse);
    VL_PART(rival_post_collide);
    VL_PART(target_post_collide);
    VL_PART(traffic_apply_impulse);
    VL_PART(update_0c0);
    VL_PART(ghost_0c0);
    VL_PART(rival_shape_walls);
    VL_PART(target_walls);
    VL_PART(traffic_integrate);
    VL_PART(update_478);
    VL_PART(ghost_state);
    VL_PART(ghost_sound);
    VL_PART(traffic_move);
    VL_PART(link_extra_move);
    VL_PART(rival_car_finish);
    VL_PART(link_car_sound);
    VL_PART(target_finish);
    VL_PART(exec_frame_tail);
    VL_PART(compensate_update);
    VL_PART(exec_sections);
    VL_PART(sampling_point);
    VL_PART(sampling_store);
    VL_PART(exec_wall_stats);
    VL_PART(drive_stats_update);
    VL_PART(habit_observe);
    VL_PART(listener_update);
    VL_PART(traffic_sound_slots);
    VL_PART(link_extra_sound);
    VL_PART(zone_sound);
    VL_PART(exec_reactive);
    VL_PART(play_log_update);
    VL_PART(exec_story);

    VL_PART(get_play_state);
    VL_PART(get_my_car_disp);
    VL_PART(get_rival_car_disp);
    VL_PART(traffic_disp);
    VL_PART(traffic_effect);
    VL_PART(link_extra_disp);
    VL_PART(link_extra_effect);
    VL_PART(get_car_camera);
    VL_PART(get_se_info_my_car);
    VL_PART(get_2d_info_meter);
    VL_PART(get_2d_info_race);
    VL_PART(get_play_result);
    VL_PART(get_play_log);
    VL_PART(get_reactive_param);
    VL_PART(get_info_my_car_place);
    VL_PART(get_2d_info_sign);
    VL_PART(get_2d_info_jct_select);
    VL_PART(get_2d_info_time_attack);
    VL_PART(get_info_jct_block_disp);
    VL_PART(get_2d_info_story);
    VL_PART(get_2d_info_cut_in);
    VL_PART(get_info_mirror_camera);
    VL_PART(get_2d_info_target);
    VL_PART(get_2d_info_phantom);
    VL_PART(get_info_jct_decide_line);
    VL_PART(get_2d_info_battle);
    VL_PART(info_line);

    VL_PART(phantom_end);
    VL_PART(sampling_file);
    VL_PART(carryover_text);
    // The areas built natively so far replace their entries.
    install_car_parts(p);
    install_course_parts(p);
    install_rules_parts(p);
    install_rival_parts(p);
    install_file_parts(p);
    install_link_parts(p);
    install_ghost_parts(p);
    install_target_parts(p);
    install_traffic_parts(p);
    install_start_parts(p);
    install_autopilot_parts(p);
    return p;
}

SeqParts g_installed{};
bool g_has_installed = false;

}  // namespace

// Built on the first call and kept until the process ends, so the reference stays valid and
// set_seq_parts leaves this table alone.
const SeqParts& native_seq_parts() {
    static const SeqParts native = make_native();
    return native;
}

const SeqParts& seq_parts() { return g_has_installed ? g_installed : native_seq_parts(); }

// The caller's table may go away after the copy. A null entry in it does not fall back to the
// native one, so a host replacing a few operations should start from a copy of native_seq_parts().
void set_seq_parts(const SeqParts* parts) {
    g_has_installed = parts != nullptr;
    if (parts) g_installed = *parts;
}

}  // namespace vl::sim
