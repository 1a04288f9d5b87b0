// The real program racing on the program's own race logic: a game folder whose logic module is the race kit's,
// a template of the kit's race, and `vorlyn --drive` with no logic host to be found. The race must run
// natively from its Init on, to its end or the frames asked for, and keep its race save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/trace.h"
#include "drive/trace_log.h"
#include "fixtures/hud_kit.h"
#include "fixtures/ghost_kit.h"
#include "fixtures/race_kit.h"
#include "fixtures/start_kit.h"
#include "fixtures/target_kit.h"
#include "fixtures/trace_stream.h"
#include "race_runs.h"
#include "data/files.h"
#include "sim/files/habit_block.h"
#include "sim/files/phantom_file.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::RaceKit;
using test::RaceMode;

// A synthetic game folder around the kit's module and data/Kova, and the kit's race as a template; `prepare`
// changes the kit before its module is written.
struct NativeFolder {
    explicit NativeFolder(RaceMode mode, const std::function<void(RaceKit&)>& prepare = {}) : kit(mode) {
        if (prepare) prepare(kit);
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
    int frames;              // --drive-frames
    bool ends;               // the race reaches its end (goal or time up) within them
    bool rivals;             // the race has rival cars to show (story rivals, the phantoms, the target car)
    std::set<int> states{1, 2};  // race states the run passes through (the course presentation stays in 0)
};

void PrintTo(const NativeCase& c, std::ostream* os) {
    *os << test::race_mode_name(c.mode) << " " << c.frames << (c.ends ? " to its end" : " frames");
}

// What a mode needs besides its template: the target race chases the car of a trail file.
std::vector<std::string> mode_args(NativeFolder& f) {
    if (f.kit.mode() != RaceMode::target) return {};
    const std::string trail = f.work.file("target_trail.bin");
    test::write_bytes(trail, test::target_trail({}));
    return {"--drive-trail", trail};
}

// The race states of a trace; `rival_effects` whether any rival car was shown.
std::set<int> trace_states(const std::string& trace, uint32_t& last, bool& rival_effects) {
    std::set<int> states;
    last = 0;
    rival_effects = false;
    for (const test::TraceRecord& r : test::read_trace_file(trace)) {
        last = std::max(last, r.frame);
        if (r.kind == kTracePlayState && !r.payload.empty()) states.insert(r.payload[0]);
        rival_effects = rival_effects || r.kind == kTraceRivalEffect;
    }
    return states;
}

// Checks of every native run of the program: natively from Init on, the host never asked for.
void expect_native_log(const test::RaceRun& run) {
    const std::string& log = run.err;
    EXPECT_EQ(run.status, 0) << log;
    EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    EXPECT_NE(log.find("drive: native simulation (port/src/sim), native Init:"), std::string::npos) << log;
    for (const char* helper : {"drive: falling back", "drive: the helper runs", "drive: native Exec stopped",
                               "drive: cannot start", "from the helper's Init"})
        EXPECT_EQ(log.find(helper), std::string::npos) << helper << "\n" << log;
}

// `vorlyn --drive` of the folder's race for `frames` frames with no logic host to be found, its trace written to
// `trace`; `extra`: further arguments.
test::RaceRun drive_natively(const NativeFolder& f, int frames, const std::string& trace,
                             const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames",
                                     std::to_string(frames), "--drive-helper", f.work.file("no_kova_rire")};
    args.insert(args.end(), extra.begin(), extra.end());
    return test::run_vorlyn(args, {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3", "VL_DRIVE_RECORD=" + trace},
                            f.work.path());
}

class NativeProgramRace : public ::testing::TestWithParam<NativeCase> {};

TEST_P(NativeProgramRace, RunsNativelyWithoutTheHostAndKeepsItsSave) {
    const NativeCase& c = GetParam();
    NativeFolder f(c.mode);
    ASSERT_TRUE(f.race_module && f.written);
    // A host program that is not there: the race can only have run natively.
    const std::string no_host = f.work.file("no_kova_rire");
    const std::string trace = f.work.file("race.trace");
    std::vector<std::string> args = {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames",
                                     std::to_string(c.frames), "--drive-helper", no_host};
    for (const std::string& a : mode_args(f)) args.push_back(a);
    const test::RaceRun run = test::run_vorlyn(
        args, {"VL_RACE_SAVE=on", "VL_RACE_SAVE_DIR=" + f.saves(), "VL_QUIT_AFTER_PICTURES=3", "VL_DRIVE_RECORD=" + trace},
        f.work.path());
    const std::string& log = run.err;
    expect_native_log(run);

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
    uint32_t last = 0;
    bool rival_effects = false;
    const std::set<int> states = trace_states(trace, last, rival_effects);
    EXPECT_GE(last, uint32_t(c.frames));
    for (int s : c.states) EXPECT_EQ(states.count(s), 1u) << "race state " << s << " never reported";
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

// A damaged save whose input records hold values no control gives (a gear lever at the limits of its type,
// pedals and steering out of their ranges or no numbers): the replay takes each as the nearest the controls
// can give, and the logic runs on it.
TEST(NativeProgramRace, ADamagedSavesInputsAreTakenAsTheNearestTheControlsGive) {
    NativeFolder f(RaceMode::time_attack);
    ASSERT_TRUE(f.race_module && f.written);
    const std::string no_host = f.work.file("no_kova_rire");
    const std::string frames = "160";
    const test::RaceRun race = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", frames, "--drive-helper", no_host},
        {"VL_RACE_SAVE=on", "VL_RACE_SAVE_DIR=" + f.saves(), "VL_QUIT_AFTER_PICTURES=3"}, f.work.path());
    ASSERT_EQ(race.status, 0) << race.err;
    const std::vector<std::string> saves = saves_in(f.saves());
    ASSERT_EQ(saves.size(), 1u) << race.err;
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        CGameInput put, taken;  // accelerator, brake, steering; the gear lever last
    };
    const auto input = [](float accel, float brake, float steer, int32_t gear) {
        CGameInput in;
        in.accel = accel, in.brake = brake, in.steer = steer, in.gear = gear;
        return in;
    };
    const Case cases[] = {
        {"above", input(5.0f, nan, -9.0f, INT32_MAX), input(1.0f, 0.0f, -1.0f, 6)},
        {"below", input(-1.0f, 7.0f, INFINITY, INT32_MIN), input(0.0f, 1.0f, 1.0f, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test::TraceRecord> records = test::read_trace_file(saves[0]);
        for (test::TraceRecord& r : records)
            if (r.kind == kTraceInput && r.frame >= 100 && r.payload.size() == kGameInputBytes) {
                CGameInput in = CGameInput::from_bytes(r.payload.data());
                in.accel = c.put.accel, in.brake = c.put.brake, in.steer = c.put.steer, in.gear = c.put.gear;
                in.to_bytes(r.payload.data());
            }
        const std::string damaged = f.work.file(std::string("damaged_") + c.what + ".bin");
        const std::string again = f.work.file(std::string("replayed_") + c.what + ".trace");
        test::write_bytes(damaged, test::trace_bytes(records));
        const test::RaceRun replay = test::run_vorlyn(
            {"--data", f.game.root(), "--drive", damaged, "--drive-inputs", "--drive-frames", frames, "--drive-helper",
             no_host},
            {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3", "VL_DRIVE_RECORD=" + again}, f.work.path());
        expect_native_log(replay);
        bool seen = false;
        for (const test::TraceRecord& r : test::read_trace_file(again)) {
            if (r.kind != kTraceInput || r.frame < 100) continue;
            seen = true;
            const CGameInput in = CGameInput::from_bytes(r.payload.data());
            EXPECT_EQ(std::memcmp(&in, &c.taken, 12), 0) << r.frame << ": " << in.accel << " " << in.brake << " " << in.steer;
            EXPECT_EQ(in.gear, c.taken.gear) << r.frame;
        }
        EXPECT_TRUE(seen) << "the replay ran past the damaged inputs\n" << replay.err;
    }
}

// Where the saves' folder should be stands a file: the save cannot be created, one line says so, and the race
// runs every frame asked for, unsaved.
TEST(NativeProgramRace, ARaceWhoseSaveCannotBeWrittenGoesOnUnsaved) {
    NativeFolder f(RaceMode::time_attack);
    ASSERT_TRUE(f.race_module && f.written);
    test::write_text(f.saves(), "a file where the saves' folder would be");
    const test::RaceRun run = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "120", "--drive-helper",
         f.work.file("no_kova_rire")},
        {"VL_RACE_SAVE=on", "VL_RACE_SAVE_DIR=" + f.saves(), "VL_QUIT_AFTER_PICTURES=3"}, f.work.path());
    expect_native_log(run);
    const std::string line = "race save: cannot write " + f.saves() + "/";
    const size_t at = run.err.find(line);
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_TRUE(std::regex_search(run.err.substr(at + line.size()), std::regex(R"(^\d{8}-\d{6}_ta\.bin\n)")))
        << run.err;
    EXPECT_EQ(run.err.find("(replay: vorlyn --drive FILE --drive-inputs)"), std::string::npos) << run.err;
    EXPECT_FALSE(std::regex_search(run.err, std::regex(R"(race save: [^\n]*: \d+ steps\n)"))) << run.err;
    EXPECT_GE(number_after(run.err, "drive: simulation native: "), 120) << run.err;
    EXPECT_EQ(test::read_text(f.saves()).value_or(""), "a file where the saves' folder would be");
}

// What a damaged install puts in the game's data/Kova. A link to nowhere fails the copy into the race's work
// folder: the race cannot start natively, and nothing is left there that a later run could take for a finished
// copy. Mended but for a pipe (which a plain copy cannot take) and a link that loops, it is copied without
// those two and the next run races natively with the game's files.
TEST(NativeProgramRace, ADamagedDataKovaIsCopiedWholeOrNotAtAll) {
    NativeFolder f(RaceMode::time_attack);
    ASSERT_TRUE(f.race_module && f.written);
    const std::string kova = f.game.path("data/Kova"), work = f.work.file(".vorlyn/work");
    const auto race = [&] {
        return test::run_vorlyn({"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "60",
                                 "--drive-helper", f.work.file("no_kova_rire")},
                                {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3"}, f.work.path());
    };
    std::vector<std::string> files;  // the game's own
    for (const auto& e : fs::recursive_directory_iterator(kova))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), kova).string());
    ASSERT_FALSE(files.empty());

    fs::create_symlink(f.work.file("nowhere"), kova + "/dangling");
    const test::RaceRun refused = race();
    EXPECT_NE(refused.err.find("drive: copying data/Kova into " + work + " failed: No such file or directory\n"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::is_empty(work + "/data")) << "no partial copy is left under any name";

    fs::remove(kova + "/dangling");
    ASSERT_EQ(::mkfifo((kova + "/a-pipe").c_str(), 0644), 0);
    fs::create_directory_symlink(".", kova + "/loop");
    const test::RaceRun run = race();
    expect_native_log(run);
    for (const char* skipped : {"/a-pipe", "/loop"})
        EXPECT_NE(run.err.find("drive: not copying " + kova + skipped + " (no regular file)\n"), std::string::npos)
            << run.err;
    EXPECT_GE(number_after(run.err, "drive: simulation native: "), 60) << run.err;
    for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(work + "/data/Kova/" + file)) << file;
}

// A damaged copy of data/Kova in the race's work folder after a story race (emptied, a file of it removed,
// a file or a dangling link in its place) is never raced in: the next race copies the game's folder again,
// says why, and races natively on the copy.
TEST(NativeProgramRace, ADamagedWorkCopyIsMadeAgainAndTheNextRaceLoads) {
    NativeFolder f(RaceMode::story);
    ASSERT_TRUE(f.race_module && f.written);
    const std::string copy = f.work.file(".vorlyn/work/data/Kova");
    const auto race = [&] {
        return test::run_vorlyn({"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "60",
                                 "--drive-helper", f.work.file("no_kova_rire")},
                                {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3"}, f.work.path());
    };
    expect_native_log(race());  // makes the copy
    const struct {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"emptied", [&] { for (const auto& e : fs::directory_iterator(copy)) fs::remove_all(e.path()); }},
        {"a file removed", [&] { fs::remove(copy + "/ytConfigStoryRival.txt"); }},
        {"a file in its place",
         [&] {
             fs::remove_all(copy);
             test::write_text(copy, "");
         }},
        {"a dangling link in its place",
         [&] {
             fs::remove_all(copy);
             fs::create_directory_symlink(f.work.file("gone"), copy);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        const test::RaceRun run = race();
        expect_native_log(run);
        EXPECT_NE(run.err.find("drive: the copy " + copy + " is not whole ("), std::string::npos) << run.err;
        EXPECT_GE(number_after(run.err, "drive: simulation native: "), 60) << run.err;
        EXPECT_TRUE(fs::is_regular_file(copy + "/ytConfigStoryRival.txt"));
    }
}

// The program's own trace of a race played back with --replay: the records the trace lacks are made again by
// running the logic over its inputs and kept while the run's race records equal the trace's (all of them
// for the trace as written, those before the first difference for a trace with one race record changed);
// --replay-check reports the cars over the road. The race's sound callbacks reach the profiler.
TEST(NativeProgramRace, ItsTracePlaysBackReSimulatedAndChecked) {
    NativeFolder f(RaceMode::time_attack);
    ASSERT_TRUE(f.race_module && f.written);
    test::write_folder_hud_movies(f.game);  // the played-back race's HUD is what reads the records made again
    const std::string no_host = f.work.file("no_kova_rire"), trace = f.work.file("race.trace");
    const test::RaceRun race = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "300", "--drive-helper", no_host},
        {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3", "VL_DRIVE_RECORD=" + trace, "VL_PROFILE=1"}, f.work.path());
    expect_native_log(race);
    EXPECT_GT(number_after(race.err, "profile: audio callback: "), 0) << race.err;

    // The trace without the 2D and camera records an older trace lacks (so the replay makes them again), as
    // written and with the race record of frame 150 changed in a byte the comparison reads.
    constexpr uint32_t kChanged = 150;
    std::vector<test::TraceRecord> records;
    for (const test::TraceRecord& r : test::read_trace_file(trace))
        if (!((r.kind >= kTraceSign && r.kind <= kTraceMirrorCamera) || r.kind == kTraceTarget ||
              r.kind == kTracePhantom))
            records.push_back(r);
    const std::vector<uint8_t> original = read_file(trace);
    const auto write_trace = [&](const std::string& path) {
        std::vector<uint8_t> bytes(original.begin(), original.begin() + 8);  // the trace's own header
        const std::vector<uint8_t> body = test::trace_bytes(records, false);
        bytes.insert(bytes.end(), body.begin(), body.end());
        test::write_bytes(path, bytes);
    };
    const std::string lacking = f.work.file("lacking.trace"), altered = f.work.file("altered.trace");
    write_trace(lacking);
    bool changed = false;
    for (test::TraceRecord& r : records)
        if (r.kind == kTraceRaceInfo && r.frame == kChanged && r.payload.size() >= 33) {
            r.payload[15] ^= 0x01;
            changed = true;
        }
    ASSERT_TRUE(changed) << "the trace has no race record at frame " << kChanged;
    write_trace(altered);

    for (const bool differs : {false, true}) {
        SCOPED_TRACE(differs ? "changed" : "as written");
        const test::RaceRun replay = test::run_vorlyn({"--data", f.game.root(), "--replay", differs ? altered : lacking,
                                                       "--hud", "on", "--drive-helper", no_host, "--shot",
                                                       f.work.file("replay.png")},
                                                      {}, f.work.path());
        ASSERT_EQ(replay.status, 0) << replay.err;
        const size_t at = replay.err.find("replay: records ");
        ASSERT_NE(at, std::string::npos) << replay.err;
        const std::string line = replay.err.substr(at, replay.err.find('\n', at) - at);
        const long equal = number_after(line, "equals the log's on ");
        const long compared = number_after(line, std::to_string(equal) + " of ");
        EXPECT_GT(compared, 250) << line;
        const long kept = number_after(line, "(frames up to ");
        if (differs) {
            EXPECT_EQ(equal, compared - 1) << line;
            EXPECT_NE(line.find(" (first difference at frame " + std::to_string(kChanged) + ")"), std::string::npos)
                << line;
            EXPECT_EQ(kept, long(kChanged) - 1) << line;
        } else {
            EXPECT_EQ(equal, compared) << line;
            EXPECT_EQ(line.find("first difference"), std::string::npos) << line;
            EXPECT_GE(kept, 300) << line;
        }
        EXPECT_GT(number_after(line.substr(line.rfind("; ")), "; "), 0) << "records kept: " << line;
    }

    const test::RaceRun check = test::run_vorlyn({"--data", f.game.root(), "--replay", trace, "--replay-check",
                                                  "--drive-helper", no_host, "--shot", f.work.file("check.png")},
                                                 {}, f.work.path());
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_GT(number_after(check.err, "check: "), 0) << "road triangles under the race\n" << check.err;
    EXPECT_NE(check.err.find("  car 0: ECarType "), std::string::npos) << check.err;
}

// A stored run that stands still for one step in every ten: records 5, 15, 25 ... lie where the one before
// them does.
std::vector<uint8_t> with_standstills(const std::vector<uint8_t>& bytes, const std::string& scratch) {
    test::write_bytes(scratch, bytes);
    sim::PhantomRun run;
    if (!sim::run_read(run, scratch.c_str()) || run.count() < 6) {
        ADD_FAILURE() << "the stored run does not read back";
        return bytes;
    }
    for (size_t k = 5; k < run.count(); k += 10)
        run.record(k).set_f32(sim::run_f::kDistance, run.record(k - 1).f32(sim::run_f::kDistance));
    return sim::run_bytes(run);
}

// A phantom race to its end: three stored runs race as ghosts, the player's own stored run is merged into the
// race's at its end, and the program writes the merged run and the habit block where it is asked to. Raced
// twice: with the player's stored run as it was written, the merge is plain; when it stands still now and
// then, the pieces of it that the merged run takes over bring a step of nothing with them, and the bad step is
// reported.
TEST(NativeProgramRace, APhantomRaceEndsWithThePlayersRunMerged) {
    for (const bool standstills : {false, true}) {
        SCOPED_TRACE(standstills ? "a stored run with standstills" : "a plain stored run");
        NativeFolder f(RaceMode::phantom);
        ASSERT_TRUE(f.race_module && f.written);
        constexpr uint64_t kStamp = 1700000000;
        f.kit.config.set_u64(cfg::kTimeStamp, kStamp);
        std::string error;
        ASSERT_TRUE(test::write_race_template(f.kit, f.template_path(), &error)) << error;
        const std::string runs[4] = {f.work.file("run0.bin"), f.work.file("run1.bin"), "", f.work.file("run3.bin")};
        const std::vector<uint8_t> own = test::stored_run(1200000.0f, 26000.0f, 500.0f, 400.0f, 2, kStamp - 86400);
        test::write_bytes(runs[0], standstills ? with_standstills(own, f.work.file("run0_read.bin")) : own);
        test::write_bytes(runs[1], test::stored_run(1200000.0f, 36000.0f, -2500.0f, 600.0f, 1, 0));
        test::write_bytes(runs[3], test::stored_run(1200000.0f, 30000.0f, 2500.0f, 0.0f, 3, 0));
        const std::string habit = f.work.file("habit3.bin"), run_out = f.work.file("run_out.bin"),
                          habit_out = f.work.file("habit_out.bin"), trace = f.work.file("race.trace");
        test::write_bytes(habit, test::stored_habit());
        const test::RaceRun run =
            drive_natively(f, 900, trace,
                           {"--drive-phantom-run", "0", runs[0], "--drive-phantom-run", "1", runs[1],
                            "--drive-phantom-run", "3", runs[3], "--drive-phantom-habit", "3", habit,
                            "--drive-run-out", run_out, "--drive-habit-out", habit_out});
        expect_native_log(run);
        uint32_t last = 0;
        bool ghosts = false;
        const std::set<int> states = trace_states(trace, last, ghosts);
        EXPECT_TRUE(ghosts);
        EXPECT_EQ(states.count(6) + states.count(8), 1u) << "the race's end";
        EXPECT_NE(run.err.find("drive: End: merged with ytPhantomPlayerRun.bin"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("sim: End: the merged run has a bad step (the DLL writes ytErrorLogMerge*.txt)\n") !=
                      std::string::npos,
                  standstills)
            << run.err;

        sim::PhantomRun back;
        ASSERT_TRUE(sim::run_read(back, run_out.c_str())) << run.err;
        EXPECT_GT(back.count(), 50u);
        const std::vector<uint8_t> block = read_file(habit_out);
        ASSERT_EQ(block.size(), 256u) << run.err;
        const sim::Obj h(static_cast<const void*>(block.data()));
        EXPECT_EQ(h.u32(0), sim::kHabitMagic);
        EXPECT_EQ(h.u32(sim::habit_f::kCheck), sim::habit_check(h));
    }
}

// The autopilot of the race logic drives the player's car in the program: its road model and planner steer
// it to the goal while the player's own inputs (kept in the save) stay untouched.
TEST(NativeProgramRace, TheAutopilotDrivesATimeAttackToTheGoal) {
    NativeFolder f(RaceMode::time_attack);
    ASSERT_TRUE(f.race_module && f.written);
    const std::string trace = f.work.file("race.trace");
    const test::RaceRun run = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "750", "--drive-helper",
         f.work.file("no_kova_rire")},
        {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3", "VL_DRIVE_RECORD=" + trace, "KOVA_RIRE_AUTOPILOT=race"},
        f.work.path());
    expect_native_log(run);
    EXPECT_NE(run.err.find("drive: autopilot on (race)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("autopilot: run over after"), std::string::npos) << run.err;
    uint32_t last = 0;
    bool rivals = false;
    EXPECT_EQ(trace_states(trace, last, rivals).count(8), 1u) << "the goal";
    // The steps' inputs as the logic got them: the autopilot's steering, never out of range.
    size_t steered = 0;
    for (const test::TraceRecord& r : test::read_trace_file(trace)) {
        if (r.kind != kTraceInput || r.payload.size() != kGameInputBytes) continue;
        const CGameInput in = CGameInput::from_bytes(r.payload.data());
        EXPECT_LE(std::fabs(in.steer), 1.0f);
        steered += in.steer != 0.0f;
    }
    EXPECT_GT(steered, 100u);
}

// The course presentation places its marker at Init natively and shows it in the player's display record;
// moving the marker with the pad has no native code, so the first step hands the race to the logic host (here
// the native-backed test host, whose marker movement is a model). The program plays the presentation on:
// the helper's frames arrive, the marker moves, and no car is asked for.
TEST(NativeProgramRace, TheCoursePresentationGoesToTheHelperAtItsFirstStepAndRuns) {
    NativeFolder f(RaceMode::map_runner);
    ASSERT_TRUE(f.race_module && f.written);
    const test::RaceRun run = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "60", "--drive-helper",
         test::bin_program("native_host")},
        {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3", "VL_TEST_HOST_PARTS=native"}, f.work.path());
    EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("drive: native simulation (port/src/sim), native Init:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("drive: native Exec stopped at frame 1: vl::sim::seq_exec: map_runner_move is not native"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("drive: the helper runs the race from frame 1 on"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("drive: the simulation gave no player car"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", frame 60, state 0, car at "), std::string::npos)
        << "the presentation runs its 60 frames in state 0\n" << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
}

// A module whose damaged value only a later frame meets (area 3's segments at an address outside the race): the
// race starts natively, its Exec stops at that frame as at a part that is not native, the logic host cannot take
// the race over on that module either, and the race ends there; the program goes on and ends as it should.
TEST(NativeProgramRace, ADamagedValueMetMidRaceEndsTheRaceThere) {
    NativeFolder f(RaceMode::time_attack, [](RaceKit& kit) {
        kit.module().put_u64(test::CourseKit::area_rva(3) + 0x48, 0x4141414141414141ull);
    });
    ASSERT_TRUE(f.race_module && f.written);
    const test::RaceRun run = test::run_vorlyn(
        {"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", "300"},
        {"VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=3"}, f.work.path());
    const std::string& log = run.err;
    EXPECT_EQ(run.status, 0) << log;
    for (const char* fault : {"AddressSanitizer", "runtime error", "vorlyn: crashed"})
        EXPECT_EQ(log.find(fault), std::string::npos) << fault << "\n" << log;
    size_t at = log.find("drive: native simulation (port/src/sim), native Init:");
    ASSERT_NE(at, std::string::npos) << log;
    at = log.find("drive: native Exec stopped at frame ", at);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GT(number_after(log.substr(at), "drive: native Exec stopped at frame "), 1) << log;
    for (const char* line : {": vl::sim::seq_exec: a pointer that leaves the module image and the race heap (0x",
                             "drive: the helper could not take the race over\n", "(the simulation has ended)"}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "no \"" << line << "\" in order\n" << log;
    }
}

// What a road run's trace shows, frame by frame: the blocks shown at junctions (kind 28), the fork selection
// (kind 26), the decide line (kind 37) and the player car's obstacle hits (its shape record in kind 3).
struct RoadTrace {
    std::set<int32_t> blocks;              // every non-zero block number shown
    std::set<std::array<int32_t, 3>> forks;  // fork selections: {selection, successor 0, successor 1}
    int decide_lines = 0;                  // frames with a decide line
    int obstacle_hits = 0;                 // frames the player car hit an obstacle polygon
};

int32_t i32_at(const std::vector<uint8_t>& p, size_t off) {
    int32_t v = 0;
    if (off + 4 <= p.size()) std::memcpy(&v, p.data() + off, 4);
    return v;
}

RoadTrace road_trace(const std::string& trace) {
    constexpr size_t kShape = 0xC0;  // the player car's shape record in its object
    RoadTrace t;
    for (const test::TraceRecord& r : test::read_trace_file(trace)) {
        const std::vector<uint8_t>& p = r.payload;
        if (r.kind == kTraceJctBlock)
            for (size_t off : {0u, 4u})
                if (i32_at(p, off) != 0) t.blocks.insert(i32_at(p, off));
        if (r.kind == kTraceJctSelect && i32_at(p, 4) != 0) t.forks.insert({i32_at(p, 0), i32_at(p, 4), i32_at(p, 8)});
        if (r.kind == kTraceJctDecideLine) ++t.decide_lines;
        if (r.kind == kTraceMyCar && p.size() > kShape + 0x5C && p[kShape + 0x54] && i32_at(p, kShape + 0x58) == 1)
            ++t.obstacle_hits;
    }
    return t;
}

// A trail file's area names, ramp name, interval and record count; nothing when it is not a whole trail file (its
// magic, its sizes and its check).
struct TrailSeen {
    std::vector<std::string> areas;
    std::string ramp;
    uint32_t interval = 0, records = 0;
};

TrailSeen read_trail(const std::vector<uint8_t>& b) {
    TrailSeen t;
    size_t at = 0;
    auto u32 = [&](uint32_t& v) {
        if (at + 4 > b.size()) return false;
        std::memcpy(&v, b.data() + at, 4);
        at += 4;
        return true;
    };
    auto text = [&](std::string& s) {
        const auto nul = std::find(b.begin() + static_cast<long>(std::min(at, b.size())), b.end(), uint8_t{0});
        if (nul == b.end()) return false;
        s.assign(b.begin() + static_cast<long>(at), nul);
        at = static_cast<size_t>(nul - b.begin()) + 1;
        return true;
    };
    uint32_t magic = 0, n = 0, seed = 0, check = 0;
    if (!u32(magic) || magic != 0x0170316Au || !u32(n) || n > 150) return {};
    std::vector<std::string> areas(n);
    for (std::string& a : areas)
        if (!text(a)) return {};
    if (!text(t.ramp) || !u32(seed) || !u32(t.interval) || !u32(t.records)) return {};
    at += 52ull * t.records;
    const size_t body = at;
    uint64_t sum = 0;
    for (size_t k = 0; k < body && k < b.size(); ++k) sum += b[k];
    if (!u32(check) || check != sum || at != b.size()) return {};
    t.areas = areas;
    return t;
}

struct RoadCase {
    int32_t route_kind;  // 4 the fixed route, 6 and 7 the side route on side 0 or 1
    int32_t branch;      // the area the race takes after the fork
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << "route kind " << c.route_kind; }

class NativeProgramRoad : public ::testing::TestWithParam<RoadCase> {};

// A time attack over a course that forks on the start area. On the fixed route the fork is decided as the car
// crosses the decide line (the car near the centre is right of it: the race takes the branch); the side route
// keeps its side at the fork and has no fork selection. The race shows the blocks of
// the areas it drives through; the car hits the obstacle polygon on its way and drives on.
TEST_P(NativeProgramRoad, TakesItsBranchAtTheForkPastTheObstacle) {
    using test::RoadCourse;
    const RoadCase& c = GetParam();
    NativeFolder f(RaceMode::road, [&](RaceKit& kit) { test::set_road_route_kind(kit.module(), c.route_kind); });
    ASSERT_TRUE(f.race_module && f.written);
    const std::string trace = f.work.file("race.trace");
    const test::RaceRun run = drive_natively(f, 900, trace);
    expect_native_log(run);
    const RoadTrace t = road_trace(trace);
    const int other = c.branch == RoadCourse::kBranch ? RoadCourse::kFork + 1 : RoadCourse::kBranch;
    for (int n : {RoadCourse::kFork, c.branch}) {
        EXPECT_EQ(t.blocks.count(RoadCourse::first_half_block(n)), 1u) << "area " << n;
        EXPECT_EQ(t.blocks.count(RoadCourse::second_half_block(n)), 1u) << "area " << n;
    }
    EXPECT_EQ(t.blocks.count(RoadCourse::first_half_block(other)), 0u) << "area " << other;
    if (c.route_kind == 4) {
        EXPECT_GT(t.decide_lines, 0);
        const std::array<int32_t, 3> before{0, RoadCourse::kFork + 1, RoadCourse::kBranch};
        const std::array<int32_t, 3> taken{3, RoadCourse::kFork + 1, RoadCourse::kBranch};
        EXPECT_EQ(t.forks, (std::set<std::array<int32_t, 3>>{before, taken}));
    } else {
        EXPECT_EQ(t.decide_lines, 0);
        EXPECT_TRUE(t.forks.empty());
    }
    EXPECT_GT(t.obstacle_hits, 0);
}

// The frames of a story trace: the race states in order of first report, the player car's distance at frame 0,
// and for each rival the first frame whose display differs from the frame before.
struct StoryTrace {
    std::vector<int> states;
    float start = 0.0f;
    uint32_t moves[4] = {};
};

StoryTrace story_trace(const std::string& trace) {
    StoryTrace t;
    std::vector<uint8_t> last[4];
    for (const test::TraceRecord& r : test::read_trace_file(trace)) {
        const std::vector<uint8_t>& p = r.payload;
        if (r.kind == kTracePlayState && !p.empty() &&
            std::find(t.states.begin(), t.states.end(), p[0]) == t.states.end())
            t.states.push_back(p[0]);
        if (r.kind == kTraceMyCar && r.frame == 0 && p.size() >= 0x95C) std::memcpy(&t.start, p.data() + 0x958, 4);
        if (r.kind == kTraceRivalDisp && r.sub >= 1 && r.sub <= 3) {
            if (!last[r.sub].empty() && last[r.sub] != p && t.moves[r.sub] == 0) t.moves[r.sub] = r.frame;
            last[r.sub] = p;
        }
    }
    return t;
}

// The lines of a text file, carriage returns kept.
std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::string line;
    for (uint8_t b : read_file(path)) {
        line += static_cast<char>(b);
        if (b == '\n') {
            out.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// The course distance of a carried car line ("\t  true,\t{ route, area,  from area start, area start, lateral },
// speed"): the area start plus the distance from it.
float carried_distance(std::string line) {
    for (char& ch : line)
        if (ch == ',' || ch == '{' || ch == '}') ch = ' ';
    char present[64] = {}, area[64] = {};
    int route = 0;
    float from = 0.0f, start = 0.0f;
    if (std::sscanf(line.c_str(), "%63s%d%63s%f%f", present, &route, area, &from, &start) != 5) return -1.0f;
    return start + from;
}

// A story race whose episode carries over, its rivals on their race patterns, sampled: it ends at the episode's
// distance limit, writes the carry-over text and the trail of its player car. The waiting rival drives from the
// start, the ambushing one holds at its place until the player passes its distance, and the chasing one, far from
// its distance, holds until the player is well ahead. The next race of the episode reads the carry-over at its Init and goes on from there: no
// countdown, the player where the first race left it.
TEST(NativeProgramStory, EndsAtItsLimitAndTheNextRaceGoesOnFromThere) {
    // The game's configuration of a story race names its race field: the carry-over applies to that field only.
    NativeFolder f(RaceMode::story, [](RaceKit& kit) { kit.config.set_i32(cfg::kRaceField, test::RaceCourse::kTaStage); });
    ASSERT_TRUE(f.race_module && f.written);
    test::StoryFileOptions story;
    story.limit = "60 true";
    story.pattern[0] = "Ambush";  // holds until the player passes 40 m
    story.pattern_value[0] = "40.0";
    story.pattern[1] = "Wait";
    story.pattern_value[1] = "0.0";
    story.pattern[2] = "Chase";  // far from its distance: holds until the player is 300 m ahead of it
    story.pattern_value[2] = "2000.0";
    test::story_files(f.game.root(), story);
    const std::string trace = f.work.file("race.trace"), sampling = f.work.file("race.trail");
    const std::string carryover = f.work.file(".vorlyn/work/data/Kova/ytCarryover.txt");
    const test::RaceRun first = drive_natively(f, 600, trace, {"--drive-sampling-out", sampling});
    expect_native_log(first);
    const StoryTrace t = story_trace(trace);
    EXPECT_EQ(t.states, (std::vector<int>{1, 2, 10})) << "the countdown, racing, the distance limit";
    EXPECT_GT(t.moves[2], 0u) << "the waiting rival drives from the start";
    EXPECT_GT(t.moves[1], t.moves[2] + 30) << "the ambushing rival holds, then races";
    EXPECT_EQ(t.moves[3], 0u) << "the chasing rival holds all race";

    EXPECT_NE(first.err.find("drive: End: story carry-over -> " + carryover), std::string::npos) << first.err;
    const std::vector<std::string> lines = lines_of(carryover);
    ASSERT_EQ(lines.size(), 10u);
    for (const std::string& line : lines) EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
    EXPECT_NE(lines[0], "(null)\r\n");
    for (int k = 6; k < 10; ++k) EXPECT_EQ(lines[k].rfind("\t  true,\t{ ", 0), 0u) << lines[k];
    const float carried = carried_distance(lines[6]);

    EXPECT_NE(first.err.find("drive: End: sampling "), std::string::npos) << first.err;
    const TrailSeen trail = read_trail(read_file(sampling));
    EXPECT_EQ(trail.areas, (std::vector<std::string>{test::init_area_name(2), test::init_area_name(3)}));
    EXPECT_EQ(trail.ramp, "") << "a story race samples no entry ramp";
    EXPECT_EQ(trail.interval, 3u);
    EXPECT_GE(trail.records, 190u) << "a record every third frame";

    const std::string next = f.work.file("next.trace");
    const test::RaceRun second = drive_natively(f, 120, next, {"--drive-carryover", "keep"});
    expect_native_log(second);
    const StoryTrace n = story_trace(next);
    ASSERT_FALSE(n.states.empty());
    EXPECT_EQ(n.states[0], 2) << "no countdown";
    EXPECT_NEAR(n.start, carried, 1000.0f) << "the first race's start: " << t.start;
    EXPECT_GT(std::fabs(n.start - t.start), 100000.0f);
}

// Where a rival car's display (kind 17) puts it along the course plane, frame by frame, while it is shown as a
// car of a known type.
std::map<uint32_t, float> rival_along(const std::string& trace, uint16_t sub) {
    std::map<uint32_t, float> out;
    for (const test::TraceRecord& r : test::read_trace_file(trace)) {
        const std::vector<uint8_t>& p = r.payload;
        if (r.kind != kTraceRivalDisp || r.sub != sub || p.size() < 360 || p[4] == 0) continue;
        const int32_t type = i32_at(p, 0);
        if (type < 1 || type > 146) continue;
        float x;
        std::memcpy(&x, p.data() + 56, 4);  // the display matrix's position row, first coordinate
        out[r.frame] = x;
    }
    return out;
}

// A target race given no trail races a rival car in the target's place, built from the ghost's car and tunes
// (with its handicap): it is shown from the Init frame on, drives on along the course, and is the race's only
// rival.
TEST(NativeProgramTarget, WithoutATrailItRacesARivalInTheTargetsPlace) {
    NativeFolder f(RaceMode::target);
    ASSERT_TRUE(f.race_module && f.written);
    const std::string trace = f.work.file("race.trace");
    const test::RaceRun run = drive_natively(f, 300, trace);
    expect_native_log(run);
    const std::map<uint32_t, float> along = rival_along(trace, 1);
    ASSERT_GE(along.size(), 301u) << "the rival shown on every frame";
    EXPECT_EQ(along.begin()->first, 0u);
    EXPECT_GT(along.rbegin()->second, along.begin()->second + 500.0f) << "the rival drives on";
    EXPECT_TRUE(rival_along(trace, 2).empty() && rival_along(trace, 3).empty());
}

// The target rival as the run's log gives it: level, drive force B (power) and C (top speed), and its speed
// ratio; level -1 when the log has no such line.
struct TargetRivalLog {
    float level = -1.0f, power = 0.0f, top = 0.0f, ratio = 0.0f;
};
TargetRivalLog target_rival_log(const std::string& log) {
    TargetRivalLog t;
    const size_t at = log.find("sim: Init: target rival level ");
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at,
                    "sim: Init: target rival level %f, drive force A %*f B %f C %f D %*f E %*f, speed ratio %f",
                    &t.level, &t.power, &t.top, &t.ratio) != 4)
        t.level = -1.0f;
    return t;
}

// The target rival is as strong as the ghost's tunes. With the handicap off (the crown byte set) no tune gives
// the lowest level and the rival car's default drive-force curve, the full tune the highest level, more power
// and a higher top speed, and that rival is further along once the race is under way. With the handicap on,
// the rival's speed ratio weighs the player's tune against the ghost's, and a weaker player meets a slower
// rival (the rival keeps near the player). The short race (the tutorial variant) measures the rival with the
// player's tune.
TEST(NativeProgramTarget, TheTunesSetTheRivalsLevelAndItsHandicap) {
    NativeFolder f(RaceMode::target);
    ASSERT_TRUE(f.race_module && f.written);
    struct Case {
        int ghost;           // the ghost's P and H
        std::string player;  // --drive-tune, else the template's P11 H14
        bool handicap;       // the crown byte clear
        bool short_race;
        int frames;
    };
    constexpr int kRace = 480;  // the countdown (the rival holds its start speed), then four seconds of racing
    const Case cases[] = {{0, "", false, false, kRace},
                          {15, "", false, false, kRace},
                          {15, "", true, false, kRace},
                          {15, "0,0", true, false, kRace},
                          {15, "0,0", false, true, 1}};
    constexpr int kCases = static_cast<int>(std::size(cases));
    TargetRivalLog seen[kCases];
    float along[kCases] = {};
    for (int k = 0; k < kCases; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("case " + std::to_string(k));
        f.kit.config.set_i32(cfg::kGhostTuneP, c.ghost);
        f.kit.config.set_i32(cfg::kGhostTuneH, c.ghost);
        f.kit.config.set_u8(cfg::kGhostCrown, c.handicap ? 0 : 1);
        f.kit.config.set_u8(cfg::kTargetFlag, c.short_race ? 1 : 0);
        std::string error;
        ASSERT_TRUE(test::write_race_template(f.kit, f.template_path(), &error)) << error;
        const std::string trace = f.work.file("race" + std::to_string(k) + ".trace");
        std::vector<std::string> extra;
        if (!c.player.empty()) extra = {"--drive-tune", c.player};
        const test::RaceRun run = drive_natively(f, c.frames, trace, extra);
        expect_native_log(run);
        seen[k] = target_rival_log(run.err);
        ASSERT_GE(seen[k].level, 0.0f) << run.err;
        const std::map<uint32_t, float> x = rival_along(trace, 1);
        const uint32_t last = static_cast<uint32_t>(c.frames);
        ASSERT_TRUE(x.count(0) && x.count(last));
        along[k] = x.at(last) - x.at(0);
    }
    EXPECT_EQ(seen[0].level, 0.0f);
    EXPECT_NEAR(seen[0].top, 66666.664f, 0.1f) << "the rival car's default top speed";
    EXPECT_NEAR(seen[1].level, 1.0f, 1e-4f);
    EXPECT_GT(seen[1].power, seen[0].power);
    EXPECT_GT(seen[1].top, seen[0].top);
    EXPECT_EQ(seen[0].ratio, 1.0f);
    EXPECT_EQ(seen[1].ratio, 1.0f);
    EXPECT_GT(along[1], along[0]) << "the stronger rival is further along";
    EXPECT_EQ(seen[2].level, seen[1].level);
    EXPECT_LT(seen[2].ratio, 1.0f) << "a player weaker than the ghost";
    EXPECT_EQ(seen[3].level, seen[1].level);
    EXPECT_LT(seen[3].ratio, seen[2].ratio);
    EXPECT_LT(along[3], along[2]) << "a weaker player meets a slower rival";
    EXPECT_EQ(seen[4].level, 0.0f) << "the short race measures the rival with the player's tune";
}

INSTANTIATE_TEST_SUITE_P(Routes, NativeProgramRoad,
                         ::testing::Values(RoadCase{4, test::RoadCourse::kBranch},
                                           RoadCase{6, test::RoadCourse::kFork + 1},
                                           RoadCase{7, test::RoadCourse::kBranch}));

INSTANTIATE_TEST_SUITE_P(Modes, NativeProgramRace,
                         ::testing::Values(NativeCase{RaceMode::time_attack, 1000, true, false},
                                           NativeCase{RaceMode::traffic, 400, false, false},
                                           NativeCase{RaceMode::phantom, 400, false, true},
                                           NativeCase{RaceMode::versus, 400, false, false},
                                           NativeCase{RaceMode::story, 400, false, true},
                                           NativeCase{RaceMode::target, 400, false, true}));

}  // namespace
}  // namespace vl
