// The menu session's car selection, a play's fresh start, episode index, race time zone and music, and its
// clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "flow/card/menu_session.h"

namespace vl {
namespace {

// Pins the values a session begins with, since other tests and screens start from them. The rank
// of -1 and the distance of 12 are also what clear_race_result must leave behind.
TEST(MenuSession, DefaultsOfTheSession) {
    const FlowContext c;
    EXPECT_TRUE(c.card_in);
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.vs_presence, 100);
    EXPECT_EQ(c.story_episode, "081");
    EXPECT_EQ(c.ta_course, "C1In");
    EXPECT_EQ(c.versus_course, "KgUp_Shibaura");
    EXPECT_EQ(c.pick.ramp, "C1In_Kandabashi");
    EXPECT_EQ(c.pick.stage, 260);
    EXPECT_EQ(c.koshien_result, INT_MIN);
    EXPECT_EQ(c.competition_icon, "0:2:0:0:0");
    EXPECT_EQ(c.race_rank, -1);
    EXPECT_EQ(c.race_distance, 12);
    EXPECT_EQ(c.pending_title, "Causing Massive");
    EXPECT_EQ(c.vs_model, 0);
    EXPECT_EQ(c.card.cars.size(), 2u) << "the built-in card";
    EXPECT_EQ(builtin_default_car().player_car, "PLC_CP9A6_GSR");
    EXPECT_EQ(builtin_default_car().name, "Evo VI CP9A");
}

// selected_car falls back to the built-in car and so gives a car in each case here, while card_car
// gives null when there is no card or the index is outside its cars.
TEST(MenuSession, SelectedAndCardCar) {
    FlowContext c;
    c.card.cars.resize(2);
    c.card.cars[0].player_car = "PLC_A";
    c.card.cars[1].player_car = "PLC_B";
    c.guest_car.player_car = "PLC_GUEST";
    struct Case {
        bool card_in;
        bool guest;
        int index;
        const char* selected;
        const char* card_car;  // null: none
    };
    // The list has two cars, so 2 is the first index past the end and -1 lies before the start.
    // Both must be caught before the list is read.
    const Case cases[] = {
        {true, false, 1, "PLC_B", "PLC_B"},
        {true, true, 0, "PLC_A", "PLC_A"},           // a guest car only counts without a card
        {false, false, 1, "PLC_B", nullptr},         // no card: no card car, the card's car still selected
        {false, true, 1, "PLC_GUEST", nullptr},
        {true, false, 2, "PLC_CP9A6_GSR", nullptr},  // index == count: the built-in default car
        {true, false, -1, "PLC_CP9A6_GSR", nullptr},
    };
    for (const Case& k : cases) {
        c.card_in = k.card_in;
        c.guest_car_in_use = k.guest;
        c.car_index = k.index;
        // The next line dereferences the pointer, so a null has to end the test here.
        ASSERT_NE(c.selected_car(), nullptr);
        EXPECT_EQ(c.selected_car()->player_car, k.selected) << k.card_in << k.guest << k.index;
        if (k.card_car)
            EXPECT_EQ(c.card_car()->player_car, k.card_car);
        else
            EXPECT_EQ(c.card_car(), nullptr) << k.card_in << k.guest << k.index;
    }
    c.card_in = false;
    c.guest_car_in_use = true;
    // The guest flag alone is not enough: without a player_car the choice goes on to the card's
    // car at car_index.
    c.guest_car.player_car.clear();
    c.car_index = 0;
    EXPECT_EQ(c.selected_car()->player_car, "PLC_A") << "an unnamed guest car is not used";
}

// A guest play's car and flags, and a copied car's replacement, are over when the next play starts.
TEST(MenuSession, APlayStartsWithAFreshNewCarBlockAndNoGuest) {
    FlowContext c;
    // Without a card the guest car would be the selected one. The fields below are moved off their
    // fresh values, so one that start_play forgets shows up in the checks.
    c.card_in = false;
    c.guest_play = c.guest_car_in_use = true;
    c.new_car_flags[0] = c.new_car_flags[1] = true;
    for (bool& f : c.new_car_entry) f = true;
    c.guest_car.player_car = "PLC_GUEST";
    c.new_car.player_car = "PLC_NEW";
    c.removed_copy_car.player_car = "PLC_COPY";
    c.new_car_name = "ＧＵＥＳＴ";
    c.new_car_value = 2;
    start_play(c);
    EXPECT_FALSE(c.guest_play);
    EXPECT_FALSE(c.guest_car_in_use);
    EXPECT_FALSE(c.new_car_flags[0] || c.new_car_flags[1]);
    EXPECT_FALSE(c.new_car_entry[0] || c.new_car_entry[1] || c.new_car_entry[2]);
    EXPECT_TRUE(c.guest_car.player_car.empty());
    EXPECT_TRUE(c.new_car.player_car.empty());
    EXPECT_TRUE(c.removed_copy_car.player_car.empty());
    EXPECT_TRUE(c.new_car_name.empty());
    EXPECT_EQ(c.new_car_value, -1);
    EXPECT_NE(c.selected_car()->player_car, "PLC_GUEST") << "the last guest's car is not raced again";
}

TEST(MenuSession, EpisodeIndex) {
    // The index is the number less one, wrapped into 0 to 99: "101" gives 100 and so 0, "-5" gives
    // -6 and so 94. Leading zeros do not make it octal: "021" is 21 and gives 20.
    const std::pair<const char*, int> cases[] = {{"0", 99}, {"100", 99}, {"101", 0}, {"001", 0},
                                                 {"021", 20}, {"081", 80}, {"", 99}, {"-5", 94}};
    for (const auto& [text, index] : cases) EXPECT_EQ(episode_index(text), index) << text;
}

TEST(MenuSession, RaceTimeZone) {
    FlowContext c;
    c.mode = 2;
    EXPECT_FALSE(c.race_time_zone());
    c.night = 1;
    EXPECT_TRUE(c.race_time_zone());
    c.mode = 1;
    // Story mode takes the time of day from its own override. night stays 1 from above, so the 0
    // below can give day only if night is not looked at.
    c.story_night_override = 1;
    EXPECT_TRUE(c.race_time_zone());
    c.story_night_override = 0;
    EXPECT_FALSE(c.race_time_zone()) << "story mode ignores night";
}

TEST(MenuSession, RaceMusic) {
    FlowContext c;
    c.mode = 2;
    EXPECT_EQ(c.race_bgm_id(), -1) << "time attack without an override";
    c.mode = 3;
    // The override stays set for the next two modes and comes before the music a story episode
    // would choose.
    c.bgm_override = 7;
    EXPECT_EQ(c.race_bgm_id(), 7);
    c.mode = 1;
    EXPECT_EQ(c.race_bgm_id(), 7);

    // Story without an override: the episode's music of the type the car's music source belongs to.
    c.bgm_override = -1;
    c.card_in = false;  // the built-in car: the standard source 0, type 1
    // Both values count: episode "001" gives 9 with source 0 but 37 with source 6, and "101" wraps
    // round to "001". Source 7 finds no music and gives -1.
    const struct {
        const char* episode;
        int source, bgm;
    } story[] = {{"001", 0, 9}, {"002", 0, 15}, {"101", 0, 9}, {"001", 6, 37}, {"002", 1, 73}, {"001", 7, -1}};
    for (const auto& s : story) {
        c.story_episode = s.episode;
        // Source 0 is tested with the built-in car, the others with a guest car that carries them.
        // The guest needs a player_car, or selected_car would pass it over.
        c.guest_car_in_use = s.source != 0;
        c.guest_car.player_car = "PLC_CP9A6_GSR";
        c.guest_car.setting.bgm = s.source;
        EXPECT_EQ(c.race_bgm_id(), s.bgm) << s.episode << " source " << s.source;
    }
}

TEST(MenuSession, BatchClockAndLocalClock) {
    FlowContext c;
    // The text is year, month, day, hour, minute and second, two digits each: 1 December 2026,
    // 04:24:56. The argument counts frames, 60 to the second, so 59 changes nothing and 60 adds
    // one second.
    EXPECT_EQ(c.date_text(0), "261201042456");
    EXPECT_EQ(c.date_text(59), "261201042456") << "whole seconds";
    EXPECT_EQ(c.date_text(60), "261201042457");
    int y = 0, m = 0, d = 0;
    // 19:35:04 later is midnight of the next day.
    c.date(60 * (19 * 3600 + 35 * 60 + 4), y, m, d);
    EXPECT_EQ(y, 2026);
    EXPECT_EQ(m, 12);
    // 04:24:56 plus 19:35:04 is exactly 24:00:00, so the day must already have turned.
    EXPECT_EQ(d, 2);

    const char* old = std::getenv("TZ");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC-9", 1);  // nine hours east
    tzset();
    // This is 04:24:56 UTC on 1 December 2026, the same time the batch clock starts at; nine hours
    // more give the 13:24:56 expected below.
    c.clock_base = 1796099096;
    EXPECT_EQ(c.date_text(0), "261201132456") << "a real clock base is local time";
    // From here the pointer just tells whether TZ was set. An unset TZ is not the same as an empty
    // one, so it is removed again instead of set to nothing.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The zone belongs to the whole process, so later tests would otherwise run nine hours off.
    tzset();
}

TEST(MenuSession, ClearRaceResult) {
    FlowContext c;
    c.race_done = c.race_goal = c.race_log_valid = true;
    c.race_rank = 2;
    // An element well inside the array, as with leads below: clearing just the first one, or just
    // the count, would not pass.
    c.race_log[24] = 1;
    c.leads[2] = 5;
    c.lead_count = 3;
    c.zoziv_count = 4;
    c.clear_race_result();
    EXPECT_FALSE(c.race_done);
    EXPECT_FALSE(c.race_goal);
    EXPECT_FALSE(c.race_log_valid);
    EXPECT_EQ(c.race_rank, -1);
    EXPECT_EQ(c.race_distance, 12);
    EXPECT_EQ(c.race_log[24], 0);
    EXPECT_EQ(c.leads[2], 0);
    EXPECT_EQ(c.lead_count, 0);
    EXPECT_EQ(c.zoziv_count, 0);
}

}  // namespace
}  // namespace vl
