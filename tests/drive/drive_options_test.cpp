/*
 * Checks how the --drive- options of a command line become a DriveOptions record. The parse helper
 * hands name and value pairs to DriveOptions::parse in order, and that method fetches each value
 * through a callback. Order matters, since several options write the same mode and a later one
 * replaces it. A field that was not given holds a marker such as -1, which any() relies on to tell
 * whether the race was shaped at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drive_options.h"

namespace {

// Parses an argument list as the race session does; every option takes exactly one value.
vl::DriveOptions parse(const std::vector<std::string>& args) {
    // Names and values have to come in pairs, because args[i + 1] is read for each name.
    vl::DriveOptions o;
    for (size_t i = 0; i < args.size(); i += 2) {
        int calls = 0;
        const bool known = o.parse(args[i], [&] {
            // The callback stands for taking the next argument, so a second call would swallow the
            // name of the following option.
            ++calls;
            return args[i + 1];
        });
        EXPECT_TRUE(known) << args[i];
        EXPECT_EQ(calls, 1) << args[i];
    }
    return o;
}

TEST(DriveOptions, OtherNamesAreLeftAloneWithoutTakingAValue) {
    vl::DriveOptions o;
    // Names must match whole: "--drive-carx" only begins like --drive-car. Taking a value for an
    // unknown name would rob the caller of its next argument.
    for (const char* name : {"--drive-sim", "--drive-helper", "--drive-carx", "--drive", "--car", "drive-car"}) {
        bool called = false;
        EXPECT_FALSE(o.parse(name, [&] {
            called = true;
            return std::string("x");
        })) << name;
        EXPECT_FALSE(called) << name;
    }
    EXPECT_FALSE(o.any());
}

TEST(DriveOptions, ValuesAndMarkers) {
    auto o = parse({"--drive-tune", "12", "--drive-view", "2", "--drive-gearbox", "MT", "--drive-traffic", "yes",
                    "--drive-card", "Off", "--drive-story-loss", "7", "--drive-ghost-hours", "-5",
                    "--drive-ghost-lose", "3", "--drive-ghost-crown", "maybe", "--drive-seed", "0x1F",
                    "--drive-mode", "TA", "--drive-target-stage", " 261x", "--drive-vs-noboost", "abc",
                    "--drive-carryover", "KEEP"});
    EXPECT_EQ(o.tune_p, 12);
    EXPECT_EQ(o.tune_h, 12);
    // -2 marks a value that was given but not understood, as distinct from -1 for an option not
    // given.
    EXPECT_EQ(o.view, -2);
    EXPECT_EQ(o.gearbox, 1);
    EXPECT_EQ(o.traffic, -2);
    EXPECT_EQ(o.card, 0);
    // Counts are brought into range, not refused: 7 losses become 3, and -5 hours become 0.
    EXPECT_EQ(o.story_losses, 3);
    EXPECT_EQ(o.ghost_hours, 0);
    EXPECT_EQ(o.ghost_losses, 3);
    EXPECT_EQ(o.ghost_crown, -1);
    EXPECT_EQ(o.seed, 31);
    EXPECT_EQ(o.mode, "ta");
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    EXPECT_EQ(o.target_stage, 261);
    EXPECT_EQ(o.no_boost, 0);
    EXPECT_TRUE(o.keep_carryover);

    struct Case {
        std::vector<std::string> args;
        int32_t p, h, view, gearbox;
        int64_t seed;
    };
    // A single tune number sets both parts, also when a comma follows with nothing after it. Seeds
    // follow C notation, so "010" is octal 8, and a seed that is no number becomes 0, not the
    // unset -1.
    const Case cases[] = {
        {{"--drive-tune", "x"}, -1, -1, -1, -1, -1},
        {{"--drive-tune", "30,10"}, 30, 10, -1, -1, -1},
        {{"--drive-tune", " -3,"}, -3, -3, -1, -1, -1},
        {{"--drive-view", "1ST", "--drive-gearbox", "at"}, -1, -1, 0, 0, -1},
        {{"--drive-view", "3rd", "--drive-gearbox", "auto"}, -1, -1, 1, -2, -1},
        {{"--drive-seed", "010"}, -1, -1, -1, -1, 8},
        {{"--drive-seed", "nothing"}, -1, -1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        auto p = parse(c.args);
        EXPECT_EQ(p.tune_p, c.p) << c.args[1];
        EXPECT_EQ(p.tune_h, c.h) << c.args[1];
        EXPECT_EQ(p.view, c.view) << c.args[1];
        EXPECT_EQ(p.gearbox, c.gearbox) << c.args[1];
        EXPECT_EQ(p.seed, c.seed) << c.args[1];
    }
}

TEST(DriveOptions, VersusOptionsSetTheModeInCommandLineOrder) {
    // The later --drive-mode wins, but the values of --drive-vs-self stay in their fields.
    auto a = parse({"--drive-vs-self", "1,2", "--drive-mode", "ta"});
    EXPECT_EQ(a.mode, "ta");
    EXPECT_EQ(a.self_pcb, 1);
    EXPECT_EQ(a.self_player, 2);
    auto b = parse({"--drive-mode", "ta", "--drive-vs-dist", "1500000.5"});
    EXPECT_EQ(b.mode, "vs");
    EXPECT_FLOAT_EQ(b.vs_dist, 1500000.5f);

    testing::internal::CaptureStderr();
    // An entry without its CAR part is reported and skipped while the others are kept. ",," does
    // have that part, though empty, so it counts as an entry.
    auto c = parse({"--drive-vs-rival", "1,2", "--drive-vs-rival", "0,1,CRC_A_B,12", "--drive-vs-rival",
                    "2,3,PLC_X,20,8,99", "--drive-vs-rival", ",,"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "--drive-vs-rival takes PCB,NO,CAR[,P,H] (not 1,2)\n");
    EXPECT_EQ(c.mode, "vs");
    using R = vl::DriveOptions::VsRival;
    // A lone P serves as H too, a sixth part is ignored, and empty numbers read as 0 for PCB and
    // NO but as -1 for the tune.
    EXPECT_EQ(c.vs_rivals, (std::vector<R>{{0, 1, "CRC_A_B", 12, 12}, {2, 3, "PLC_X", 20, 8}, {0, 0, "", -1, -1}}));

    auto d = parse({"--drive-vs-self", "3"});
    EXPECT_EQ(d.self_pcb, 3);
    EXPECT_EQ(d.self_player, -1);
}

TEST(DriveOptions, RepeatedOptions) {
    auto o = parse({"--drive-car", "PLC_A", "--drive-car", "PLC_B", "--drive-ghost", "G1", "--drive-ghost", "",
                    "--drive-ghost", "G3", "--drive-ghost-tune", "x", "--drive-ghost-tune", "5",
                    "--drive-ghost-tune", "7,9", "--drive-rival", "R1", "--drive-rival", "R2"});
    EXPECT_EQ(o.car, "PLC_B");
    // An empty ghost keeps its place in the list, so G3 stays third.
    EXPECT_EQ(o.ghosts, (std::vector<std::string>{"G1", "", "G3"}));
    EXPECT_EQ(o.first_ghost, "G1");
    // A tune that is no number adds no entry, so {5, 5} comes first.
    EXPECT_EQ(o.ghost_tunes, (std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {7, 9}}));
    EXPECT_EQ(o.first_ghost_tune, (std::pair<int32_t, int32_t>{5, 5}));
    EXPECT_EQ(o.rivals, (std::vector<std::string>{"R1", "R2"}));
}

TEST(DriveOptions, AnyCountsWhatShapesTheRace) {
    // Output and carryover settings do not shape the race, and a value that leaves its field unset
    // counts as not given.
    EXPECT_FALSE(parse({"--drive-config-out", "x.bin", "--drive-carryover", "keep", "--drive-ghost-crown", "?",
                        "--drive-tune", "-1", "--drive-seed", "-4"})
                     .any());
    // Each of these must count alone. 0 is a given value, and so is a word that was not
    // understood, such as the gearbox "bad".
    const std::vector<std::vector<std::string>> each = {
        {"--drive-car", "X"},         {"--drive-tune", "0"},          {"--drive-gearbox", "bad"},
        {"--drive-course", "C1In"},   {"--drive-mode", "story"},      {"--drive-traffic", "off"},
        {"--drive-rival", "R"},       {"--drive-seed", "0"},          {"--drive-card", "on"},
        {"--drive-view", "x"},        {"--drive-story-loss", "0"},    {"--drive-ghost", "G"},
        {"--drive-ghost-tune", "0"},  {"--drive-target-stage", "0"},  {"--drive-ghost-crown", "off"},
        {"--drive-ghost-hours", "0"}, {"--drive-ghost-lose", "0"},    {"--drive-vs-noboost", "0"},
        {"--drive-vs-rival", "0,0,C"}};
    for (const auto& args : each) EXPECT_TRUE(parse(args).any()) << args[0];
    // --drive-vs-self sets the mode as well; its PCB counts on its own.
    auto self = parse({"--drive-vs-self", "0,0"});
    self.mode.clear();
    EXPECT_TRUE(self.any());
}

}  // namespace
