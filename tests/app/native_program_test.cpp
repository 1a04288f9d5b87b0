// The real program racing on the program's own race logic: a game folder whose logic module is the race kit's,
// a template of the kit's race, and `vorlyn --drive` with no logic host to be found. The race must run
// natively from its Init on, to its end or the frames asked for, and keep its race save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "drive/trace_log.h"
#include "fixtures/trace_stream.h"
#include "fixtures/race_kit.h"
#include "race_runs.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::RaceKit;
using test::RaceMode;

// A synthetic game folder around the kit's module and data/Kova, and the kit's race as a template.
struct NativeFolder {
    explicit NativeFolder(RaceMode mode) : kit(mode) {
        test::GameFolderOptions options;
        options.race_module = kit.module_path();
        // The kit's course lies off the stage's road: the first section's outline takes in all of it.
        options.extra_outlines = {{-1e6f, -1e6f, 1e6f, 1e7f}};
        race_module = test::write_game_folder(game, options).race_module;
        std::string error;
        written = test::write_race_template(kit, template_path(), &error);
        if (!written) ADD_FAILURE() << error;
    }
    std::string template_path() const { return work.file("native_race.kova"); }
    std::string saves() const { return work.file("saves"); }

    RaceKit kit;
    test::FakeGame game;
    test::TempDir work;
    bool race_module = false, written = false;
};

std::vector<std::string> saves_in(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".bin") found.push_back(e.path().string());
    return found;
}

// The number after `head` in the log's first line holding it; -1 when there is none.
long number_after(const std::string& log, const std::string& head) {
    const size_t at = log.find(head);
    return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + head.size(), nullptr, 10);
}

struct NativeCase {
    RaceMode mode;
    int frames;  // --drive-frames
    bool ends;    // the race reaches its end (goal or time up) within them
    bool rivals;  // the race has rival cars to show (the phantoms)
};

void PrintTo(const NativeCase& c, std::ostream* os) {
    *os << test::race_mode_name(c.mode) << " " << c.frames << (c.ends ? " to its end" : " frames");
}

class NativeProgramRace : public ::testing::TestWithParam<NativeCase> {};

TEST_P(NativeProgramRace, RunsNativelyWithoutTheHostAndKeepsItsSave) {
    const NativeCase& c = GetParam();
    NativeFolder f(c.mode);
    ASSERT_TRUE(f.race_module && f.written);
    // A host program that is not there: the race can only have run natively.
    const std::string no_host = f.work.file("no_kova_rire");
    const std::string trace = f.work.file("race.trace");
    const test::RaceRun run = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", std::to_string(c.frames),
         "--drive-helper", no_host},
        {"VL_RACE_SAVE=on", "VL_RACE_SAVE_DIR=" + f.saves(), "VL_QUIT_AFTER_PICTURES=3", "VL_DRIVE_RECORD=" + trace},
        f.work.path());
    const std::string& log = run.err;
    EXPECT_EQ(run.status, 0) << log;
    EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    EXPECT_NE(log.find("drive: native simulation (port/src/sim), native Init:"), std::string::npos) << log;
    for (const char* helper : {"drive: falling back", "drive: the helper runs", "drive: native Exec stopped",
                               "drive: cannot start", "from the helper's Init"})
        EXPECT_EQ(log.find(helper), std::string::npos) << helper << "\n" << log;

    // Every frame asked for ran before the scene (a race goes on past its end until the flow ends it).
    const std::string head = "drive: " + f.template_path() + ", stage ";
    const size_t line = log.find(head);
    ASSERT_NE(line, std::string::npos) << log;
    const std::string drive_line = log.substr(line, log.find('\n', line) - line);
    EXPECT_EQ(number_after(drive_line, ", frame "), c.frames) << drive_line;
    EXPECT_EQ(drive_line.find("(the simulation has ended)"), std::string::npos) << drive_line;
    const long steps = number_after(log, "drive: simulation native: ");
    EXPECT_GE(steps, c.frames) << log;

    // The race's states as its trace gives them: the countdown, racing, then its end (goal or time up) or not.
    std::set<int> states;
    uint32_t last = 0;
    bool rival_effects = false;
    for (const test::TraceRecord& r : test::read_trace_file(trace)) {
        last = std::max(last, r.frame);
        if (r.kind == kTracePlayState && !r.payload.empty()) states.insert(r.payload[0]);
        rival_effects = rival_effects || r.kind == kTraceRivalEffect;
    }
    EXPECT_GE(last, uint32_t(c.frames));
    EXPECT_EQ(states.count(1), 1u) << "the start's countdown";
    EXPECT_EQ(states.count(2), 1u) << "racing";
    EXPECT_EQ(states.count(6) + states.count(8) != 0, c.ends) << "the race's end";
    EXPECT_EQ(rival_effects, c.rivals) << "the rivals' effects";

    // The save holds the race's configuration and every step it ran.
    const std::vector<std::string> saves = saves_in(f.saves());
    ASSERT_EQ(saves.size(), 1u) << log;
    std::vector<uint8_t> config;
    ASSERT_TRUE(kova_log_config(saves[0], config)) << saves[0];
    ASSERT_GE(config.size(), f.kit.config.bytes.size());
    EXPECT_TRUE(std::equal(f.kit.config.bytes.begin(), f.kit.config.bytes.end(), config.begin()))
        << "the save starts from the template's configuration";
    EXPECT_EQ(long(kova_log_inputs(saves[0]).size()), steps) << log;
}

