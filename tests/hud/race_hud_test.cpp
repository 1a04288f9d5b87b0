// The race HUD core, its messages and the HUD layer's frame feed, on the dummy GPU backend with the small
// scripted HUD movies of tests/fixtures/hud_kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drive/replay.h"
#include "fixtures/fake_game.h"
#include "fixtures/hud_kit.h"
#include "gpu/render_target.h"
#include "hud/hud_layer.h"
#include "hud/race_hud.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// ---- Rules without movies ----

TEST(RaceHudRules, CoursePicturesGearsAndCarNames) {
    // The entry at n - 1 is the picture of course n, so course 1 has picture 9 and course 11 has
    // picture 1. The numbers follow no formula, which is why all 14 are listed. Course numbers on
    // either side of the table give 0.
    const int pictures[] = {9, 10, 13, 14, 7, 8, 11, 12, 5, 6, 1, 2, 3, 4};
    for (int n = 1; n <= 14; ++n) EXPECT_EQ(race_hud_course_picture(n), pictures[n - 1]) << n;
    EXPECT_EQ(race_hud_course_picture(0), 0);
    EXPECT_EQ(race_hud_course_picture(15), 0);
    // The tested bases fit base + 4: 1 gives 5 and 5 gives 9. A base outside the range gives 0 and
    // not a held value, so a caller can tell it apart from a real gear.
    EXPECT_EQ(race_hud_top_gear(1), 5u);
    EXPECT_EQ(race_hud_top_gear(5), 9u);
    EXPECT_EQ(race_hud_top_gear(6), 0u);
    EXPECT_EQ(race_hud_top_gear(-1), 0u);
    // The prefix becomes PLC_ and what follows the next underscore is cut off, so both parts of
    // the name change together or not at all.
    EXPECT_EQ(race_hud_player_car("CRC_FD3S_KEISUKE"), "PLC_FD3S");
    EXPECT_EQ(race_hud_player_car("CRC_FD3S"), "CRC_FD3S") << "no further '_': unchanged";
    EXPECT_EQ(race_hud_player_car("PLC_AE86"), "PLC_AE86");
    EXPECT_EQ(race_hud_car_logo(6, 3), 6);
    // Some ids have a logo number of their own, unlike id 6, which maps to itself here. The ids
    // 254 and -1 share logo 154.
    EXPECT_EQ(race_hud_car_logo(158, 0), 7);
    EXPECT_EQ(race_hud_car_logo(100, 0), 104);
    EXPECT_EQ(race_hud_car_logo(254, 0), 154);
    EXPECT_EQ(race_hud_car_logo(-1, 0), 154);
    // In C++ converting NaN or a value outside the range to an integer is undefined, so hud_trunc
    // has to settle both cases before the cast.
    EXPECT_EQ(hud_trunc(std::nan("")), 0);
    EXPECT_EQ(hud_trunc(1e20), 2147483647) << "an outside value is held to the range, never undefined";
}

TEST(RaceHudRules, RestDistanceStepsEveryHundredMetres) {
    // Both variables carry over from call to call, so the order of the cases matters. 1234.5 shows
    // 1234.5 + 50, cut to 1284, and that stays down to 1201. At 1200.5 the number is taken anew as
    // 1250, and at 1199.5 as 1249, which still stands at 1150. Below 1000 the offset is 1: 999.5
    // shows 1000 and 10 shows 11.
    float shown = 0;
    int32_t step = 0;
    struct Case {
        float metres;
        int shown;
    };
    const Case cases[] = {{1234.5f, 1284}, {1220, 1284}, {1201, 1284}, {1200.5f, 1250},
                          {1199.5f, 1249}, {1150, 1249}, {999.5f, 1000}, {10, 11}};
    for (const Case& c : cases) {
        race_hud_rest_distance(c.metres, shown, step);
        EXPECT_EQ(int(shown), c.shown) << c.metres;
    }
}

