// The race start: the option list a flow race is given, the card car's parts over the command line's car,
// the walk over an option list, and the scene reset that puts the command line's race options back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/race_orchestration.h"
#include "flow/driver/flow_race.h"
#include "platform/gfx.h"

namespace vl {
namespace {

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The value after an option, or "(absent)".
std::string value_of(const std::vector<std::string>& list, const std::string& option) {
    // The search stops at the first match. An option that stands last has no value, so it also
    // gives "(absent)"; testing it + 1 first keeps the end iterator from being read.
    const auto it = std::find(list.begin(), list.end(), option);
    return it == list.end() || it + 1 == list.end() ? std::string("(absent)") : *(it + 1);
}

// The title holds a line break on purpose: the plate checks expect driver, title and plate text
// joined by "|" with the break left as it is.
FlowGhostPick pick(const std::string& name, const std::string& place) {
    FlowGhostPick p;
    p.driver = name;
    p.title = "Title one\nTitle two";
    p.plate_text = "plate " + name;
    p.place = place;
    return p;
}

TEST(RaceOptions, GhostRacesNameTheirPicksPlatesAndThePlaceOfTheFirst) {
    FlowContext ctx;
    ctx.mode = 3;
    ctx.card_in = false;
    // With picks still empty, this single pick supplies the plate. Once picks is filled below,
    // "Solo" no longer appears under --ghost-plate.
    ctx.pick = pick("Solo", "Here");
    std::vector<std::string> list = race_option_list(ctx);
    EXPECT_EQ(value_of(list, "--ghost-plate"), "Solo|Title one\nTitle two|plate Solo");
    EXPECT_FALSE(has(list, "--ghost-plate2")) << "one pick: no second plate";
    EXPECT_TRUE(has(list, "--ghost-white-in"));
    EXPECT_FALSE(has(list, "--dressup-point")) << "no card";

    // The option number follows the position in picks, not the count of named ones. A is first and
    // gets no number, the nameless second is skipped, and C is still --ghost-plate3.
    ctx.picks = {pick("A", "First place"), pick("", "Second"), pick("C", "Third")};
    list = race_option_list(ctx);
    EXPECT_EQ(value_of(list, "--ghost-plate"), "A|Title one\nTitle two|plate A");
    EXPECT_FALSE(has(list, "--ghost-plate2")) << "a pick without a name has no plate";
    EXPECT_EQ(value_of(list, "--ghost-plate3"), "C|Title one\nTitle two|plate C");
    // Only part of the value is compared, so this check leaves the rest of its format open.
    EXPECT_NE(value_of(list, "--ghost-place").find("First place"), std::string::npos);
}

TEST(RaceOptions, VersusWithoutACardCarSendsCarIdZeroAndAnEmptyRecord) {
    FlowContext ctx;
    ctx.mode = 4;
    ctx.card_in = false;
    const std::vector<std::string> list = race_option_list(ctx);
    EXPECT_EQ(value_of(list, "--versus-car-id"), "0");
    EXPECT_EQ(value_of(list, "--versus-record"), "0,0,0");
    EXPECT_FALSE(has(list, "--versus-car"));
    EXPECT_FALSE(has(list, "--driver-name")) << "no card in";

    // The same context is used again, so mode stays 4 and only the card changes. The record grows
    // from three numbers to six: 4 and 2 come from vs, the last 3 is custom_color.
    ctx.card_in = true;
    FlowCar car;
    car.player_car = "PLC_SE3P";
    car.vs.star_count = 4;
    car.vs.wins_in_row = 2;
    car.color = -1;
    car.custom_color = 3;
    ctx.card.cars = {car};
    ctx.card.driver = "DRIVER";
    const std::vector<std::string> card = race_option_list(ctx);
    EXPECT_EQ(value_of(card, "--versus-car-id"), "1") << "a server id of 0 is sent as 1";
    EXPECT_EQ(value_of(card, "--versus-record"), "4,2,0,0,0,3") << "a negative colour is sent as 0";
    EXPECT_EQ(value_of(card, "--driver-name"), "DRIVER");
    EXPECT_EQ(value_of(card, "--versus-driver"), "DRIVER");
    EXPECT_EQ(value_of(card, "--drive-car"), "PLC_SE3P");
}

TEST(CardPlate, CardPartsReplaceTheCommandLinesOnlyWhereTheCardSetsThem) {
    // G is shared by the tests in this process, so the car is put back at the end. The EXPECT
    // checks do not leave the test when they fail, so that last line is still reached.
    const CarConfig kept = G.car;
    FlowCar first;  // the first call keeps the command line's car
    apply_card_plate(first);
    // Read after the call, not before it, because this is the state that later calls start from.
    const CarConfig command_line = G.car;

    FlowCar car;
    car.wheel = 0;
    // Wheel and colour go together: this 3 has no effect while wheel is 0, and shows up once wheel
    // becomes 4 below.
    car.wheel_color = 3;
    car.plate_frame = 5;
    car.neon = 2;
    car.region_id = 13;
    car.country = "JPN";
    car.plate = ",1234";
    apply_card_plate(car);
    EXPECT_EQ(G.car.wheel, command_line.wheel) << "wheel 0: the command line's wheel and colour stay";
    EXPECT_EQ(G.car.wheel_color, command_line.wheel_color);
    EXPECT_EQ(G.car.plate.frame, command_line.plate.frame) << "a plate frame outside 1..4 keeps the restored one";
    EXPECT_EQ(G.car.neon, 2);

    car.wheel = 4;
    car.plate_frame = 2;
    // The previous call left G.car.neon at 2. A 0 here must bring back the command line's value,
    // not keep that 2.
    car.neon = 0;
    apply_card_plate(car);
    EXPECT_EQ(G.car.wheel, 4);
    EXPECT_EQ(G.car.wheel_color, 3);
    EXPECT_EQ(G.car.plate.frame, 2);
    EXPECT_EQ(G.car.neon, command_line.neon) << "every call starts from the command line's car";

    // A plate or window sticker the card holds but the parsers refuse: one line each, the car goes on.
    car.plate = "USA,10000";
    car.window_sticker = "Hi,9";
    // The whole text is compared, so both the wording and the order, plate before sticker, are
    // fixed.
    testing::internal::CaptureStderr();
    apply_card_plate(car);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "flow: bad plate \"USA,10000\" on the card, ignored\nflow: bad window_sticker \"Hi,9\" on the card, ignored\n");
    EXPECT_EQ(G.car.wheel, 4);
    G.car = kept;
}

TEST(RaceArgs, EachOptionGoesToTheSessionThenTheHudAndValuesAreConsumed) {
    testing::internal::CaptureStderr();
    // "chase" becomes camera 1 and "7" reaches the HUD as a number. The returned text puts a space
    // before each item, the first included, and keeps even the option nobody took.
    const std::string joined = parse_race_args({"--replay-cam", "chase", "--no-such-option", "--meter-item", "7",
                                                "--driver-name"});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(joined, " --replay-cam chase --no-such-option --meter-item 7 --driver-name");
    EXPECT_EQ(G.replay.replay_cam, 1);
    EXPECT_EQ(G.hud.meter_item, 7);
    EXPECT_EQ(G.hud.driver_name, "") << "an option at the end takes an empty value";
    EXPECT_NE(log.find("flow: race option --no-such-option not taken"), std::string::npos) << log;
    G.replay.replay_cam = 0;
    G.hud.meter_item = 0;
}

TEST(SceneReset, TheSessionStartsAfreshWithTheCommandLinesRaceOptions) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    // A failed set-up leaves the test here, before G is changed, so nothing needs restoring.
    ASSERT_TRUE(gfx::setup(d));
    const std::vector<std::string> kept = G.race_args;
    G.race_args = {"--replay-cam", "side"};
    // These three are leftovers the reset must clear, while "side" in race_args must be parsed
    // again and give camera 2.
    G.replay.rival_car = "PLC_SE3P";
    G.hud.meter_item = 9;
    G.course = "replay";
    testing::internal::CaptureStderr();
    reset_scene("race", 2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(G.replay.rival_car, "") << "a new session";
    EXPECT_EQ(G.replay.replay_cam, 2) << "the command line's options again";
    EXPECT_EQ(G.hud.meter_item, 0);
    EXPECT_EQ(G.course, "");
    EXPECT_NE(log.find("flow: race 2: released "), std::string::npos) << log;
    G.race_args = kept;
    // The reset has already cleared the other fields set here; the camera is still 2 from the
    // parsed options and would carry into later tests.
    G.replay.replay_cam = 0;
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
