// The frame's call table: every operation of the car, course, rules, rival, ghost, target, traffic, file and
// link code that Init, Exec, the getters and the race end call, one entry each, in the order the frame meets
// them. The native table holds the program's own code; an operation that has no native code yet throws
// SeqMissing with its name, so that a race that reaches it goes on in the logic host program.
//
// The table in use is process-wide, like the getters' payload buffers: one native race at a time. A host
// may install another table (set_seq_parts), e.g. to drive the frame with a model of those parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/frame/obj.h"
#include "sim/frame/seq_init.h"
#include "sim/frame/world.h"

namespace vl::sim {

class DllImage;

// The build buffer of a route processor: the head (table word, list pointer or side, count) and a list of up
// to 96 area pointers.
struct AreaProcessor {
    alignas(8) uint8_t head[24] = {};
    alignas(8) uint8_t list[768] = {};
};

// What the race end hands back for the phantom run and habit files.
struct PhantomEndOut {
    bool produced = false;      // a ghost or phantom race that sampled at least one record
    std::vector<uint8_t> run;
    std::vector<uint8_t> habit;
    bool merged = false;        // a stored run was read and handed to the merge
    bool merge_result = false;  // what the merge answered
    bool layouts_differ = false;
    int race_segments = 0;
    int file_segments = 0;
    int joins_eased = 0;
};

using RulesGetter = bool (*)(const RulesEnv&, uint8_t* out);

struct SeqParts {
    // Init.
    void (*course_area_counts)(Obj image);
    void (*course_link_areas)(Obj image, int32_t variant);
    void (*link_init)(World&, Obj config);
    void (*rival_parse_series)(Obj series, const char* path, int32_t reserved, int32_t position, Obj image);
    // Target car (eMode 6 with a trail): configuration object, handicap, car, trail load and, when the trail
    // starts on the race's ramp, placement and start check. False when the trail does not load or start.
    bool (*target_build)(InitCtx&, const char* trail_name);
    void (*make_area_processor)(AreaProcessor&, Obj image, Obj config, Obj target);
    void (*race_state_init)(const RulesEnv&, bool wall_retire, int32_t initial_state, float distance_limit);
    void (*target_rival_start)(InitCtx&);
    void (*story_rival_start)(InitCtx&, int32_t slot, int32_t level_row, int32_t alternate);
    // Phantom runs, parameter blocks, handicaps, habits, drivers and cars of the phantom sets (steps 2 to 5 of
    // the phantom set-up), and the player's generated run written to the player run file.
    void (*phantom_cars)(InitCtx&, const PhantomSetup&);
    void (*phantom_player_run)(InitCtx&, Obj location, float goal);
    Obj (*player_car_init)(Obj car, Obj block, const CarLibrary&, const PlayerCarInit&, const GridEnv&,
                           const StartEnv&, float* out3);
    void (*link_cars_init)(World&, Obj config, const DllImage&);
    bool (*traffic_wanted)(Obj config);
    void (*traffic_setup)(World&, Obj config, Obj target, Obj player);
    void (*link_extra_init)(World&, Obj config);
    void (*map_runner_ctor)(Obj runner);
    void (*map_runner_start)(Obj runner, Obj area, float start, Obj image);