// The Init record carries the addresses of the race's link buffers: they differ from process to process.
std::vector<test::TraceRecord> without_link_buffers(std::vector<test::TraceRecord> records) {
    for (test::TraceRecord& r : records)
        if (r.kind == kTraceInit && r.payload.size() >= 112) std::fill(r.payload.begin() + 72, r.payload.begin() + 112, 0);
    return records;
}

TEST(NativeProgramRace, ItsSaveReplaysNativelyToTheSameRace) {
    NativeFolder f(RaceMode::time_attack);
    ASSERT_TRUE(f.race_module && f.written);
    const std::string no_host = f.work.file("no_kova_rire");
    const std::string first = f.work.file("race.trace"), again = f.work.file("replayed.trace");
    const std::string frames = "1000";  // past the race's goal
    const test::RaceRun race = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", frames, "--drive-helper", no_host},
        {"VL_RACE_SAVE=on", "VL_RACE_SAVE_DIR=" + f.saves(), "VL_QUIT_AFTER_PICTURES=3", "VL_DRIVE_RECORD=" + first},
        f.work.path());
    ASSERT_EQ(race.status, 0) << race.err;
    const std::vector<std::string> saves = saves_in(f.saves());
    ASSERT_EQ(saves.size(), 1u) << race.err;

    const test::RaceRun replay = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", saves[0], "--drive-inputs", "--drive-frames", frames, "--drive-helper",
         no_host},
        {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3", "VL_DRIVE_RECORD=" + again}, f.work.path());
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_NE(replay.err.find("drive: native simulation (port/src/sim), native Init:"), std::string::npos) << replay.err;
    EXPECT_EQ(replay.err.find("drive: cannot start"), std::string::npos) << replay.err;

    // The same steps give the same race (the replay may stop a step apart: compare the frames both ran). The raw
    // car object holds addresses of the race's own memory, which differ from process to process.
    std::vector<test::TraceRecord> a = without_link_buffers(test::read_trace_file(first));
    std::vector<test::TraceRecord> b = without_link_buffers(test::read_trace_file(again));
    const uint32_t up_to = std::stoul(frames);
    for (auto* v : {&a, &b}) std::erase_if(*v, [&](const test::TraceRecord& r) { return r.frame > up_to; });
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.back().frame, up_to) << "the whole race is compared";
    EXPECT_EQ(test::trace_diff(a, b, {kTraceMyCar}), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, NativeProgramRace,
                         ::testing::Values(NativeCase{RaceMode::time_attack, 1000, true, false},
                                           NativeCase{RaceMode::traffic, 400, false, false},
                                           NativeCase{RaceMode::phantom, 400, false, true},
                                           NativeCase{RaceMode::versus, 400, false, false}));

}  // namespace
}  // namespace vl
