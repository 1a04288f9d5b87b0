/*
 * Feeds developer command lines to dev_options_walk and checks the fields they leave in an App.
 * Each test passes its arguments through walk(), which builds a fresh App, so no option carries
 * over from one walk to the next. The result holds that App, the walk's verdict and its error text
 * together. Range checks on the aero and bonnet numbers are a second step, car_numbers_ok, run on
 * an App that has already been walked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dev_options.h"

namespace vl {
namespace {

// Walks the arguments (after the program name) into a fresh application object.
struct Walked {
    std::unique_ptr<App> app = std::make_unique<App>();
    bool ok = false;
    // Stays empty unless a value stops the walk; then it holds the whole message, with its final
    // newline.
    std::string fatal;
};

// Takes the arguments by value because the walk gets writable char pointers into these strings.
Walked walk(std::vector<std::string> args) {
    args.insert(args.begin(), "vorlyn");
    std::vector<char*> argv;
    // The pointers are taken only after the program name is inserted: a later insertion could move
    // the strings and leave them dangling. No null pointer ends the list, so the count alone
    // bounds it.
    for (std::string& a : args) argv.push_back(a.data());
    Walked w;
    w.ok = dev_options_walk(static_cast<int>(argv.size()), argv.data(), *w.app, w.fatal);
    return w;
}

// Numbers beyond those an option uses are ignored: the 9 in "3,7,9" changes nothing checked here.
// Numbers left out stay 0, as the wing's stay does after "2,3".
TEST(DevOptions, CarNumbersAndTheirShortForms) {
    Walked w = walk({"--car", "PLC_X", "--wheel", "3,7,9", "--rollbar", "off", "--color", "12", "--gt-wing",
                     "2,3", "--plate", "Tokyo,12,logo", "--window-sticker", "TEAM,1,60"});
    ASSERT_TRUE(w.ok) << w.fatal;
    const App& g = *w.app;
    EXPECT_EQ(g.car.car, "PLC_X");
    EXPECT_TRUE(g.car_given);
    EXPECT_EQ(g.car.wheel, 3);
    EXPECT_EQ(g.car.wheel_color, 7);
    // "off" is stored as -1, apart from 0, which is what the unreadable "x" gives below.
    EXPECT_EQ(g.car.rollbar, -1);
    EXPECT_EQ(g.car.color, 12);
    EXPECT_EQ(g.car.gt_wing.kind, 2);
    EXPECT_EQ(g.car.gt_wing.mount, 3);
    EXPECT_EQ(g.car.gt_wing.stay, 0);
    EXPECT_EQ(g.car.plate.place, "Tokyo");
    // Frame names are stored as their position in the list none, logo, stripe1 and so on, so logo
    // is 1.
    EXPECT_EQ(g.car.plate.frame, 1);
    EXPECT_EQ(g.car.plate.sticker_text, "TEAM");
    EXPECT_EQ(g.car.plate.team_sticker, 60);

    Walked one = walk({"--wheel", "3", "--rollbar", "x"});
    EXPECT_EQ(one.app->car.wheel, 3);
    EXPECT_EQ(one.app->car.wheel_color, 0);
    EXPECT_EQ(one.app->car.rollbar, 0);
}

// Angles are given in degrees and kept in radians: 90 becomes 1.5708. A lone yaw leaves the pitch
// at 0.12 and the distance at 55.
TEST(DevOptions, PictureCamera) {
    Walked w = walk({"--orbit", "90", "--eye", "1,2", "--car-at", "1,2"});
    ASSERT_TRUE(w.ok);
    EXPECT_NEAR(w.app->orbit_yaw, 1.5708f, 1e-4);
    EXPECT_FLOAT_EQ(w.app->orbit_pitch, 0.12f);
    EXPECT_FLOAT_EQ(w.app->orbit_distance, 55.0f);
    // Two numbers are too few for an eye, which keeps its starting place. The same two given to
    // --car-at are stored, yet its flag stays false, so code must test the flag and not the
    // numbers.
    EXPECT_FALSE(w.app->eye_given);
    EXPECT_FLOAT_EQ(w.app->eye.x, -74896.7f);
    EXPECT_FALSE(w.app->car_at_given);
    EXPECT_EQ(w.app->car_at[0], 1.0f);
    EXPECT_EQ(w.app->car_at[1], 2.0f);

    // Spaces separate numbers as well as commas do, and a fifth --car-at number does no harm. The
    // orbit distance is held between 25 and 400: 1000 becomes 400 and 5 becomes 25.
    Walked far = walk({"--orbit", "0,0,1000", "--eye", "1 2 3", "--yaw", "180", "--car-at", "1,2,3,4,5"});
    EXPECT_FLOAT_EQ(far.app->orbit_distance, 400.0f);
    EXPECT_TRUE(far.app->eye_given);
    EXPECT_FLOAT_EQ(far.app->eye.z, 3.0f);
    EXPECT_NEAR(far.app->yaw, 3.14159265f, 1e-6);
    EXPECT_TRUE(far.app->car_at_given);
    EXPECT_EQ(far.app->car_at[3], 4.0f);
    EXPECT_FLOAT_EQ(walk({"--orbit", "0,0,5"}).app->orbit_distance, 25.0f);
}

TEST(DevOptions, FlowOptions) {
    Walked w = walk({"--flow-frames", "-5"});
    // A negative count becomes 0 but still turns the flow on.
    EXPECT_EQ(w.app->flow_frames, 0);
    EXPECT_TRUE(w.app->use_flow);

    Walked old = walk({"--flow-card", "old"});
    EXPECT_TRUE(old.app->use_flow);
    EXPECT_FALSE(old.app->flow.context.card_ready);
    EXPECT_EQ(old.app->flow.context.card.tickets, 3);

    Walked ticket = walk({"--flow-card", "new-600"});
    EXPECT_TRUE(ticket.app->flow.context.card_ready);
    EXPECT_EQ(ticket.app->flow.context.card.tickets, 0);
    EXPECT_EQ(ticket.app->flow.context.card.tickets_600, 1);

    // These three leave the flow off.
    Walked quiet = walk({"--versus-trial", "--card-chip", "ABC", "--menu-open", "keys"});
    EXPECT_FALSE(quiet.app->use_flow);
    EXPECT_TRUE(quiet.app->flow.context.versus_trial);
    EXPECT_EQ(quiet.app->flow.context.chip_id, "ABC");
    EXPECT_EQ(quiet.app->menu_open, "keys");

    Walked more = walk({"--flow-event", "off", "--flow-until", "mode_select+120", "--flow-input", "120:gas"});
    EXPECT_TRUE(more.app->use_flow);
    EXPECT_FALSE(more.app->flow.context.event_mode);
    EXPECT_EQ(more.app->flow_until, "mode_select+120");
    ASSERT_EQ(more.app->flow_script.holds.size(), 1u);
    // Event mode is on unless told "off"; another word leaves it on.
    EXPECT_TRUE(walk({"--flow-event", "x"}).app->flow.context.event_mode);
}

TEST(DevOptions, PostListsAndPresets) {
    Walked w = walk({"--post-input", "a,,b", "--post-override", "3=x,4,=y", "--night", "--no-clip", "--mini-map",
                     "5,6.9,-7.9"});
    ASSERT_TRUE(w.ok);
    // The empty middle entry is kept, so "b" stays third.
    EXPECT_EQ(w.app->post_inputs, (std::vector<std::string>{"a", "", "b"}));
    // Of "3=x,4,=y", the entry without an equals sign is dropped, and the one without a number
    // goes to 0.
    ASSERT_EQ(w.app->post_overrides.size(), 2u);
    EXPECT_EQ(w.app->post_overrides[0], (std::pair<int32_t, std::string>{3, "x"}));
    EXPECT_EQ(w.app->post_overrides[1], (std::pair<int32_t, std::string>{0, "y"}));
    EXPECT_TRUE(w.app->night);
    EXPECT_FLOAT_EQ(w.app->post_params.p[0], 1.04f);
    EXPECT_FLOAT_EQ(w.app->post_params.p[9], 0.5f);
    EXPECT_FALSE(w.app->course_model.use_clip);
    EXPECT_TRUE(w.app->clip_given);
    EXPECT_TRUE(w.app->mini_map);
    EXPECT_EQ(w.app->navi_input.road_area, 5);
    // Fractions are cut towards zero: 6.9 gives 6, and -7.9 gives -7 where rounding down would
    // give -8.
    EXPECT_EQ(w.app->navi_input.junction_a, 6);
    EXPECT_EQ(w.app->navi_input.junction_b, -7);
}

// Option names are case-sensitive, so "--Shot" is as unknown as "--nonsense".
TEST(DevOptions, PlayOptionsAndUnknownArgumentsAreSteppedOver) {
    // "--msaa 4" belongs to the play options: "4" must not reach a developer option.
    Walked w = walk({"--msaa", "--shot", "--quit-after", "2", "--nonsense", "--Shot", "x"});
    ASSERT_TRUE(w.ok);
    // Here --msaa takes "--shot" as its value, even though that is itself an option's name.
    EXPECT_EQ(w.app->shot, "");
    EXPECT_EQ(w.app->paint_out, "");

    // A trailing option without its value takes the empty text.
    Walked t = walk({"--shot", "a.png", "--shot"});
    // The later --shot wins, so its empty text replaces "a.png".
    EXPECT_EQ(t.app->shot, "");
    EXPECT_EQ(walk({"--stage"}).app->stage, "");
}

TEST(DevOptions, RaceAndHudOptionsAreKeptForSceneResets) {
    Walked w = walk({"--hud", "off", "--meter-values", "0.5,0.2,1", "--ghost-white-in", "--hud-map"});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.app->hud.hud_switch, 0);
    EXPECT_TRUE(w.app->hud.fixed_meter);
    EXPECT_FLOAT_EQ(w.app->hud.fixed_state.tacho, 0.2f);
    EXPECT_TRUE(w.app->hud.ghost_white_in);
    // Options and values are kept in the order given. The last option has no value, and no empty
    // text is added for it.
    EXPECT_EQ(w.app->race_args,
              (std::vector<std::string>{"--hud", "off", "--meter-values", "0.5,0.2,1", "--ghost-white-in",
                                        "--hud-map"}));
    EXPECT_TRUE(w.app->hud.mini_map) << "a missing value is not \"off\"";
}

TEST(DevOptions, UnusableValuesStopTheWalkWithTheirMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The plate number and the sticker font are each one past their upper limit; the third case
    // names an unknown key.
    const Case cases[] = {
        {{"--plate", "USA,10000", "--car", "X"},
         "bad --plate USA,10000 (PLACE[,NUMBER 0..9999[,FRAME none|logo|stripe1|luxury1|illumination1|0..4"
         "[,COLOUR]]] or off)\n"},
        {{"--window-sticker", "T,5"}, "bad --window-sticker T,5 (TEXT[,FONT 0..4[,DECORATION 0..60]] or off)\n"},
        {{"--flow-input", "10:jump"},
         "bad --flow-input 10:jump (FRAME:KEY, FROM-TO:KEY or SCREEN[#K|#*]+N[-M][/P]:KEY, comma separated; keys "
         "left right gas brake card test)\n"},
    };
    for (const Case& c : cases) {
        Walked w = walk(c.args);
        EXPECT_FALSE(w.ok);
        EXPECT_EQ(w.fatal, c.message);
        // In the plate case --car X follows the bad value, so the default car shows that it was
        // never reached.
        EXPECT_EQ(w.app->car.car, "PLC_CP9A6_GSR") << "the walk stops at the bad value";
    }
    // Bad traffic and camera files only warn.
    Walked soft = walk({"--traffic", "nope", "--camera", "missing.txt", "--car", "X"});
    EXPECT_TRUE(soft.ok);
    EXPECT_EQ(soft.app->car.car, "X");
    EXPECT_TRUE(soft.app->traffic_specs.empty());
}

TEST(DevOptions, AeroAndBonnetMustLieInRange) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string message;
    };
    // Both ends of 0..15 are allowed. The message gives both numbers, aero first, whichever is
    // wrong and in whatever order they came.
    const Case cases[] = {
        {{"--aero", "15", "--bonnet", "0"}, true, ""},
        {{"--aero", "-1"}, false, "--aero/--bonnet out of range (0..15): -1/0\n"},
        {{"--bonnet", "16", "--aero", "2"}, false, "--aero/--bonnet out of range (0..15): 2/16\n"},
    };
    for (const Case& c : cases) {
        Walked w = walk(c.args);
        // The walk itself accepts these numbers; only car_numbers_ok refuses them, so it has to
        // run after the walk.
        ASSERT_TRUE(w.ok);
        std::string fatal;
        EXPECT_EQ(car_numbers_ok(*w.app, fatal), c.ok);
        EXPECT_EQ(fatal, c.message);
    }
}

}  // namespace
}  // namespace vl