    // Exec, in the frame's order. The course presentation first moves its marker with the pad.
    void (*map_runner_move)(Obj runner, Obj input, Obj image);
    void (*link_receive)(World&);
    void (*link_handshake)(World&);
    void (*link_record)(World&, Obj record);
    void (*traffic_record)(Obj traffic, Obj out);
    void (*link_send_fields)(World&);
    void (*latch_input)(Obj input_state, Obj input);
    void (*pedal_deadzone)(Obj input_state);
    void (*exec_post_latch)(const RulesEnv&, Obj input);
    bool (*rival_think)(Obj brain, Obj car, const RivalEnv&);
    void (*ghost_driver_think)(Obj driver, Obj car, Obj image);
    void (*traffic_lane_keep)(Obj traffic);
    void (*exec_pre_rules)(const RulesEnv&);
    void (*race_state_machine)(const RulesEnv&);
    void (*traffic_exec_spawn)(Obj traffic, const TrafficParticipants&, int32_t race_state, const TrafficEnv&);
    void (*update_dynamics)(Obj car, Obj input, const Env&);
    void (*ghost_control)(Obj car, Obj command, const GhostEnv&);
    void (*rival_car_move)(Obj car, Obj command, const RivalEnv&);
    void (*target_move)(World&, Obj target);
    void (*traffic_update_cars)(Obj traffic, const TrafficEnv&);
    void (*link_extrapolate)(World&);
    void (*link_car_matrix)(World&, int32_t a);
    void (*link_extra_assign)(World&);
    void (*link_extra_matrices)(World&);
    void (*my_shape_update)(Obj car);
    void (*ghost_shape_update)(Obj car, const GhostEnv&);
    void (*rival_pre_collide)(Obj car);
    void (*shape_update)(Obj shape, Obj matrix, Obj position, Obj velocity);
    void (*traffic_update_shapes)(Obj traffic);
    void (*collide_list)(Obj set, const CollideSources&);
    void (*collide_pairs)(Obj set);
    void (*collision_impulse)(Obj car);
    void (*ghost_impulse)(Obj car, const GhostEnv&);
    void (*rival_post_collide)(Obj car);
    void (*target_post_collide)(World&, Obj target);
    void (*traffic_apply_impulse)(Obj traffic);
    void (*update_0c0)(Obj car, const ExecEnv&);
    void (*ghost_0c0)(Obj car, const GhostEnv&);
    void (*rival_shape_walls)(Obj car, const ExecEnv&);
    void (*target_walls)(World&, Obj target);
    void (*traffic_integrate)(Obj traffic, const TrafficEnv&);
    void (*update_478)(Obj car, const ExecEnv&);
    void (*ghost_state)(Obj car, const GhostEnv&);
    void (*ghost_sound)(Obj car, const GhostEnv&);
    void (*traffic_move)(Obj traffic, const TrafficEnv&);
    void (*link_extra_move)(World&, Obj car);
    void (*rival_car_finish)(Obj car, const RivalEnv&);
    void (*link_car_sound)(World&, Obj car);
    void (*target_finish)(World&, Obj target);
    void (*exec_frame_tail)(const RulesEnv&);
    void (*compensate_update)(const RulesEnv&);
    void (*exec_sections)(const RulesEnv&, uint32_t state_mask);
    void (*sampling_point)(World&, Obj record);
    bool (*sampling_store)(World&, Obj record);
    void (*exec_wall_stats)(const RulesEnv&);
    void (*drive_stats_update)(Obj stats, Obj contact, Obj velocity, Obj axis);
    void (*habit_observe)(World&);
    void (*listener_update)(World&, Obj matrix, Obj axis, const float* velocity);
    void (*traffic_sound_slots)(Obj traffic, const TrafficEnv&);
    void (*link_extra_sound)(World&);
    void (*zone_sound)(World&, uint32_t route, float value);
    void (*exec_reactive)(const RulesEnv&, uint32_t state_mask);
    void (*play_log_update)(const RulesEnv&);
    void (*exec_story)(const RulesEnv&, uint32_t state_mask);

    // Getters.
    bool (*get_play_state)(const RulesEnv&, uint8_t* out);
    bool (*get_my_car_disp)(const World&, uint8_t* disp, uint8_t* effect);
    bool (*get_rival_car_disp)(const World&, int32_t sub, uint8_t* disp, uint8_t* effect);
    void (*traffic_disp)(Obj slot, uint8_t* disp);
    void (*traffic_effect)(Obj slot, uint8_t* effect);
    void (*link_extra_disp)(Obj car, uint8_t* disp);
    void (*link_extra_effect)(Obj car, uint8_t* effect);
    bool (*get_car_camera)(const World&, uint8_t* out);
    bool (*get_se_info_my_car)(const World&, uint8_t* out);
    RulesGetter get_2d_info_meter;
    RulesGetter get_2d_info_race;
    RulesGetter get_play_result;
    RulesGetter get_play_log;
    RulesGetter get_reactive_param;
    RulesGetter get_info_my_car_place;
    RulesGetter get_2d_info_sign;
    RulesGetter get_2d_info_jct_select;
    RulesGetter get_2d_info_time_attack;
    RulesGetter get_info_jct_block_disp;
    RulesGetter get_2d_info_story;
    RulesGetter get_2d_info_cut_in;
    RulesGetter get_info_mirror_camera;
    RulesGetter get_2d_info_target;
    RulesGetter get_2d_info_phantom;
    RulesGetter get_info_jct_decide_line;
    RulesGetter get_2d_info_battle;
    bool (*info_line)(const World&, float* first, float* second, float distance);

    // Race end (the End files of the logic client).
    PhantomEndOut (*phantom_end)(World&, const std::string& player_run_path);
    std::vector<uint8_t> (*sampling_file)(World&);
    std::string (*carryover_text)(World&);
};

// The program's own table.
const SeqParts& native_seq_parts();
// The table in use (the native one unless a host installed another).
const SeqParts& seq_parts();
// Installs a table (copied); null goes back to the native one.
void set_seq_parts(const SeqParts* parts);

}  // namespace vl::sim
