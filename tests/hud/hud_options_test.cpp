/*
 * Checks how command-line options end up in the fields of the HUD layer. The helper plays the part
 * of the argument loop: it offers each argument to the layer together with a callback that fetches
 * the one after it, and collects those the layer doesn't take. The tests then read the fields for
 * accepted values, values brought into range and lists that can't be read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/hud_layer.h"

namespace vl {
namespace {

// Offers the arguments one by one, as the command-line walk does; returns the ones not taken.
std::vector<std::string> offer(HudLayer& hud, const std::vector<std::string>& args) {
    std::vector<std::string> left;
    for (size_t i = 0; i < args.size(); ++i) {
        // Fetching a value moves the loop's own index, so the value isn't offered again as an
        // option. After the last argument it gives an empty string.
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        const std::string arg = args[i];
        if (!hud.parse_arg(arg, next)) left.push_back(arg);
    }
    return left;
}

TEST(HudOptions, TakeTheirValuesAndLeaveOthers) {
    HudLayer hud;
    // -1 stands for "not given on the command line".
    EXPECT_EQ(hud.hud_switch, -1);
    EXPECT_EQ(hud.race_mode, -1);
    const auto left = offer(hud, {"--hud", "on", "--replay", "x", "--meter-item", "7", "--ghost-plate2", "A|B|C",
                                  "--ghost-crown-mark", "-3", "--hud-view", "5", "--hud-race", "11",
                                  "--story-card", "4,2", "--ghost-white-in", "--driver-name", "--hud-map"});
    EXPECT_EQ(left, (std::vector<std::string>{"--replay", "x"}));
    EXPECT_EQ(hud.hud_switch, 1);
    EXPECT_EQ(hud.meter_item, 7);
    EXPECT_EQ(hud.ghost_plates[1], "A|B|C");
    EXPECT_EQ(hud.ghost_crown_mark, 0) << "negative counts become 0";
    // A view of 5 is brought to 1.
    EXPECT_EQ(hud.view, 1);
    EXPECT_EQ(hud.race_mode, 11);
    EXPECT_EQ(hud.story_points, 4);
    EXPECT_EQ(hud.story_wins, 2);
    EXPECT_TRUE(hud.ghost_white_in);
    EXPECT_EQ(hud.driver_name, "--hud-map") << "a value is the next argument, whatever it looks like";
    // The "--hud-map" in the list was used up as the driver's name, so the map is on here without
    // its option having been read.
    EXPECT_TRUE(hud.mini_map);
}

TEST(HudOptions, MeterValuesAndStoryCardCounts) {
    HudLayer two;
    // Two values give a valid state but don't fix the meter; the four values below do, the third
    // being the boost and the fourth the view.
    offer(two, {"--meter-values", "0.5,0.2"});
    EXPECT_FALSE(two.fixed_meter);
    EXPECT_TRUE(two.fixed_state.valid);

    HudLayer three;
    offer(three, {"--meter-values", "0.5,0.2,1,0", "--hud", "off", "--hud-map", "off"});
    EXPECT_TRUE(three.fixed_meter);
    EXPECT_FLOAT_EQ(three.fixed_state.boost, 1.0f);
    EXPECT_EQ(three.fixed_state.view, 0);
    EXPECT_EQ(three.hud_switch, 0);
    EXPECT_FALSE(three.mini_map);

    HudLayer ta;
    // The third time is the best one, and the section times follow it.
    offer(ta, {"--ta-records", "90000,91000,92000,1,2", "--ta-ranking", "1000:0:2000;3000"});
    // In the ranking ';' parts the national list from the car's list and ':' parts the entries.
    // The 0 between 1000 and 2000 is left out.
    EXPECT_TRUE(ta.ta_records.given);
    EXPECT_EQ(ta.ta_records.best_ms, 92000);
    EXPECT_EQ(ta.ta_records.section_ms[1], 2);
    EXPECT_EQ(ta.ta_records.national_ranking, (std::vector<int32_t>{1000, 2000}));
    EXPECT_EQ(ta.ta_records.car_ranking, (std::vector<int32_t>{3000}));

    HudLayer bad;
    // A value set beforehand shows that a card that can't be read changes nothing.
    bad.story_points = 9;
    testing::internal::CaptureStderr();
    offer(bad, {"--story-card", "x"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "--story-card: POINT,WINS,CLEARED\n");
    EXPECT_EQ(bad.story_points, 9);
}

}  // namespace
}  // namespace vl