TEST(RaceHudRules, RaceInfoAndTimeAttackRecords) {
    const RaceInfo none = race_info(nullptr);
    EXPECT_FALSE(none.valid);
    EXPECT_FLOAT_EQ(none.revs_timer, 4.0f);
    uint8_t p[kRaceInfoBytes] = {};
    // The record starts with eight floats: the countdown first, the own rest distance fourth, the
    // three rivals' rest distances fifth to seventh, and the reverse timer last. They fill 32
    // bytes, so byte 32 is the next one, the reverse flag. It is set to 7 to show that any value
    // but 0 counts as true.
    const float values[] = {2.5f, 60, 12.25f, 1500000, 1, 2, 3, 3.5f};
    std::memcpy(p, values, sizeof values);
    p[32] = 7;
    const RaceInfo r = race_info(p);
    EXPECT_TRUE(r.valid);
    EXPECT_FLOAT_EQ(r.countdown, 2.5f);
    EXPECT_FLOAT_EQ(r.own_remain, 1500000);
    EXPECT_FLOAT_EQ(r.rival_remain[2], 3);
    EXPECT_FLOAT_EQ(r.revs_timer, 3.5f);
    EXPECT_TRUE(r.reverse);

    TaRecords t;
    // Without given records the course decides: 123 has built-in ones and 5 has none, which shows
    // as kNoBestTime and not as 0.
    EXPECT_EQ(t.resolved(5).best_ms, kNoBestTime);
    const TaRecords builtin = t.resolved(123);
    EXPECT_EQ(builtin.national_ms, 285377);
    EXPECT_EQ(builtin.section_ms[3], 82896);
    // Colons part the times and a semicolon parts the national list from the car's. Entries of 0
    // or without a number are dropped, so the lists may be shorter than the text: "7:x:9" leaves 7
    // and 9.
    parse_ta_ranking("1000:0:2000", t);
    EXPECT_EQ(t.national_ranking, (std::vector<int32_t>{1000, 2000}));
    EXPECT_TRUE(t.car_ranking.empty());
    parse_ta_ranking("5;7:x:9", t);
    EXPECT_EQ(t.car_ranking, (std::vector<int32_t>{7, 9}));

    testing::internal::CaptureStderr();
    // A short text is reported and returns false, but the numbers it had are kept and the records
    // count as given. The order is national, car, best, then the sections, so "1,2" sets the car's
    // time and leaves the best time open.
    EXPECT_FALSE(parse_ta_records("1,2", t));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--ta-records:"), std::string::npos);
    EXPECT_TRUE(t.given);
    EXPECT_EQ(t.car_ms, 2);
    EXPECT_EQ(t.best_ms, kNoBestTime) << "the best time needs three numbers";
    EXPECT_TRUE(parse_ta_records("1,2,0,4", t));
    EXPECT_EQ(t.best_ms, kNoBestTime) << "a best time of 0 is none";
    EXPECT_EQ(t.section_ms[0], 4);
    // "none" is a valid answer and differs from giving nothing: given stays true, so course 123
    // shows 0 and not its built-in 285377.
    EXPECT_TRUE(parse_ta_records("none", t));
    EXPECT_TRUE(t.given);
    EXPECT_EQ(t.resolved(123).national_ms, 0) << "given records win over the built-in ones";
}

TEST(RaceHudRules, GhostPlatesSplitAtBars) {
    EXPECT_EQ(hud_plate("Name").name, "Name");
    EXPECT_EQ(hud_plate("Name").title, "");
    // The first bar ends the name and the second ends the title. What follows is one field, bars
    // included, so "c|d" stays whole.
    const HudPlate four = hud_plate("a|b|c|d");
    EXPECT_EQ(four.title, "b");
    EXPECT_EQ(four.car_status, "c|d");
}

TEST(MeterTables, ItemFilesNumbersAndRecords) {
    // The flag picks the N or the D file of an item. The item number is not the file's number: 7
    // leads to 006, 5 to 003, and 44 to a named file. Item 50 falls to file 000, while item 0
    // means no item and gives an empty name.
    EXPECT_EQ(meter_item_file(7, true), "DRIVE/Race/Meter/METER_RACE_N006.LMD");
    EXPECT_EQ(meter_item_file(5, false), "DRIVE/Race/Meter/METER_RACE_D003.LMD");
    EXPECT_EQ(meter_item_file(44, false), "DRIVE/Race/Meter/METER_RACE_KOSHIEN_SILVER_D.LMD");
    EXPECT_EQ(meter_item_file(50, true), "DRIVE/Race/Meter/METER_RACE_N000.LMD");
    EXPECT_EQ(meter_item_file(0, true), "");
    // Id 102 shares meter 2, and an id without a meter gives -1, which a caller must check before
    // it builds a file name from the number.
    EXPECT_EQ(meter_number(2), 2);
    EXPECT_EQ(meter_number(102), 2);
    EXPECT_EQ(meter_number(149), -1);
    EXPECT_TRUE(meter_na_car(145));
    EXPECT_FALSE(meter_na_car(6));
    // Byte 0 is the valid flag and the speed is a float at byte 8. The record has to be 32 bytes
    // long: with 31 it counts as invalid although the speed would lie fully inside.
    uint8_t rec[32] = {1};
    const float speed = 123.5f;
    std::memcpy(rec + 8, &speed, 4);
    EXPECT_FALSE(meter_state(rec, 31).valid) << "a short record gives the defaults";
    EXPECT_FLOAT_EQ(meter_state(rec, 32).speed, 123.5f);
}

// ---- With movies ----

