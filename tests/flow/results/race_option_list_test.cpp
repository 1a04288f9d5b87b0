// The race's option list from the menu session, the crown marks, the versus rival list and the option
// parser's value supplier.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/results/race_option_list.h"
#include "net/versus_match.h"

namespace vl {
namespace {

using Args = std::vector<std::string>;

// The values that follow each occurrence of an option (one value each).
Args values_of(const Args& args, const std::string& option) {
    Args out;
    // The bound keeps an option that stands last, without a value, from reading past the end. A
    // missing option gives an empty list, so comparing with a list of one value also proves that
    // the option occurs exactly once.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option) out.push_back(args[i + 1]);
    return out;
}

// Used for absence checks, where values_of would also come back empty for an option that stands
// last.
bool has(const Args& args, const std::string& option) {
    return std::find(args.begin(), args.end(), option) != args.end();
}

// The card counts as inserted by default, so the meter of 7 appears in the list unless a test sets
// card_in to false.
FlowContext session_with_car(int power, int handling) {
    FlowContext c;
    c.card.cars.resize(1);
    FlowCar& car = c.card.cars[0];
    car.player_car = "PLC_CAR";
    car.tune_power = power;
    car.tune_handling = handling;
    car.setting.meter = 7;
    return c;
}

// A tune of -1 means the ghost has none of its own, and the list then falls back on the session's
// override or the player's car. 0 is a real value.
FlowGhostPick ghost(const std::string& key, int power = -1, int handling = -1) {
    FlowGhostPick p;
    p.player_car = key;
    p.tune_power = power;
    p.tune_handling = handling;
    return p;
}

// The whole list is compared, so a moved, doubled or extra option fails as well as a wrong value.
TEST(RaceOptionList, TimeAttackInOrder) {
    FlowContext c = session_with_car(17, 15);
    c.card.cars[0].gearbox_mt = true;
    c.mode = 2;
    c.ta_course = "C1Out";
    c.night = 1;
    const Args want = {"--drive-car",    "PLC_CAR", "--drive-tune", "17,15",   "--drive-gearbox", "mt",
                       "--drive-card",   "on",      "--meter-item", "7",       "--drive-course",  "C1Out",
                       "--drive-mode",   "ta",      "--drive-time", "night",   "--flow-race-bgm", "-1"};
    EXPECT_EQ(c.drive_args(), want);
}

TEST(RaceOptionList, NoCardAndOverrides) {
    FlowContext c = session_with_car(17, 15);
    c.card_in = false;
    // 0 is a real override here, the automatic gearbox, and it beats the card's mt. A check for a
    // value other than zero would lose it.
    c.gearbox_override = 0;
    c.card.cars[0].gearbox_mt = true;
    Args a = c.drive_args();
    EXPECT_EQ(values_of(a, "--drive-card"), Args{"off"});
    EXPECT_FALSE(has(a, "--meter-item")) << "no card: no meter, whatever the car's setting";
    EXPECT_EQ(values_of(a, "--drive-gearbox"), Args{"at"});

    c.card_in = true;
    // Only the power is overridden: the car's 17,15 becomes 20,15. The ghost has no power of its
    // own, so it takes the same 20 but keeps its handling of 9.
    c.tune_power_override = 20;
    c.mode = 3;
    c.pick = ghost("PLC_GHOST", -1, 9);
    a = c.drive_args();
    EXPECT_EQ(values_of(a, "--drive-tune"), Args{"20,15"});
    EXPECT_EQ(values_of(a, "--drive-ghost-tune"), Args{"20,9"}) << "the override stands in for the ghost's own";
    c.pick.player_car.clear();
    EXPECT_EQ(values_of(c.drive_args(), "--drive-ghost"), Args{"PLC_CAR"}) << "no ghost car: the race's own";
}

TEST(RaceOptionList, GhostBattle) {
    FlowContext c = session_with_car(10, 10);
    c.mode = 3;
    c.pick = ghost("PLC_G", 3, 4);
    c.pick.ramp = "KgUp_Shibaura";
    c.pick.stage = 263;
    c.pick.ghost_path = "/g/trail.bin";
    c.ghost_mode = 4;
    c.competition_id = 5;
    // One output path gives three options: the run and habit paths are the sampling path with its
    // ending changed.
    c.sampling_out = "/g/out.sampling";
    const Args a = c.drive_args();
    EXPECT_EQ(values_of(a, "--drive-course"), Args{"KgUp_Shibaura"});
    EXPECT_EQ(values_of(a, "--drive-mode"), Args{"ghost"});
    EXPECT_EQ(values_of(a, "--drive-target-stage"), Args{"263"});
    EXPECT_EQ(values_of(a, "--drive-ghost-tune"), Args{"3,4"});
    EXPECT_EQ(values_of(a, "--ghost-race-kind"), Args{"11"});
    EXPECT_EQ(values_of(a, "--drive-trail"), Args{"/g/trail.bin"});
    EXPECT_EQ(values_of(a, "--drive-sampling-out"), Args{"/g/out.sampling"});
    EXPECT_EQ(values_of(a, "--drive-run-out"), Args{"/g/out.run"});
    EXPECT_EQ(values_of(a, "--drive-habit-out"), Args{"/g/out.habit"});
    EXPECT_FALSE(has(a, "--drive-ghost-crown")) << "not a crown race";
    EXPECT_EQ(a[a.size() - 2], "--flow-race-bgm");
}

TEST(RaceOptionList, CrownMarks) {
    struct Case {
        int crown;
        bool crown_on;
        const char* mark;  // null: none
    };
    // The mark does not follow from the area number by a fixed step: 0 gives 1, 13 gives 15 and 18
    // gives 12. Area 15 is a crown race without a mark, while 19 and -1 are out of range and give
    // neither option.
    const Case cases[] = {{0, true, "1"}, {13, true, "15"}, {15, true, nullptr}, {18, true, "12"},
                          {19, false, nullptr}, {-1, false, nullptr}};
    FlowContext c = session_with_car(10, 10);
    c.mode = 3;
    // Both flags are needed: further down, clearing crown_locked alone removes the crown option.
    c.crown_race = c.crown_locked = true;
    for (const Case& k : cases) {
        c.pick.crown = k.crown;
        const Args a = c.drive_args();
        EXPECT_EQ(has(a, "--drive-ghost-crown"), k.crown_on) << k.crown;
        EXPECT_EQ(values_of(a, "--ghost-crown-mark"), k.mark ? Args{k.mark} : Args{}) << k.crown;
        EXPECT_FALSE(has(a, "--ghost-crown-all")) << k.crown;
    }
    c.crown_locked = false;
    c.pick.crown = 3;
    EXPECT_FALSE(has(c.drive_args(), "--drive-ghost-crown")) << "an unlocked crown";
    c.crown_locked = true;
    // 0x43fff has bits 0 to 13 and bit 18 set; taking out bit 3 leaves 0x43ff7. The pick's crown
    // is 3, so winning it fills the one gap. Bits 14 to 17 are not needed for the full set.
    c.crowns_held = 0x43fff & ~(1u << 3);
    EXPECT_EQ(values_of(c.drive_args(), "--ghost-crown-all"), Args{"1"}) << "the pick's area completes the set";
    // Area 18 flashes at 11, one below its mark of 12 in the table above. An area out of range
    // gives -1.
    EXPECT_EQ(crown_flash(18), 11);
    EXPECT_EQ(crown_flash(19), -1);
}

TEST(RaceOptionList, PhantomRace) {
    FlowContext c = session_with_car(10, 11);
    c.mode = 3;
    c.pick.ramp = "C1In_Kandabashi";
    c.pick.stage = 262;
    // The crown and the trail are set on purpose: in a phantom race with several picks neither may
    // reach the list.
    c.pick.crown = 2;
    c.crown_race = c.crown_locked = true;
    c.pick.ghost_path = "/trail";
    for (int k = 0; k < 4; ++k) {
        // Each ghost's power is its number and its handling is left at -1, so the tunes become
        // 0,11 to 3,11 with the player's handling. Ghost 0 shows that a power of 0 is kept and not
        // replaced by the car's 10.
        FlowGhostPick p = ghost("PLC_" + std::to_string(k), k);
        p.run_path = "run" + std::to_string(k);
        // The second pick has no habit file. Its slot 2 is left out and the later one keeps slot
        // 3: slots follow the pick's place, not the number of files. Slot 0 is the player's own
        // run.
        p.habit_path = k == 1 ? "" : "habit" + std::to_string(k);
        c.picks.push_back(p);
    }
    c.own_run = "own.run";
    const Args a = c.drive_args();
    EXPECT_EQ(values_of(a, "--drive-mode"), Args{"phantom"});
    EXPECT_EQ(values_of(a, "--drive-target-stage"), Args{"262"}) << "the current pick's stage";
    EXPECT_EQ(values_of(a, "--drive-ghost"), (Args{"PLC_0", "PLC_1", "PLC_2", "PLC_3"}));
    EXPECT_EQ(values_of(a, "--drive-ghost-tune"), (Args{"0,11", "1,11", "2,11", "3,11"}));
    // "--drive-phantom-run" takes two values: slot and file.
    Args runs, habits;
    for (size_t i = 0; i + 2 < a.size(); ++i) {
        if (a[i] == "--drive-phantom-run") runs.push_back(a[i + 1] + "=" + a[i + 2]);
        if (a[i] == "--drive-phantom-habit") habits.push_back(a[i + 1] + "=" + a[i + 2]);
    }
    EXPECT_EQ(runs, (Args{"1=run0", "2=run1", "3=run2", "0=own.run"})) << "phantom files for the first three only";
    EXPECT_EQ(habits, (Args{"1=habit0", "3=habit2"}));
    EXPECT_FALSE(has(a, "--drive-ghost-crown"));
    EXPECT_FALSE(has(a, "--drive-trail"));
}

TEST(RaceOptionList, VersusAndStory) {
    FlowContext c = session_with_car(10, 10);
    c.mode = 4;
    // In a versus the night goes out as --versus-timezone, not as --drive-time, and the course is
    // there although this test never sets one.
    c.versus_players = 3;
    c.night = 1;
    Args a = c.drive_args();
    EXPECT_EQ(values_of(a, "--drive-course"), Args{"KgUp_Shibaura"});
    EXPECT_EQ(values_of(a, "--versus"), Args{"3"});
    EXPECT_EQ(values_of(a, "--versus-timezone"), Args{"1"});
    EXPECT_FALSE(has(a, "--drive-time"));

    c.mode = 1;
    c.story_night_override = 1;
    c.story_episode = "021";
    a = c.drive_args();
    EXPECT_EQ(values_of(a, "--drive-mode"), Args{"story"});
    EXPECT_EQ(values_of(a, "--drive-course"), Args{"021"});
    EXPECT_EQ(values_of(a, "--drive-time"), Args{"night"});
    EXPECT_FALSE(has(a, "--drive-story-loss")) << "no card file";

    c.card_path = "/cards/x.json";
    // Each episode has a two-bit loss count, placed by its index within a set of twenty. Episode
    // 020 has index 19, so its count is at bit 38, where a 2 stands; 040 shares that place. 021
    // and 081 fall back to index 0 and read 1. 032 has index 11, bit 22, and reads 0, untouched by
    // bit 63.
    c.card.cars[0].story.st_lose_bits = (uint64_t{2} << 38) | 1u | (uint64_t{1} << 63);
    const std::pair<const char*, const char*> losses[] = {{"001", "1"}, {"021", "1"}, {"020", "2"}, {"081", "1"},
                                                          {"032", "0"}, {"040", "2"}};
    for (const auto& [episode, loss] : losses) {
        c.story_episode = episode;
        EXPECT_EQ(values_of(c.drive_args(), "--drive-story-loss"), Args{loss}) << episode;
    }
}

TEST(RaceOptionList, ValueSupplierAdvancesAndStopsAtTheEnd) {
    const Args list = {"--drive-car", "PLC_X", "--drive-tune"};
    // The index starts on the option itself. Each call moves it forward first and then returns the
    // value there, so the caller's own loop goes on behind the values taken.
    size_t index = 0;
    const auto next = option_value_supplier(list, index);
    EXPECT_EQ(next(), "PLC_X");
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(next(), "--drive-tune");
    EXPECT_EQ(next(), "");
    EXPECT_EQ(index, 2u) << "the index stays at the end";
}

TEST(RaceOptionList, RivalShowsOfPeers) {
    std::vector<net::VsPeer> peers(2);
    peers[0].car.driver = "AKI";
    peers[0].car.title = "Fast";
    peers[0].car.model_key = "PLC_A";
    peers[0].car.tune_power = 12;
    peers[0].car.tune_handling = 8;
    // The second peer gives no model key. It must still get its entry, in the same order as the
    // peers, only without a status text.
    peers[1].car.driver = "BEN";
    const std::vector<FlowRivalShow> shows = rival_shows_of(peers);
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0].name, "AKI");
    EXPECT_EQ(shows[0].title, "Fast");
    EXPECT_EQ(shows[0].player_car, "PLC_A");
    EXPECT_EQ(shows[0].tune_power, 12);
    EXPECT_EQ(shows[0].tune_handling, 8);
    EXPECT_EQ(shows[1].name, "BEN");
    EXPECT_TRUE(shows[1].status.empty()) << "no car key: no status";
    EXPECT_TRUE(shows[0].rival_car.empty());
}

}  // namespace
}  // namespace vl
