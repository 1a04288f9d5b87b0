/*
 * Checks by address that the native call table points at the rules' own functions, for the
 * per-frame steps first and then for the getters that fill records; no operation is run, so no
 * race state is needed.
 */
#include <gtest/gtest.h>

#include "sim/frame/seq_parts.h"
#include "sim/rules/car_records.h"
#include "sim/rules/hud_records.h"
#include "sim/rules/input_latch.h"
#include "sim/rules/pace_comp.h"
#include "sim/rules/play_log.h"

using namespace vl::sim;

namespace {

// Entries that share a signature could be swapped without a compile error, and comparing addresses
// tells them apart. EXPECT rather than ASSERT lets one run list each wrong entry.
TEST(RulesTable, TheFramesCallTableCarriesTheRulesOperations) {
    const SeqParts& p = native_seq_parts();
    // This entry and the dead zone below are also copied into the model's table by the frame test,
    // which relies on them being the real operations.
    EXPECT_EQ(p.latch_input, &latch_input);
    EXPECT_EQ(p.pedal_deadzone, &pedal_deadzone);
    EXPECT_EQ(p.exec_post_latch, &exec_post_latch);
    EXPECT_EQ(p.exec_pre_rules, &exec_pre_rules);
    EXPECT_EQ(p.compensate_update, &compensate_update);
    EXPECT_EQ(p.exec_wall_stats, &exec_wall_stats);
    EXPECT_EQ(p.drive_stats_update, &drive_stats_update);
    EXPECT_EQ(p.listener_update, &listener_update);
    EXPECT_EQ(p.exec_reactive, &exec_reactive);
    EXPECT_EQ(p.play_log_update, &play_log_update);
    // From here on the entries are getters; a wrong one would put another record's data into the
    // payload.
    EXPECT_EQ(p.get_play_state, &get_play_state);
    EXPECT_EQ(p.get_my_car_disp, &get_my_car_disp);
    EXPECT_EQ(p.get_rival_car_disp, &get_rival_car_disp);
    EXPECT_EQ(p.get_se_info_my_car, &get_se_info_my_car);
    EXPECT_EQ(p.get_2d_info_meter, &get_2d_info_meter);
    EXPECT_EQ(p.get_2d_info_race, &get_2d_info_race);
    EXPECT_EQ(p.get_play_result, &get_play_result);
    EXPECT_EQ(p.get_play_log, &get_play_log);
    EXPECT_EQ(p.get_reactive_param, &get_reactive_param);
    EXPECT_EQ(p.get_info_my_car_place, &get_info_my_car_place);
    EXPECT_EQ(p.get_2d_info_sign, &get_2d_info_sign);
    EXPECT_EQ(p.get_2d_info_time_attack, &get_2d_info_time_attack);
    EXPECT_EQ(p.get_2d_info_cut_in, &get_2d_info_cut_in);
    EXPECT_EQ(p.get_info_mirror_camera, &get_info_mirror_camera);
    EXPECT_EQ(p.get_2d_info_target, &get_2d_info_target);
    EXPECT_EQ(p.get_2d_info_phantom, &get_2d_info_phantom);
    EXPECT_EQ(p.get_2d_info_battle, &get_2d_info_battle);
}

}  // namespace