class RaceHudMovies : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        // The size goes with the 768-unit stage: 192 rows are a quarter of it. The target is made
        // after gfx::setup, as it lives in the GPU layer.
        target = make_render_target(340, 192, gfx::PixelFormat::rgba8, false, 1);
        test::write_folder_hud_movies(game);
    }
    void TearDown() override {
        // The target has to go before the layer that holds it. The tests' HudLayers are local to
        // the test bodies, so they are gone by now.
        destroy_render_target(target);
        gfx::shutdown();
    }
    // A HUD layer with its meter (car id 0: normal meter 28) and a race HUD of the race kind.
    void race(HudLayer& layer, int mode) {
        // The meter is loaded first and on its own, since it is separate from the race HUD. The
        // ASSERT macros return from the function they stand in, which is why this helper returns
        // void.
        ASSERT_TRUE(layer.meter.init("PLC_NONE", false, 0, 0, 0, ""));
        RaceSetup s;
        s.mode = mode;
        ASSERT_TRUE(layer.init_race("PLC_NONE", s));
    }
    test::FakeGame game;
    RenderTarget target;
};

// A logic frame's records as the race hands them: the race values and the meter.
struct Frame {
    // The records are held by value, and the tests' getters hand out pointers into them. A Frame
    // must therefore outlive the update that reads it.
    std::array<uint8_t, kRaceInfoBytes> race{};
    std::array<uint8_t, 32> meter{};
    int play_state = 2;
};

Frame frame_of(float speed, float remain_mm, int gear, int play_state = 2) {
    Frame f;
    // These are the first four floats of the race record; the rest stays zero. The movies see the
    // 100 as get_remain_time and the 1 as get_total_time 1000. The fourth is the rest distance in
    // millimetres.
    const float race[] = {0, 100, 1, remain_mm};
    std::memcpy(f.race.data(), race, sizeof race);
    // The meter record needs its valid flag in byte 0, or the meter's natives answer undefined.
    // Speed lies at byte 8 and gear at byte 20, copied with memcpy because a byte array gives no
    // alignment for a direct write.
    f.meter[0] = 1;
    std::memcpy(f.meter.data() + 8, &speed, 4);
    std::memcpy(f.meter.data() + 20, &gear, 4);
    f.play_state = play_state;
    return f;
}

// What the meter's natives answer for a meter record, each as the movie's script calls it.
struct MeterAnswers {
    as::Value view, speed, tacho, boost_rate, lamp, boost_num, boost_pan;
};

MeterAnswers meter_answers(RaceMeter& meter) {
    as::Vm& vm = meter.movie->vm;
    // The object is looked up in the movie's own globals and the pointer is used without a check,
    // so the meter must have loaded before this is called.
    const as::Value quorin = *vm.global->find("quorin");
    const auto call = [&](const char* name) { return vm.call_method(quorin, as::Value::string(name), {}); };
    return {call("get_view"),      call("get_speed_rate"), call("get_tacho_rate"), call("get_boost_rate"),
            call("get_indicator_lamp"), call("get_boost_num"), call("get_boost_pan")};
}

TEST_F(RaceHudMovies, MeterFilesOfCarsAndTheLineOfACarWithoutOne) {
    const std::string sheets = "data/car/specification/";
    game.write(sheets + "PLC_NA_Specification.lua", "Specification = {\n\tVisualModelID = 2,\n}\n");
    // The written line has a backslash before its closing quote. The name must still be read as
    // d7, which leads to file D007.
    game.write(sheets + "PLC_MORNING_Specification.lua", "CarMeterMorning = \"meter_normal_d7\\\"\n");
    game.write(sheets + "PLC_NOWHERE_Specification.lua", "Specification = {}\n");
    struct Case {
        const char* car;
        int car_id;
        const char* line;  // null: no meter
    } cases[] = {
        {"PLC_NA", -1, "meter: DRIVE/Race/Meter/METER_NORMAL_D002.LMD (car PLC_NA, VisualModelID 2, CAR_ID 2, NA, "
                       "meter item 0, power tune 0, 6 shift lamps)\n"},
        {"PLC_NOWHERE", 13, "meter: DRIVE/Race/Meter/METER_NORMAL_D005.LMD (car PLC_NOWHERE, VisualModelID -1, CAR_ID "
                            "-1, meter item 0, power tune 0, 6 shift lamps)\n"},
        {"PLC_MORNING", 147, "meter: DRIVE/Race/Meter/METER_NORMAL_D007.LMD (car PLC_MORNING, VisualModelID -1, "
                             "CAR_ID -1, meter item 0, power tune 0, 6 shift lamps)\n"},
        {"PLC_NOWHERE", 147, nullptr},
    };
    // The cases cover the sources of a meter in turn: the sheet's VisualModelID, the car id handed
    // in, and the file named in the sheet. The last car has none of these for id 147. A new
    // RaceMeter for each case keeps the lamp count of an earlier one from passing for its own.
    for (const Case& c : cases) {
        RaceMeter meter;
        testing::internal::CaptureStderr();
        const bool loaded = meter.init(c.car, false, 0, c.car_id, 0, "");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.line != nullptr) << c.car << " " << c.car_id;
        const std::string line = c.line ? c.line : std::string("meter: no meter for ") + c.car + " (VisualModelID -1)\n";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(meter.lamps, c.line ? 6 : 0) << c.car;
    }
}

