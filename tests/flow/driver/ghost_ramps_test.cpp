// The ghost battle's ramp table, the default rival, the ramp override and the car raced as the ghost.
#include <gtest/gtest.h>

#include "flow/driver/flow_race.h"
#include "flow/results/ghost_ramps.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_ghosts.h"

namespace vl {
namespace {

// The gid is the ramp's row in the table, so 39 rows run from 0 to 38, and -1 means that no row
// has exactly this name.
TEST(GhostRamps, RowsStagesAndAreas) {
    EXPECT_EQ(flow_ghost_ramps().size(), 39u);
    EXPECT_EQ(flow_ghost_ramp_gid("C1In_Kandabashi"), 0);
    EXPECT_EQ(flow_ghost_ramp_gid("Hs_Ujina"), 38);
    EXPECT_EQ(flow_ghost_ramp_gid("c1in_kandabashi"), -1);  // exact bytes
    EXPECT_EQ(flow_ghost_ramp_gid("C1In_Kandabashi "), -1);
    // Different routes can share a stage: N9Out and JzIn both give 260. An empty name gets 262,
    // the same as C1In.
    const std::pair<const char*, int> stages[] = {{"C1In_Shiodome", 262},    {"C1Out_Shibakouen", 263},
                                                  {"N9Out_Kiba", 260},       {"WtWest_Gaien", 264},
                                                  {"WtDown_Shinjyuku", 266}, {"JzIn_Airport", 260},
                                                  {"", 262}};
    for (const auto& [gid, stage] : stages) EXPECT_EQ(flow_ghost_target_stage(gid), stage) << gid;
    EXPECT_EQ(ghost_ramp_run_area("Hs_Shinonome"), 18);
    // An unknown ramp gives area 0 here, not -1 as in the gid lookup.
    EXPECT_EQ(ghost_ramp_run_area("nowhere"), 0);
}

TEST(GhostRamps, TextKeysByForm) {
    // The second argument picks the form: 0 and 1 lead to drive_common_1 keys, 2 and 7 to
    // drive_common_3 keys.
    EXPECT_EQ(flow_ramp_text_key(33, 1), "drive_common_1_12");  // the Hk routes use the area family
    EXPECT_EQ(flow_ramp_text_key(33, 0), "drive_common_1_9");
    EXPECT_EQ(flow_ramp_text_key(33, 2), "drive_common_3_20");
    EXPECT_EQ(flow_ramp_text_key(6, 0), "drive_common_1_24");
    EXPECT_EQ(flow_ramp_text_key(38, 7), "drive_common_3_67");
    // One past the last row gives a visible placeholder, while -1 gives no text at all.
    EXPECT_EQ(flow_ramp_text(39, 0), "???");
    EXPECT_EQ(flow_ramp_text(-1, 2), "");
}

TEST(GhostRamps, MovieAreaItemsBothWays) {
    // Area 18 takes item 11, which pushes areas 11 to 13 up by one (11 to 12, 13 to 14). Areas 14,
    // 17 and 19 have no item of their own and give -1.
    const std::pair<int, int> to_item[] = {{0, 0}, {10, 10}, {11, 12}, {13, 14}, {14, -1}, {17, -1}, {18, 11}, {19, -1}};
    for (const auto& [area, item] : to_item) EXPECT_EQ(ghost_area_flash_id(area), item) << area;
    // The way back is not a full inverse: -1 leads to area 14 although 17 and 19 also map to -1.
    // Items out of range, such as 15 and -2, fall back to area 0.
    const std::pair<int, int> to_area[] = {{0, 0}, {10, 10}, {11, 18}, {12, 11}, {14, 13}, {-1, 14}, {15, 0}, {-2, 0}};
    for (const auto& [item, area] : to_area) EXPECT_EQ(ghost_flash_area(item), area) << item;
}

FlowGhostRun run(const std::string& ramp, const std::string& file, int power, int handling) {
    FlowGhostRun r;
    r.ramp = ramp;
    r.file = file;
    r.run = file + ".run";
    r.habit = file + ".habit";
    r.tune_power = power;
    r.tune_handling = handling;
    return r;
}

// A card of three cars: the selected first car has no run, the third has two.
FlowContext card_with_third_car_runs() {
    FlowContext ctx;
    ctx.card.driver = "CARDNAME";
    ctx.card.cars.resize(3);
    ctx.card.cars[0].player_car = "PLC_A";
    ctx.card.cars[1].player_car = "PLC_B";
    // The reference is taken after the resize; resizing the cars again could leave it dangling.
    FlowCar& third = ctx.card.cars[2];
    third.player_car = "PLC_C";
    third.title = "Third Title";
    third.level = 30;
    third.aura = 4;
    third.region_id = 13;
    third.country = "JPN";
    third.ghosts = {run("WtUp_Daikanchou", "/g/c1.trail", 7, 9), run("Hs_Ujina", "/g/c2.trail", 1, 1)};
    ctx.car_index = 0;
    return ctx;
}

// pick_rival tries the selected car first, then looks for a car that has a run, and takes that
// car's first run: c1.trail here, not c2.trail.
TEST(GhostRamps, DefaultRivalFromTheFirstCarWithARun) {
    FlowContext ctx = card_with_third_car_runs();
    // Two leftover picks, so that the empty list checked below shows that pick_rival clears it.
    ctx.picks.resize(2);
    pick_rival(ctx);
    const FlowGhostPick& p = ctx.pick;
    EXPECT_EQ(p.ramp, "WtUp_Daikanchou");
    EXPECT_EQ(p.stage, 266);
    EXPECT_EQ(p.player_car, "PLC_C");
    EXPECT_EQ(p.car.player_car, "PLC_C");
    EXPECT_EQ(p.driver, "CARDNAME");  // the car names no driver of its own
    EXPECT_EQ(p.title, "Third Title");
    EXPECT_EQ(p.level, 30);
    EXPECT_EQ(p.aura, 4);
    EXPECT_EQ(p.region_id, 13);
    EXPECT_EQ(p.tune_power, 7);
    EXPECT_EQ(p.tune_handling, 9);
    EXPECT_EQ(p.ghost_path, "/g/c1.trail");
    EXPECT_EQ(p.run_path, "/g/c1.trail.run");
    EXPECT_TRUE(ctx.picks.empty());

    // The third car now names its own driver, so CARDNAME below also shows that the pick moved to
    // the selected car, which names none.
    ctx.card.cars[2].driver = "OWN";
    ctx.card.cars[0].ghosts = {run("N9Out_Kiba", "/g/a.trail", 2, 3)};
    pick_rival(ctx);  // the selected car's own run comes first
    EXPECT_EQ(ctx.pick.ramp, "N9Out_Kiba");
    EXPECT_EQ(ctx.pick.driver, "CARDNAME");
}

// The cars and their runs are still in the context; card_in alone makes pick_rival pass over them.
// The model is still that of the selected car, PLC_A, as the log line shows.
TEST(GhostRamps, DefaultRivalWithoutACardIsTheTrailLessGhost) {
    FlowContext ctx = card_with_third_car_runs();
    ctx.card_in = false;
    testing::internal::CaptureStderr();
    pick_rival(ctx);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ctx.pick.driver, "GHOST");
    EXPECT_EQ(ctx.pick.ramp, "C1In_Kandabashi");
    EXPECT_EQ(ctx.pick.stage, 262);
    EXPECT_TRUE(ctx.pick.ghost_path.empty());
    EXPECT_TRUE(ctx.pick.run_path.empty());
    EXPECT_EQ(ctx.pick.tune_power, -1);
    EXPECT_NE(log.find("flow: ghost rival: PLC_A from C1In_Kandabashi (Target.eStage 262), no trail (the DLL's target)"),
              std::string::npos)
        << log;
}

TEST(GhostRamps, RampOverride) {
    FlowContext ctx = card_with_third_car_runs();
    // No pick_rival call comes first, yet the pick holds the third car's run: the override chooses
    // the default rival itself and then sets the ramp.
    ASSERT_TRUE(flow_set_ghost_ramp(ctx, "WtUp_Daikanchou"));  // the run's own ramp keeps its files
    EXPECT_EQ(ctx.pick.ghost_path, "/g/c1.trail");
    EXPECT_EQ(ctx.pick.tune_power, 7);
    EXPECT_EQ(ctx.pick.stage, 266);

    // On any ramp but the run's own, the trail, run and habit files do not fit, so their paths are
    // emptied and both tuning values go back to -1.
    ASSERT_TRUE(flow_set_ghost_ramp(ctx, "C1Out_Kandabashi"));
    EXPECT_EQ(ctx.pick.ramp, "C1Out_Kandabashi");
    EXPECT_EQ(ctx.pick.stage, 263);
    EXPECT_TRUE(ctx.pick.ghost_path.empty() && ctx.pick.run_path.empty() && ctx.pick.habit_path.empty());
    EXPECT_EQ(ctx.pick.tune_power, -1);
    EXPECT_EQ(ctx.pick.tune_handling, -1);
    EXPECT_EQ(ctx.pick.player_car, "PLC_A");   // the selected car's model
    EXPECT_EQ(ctx.pick.car.player_car, "PLC_C");  // the car and its texts stay the run's
    EXPECT_EQ(ctx.pick.title, "Third Title");

    // A marker: choosing the default rival again would overwrite it with CARDNAME, so its survival
    // shows that an unknown ramp is refused before the pick is touched.
    ctx.pick.driver = "KEPT";
    EXPECT_FALSE(flow_set_ghost_ramp(ctx, "nowhere"));
    EXPECT_EQ(ctx.pick.driver, "KEPT");  // unchanged: the default rival was not run
}

// Three sources for the car, in rising priority: a bare car of the picked model, the selected car
// if its model is the same, and the pick's own car if it names a model. Tuning and region from the
// pick are laid over the result.
TEST(GhostRamps, CarOfThePickedGhost) {
    FlowCar selected;
    selected.player_car = "PLC_A";
    selected.plate = "12-34";
    selected.window_sticker = "STICK";
    selected.color = 5;
    selected.tune_power = 3;
    selected.region_id = 40;
    selected.country = "JPN";
    FlowGhostPick pick;
    pick.player_car = "PLC_A";
    // Same model: the selected car is copied with its color, but its plate and window sticker are
    // taken off, since they belong to the player's car.
    FlowCar c = ghost_pick_car(pick, selected);
    EXPECT_EQ(c.player_car, "PLC_A");
    EXPECT_EQ(c.color, 5);
    EXPECT_TRUE(c.plate.empty());
    EXPECT_TRUE(c.window_sticker.empty());
    EXPECT_EQ(c.tune_power, 3);  // -1 in the pick keeps the car's
    EXPECT_EQ(c.region_id, -1);  // always the pick's
    EXPECT_EQ(c.country, "");

    // Another model: nothing of the selected car is carried over, so the color is -1.
    pick.player_car = "PLC_Z";
    pick.tune_power = 0;
    pick.tune_handling = 11;
    c = ghost_pick_car(pick, selected);
    EXPECT_EQ(c.player_car, "PLC_Z");
    EXPECT_EQ(c.color, -1);
    EXPECT_EQ(c.tune_power, 0);
    EXPECT_EQ(c.tune_handling, 11);

    // The pick's own car wins over pick.player_car, which is still PLC_Z, and keeps its plate.
    pick.car.player_car = "PLC_OWN";
    pick.car.plate = "99";
    pick.region_id = 7;
    c = ghost_pick_car(pick, selected);
    EXPECT_EQ(c.player_car, "PLC_OWN");
    EXPECT_EQ(c.plate, "99");
    EXPECT_EQ(c.region_id, 7);
}

}  // namespace
}  // namespace vl
