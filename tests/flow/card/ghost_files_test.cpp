/*
 * Runs the ghost file functions on real files in temporary folders and checks the paths they give,
 * the files they remove and the lines they log. A FlowContext carries the state between the calls:
 * card_path decides the ghost folder, and ghost_race_prepare leaves its results in sampling_out,
 * own_run, own_habit and pick.ghost_path. ghost_temp_file and drop_race_files work from
 * sampling_out, so it has to be set before them. The work folder is set outside the context and
 * outlives a test, so whoever sets it also resets it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/card/ghost_files.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

// A run file's header: magic, merge count, tune power, tune handling (little-endian words), then a body.
std::string run_file(uint32_t magic, uint32_t merges, uint32_t power, uint32_t handling) {
    std::string bytes;
    // Shifting out the lowest byte first gives the same file on any host: a power of 10 becomes 0A
    // 00 00 00. Four words and the 4-byte body make 20 bytes, the size the log line below must
    // name.
    for (uint32_t w : {magic, merges, power, handling})
        for (int i = 0; i < 4; ++i) bytes += char((w >> (8 * i)) & 0xFF);
    return bytes + "body";
}

TEST(GhostFiles, NamesAndPathsWithAndWithoutACardFile) {
    FlowContext ctx;
    ctx.card_path = "/x/cards/123.json";
    EXPECT_EQ(ghost_dir(ctx), "/x/cards/123.ghosts");
    // The stored name starts at the card file's own folder, not at the root, and ghost_file_path
    // puts that folder back in front. A name that is already absolute passes through as it is.
    EXPECT_EQ(ghost_file_name(ctx, "PLC_A", "C1In_Kandabashi"), "123.ghosts/PLC_A_C1In_Kandabashi.sampling");
    EXPECT_EQ(ghost_file_path(ctx, "123.ghosts/PLC_A_C1In_Kandabashi.sampling"),
              "/x/cards/123.ghosts/PLC_A_C1In_Kandabashi.sampling");
    EXPECT_EQ(ghost_file_path(ctx, "/elsewhere/a.sampling"), "/elsewhere/a.sampling");
    EXPECT_EQ(ghost_file_path(ctx, ""), "");
    // A key with a folder separator cannot lead the stored name out of the ghost folder.
    EXPECT_EQ(ghost_file_name(ctx, "../PLC_A", "x/y"), "123.ghosts/.._PLC_A_x_y.sampling");

    // The dot parts are resolved before the folder name is built, so two spellings of one card
    // path lead to one ghost folder.
    ctx.card_path = "/x/cards/../cards/./7.json";
    EXPECT_EQ(ghost_dir(ctx), "/x/cards/7.ghosts");

    test::TempDir work;
    set_work_dir(work.path());
    // Without a card file there is no folder to be relative to: the ghosts go to the work folder
    // and the stored name is the full path, which ghost_file_path must hand back unchanged.
    ctx.card_path.clear();
    EXPECT_EQ(ghost_dir(ctx), fs::path(work.path() + "/ghosts").lexically_normal().string());
    const std::string name = ghost_file_name(ctx, "PLC_A", "C1");
    EXPECT_EQ(name, ghost_dir(ctx) + "/PLC_A_C1.sampling");
    EXPECT_EQ(ghost_file_path(ctx, name), name);
    set_work_dir("");
}

TEST(GhostFiles, TempFilesAndEpisodeIndex) {
    FlowContext ctx;
    EXPECT_EQ(ghost_temp_file(ctx, false), "");
    ctx.sampling_out = "/g/race_5.sampling";
    EXPECT_EQ(ghost_temp_file(ctx, false), "/g/race_5.run");
    EXPECT_EQ(ghost_temp_file(ctx, true), "/g/race_5.habit");
    // The text is read as a decimal number, less one, wrapped into 0 to 99: "081" gives 80 in
    // spite of its leading zero, "0" gives -1 and so 99, "101" gives 100 and so 0.
    for (auto [text, index] : {std::pair{"0", 99}, std::pair{"081", 80}, std::pair{"100", 99}, std::pair{"101", 0}}) {
        ctx.story_episode = text;
        EXPECT_EQ(story_episode_index(ctx), index) << text;
    }
}

// A card file's folder and a work folder, with a car whose own run fits the race. Each test starts
// from a state in which the run is given and changes what it is about.
class GhostPrepare : public ::testing::Test {
protected:
    void SetUp() override {
        set_work_dir(work_.path());
        ctx_.card_path = cards_.file("5.json");
        ctx_.mode = 3;
        ctx_.pick.ramp = "C1In_Kandabashi";
        // Two picks are part of what gets the own run into the race; with one pick it stays out,
        // as a test below shows.
        ctx_.picks.resize(2);
        FlowCar& car = ctx_.card.cars.at(0);
        car.tune_power = 10, car.tune_handling = 8;
        // The entry's ramp is the picked one and its tune 10/8 is the car's. Of the three files it
        // names just the run is written here; the sampling and habit files do not exist.
        car.ghosts.push_back({"C1In_Kandabashi", "5.ghosts/own.sampling", "5.ghosts/own.run", "5.ghosts/own.habit", 10, 8, 90000});
        test::write_text(cards_.file("5.ghosts/own.run"), run_file(kRunFileMagic, 3, 10, 8));
    }
    void TearDown() override { set_work_dir(""); }

    test::TempDir work_, cards_;
    FlowContext ctx_;
};

TEST_F(GhostPrepare, GivesTheOwnRunOnlyWithItsTuneInAPhantomRace) {
    // Captures stderr for one call at a time, so a log holds the lines of that prepare and none of
    // an earlier one.
    const auto prepare = [this] {
        testing::internal::CaptureStderr();
        ghost_race_prepare(ctx_);
        return testing::internal::GetCapturedStderr();
    };
    const std::string stale = work_.file("data/Kova/ytPhantomPlayerRun.bin");
    const std::string run = cards_.file("5.ghosts/own.run");
    // A leftover in the work folder must go even though this prepare has a run of its own to give.
    test::write_text(stale, "old");
    std::string log = prepare();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_NE(log.find("flow: removed a stale " + stale + "\n"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_directory(cards_.file("5.ghosts")));
    EXPECT_EQ(fs::path(ctx_.sampling_out).parent_path(), fs::path(cards_.file("5.ghosts")));
    // rfind with position 0 can match at the start alone, so this is a prefix test. The prefix
    // matters: the cleanup of leftover race files goes by it.
    EXPECT_EQ(fs::path(ctx_.sampling_out).filename().string().rfind("race_", 0), 0u);
    EXPECT_EQ(ctx_.own_run, run);
    // The habit path is handed on although no such file was written; the run file is what decides.
    EXPECT_EQ(ctx_.own_habit, cards_.file("5.ghosts/own.habit"));
    EXPECT_NE(log.find("flow: phantom MySet: the car's own run " + run + " (20 bytes, 3 merges), habit " +
                       cards_.file("5.ghosts/own.habit") + "\n"),
              std::string::npos)
        << log;

    // What keeps the own run from the race, each with its line.
    struct Case {
        const char* what;
        // An override of -1 leaves the car's own handling in force. An override of 9 wins over the
        // car's 8, so the run's H8 no longer fits.
        int handling_override, handling;
        std::string file;  // the run file's bytes
        std::string line;
    };
    const std::string mismatch = "flow: phantom MySet: " + run + " is P10 H8, the car P10 H9: not given\n";
    const std::string no_run = "flow: phantom MySet: " + run + " is not a run file\n";
    // The first two cases reach the same P10 H9 by different ways and so share a line. "short" is
    // 5 bytes, less than the 16 of the header, and is refused like a wrong magic.
    const Case cases[] = {
        {"the car races 10/9 now", 9, 8, run_file(kRunFileMagic, 3, 10, 8), mismatch},
        {"the car was tuned since", -1, 9, run_file(kRunFileMagic, 3, 10, 8), mismatch},
        {"another magic", -1, 8, run_file(0x123456, 3, 10, 8), no_run},
        {"too short", -1, 8, "short", no_run},
    };
    for (const Case& c : cases) {
        ctx_.tune_handling_override = c.handling_override;
        ctx_.card.cars[0].tune_handling = c.handling;
        test::write_text(run, c.file);
        log = prepare();
        // The prepare before the loop had set both paths, so empty ones here also show that a
        // refused run clears what the last race left.
        EXPECT_EQ(ctx_.own_run, "") << c.what;
        EXPECT_EQ(ctx_.own_habit, "") << c.what;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(log.find("removed a stale"), std::string::npos) << c.what << ": nothing stale left\n" << log;
    }
}

TEST_F(GhostPrepare, OneGhostGetsAFreshOutputButNoOwnRun) {
    ctx_.picks.resize(1);
    ghost_race_prepare(ctx_);
    const std::string first = ctx_.sampling_out;
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(ctx_.own_run, "");
    // The second call follows at once, so a name made from whole seconds alone could repeat; the
    // output must still be a new one.
    ghost_race_prepare(ctx_);
    EXPECT_NE(ctx_.sampling_out, first);
}

// Race files an earlier run left (it ended before its race's result) go at the next start of the card's
// ghost race; the car's ghosts and anything not named as a race's file stay.
TEST_F(GhostPrepare, RemovesTheRaceFilesAnEarlierRunLeftAndNothingElse) {
    const std::string dir = cards_.file("5.ghosts/");
    // What counts as a race's file: "race_", then digits, then one of the three endings.
    const std::string left[] = {"race_123.sampling", "race_123.run", "race_123.habit", "race_9.sampling"};
    // Near misses, each failing one part of that pattern: a letter among the digits, no digits at
    // all, another ending, something before "race_". own.run already exists from SetUp and is not
    // overwritten, so it remains a valid run file.
    const std::string kept[] = {"own.run", "PLC_A_C1In_Kandabashi.sampling", "race_x1.sampling", "race_.run",
                                "race_12.txt", "a_race_12.habit"};
    for (const std::string& name : left) test::write_text(dir + name, "recorded");
    for (const std::string& name : kept)
        if (!fs::exists(dir + name)) test::write_text(dir + name, "kept");
    // The name fits the pattern, but a folder is neither removed nor counted: the log line below
    // still says 4.
    fs::create_directories(dir + "race_7.run");  // not a file: left alone
    testing::internal::CaptureStderr();
    ghost_race_prepare(ctx_);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("flow: removed 4 race file(s) an earlier run left in " + cards_.file("5.ghosts") + "\n"),
              std::string::npos)
        << err;
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(dir + name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir + name)) << name;
    EXPECT_TRUE(fs::is_directory(dir + "race_7.run"));
    EXPECT_EQ(fs::path(ctx_.sampling_out).parent_path(), fs::path(cards_.file("5.ghosts")));

    // The race's own files, left without a result: all three go and sampling_out is emptied.
    const std::string race[] = {ctx_.sampling_out, ghost_temp_file(ctx_, false), ghost_temp_file(ctx_, true)};
    for (const std::string& path : race) test::write_text(path, "recorded");
    drop_race_files(ctx_);
    for (const std::string& path : race) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(ctx_.sampling_out, "");
    drop_race_files(ctx_);  // nothing left to drop
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir + name)) << name;
}

// A single rival's trail the race could not take is dropped before the race: the rival is then the race
// logic's own target. A good trail of the rival's ramp is kept.
TEST_F(GhostPrepare, ARivalsTrailTheRaceCannotTakeIsDroppedBeforeTheRace) {
    // With no picks in the list the rival is ctx_.pick alone.
    ctx_.picks.clear();
    const std::string path = cards_.file("5.ghosts/rival.sampling");
    test::TrailFile nan_lateral;
    nan_lateral.areas = {"AREA_02"};
    nan_lateral.ramp = ctx_.pick.ramp;
    nan_lateral.records = test::drive_samples(5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Just the fourth of five records is spoiled, and the ramp is right, so a check that stopped
    // at the first record would let this trail through. It has to happen before trail_file_bytes
    // turns the records into the file.
    std::memcpy(nan_lateral.records[3].data() + 4, &nan, 4);
    const std::vector<uint8_t> bad = test::trail_file_bytes(nan_lateral);
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
        const char* why;    // null: raced
    };
    const Case cases[] = {
        {"a good trail of its ramp", test::ramp_trail(ctx_.pick.ramp), nullptr},
        {"another ramp's", test::ramp_trail("C1Out_Shibakouen"), "it starts on another ramp"},
        {"a lateral NaN", std::string(bad.begin(), bad.end()), "a road position that is not finite or out of range"},
        {"larger than a race takes", test::ramp_trail(ctx_.pick.ramp, 0, 6300), "larger than a race takes"},
        {"no file", "", "not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case's file would otherwise still lie there for the case without one.
        fs::remove(path);
        if (!c.bytes.empty()) test::write_text(path, c.bytes);
        // Set anew each time, since a refusal empties it.
        ctx_.pick.ghost_path = path;
        testing::internal::CaptureStderr();
        ghost_race_prepare(ctx_);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ctx_.pick.ghost_path, c.why ? "" : path);
        const std::string line = "flow: ghost trail " + path + " refused (" + (c.why ? c.why : "") +
                                 "): the race logic's own target\n";
        EXPECT_EQ(log.find(line) != std::string::npos, c.why != nullptr) << log;
    }
}

// The trails a play downloaded ("net_" names in the ghost folder) go at the play's end; what the card names,
// the race's own files and anything else stay. The first download of a run into a folder removes what an
// earlier run downloaded there; later downloads of the same run leave the play's files alone.
TEST_F(GhostPrepare, DownloadedTrailsGoAtThePlaysEndAndBeforeARunsFirstDownload) {
    const std::string dir = cards_.file("5.ghosts/");
    // This trail has a downloaded trail's name, but the card refers to it, so removing it would
    // leave the car's ghost without its file.
    ctx_.card.cars.at(0).ghosts.push_back({"C1In_Shiodome", "5.ghosts/net_car9_path3.sampling", "", "", 1, 1, 1});
    const std::string downloaded[] = {"net_car11_path3.sampling", "net_crown_car7_area0.sampling",
                                      "net_expedition_car700_trail5.sampling", "net_opponent600_trail4242.sampling"};
    // The last two miss the pattern: one has another ending, the other begins with "net" but not
    // with "net_".
    const std::string kept[] = {"net_car9_path3.sampling", "own.run", "PLC_A_C1In_Kandabashi.sampling",
                                "race_12.sampling", "net_car11_path3.run", "network.sampling"};
    // Downloaded files are written again on each call, so the same names can play the play's
    // files, an earlier run's and this run's in turn.
    const auto write_all = [&] {
        for (const std::string& name : downloaded) test::write_text(dir + name, "downloaded");
        for (const std::string& name : kept)
            if (!fs::exists(dir + name)) test::write_text(dir + name, "kept");
    };
    write_all();
    testing::internal::CaptureStderr();
    remove_downloaded_trails(ctx_);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("flow: removed 4 downloaded trail(s) from " + cards_.file("5.ghosts") + "\n"), std::string::npos)
        << log;
    for (const std::string& name : downloaded) EXPECT_FALSE(fs::exists(dir + name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir + name)) << name;

    write_all();
    // Asking for the folder has a side effect: the first call clears the old downloads there, and
    // the call further down, for the same folder, must leave the new ones alone.
    EXPECT_EQ(ghost_download_dir(ctx_), cards_.file("5.ghosts"));
    for (const std::string& name : downloaded) EXPECT_FALSE(fs::exists(dir + name)) << "an earlier run's " << name;
    write_all();
    EXPECT_EQ(ghost_download_dir(ctx_), cards_.file("5.ghosts"));
    for (const std::string& name : downloaded) EXPECT_TRUE(fs::exists(dir + name)) << "this run's " << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir + name)) << name;
}

}  // namespace
}  // namespace vl