TEST_F(RaceHudMovies, MeterNativesReadTheRecordTheShiftLampsAndTheTune) {
    game.write("data/car/specification/PLC_NA_Specification.lua", "Specification = {\n\tVisualModelID = 2,\n}\n");
    // The same NA car runs once without and once with the power tune. The tune alone switches the
    // boost gauge on, so the boost answers differ between the two runs while view, speed, tacho
    // and lamps do not.
    for (const int tune : {0, 1}) {
        RaceMeter meter;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(meter.init("PLC_NA", false, tune, -1, 0, ""));
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(meter.lamps, test::HudKit::kMeterLamps) << "the movie's own GetRevRampNum";
        EXPECT_DOUBLE_EQ(meter.movie->vm.global->find("boost_show00")->num, tune);
        MeterAnswers a = meter_answers(meter);
        for (const as::Value& v : {a.view, a.speed, a.tacho, a.boost_rate, a.lamp, a.boost_num, a.boost_pan})
            EXPECT_EQ(v.type, as::kUndefined) << "no valid record yet";

        // The lamp count passes through below the movie's six, as 4 does. At six or more the rev
        // flag decides: with it 9 is held to 6, without it 6 and 9 both give 0. A count of 0 stays
        // 0 even with the flag. As for the view, 1 gives 1 while 0 and 2 give 0.
        struct Case {
            int32_t view, lamp;
            bool rev;
            float boost;
            double get_view, get_lamp;
        } cases[] = {
            {1, 4, false, -0.25f, 1, 4}, {0, 6, false, 0.5f, 0, 0}, {2, 6, true, 0, 0, 6},
            {1, 9, true, 1, 1, 6},       {1, 9, false, 1, 1, 0},    {1, 0, true, 1, 1, 0},
        };
        for (const Case& c : cases) {
            // The state starts afresh in each case, so a field left from the case before cannot
            // make an answer right.
            meter.state = MeterState{};
            meter.state.valid = true;
            meter.state.view = c.view;
            meter.state.speed = 123.5f;
            meter.state.tacho = 0.75f;
            meter.state.boost = c.boost;
            meter.state.lamp = c.lamp;
            meter.state.rev = c.rev;
            a = meter_answers(meter);
            const std::string at = "tune " + std::to_string(tune) + ", lamp " + std::to_string(c.lamp);
            EXPECT_DOUBLE_EQ(a.view.num, c.get_view) << at;
            EXPECT_DOUBLE_EQ(a.speed.num, 123.5) << at;
            EXPECT_DOUBLE_EQ(a.tacho.num, 0.75) << at;
            EXPECT_DOUBLE_EQ(a.lamp.num, c.get_lamp) << at;
            // An NA car without a power tune shows its boost gauge at rest.
            EXPECT_NEAR(a.boost_rate.num, tune ? (c.boost + 1) / 3 : 1.0 / 3, 1e-7) << at;
            // The number is the boost in tenths, rounded and without its sign: 0.5 gives 5 and 1
            // gives 10. The sign is told by get_boost_pan, which is 1 for a negative boost.
            EXPECT_DOUBLE_EQ(a.boost_num.num, tune ? std::trunc(std::fabs(c.boost * 10.0) + 0.5) : 0) << at;
            EXPECT_DOUBLE_EQ(a.boost_pan.num, tune && c.boost < 0 ? 1 : 0) << at;
        }
        meter.state.boost = -0.25f;
        EXPECT_DOUBLE_EQ(meter_answers(meter).boost_num.num, tune ? 3 : 0) << "abs(-2.5) + 0.5 is 3";
    }
}

