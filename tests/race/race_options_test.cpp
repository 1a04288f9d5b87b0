// The race option list: what each option stores, the values it consumes, the messages for refused values
// and the hand-over to the drive options and the race sound.
#include <gtest/gtest.h>

#include <deque>

#include "data/folders.h"
#include "race/replay_player.h"

namespace vl {
namespace {

// Feeds one option with the rest of the list; answers the parser's result, the items left and the log.
struct Parsed {
    bool taken = false;
    // What the parser did not ask for. Comparing it with the list passed in shows how many values
    // an option consumed.
    std::deque<std::string> left;
    std::string log;
};

// The parser pulls its values one at a time through the callback, so an option without a value
// takes nothing from the list. Once the list is empty the callback answers an empty string, which
// lets a missing value be parsed without reading past the end.
Parsed parse(ReplayPlayer& s, std::string option, std::deque<std::string> rest) {
    Parsed p;
    p.left = std::move(rest);
    testing::internal::CaptureStderr();
    p.taken = s.parse_arg(option, [&p] {
        if (p.left.empty()) return std::string();
        std::string v = p.left.front();
        p.left.pop_front();
        return v;
    });
    p.log = testing::internal::GetCapturedStderr();
    return p;
}

TEST(RaceOptions, ValuesAreReadAndClamped) {
    // Numbers are read as far as they go and then clamped: "12x" gives 12, "-5" frames give 0, and
    // 7 versus players give 4. Hex text is read in pairs, so "0aFf1" gives two bytes and its odd
    // last digit is dropped. An actor is split at its first "=", so "3=PLC_X=Y" keeps "PLC_X=Y" as
    // the model. A hold needs all three numbers: "0.5,0" stores what it read but leaves the hold
    // off.
    struct Case {
        const char* option;
        const char* value;
        // The check sees the whole session, so one row can cover side effects too, such as
        // --versus also making the session live.
        std::function<bool(const ReplayPlayer&)> check;
    } cases[] = {
        {"--versus", "0", [](const ReplayPlayer& s) { return s.versus_players == 2 && s.rire; }},
        {"--versus", "1", [](const ReplayPlayer& s) { return s.versus_players == 2; }},
        {"--versus", "7", [](const ReplayPlayer& s) { return s.versus_players == 4; }},
        {"--replay-cam", "Chase", [](const ReplayPlayer& s) { return s.replay_cam == 0; }},
        {"--replay-cam", "side", [](const ReplayPlayer& s) { return s.replay_cam == 2; }},
        {"--replay-actor", "2=", [](const ReplayPlayer& s) { return s.actor_models.count(2) && s.actor_models.at(2).empty(); }},
        {"--replay-actor", "abc", [](const ReplayPlayer& s) { return s.actor_models.empty(); }},
        {"--replay-actor", "3=PLC_X=Y", [](const ReplayPlayer& s) { return s.actor_models.at(3) == "PLC_X=Y"; }},
        {"--drive-frames", "-5", [](const ReplayPlayer& s) { return s.drive_frames == 0; }},
        {"--drive-frames", "12x", [](const ReplayPlayer& s) { return s.drive_frames == 12; }},
        {"--replay-frame", "2.5", [](const ReplayPlayer& s) { return s.start_frame == 2.5; }},
        {"--versus-car", "0aFf1", [](const ReplayPlayer& s) { return s.versus_car == std::string("\x0a\xff", 2); }},
        {"--versus-record", "1,2,3", [](const ReplayPlayer& s) { return s.versus_record == std::array<int, 6>{1, 2, 3, 0, 0, 0}; }},
        {"--versus-multicast", "1", [](const ReplayPlayer& s) { return s.link_config.multicast && s.multicast_given; }},
        {"--versus-multicast", "yes", [](const ReplayPlayer& s) { return !s.link_config.multicast && s.multicast_given; }},
        {"--versus-car-id", "4000000000", [](const ReplayPlayer& s) { return s.versus_car_id == 4000000000u; }},
        {"--drive-hold", "0.5,0,-1", [](const ReplayPlayer& s) { return s.hold && s.hold_values[2] == -1.0f; }},
        {"--drive-hold", "0.5,0", [](const ReplayPlayer& s) { return !s.hold && s.hold_values[0] == 0.5f; }},
        {"--drive-time", "night", [](const ReplayPlayer& s) { return s.night; }},
        {"--drive-sim", "helper", [](const ReplayPlayer& s) { return !s.native; }},
    };
    for (const Case& c : cases) {
        // A new session for every row, so that no row passes on a value an earlier one stored.
        ReplayPlayer s;
        // "next" stands for the following option on the command line: an option that took one
        // value too many would swallow it.
        const Parsed p = parse(s, c.option, {c.value, "next"});
        EXPECT_TRUE(p.taken) << c.option;
        EXPECT_EQ(p.left, std::deque<std::string>{"next"}) << c.option << ": one value consumed";
        EXPECT_TRUE(c.check(s)) << c.option << " " << c.value;
    }
}

TEST(RaceOptions, RefusedValuesAreTakenWithAMessage) {
    struct Case {
        const char* option;
        // The phantom options take two values. With a bad K the file name must still be consumed,
        // or "run.bin" would be read as the next option.
        std::deque<std::string> values;
        const char* log;
    } cases[] = {
        {"--drive-time", {"dusk"}, "--drive-time takes day or night (not dusk)\n"},
        {"--drive-sim", {"Helper"}, "--drive-sim takes native or helper (not Helper)\n"},
        {"--drive-phantom-run", {"4", "run.bin"}, "--drive-phantom-run K FILE: K is 0..3 (not 4)\n"},
        {"--drive-phantom-habit", {"-1", "h.bin"}, "--drive-phantom-habit K FILE: K is 0..3 (not -1)\n"},
    };
    for (const Case& c : cases) {
        ReplayPlayer s;
        // The default is remembered rather than written out here, so the check below means
        // "unchanged" whichever way the default stands.
        const bool native = s.native;
        const Parsed p = parse(s, c.option, c.values);
        EXPECT_TRUE(p.taken) << c.option;
        EXPECT_TRUE(p.left.empty()) << c.option << ": every value consumed";
        EXPECT_EQ(p.log, c.log);
        EXPECT_EQ(s.native, native);
        EXPECT_FALSE(s.night);
        for (const auto& [run, habit] : s.phantom_paths) EXPECT_TRUE(run.empty() && habit.empty());
    }
    // The accepted counterpart: 3 is the highest K, and a habit file goes to the second half of
    // the pair, the run file to the first.
    ReplayPlayer s;
    parse(s, "--drive-phantom-habit", {"3", "h.bin"});
    EXPECT_EQ(s.phantom_paths[3].second, "h.bin");
}

TEST(RaceOptions, DriveKeysKeepTheGoodSpans) {
    ReplayPlayer s;
    // Each span is judged alone, so a bad one does not stop those after it: 20-30:right is kept
    // although two before it were refused. 10-10 is refused because it covers no frame.
    const Parsed p = parse(s, "--drive-keys", {"0-60:gas,5-9:jump,10-10:gas,20-30:right,x"});
    EXPECT_TRUE(p.taken);
    ASSERT_EQ(s.key_spans.size(), 2u);
    EXPECT_EQ(s.key_spans[0].first, 0);
    EXPECT_EQ(s.key_spans[0].end, 60);
    EXPECT_EQ(s.key_spans[0].key, 0);
    // Key numbers follow the order in the message, gas 0 to right 3, which is also the order of
    // the session's held keys.
    EXPECT_EQ(s.key_spans[1].key, 3);
    EXPECT_EQ(p.log,
              "--drive-keys: cannot read \"5-9:jump\" (A-B:gas|brake|left|right)\n"
              "--drive-keys: cannot read \"10-10:gas\" (A-B:gas|brake|left|right)\n"
              "--drive-keys: cannot read \"x\" (A-B:gas|brake|left|right)\n");
}

TEST(RaceOptions, DriveOptionsMakeTheSessionLive) {
    // The template is a process-wide setting. It is set before the options are parsed, because a
    // drive option copies it into the session, and cleared at the end so that later tests do not
    // inherit it.
    set_drive_template(":builtin:");
    {
        ReplayPlayer s;
        // --drive-course names no log itself, so the session has to find one: the template fills
        // the empty source path, and only then.
        EXPECT_TRUE(parse(s, "--drive-course", {"C1"}).taken);
        EXPECT_TRUE(s.rire);
        EXPECT_EQ(s.source_path, ":builtin:") << "no log named yet: the drive template";
        EXPECT_EQ(s.drive_options.course, "C1");
        parse(s, "--drive", {"mine.bin"});
        EXPECT_EQ(s.source_path, "mine.bin") << "a later --drive replaces it";
    }
    {
        ReplayPlayer s;
        // The order matters here: the log is named first and the drive option comes second, so the
        // option switches the session to live without touching the path.
        parse(s, "--replay", {"race.bin"});
        EXPECT_FALSE(s.rire);
        parse(s, "--drive-seed", {"5"});
        EXPECT_TRUE(s.rire);
        EXPECT_EQ(s.source_path, "race.bin") << "a log named before stays";
    }
    set_drive_template("");
}

TEST(RaceOptions, SoundOptionsGoToTheRaceSoundAndTheRestIsLeft) {
    ReplayPlayer s;
    EXPECT_TRUE(parse(s, "--sound-tune", {"6"}).taken);
    EXPECT_EQ(s.audio.tune_override, 6);
    // An unknown option must be refused without asking for a value. Had the parser pulled "v"
    // first, a caller trying the option elsewhere would find its value gone.
    const Parsed p = parse(s, "--no-such-option", {"v"});
    EXPECT_FALSE(p.taken);
    EXPECT_EQ(p.left, std::deque<std::string>{"v"});
}

}  // namespace
}  // namespace vl
