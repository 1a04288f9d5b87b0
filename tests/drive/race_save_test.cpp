/*
 * Feeds RaceSave small configuration logs written on the spot and checks the files it leaves in
 * the save folder and the lines it prints to stderr. A save goes through begin, which opens the
 * file from the log's INIT record, then one step per input, then finish, which ends the file and
 * reports the outcome. SaveFixture supplies the folder, the time zone and the switch through
 * environment variables, which have to be in place before begin. The results are read back from
 * disk with the trace and input readers, so the saves are also tested as replay input.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/file_replace.h"
#include "drive/race_save.h"
#include "drive/trace_log.h"
#include "fixtures/input_scripts.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"

namespace fs = std::filesystem;
using vl::RaceSave;
using vl::test::ScopedEnv;
using vl::test::TempDir;
using vl::test::TraceRecord;

namespace {

// With TZ set to UTC this second gives the prefix 20240601-120000 that the expected names below
// spell out.
constexpr std::time_t kNoon = 1717243200;  // 2024-06-01 12:00:00 UTC

// Builds an INIT payload of n stamped bytes with the race mode at offset 112 and the episode at
// offset 124, the two values that end up in a save's name.
std::vector<uint8_t> init_payload(int32_t mode, int32_t episode, uint32_t n = 1128) {
    std::vector<uint8_t> p = vl::test::stamped_payload(n, 1, 0, 0, 0x33);
    // The episode ends at byte 124 + 4 = 128. A shorter payload gets neither value, which keeps
    // the copies inside the buffer when a test asks for 127 bytes.
    if (n >= 128) {
        std::memcpy(p.data() + 112, &mode, 4);
        std::memcpy(p.data() + 124, &episode, 4);
    }
    return p;
}

// A save folder of its own, UTC names, saving switched on.
struct SaveFixture : ::testing::Test {
    // Declared first because the initialiser of save_dir calls dir.file, and members are built in
    // the order of their declaration.
    TempDir dir;
    ScopedEnv save_dir{"VL_RACE_SAVE_DIR", dir.file("races")};
    ScopedEnv tz{"TZ", "UTC"};
    // Unset, so that set_enabled in the constructor decides; a value of on or off from the
    // caller's shell would override it.
    ScopedEnv sw{"VL_RACE_SAVE", std::nullopt};
    SaveFixture() {
        // The members are built before this body runs, so TZ already says UTC when the C library
        // rereads it here.
        tzset();
        RaceSave::set_enabled(true);
    }
    ~SaveFixture() override { tzset(); }

    // Writes the records as a trace file beside the races folder, not in it, so the log is not
    // counted among the saves. A second call with the same name replaces the first log.
    std::string config_log(const std::vector<TraceRecord>& records, const std::string& name = "config.bin") {
        vl::test::write_bytes(dir.file(name), vl::test::trace_bytes(records));
        return dir.file(name);
    }
    // Gives the names in the save folder in sorted order. Save names start with date and time, so
    // among them this is also oldest first. The folder must exist, or the iterator throws.
    std::vector<std::string> saves() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.file("races"))) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Only the exact words on and off beat the argument. With the variable unset, or set to another
// word such as yes, enabled() gives back what set_enabled was told.
TEST(RaceSaveSwitch, EnvironmentOverridesOnlyWithOnOrOff) {
    struct Case {
        std::optional<std::string> env;
        bool arg, want;
    };
    const Case cases[] = {{std::nullopt, true, true}, {std::nullopt, false, false}, {"on", false, true},
                          {"off", true, false},        {"yes", false, false},        {"yes", true, true}};
    for (const Case& c : cases) {
        ScopedEnv env("VL_RACE_SAVE", c.env);
        RaceSave::set_enabled(c.arg);
        EXPECT_EQ(RaceSave::enabled(), c.want) << c.env.value_or("(unset)") << " " << c.arg;
    }
}

TEST_F(SaveFixture, NamesCarryTheModeEpisodeAndAFreeCounter) {
    struct Case {
        int32_t mode, episode;
        const char* name;
    };
    // The rows build on each other, since they share one folder and one second. The first three
    // ask for the same name and get no suffix, then _2, then _3. The counter belongs to the whole
    // name, so the vs row starts without one again. Episodes are padded to three digits but not
    // cut, as 1234 shows. Modes 8 and 0 both map to race, so the last row gets _2.
    const Case cases[] = {{3, 9, "20240601-120000_story_009.bin"}, {3, 9, "20240601-120000_story_009_2.bin"},
                          {3, 9, "20240601-120000_story_009_3.bin"}, {3, 1234, "20240601-120000_story_1234.bin"},
                          {4, 9, "20240601-120000_vs.bin"},          {5, 0, "20240601-120000_ta.bin"},
                          {6, 0, "20240601-120000_ghost.bin"},       {7, 0, "20240601-120000_phantom.bin"},
                          {8, 0, "20240601-120000_race.bin"},        {0, 0, "20240601-120000_race_2.bin"}};
    for (const Case& c : cases) {
        RaceSave save;
        save.begin(config_log({{1, 0, 0, init_payload(c.mode, c.episode)}}), kNoon);
        EXPECT_EQ(fs::path(save.path()).filename(), c.name);
        EXPECT_TRUE(RaceSave::is_save_name(c.name)) << c.name;
    }
    // Near misses, each wrong in one respect: no save pattern at all, an extra extension, an
    // unknown mode word, the hyphen one digit early, an empty number, and too many number groups.
    // Pruning deletes by this test, so a name wrongly accepted would put a user's file at risk.
    for (const char* other : {"notes.bin", "20240601-120000_story_009.bin.bak", "20240601-120000_other.bin",
                              "2024060-1120000_ta.bin", "20240601-120000_ta_.bin", "20240601-120000_ta_1_2_3.bin"})
        EXPECT_FALSE(RaceSave::is_save_name(other)) << other;
}

TEST_F(SaveFixture, SaveHoldsTheInitRecordAndEveryInputAndReplaysThem) {
    // The configuration log's first record is not the INIT record, and its INIT is longer and not at frame 0.
    const auto init = init_payload(5, 0, 1200);
    const std::string log = config_log({{10, 0, 0, std::vector<uint8_t>(8)}, {1, 0, 7, init}});
    const auto inputs = vl::test::script_gear_taps(120, 7, 5);

    RaceSave save;
    ::testing::internal::CaptureStderr();
    save.begin(log, kNoon);
    ASSERT_TRUE(save.is_open());
    // Bytes before the first input: 8 ahead of the first record, 12 of record header and the 1200
    // of the INIT payload. An input record takes 12 + 24 = 36, so the file has 1220 bytes after
    // step 59 and 1220 + 2160 = 3380 after step 60.
    const uint64_t head = 8 + 12 + 1200;
    for (int i = 0; i < 120; ++i) {
        save.step(inputs[i].bytes());
        // Flushed once a second of race time, after steps 60 and 120.
        if (i == 58 || i == 59) {
            EXPECT_EQ(fs::file_size(save.path()), i == 58 ? head : head + 60 * 36) << "after step " << i + 1;
        }
    }
    // Measured before finish: the flush at step 120 has already put 1220 + 4320 = 5540 bytes in
    // the file.
    EXPECT_EQ(fs::file_size(save.path()), head + 120 * 36);
    // Copied while the save is open, so the checks below do not depend on what path() gives after
    // the end.
    const std::string path = save.path();
    save.finish();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("race save: " + path + " (replay: vorlyn --drive FILE --drive-inputs)\n"), std::string::npos);
    EXPECT_NE(err.find("race save: " + path + ": 120 steps\n"), std::string::npos);

    const auto records = vl::test::read_trace_file(path);
    ASSERT_EQ(records.size(), 121u);
    // The INIT record moves from frame 7 of the log to frame 0 of the save, with its 1200 bytes
    // unchanged.
    EXPECT_EQ(records[0], (TraceRecord{1, 0, 0, init}));
    // Input records have kind 2 and count frames from 1, so the input at index 119 is found at
    // frame 120.
    EXPECT_EQ(records[120], (TraceRecord{2, 0, 120, vl::test::input_payloads(inputs)[119]}));
    EXPECT_EQ(vl::kova_log_inputs(path), inputs);
}

TEST_F(SaveFixture, PruningKeepsTheNewestTwentySavesAndNoOtherFiles) {
    const std::string log = config_log({{1, 0, 0, init_payload(5, 0)}});
    fs::create_directories(dir.file("races"));
    // Two of these names sort before every real save, so pruning that took the first names in the
    // folder without checking them would delete these.
    const char* others[] = {"aaa.bin", "00000000-000000_ghost.dat", "19990101-000000_mine.bin"};
    for (const char* o : others) vl::test::write_text(dir.file("races/") + o, "not a save");
    fs::create_directories(dir.file("races/20000101-000000_ta.bin"));  // a folder is never deleted either
    // The new save counts towards the twenty. 19 old ones and the new one make 20 and nothing
    // goes; 25 and the new one make 26 and six go.
    for (int kept : {19, 25}) {
        for (const auto& e : fs::directory_iterator(dir.file("races")))
            if (RaceSave::is_save_name(e.path().filename()) && e.is_regular_file()) fs::remove(e.path());
        for (int i = 0; i < kept; ++i) {
            char name[64];
            // The index fills the time field, so the names sort in the order of i, and the 2023
            // date makes them older than the save begun at kNoon.
            std::snprintf(name, sizeof name, "races/20230101-%06d_ta.bin", i);
            vl::test::write_text(dir.file(name), "old");
        }
        RaceSave save;
        save.begin(log, kNoon);
        save.finish();
        auto names = saves();
        for (const char* o : others) EXPECT_TRUE(std::count(names.begin(), names.end(), o)) << o;
        EXPECT_TRUE(fs::is_directory(dir.file("races/20000101-000000_ta.bin")));
        std::vector<std::string> left;
        for (const auto& n : names) {
            if (RaceSave::is_save_name(n) && fs::is_regular_file(dir.file("races/" + n))) left.push_back(n);
        }
        EXPECT_EQ(left.size(), 20u);
        // The oldest go: with 25 old saves the first six names are gone.
        EXPECT_EQ(left.front(), kept == 19 ? "20230101-000000_ta.bin" : "20230101-000006_ta.bin");
        EXPECT_EQ(left.back(), "20240601-120000_ta.bin");
        fs::remove(dir.file("races/20240601-120000_ta.bin"));
    }
}

TEST_F(SaveFixture, NoUsableInitRecordMeansNoSave) {
    struct Case {
        std::vector<TraceRecord> records;
        bool saved;
    };
    // The rows are a log without an INIT record, an INIT one byte too short to hold the episode,
    // and the shortest one that is accepted.
    const Case cases[] = {
        {{{2, 0, 1, std::vector<uint8_t>(24)}}, false},
        {{{1, 0, 0, init_payload(5, 0, 127)}}, false},
        {{{1, 0, 0, init_payload(5, 0, 128)}}, true},
    };
    for (const Case& c : cases) {
        RaceSave save;
        ::testing::internal::CaptureStderr();
        const std::string log = config_log(c.records);
        save.begin(log, kNoon);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(save.is_open(), c.saved);
        // Compares two truths: the line must be there when nothing is saved and must be missing
        // when a save was opened.
        EXPECT_EQ(err.find("race save: no SConfigPlay in " + log + ", the race is not saved\n") != std::string::npos,
                  !c.saved);
        save.finish();
    }
    // The switch turned off by the environment wins over set_enabled(true), so begin opens nothing
    // even with a good log.
    ScopedEnv off("VL_RACE_SAVE", "off");
    RaceSave::set_enabled(true);
    RaceSave save;
    save.begin(config_log({{1, 0, 0, init_payload(5, 0)}}), kNoon + 1);
    EXPECT_FALSE(save.is_open());
    // The folder exists because the 128 byte row was saved; a file written by the switched off
    // save would raise the count to 2.
    EXPECT_EQ(saves().size(), 1u) << "only the one save of the table";
}

// A save folder that is a file, or lies below one: the save cannot be created, one line says so, and the race's
// steps and end write nothing.
TEST_F(SaveFixture, ASaveThatCannotBeCreatedIsReportedAndTheRaceGoesOnUnsaved) {
    vl::test::write_text(dir.file("plain"), "not a folder");
    const std::string log = config_log({{1, 0, 0, init_payload(5, 0)}});
    for (const std::string& folder : {dir.file("plain"), dir.file("plain/races")}) {
        ScopedEnv to("VL_RACE_SAVE_DIR", folder);
        RaceSave save;
        ::testing::internal::CaptureStderr();
        save.begin(log, kNoon);
        const std::string opened = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(opened.find("race save: cannot write " + folder + "/20240601-120000_ta.bin\n"), std::string::npos)
            << opened;
        EXPECT_FALSE(save.is_open()) << folder;
        EXPECT_EQ(save.path(), "") << folder;
        ::testing::internal::CaptureStderr();
        const std::array<uint8_t, 24> input{};
        // step and finish must be harmless on a save that never opened, so the race loop need not
        // ask is_open first.
        save.step(input.data());
        save.finish();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << folder;
    }
    EXPECT_EQ(vl::test::read_text(dir.file("plain")).value_or(""), "not a folder");
}

TEST_F(SaveFixture, AFailedWriteIsReportedAndTheFileKeepsWholeRecordsOnly) {
    const std::string log = config_log({{1, 0, 0, init_payload(5, 0)}});
    const auto inputs = vl::test::script_steering_sine(120, 50);
    // A file-size limit stands in for a full disk: writes beyond it fail with EFBIG.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error code,
    // which is the path under test.
    auto* old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 1148 + 2520 + 10 = 3678 bytes. The flush at step 60 ends at 3308 and fits; the one at step
    // 120 would end at 5468 and does not. Only the soft limit is lowered, so it can be raised
    // again without privileges.
    small.rlim_cur = 8 + 12 + 1128 + 70 * 36 + 10;  // inside the 71st input record

    RaceSave save;
    ::testing::internal::CaptureStderr();
    save.begin(log, kNoon);
    // Set after begin, and lifted again before the results are read, because the limit holds for
    // the whole process.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const auto& in : inputs) save.step(in.bytes());
    const std::string path = save.path();
    save.finish();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err.find(": 120 steps"), std::string::npos) << err;
    // The line counts the 120 steps taken, not the 70 inputs that can be read back.
    EXPECT_NE(err.find("race save: " + path + ": writing failed after 120 steps"), std::string::npos) << err;
    const auto kept = vl::kova_log_inputs(path);
    ASSERT_EQ(kept.size(), 70u);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), inputs.begin()));
}

}  // namespace

// A save is said kept only once it is on the disk: its bytes synced and then its folder, at the end of the
// race. Either sync failing (a disk that turns read-only soon after) is the writing failure line, never the
// line of a kept save.
TEST_F(SaveFixture, ASaveIsSaidKeptOnlyOnceItAndItsFolderAreSynced) {
    const std::string log = config_log({{1, 0, 0, init_payload(5, 0)}});
    const std::array<uint8_t, 24> input{};
    const struct {
        std::optional<vl::ReplaceCall> fails;
        std::string said;
    } cases[] = {
        {std::nullopt, ": 3 steps\n"},
        {vl::ReplaceCall::sync_file, ": writing failed after 3 steps (Input/output error); the save is incomplete\n"},
        {vl::ReplaceCall::sync_folder, ": writing failed after 3 steps (Input/output error); the save is incomplete\n"},
    };
    for (const auto& c : cases) {
        RaceSave save;
        ::testing::internal::CaptureStderr();
        save.begin(log, kNoon);
        const std::string path = save.path();
        std::vector<vl::ReplaceCall> calls;
        // Installed after begin, so it sees just the calls made from the steps and the end.
        // Returning 0 lets a call go ahead, and an errno value makes it fail. The folder's sync is
        // also reported under the save's own path.
        vl::set_replace_hook([&](vl::ReplaceCall call, const std::string& file) {
            EXPECT_EQ(file, path);
            calls.push_back(call);
            // An empty optional equals no call, so the first row fails nothing.
            return call == c.fails ? EIO : 0;
        });
        for (int i = 0; i < 3; ++i) save.step(input.data());
        save.finish();
        // Removed before the next round, since the hook refers to locals of this one.
        vl::set_replace_hook({});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("race save: " + path + c.said), std::string::npos) << err;
        // The order matters as well as the calls: the file's bytes are synced before the folder
        // entry that leads to them.
        if (!c.fails) EXPECT_EQ(calls, (std::vector<vl::ReplaceCall>{vl::ReplaceCall::sync_file, vl::ReplaceCall::sync_folder}));
    }
}