TEST_F(RaceHudMovies, LiveFeedStartsFromTheRaceStartAndCapsLaterPictures) {
    HudLayer layer;
    race(layer, 0);
    std::vector<int> asked;
    const HudFrameGetter in = [&](int f) {
        asked.push_back(f);
        HudFrameIn i;
        i.play_state = 2;
        return i;
    };
    layer.update({}, 5, in);
    // Catching up to picture 5 takes six ticks from frame -1. The second tick asks for frame 0
    // again instead of 1, and from 2 on each tick asks for its own frame.
    EXPECT_EQ(asked, (std::vector<int>{0, 0, 2, 3, 4, 5}));
    asked.clear();
    layer.update({}, 25, in);
    EXPECT_EQ(asked, (std::vector<int>{18, 19, 20, 21, 22, 23, 24, 25})) << "only the newest 8";
    EXPECT_EQ(layer.last_frame, 25);
    asked.clear();
    // The absurd frame number makes the restart visible: only a HUD set back to -1 can stand at 3
    // after four ticks.
    layer.hud->frame = 1000;
    layer.update({}, 3, in);
    EXPECT_EQ(layer.hud->frame, -1 + 4) << "going back restarts the race HUD and feeds it from the start";
    EXPECT_EQ(asked, (std::vector<int>{0, 0, 2, 3}));
}

TEST_F(RaceHudMovies, TimeAttackHoldsTheStartAndCoversItWhite) {
    HudLayer layer;
    race(layer, 5);
    // Time attack starts 175 frames earlier than the -1 of the other modes, and the race is held
    // during them.
    EXPECT_EQ(layer.hud->frame, -176);
    EXPECT_EQ(layer.hud->section_count, 4);
    std::vector<int> asked;
    layer.update({}, 3, [&](int f) {
        asked.push_back(f);
        return HudFrameIn{};
    });
    // From -176 it takes 179 ticks to reach frame 3, and the limit of eight pictures does not
    // apply here. Two ticks ask for frame 0, the next 176 are held on frame 2, and the last asks
    // for frame 3.
    ASSERT_EQ(asked.size(), 179u);
    EXPECT_EQ(asked[0], 0);
    EXPECT_EQ(asked[1], 0);
    EXPECT_EQ(asked[2], 2);
    EXPECT_EQ(asked[177], 2);
    EXPECT_EQ(asked[178], 3);
}

TEST_F(RaceHudMovies, RecordsBecomeTheMoviesGlobals) {
    HudLayer layer;
    race(layer, 3);
    RaceHud& hud = *layer.hud;
    EXPECT_TRUE(hud.distance_loaded);
    EXPECT_TRUE(hud.has(HudLayerId::race_start));
    EXPECT_FALSE(hud.has(HudLayerId::time_attack)) << "a story race loads no time-attack layer";
    std::vector<Frame> frames;
    // Speed rises by 1 and the rest distance falls by 1 m a frame, so a value tells which frame it
    // came from. Gear 7 is above the top gear on purpose.
    for (int f = 0; f < 6; ++f) frames.push_back(frame_of(50.0f + f, 1234500.0f - 1000.0f * f, 7));
    // The getters index the vector anew at each call. That matters below, where push_back may move
    // the frames and leave pointers taken earlier invalid.
    const HudMeterGetter meter = [&](int f) { return frames[size_t(f)].meter.data(); };
    const HudFrameGetter in = [&](int f) {
        HudFrameIn i;
        i.race = frames[size_t(f)].race.data();
        i.play_state = frames[size_t(f)].play_state;
        return i;
    };
    layer.update(meter, 5, in);
    const RaceHud::Layer& main = hud.layer(HudLayerId::main);
    EXPECT_DOUBLE_EQ(main.get("get_speed_rate"), 55.0);
    EXPECT_DOUBLE_EQ(main.get("get_total_time"), 1000.0);
    EXPECT_DOUBLE_EQ(main.get("get_remain_time"), 100.0);
    EXPECT_DOUBLE_EQ(main.get("get_race_pwait"), 2.0);
    EXPECT_DOUBLE_EQ(main.get("disp_mini_map00"), 1.0);
    // The first frame's 1234.5 m set this number. By frame 5 the rest is 1229.5 m, still within
    // the same hundred, so it has not changed.
    EXPECT_DOUBLE_EQ(hud.layer(HudLayerId::distance).get("remain_dstn_num"), 1284.0);
    EXPECT_DOUBLE_EQ(hud.layer(HudLayerId::shift).get("get_gear"), 4.0) << "gear 7 held to the top gear of base 0";
    EXPECT_DOUBLE_EQ(hud.layer(HudLayerId::shift).get("get_atmt"), 0.0);
    // The movie's own script moved its bar by the value it was given; the movie ticks before the frame's
    // globals are set, so its picture shows the frame before.
    UiMat m{};
    ASSERT_TRUE(main.movie->instance_matrix("bar", m));
    EXPECT_FLOAT_EQ(float(m[4]), 54.0f * test::HudKit::kSpeedScale);
    EXPECT_FLOAT_EQ(layer.meter.movie->vm.global->find("meter_speed")->num, 55.0);

    // Play state 8 is the goal. The frame also brings a new speed of 80 and 5 m to go, so the
    // checks can tell values that were left alone from values that were written.
    frames.push_back(frame_of(80, 5000, 2, 8));
    layer.update(meter, 6, in);
    EXPECT_TRUE(hud.race_over);
    EXPECT_FALSE(hud.show_hud) << "the goal hides the common layers";
    EXPECT_DOUBLE_EQ(main.get("get_speed_rate"), 55.0) << "after the race's end the values stay";
    EXPECT_DOUBLE_EQ(hud.layer(HudLayerId::distance).get("remain_dstn_num"), 0.0);
    // Nothing is compared here: the call shows that a HUD past its end, with the common layers
    // hidden, can still be drawn.
    layer.draw(target);
}

TEST_F(RaceHudMovies, HudLogNamesOnlyTheLayersAsked) {
    // The text is matched as a part of the layer's name, so "MAIN" picks 000_CMN_RACE_MAIN00. It
    // is set before the HUD exists and cleared afterwards, because the environment is shared by
    // the tests of this process.
    setenv("VL_HUD_LOG", "MAIN", 1);
    HudLayer layer;
    testing::internal::CaptureStderr();
    race(layer, 0);
    layer.hud->layer(HudLayerId::shift).set("x", 1);
    layer.hud->layer(HudLayerId::main).set_bool("flag", true);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("VL_HUD_LOG");
    // The number is the HUD's frame, still -1 because no update has run.
    EXPECT_NE(err.find("hud-log: -1 000_CMN_RACE_MAIN00 flag = True\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("SHIFT_00 x"), std::string::npos);
    EXPECT_NE(err.find("hud: race HUD (mode 0, day, AT, shift base 0)\n"), std::string::npos) << err;
}

TEST_F(RaceHudMovies, MissingMainLayerLeavesNoRaceHudButTheRaceStillEnds) {
    std::remove(game.path("data_jp/flash/DRIVE/Race/Drive/000_CMN_RACE_MAIN00.LMD").c_str());
    HudLayer layer;
    ASSERT_TRUE(layer.meter.init("PLC_NONE", false, 0, 0, 0, ""));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(layer.init_race("PLC_NONE", RaceSetup{}));
    testing::internal::GetCapturedStderr();
    // A failed init leaves hud null, so the calls below must each cope without it: the mark height
    // answers -1, and update and draw go on.
    EXPECT_EQ(layer.hud, nullptr);
    EXPECT_EQ(layer.rival_mark_height(0), -1.0f);
    layer.update({}, 4, [](int f) {
        HudFrameIn i;
        // The goal state appears in frame 3 alone, and the update asks for picture 4. The end is
        // thus seen while catching up and must be remembered, as the newest frame is back at 2.
        i.play_state = f == 3 ? 8 : 2;
        return i;
    });
    EXPECT_TRUE(layer.race_finished());
    layer.draw(target);
}

// A two-half story race reaches play state 10 at the end of its first half: the HUD fades to black and only
// then holds the race, once, and the picture stays on the frame where it stopped.
TEST_F(RaceHudMovies, StoryRaceSuspendsAtTheFirstHalfsEndOnceThePictureIsBlack) {
    HudLayer layer;
    testing::internal::CaptureStderr();
    race(layer, 3);
    // The getter captures this variable by reference, so changing it later switches the play state
    // for the updates that follow.
    int32_t state = 2;
    const HudFrameGetter in = [&](int) {
        HudFrameIn i;
        i.play_state = state;
        return i;
    };
    int f = 1;
    for (; f <= 10; ++f) layer.update({}, f, in);
    EXPECT_FALSE(layer.race_suspended());
    EXPECT_EQ(layer.sim_frame(f), f);

    state = 10;
    bool faded = false, black_before = false;
    // The bound of 300 frames ends the loop if the race is never held; the assertion after it then
    // fails with the log.
    for (; f < 300 && !layer.race_suspended(); ++f) {
        // The fade is read before the update and so is the state the update found: 2 is fading, 3
        // is black. In the round that ends the loop it must be 3, which proves that black came
        // first and the hold after it.
        black_before = layer.hud->fade_state == 3;
        layer.update({}, f, in);
        faded = faded || layer.hud->fade_state == 2;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(layer.race_suspended()) << err;
    EXPECT_TRUE(faded) << "the fade to black runs first";
    EXPECT_TRUE(black_before) << "held only once the picture was black";
    EXPECT_TRUE(layer.hud->story_ended);
    const std::string line =
        "hud: story suspended at frame " + std::to_string(layer.hud->frame) + " (the A half's end): black\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;

    testing::internal::CaptureStderr();
    for (int k = 0; k < 5; ++k, ++f) layer.update({}, f, in);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("story suspended"), std::string::npos) << "logged once";
    EXPECT_TRUE(layer.race_suspended());
}

TEST_F(RaceHudMovies, ReverseRunWarnsThenCountsDownAndClearsWhenTurnedBack) {
    HudLayer layer;
    race(layer, 0);
    RaceHud& hud = *layer.hud;
    RaceHud::Layer& revs = hud.layer(HudLayerId::reverse_run);
    RaceInfo info;
    info.valid = true;
    info.reverse = true;
    // The reverse timer chooses the stage. At its full 4 seconds the plain warning shows, and 3.6
    // further down is already the countdown.
    info.revs_timer = 4;
    // The frames (of those ticked now) at which tone 44 went: the beep state moved on to a pause.
    const auto beeps = [&](int play_state, int frames) {
        // The tone itself is not observed here. A beep is taken from the step into state 3 or 4,
        // compared with the state before the tick, so a pause that lasts many frames counts once.
        std::vector<int> at;
        for (int i = 0; i < frames; ++i) {
            const int before = hud.beep_state;
            hud.revs_tick(info, play_state);
            if (hud.beep_state != before && (hud.beep_state == 3 || hud.beep_state == 4)) at.push_back(i);
        }
        return at;
    };
    // Frames between beeps at 60 a second: the wait, and one frame to turn the pause over.
    const auto expect_pace = [](const std::vector<int>& at, double seconds, const char* what) {
        // Neighbours are compared, so the loop starts at 1. For 1.3 s the gap must be 78 to 84
        // frames, for 0.66 s 39 to 45. The lower limit is strict because a beep must not come
        // early.
        for (size_t i = 1; i < at.size(); ++i) {
            EXPECT_GE(at[i] - at[i - 1], int(seconds * 60)) << what;
            EXPECT_LE(at[i] - at[i - 1], int(seconds * 60) + 6) << what;
        }
    };

    const std::vector<int> warning = beeps(2, 300);
    EXPECT_TRUE(hud.revs_shown);
    EXPECT_DOUBLE_EQ(revs.get("get_rvrs_msg"), 1.0);
    EXPECT_DOUBLE_EQ(revs.get("get_rtrcd_onoff"), 1.0);
    // With the first beep near frame 15 and gaps of 78 frames, the others fall near 93, 171 and
    // 249. A fifth would come at 327, after the 300 frames.
    ASSERT_EQ(warning.size(), 4u) << "a beep about every 1.3 s over 5 s";
    EXPECT_NEAR(warning[0], 0.25 * 60, 1.5) << "the first beep a quarter second after the warning";
    expect_pace(warning, 1.3, "warning");
    EXPECT_TRUE(beeps(1, 200).empty()) << "no beeps outside play state 2";

    info.revs_timer = 3.6f;
    const std::vector<int> countdown = beeps(2, 200);
    EXPECT_DOUBLE_EQ(revs.get("get_rvrs_msg"), 2.0);
    EXPECT_DOUBLE_EQ(revs.get("get_rtrcd_onoff"), 0.0);
    EXPECT_TRUE(hud.revs_counting);
    ASSERT_GE(countdown.size(), 4u) << "a beep about every 0.66 s";
    expect_pace(countdown, 0.66, "countdown");

    // The timer keeps its 3.6, so it is the flag alone that clears the warning. Message 3 goes out
    // in the same tick.
    info.reverse = false;
    hud.revs_tick(info, 2);
    EXPECT_DOUBLE_EQ(revs.get("get_rvrs_msg"), 3.0);
    EXPECT_FALSE(hud.revs_shown);
    EXPECT_TRUE(beeps(2, 100).empty()) << "turned back: silent";
}

TEST_F(RaceHudMovies, NamePlateClassesAndCutInDistances) {
    HudLayer layer;
    race(layer, 3);
    RaceHud& hud = *layer.hud;
    const RaceHud::Layer& main = hud.layer(HudLayerId::main);
    struct Case {
        const char* text;
        int rank, number;
    };
    // The letters give the rank and the digit gives the number less one, so A3 is rank 3, number
    // 2. SS has no digit and gets number 0. A class that is not known, X5 for example, gives 0 and
    // -1 as the empty text does, without using its digit.
    for (const Case& c : {Case{"A3", 3, 2}, Case{"SS", 5, 0}, Case{"N", 0, -1}, Case{"", 0, -1}, Case{"X5", 0, -1}}) {
        hud.set_name_plate("me", "", "", c.text);
        EXPECT_DOUBLE_EQ(main.get("class_select00"), c.rank) << c.text;
        EXPECT_DOUBLE_EQ(main.get("class_select01"), c.number) << c.text;
    }
    EXPECT_EQ(main.movie->texts.at("_sc_user_00"), "me");

    // No cut-in record: the base is one frame's travel before the first known position.
    std::array<uint8_t, kRaceInfoBytes> race{};
    // The fourth float is the own rest distance, 9000 mm, and the next three belong to the rivals.
    // Rival 1 has just 100 mm to go, so it would lead by far if it were not marked as out of the
    // race.
    const float rem[] = {0, 0, 0, 9000, 100, 8000, 7000};
    std::memcpy(race.data(), rem, sizeof rem);
    std::array<uint8_t, 20> story{};
    story[15] = 1;  // rival 1 out of the race
    HudFrameIn in;
    in.play_state = 2;
    in.race = race.data();
    in.story = story.data();
    in.car_position = 500;
    const RaceInfo info = race_info(in.race);
    EXPECT_FLOAT_EQ(hud.cutin_frame(info, in).dist, 0) << "no base on the first frame";
    in.car_position = 520;
    // From 500 to 520 one frame's travel is 20, so the base is 500 - 20 = 480 and the distance 520
    // - 480 = 40. The goal lies 9000 further, at 9040. The leader stands at 2040, and to_goal is
    // the leader's rest of 7000 mm in metres, not the own car's 9.
    const CutInFrame c = hud.cutin_frame(info, in);
    EXPECT_FLOAT_EQ(c.dist, 40);
    EXPECT_FLOAT_EQ(c.goal, 9040);
    EXPECT_FLOAT_EQ(c.leader, 40 + (9000 - 7000)) << "rival 1 is left out; rival 3 leads";
    EXPECT_FLOAT_EQ(c.to_goal, 7.0f);
}

// The HUD reads only the frames' records: fed from a recording of the race, it sets every global as the
// live race's records did.
TEST_F(RaceHudMovies, ARecordingOfTheRaceShowsTheSameHud) {
    constexpr int kFrames = 40;
    std::vector<Frame> live;
    // The race starts in play state 1, runs in 2 from frame 3 and reaches the goal in frame 35, so
    // the comparison covers the changes of state too. The gear goes up every eight frames, from 0
    // to 4.
    for (int f = 0; f < kFrames; ++f)
        live.push_back(frame_of(20.0f + f * 1.5f, 1500000.0f - 3000.0f * f, f / 8, f < 3 ? 1 : f == 35 ? 8 : 2));
    Replay recording;
    recording.play_states.resize(kFrames);
    recording.race_info.resize(kFrames);
    // The ok arrays say for each frame whether its record exists. They are set to 1 below along
    // with the data.
    recording.race_info_ok.resize(kFrames);
    recording.meter.resize(kFrames);
    recording.meter_ok.resize(kFrames);
    for (int f = 0; f < kFrames; ++f) {
        recording.play_states[size_t(f)] = int8_t(live[size_t(f)].play_state);
        recording.race_info[size_t(f)] = live[size_t(f)].race;
        recording.race_info_ok[size_t(f)] = 1;
        recording.meter[size_t(f)] = live[size_t(f)].meter;
        recording.meter_ok[size_t(f)] = 1;
    }
    const auto run = [&](bool from_recording) {
        setenv("VL_HUD_LOG", "all", 1);
        HudLayer layer;
        testing::internal::CaptureStderr();
        race(layer, 3);
        const HudMeterGetter meter = [&](int f) {
            return from_recording ? recording.meter[size_t(f)].data() : live[size_t(f)].meter.data();
        };
        const HudFrameGetter in = [&](int f) {
            if (from_recording) return hud_frame_in(recording, f);
            HudFrameIn i;
            i.race = live[size_t(f)].race.data();
            i.play_state = live[size_t(f)].play_state;
            return i;
        };
        // Steps of three make the layer catch up on the frames in between, in both runs alike, and
        // the last picture is frame 39.
        for (int f = 0; f < kFrames; f += 3) layer.update(meter, f, in);
        unsetenv("VL_HUD_LOG");
        return testing::internal::GetCapturedStderr();
    };
    // What the HUD showed, without the one-time load lines of the run that came first.
    const auto shown = [](const std::string& log) {
        std::string out;
        size_t at = 0;
        while (at < log.size()) {
            // The min turns a missing line break into the log's size, so the last line is kept and
            // the loop ends. The prefix "hud" lets both "hud:" and "hud-log:" lines through and
            // drops the meter's load line.
            const size_t end = std::min(log.find('\n', at), log.size());
            if (log.compare(at, 3, "hud") == 0) out += log.substr(at, end - at) + "\n";
            at = end + 1;
        }
        return out;
    };
    const std::string a = shown(run(false)), b = shown(run(true));
    // 71 is the speed of frame 34, 20 + 34 * 1.5, the last one before the goal. Finding it first
    // makes sure that the logs compared next hold real values and are not both empty.
    EXPECT_NE(a.find(" 000_CMN_RACE_MAIN00 get_speed_rate = 71\n"), std::string::npos) << a;
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vl
