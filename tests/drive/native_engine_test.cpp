// The native engine of the logic client: its start (work folder, data/Kova, blobs, fill byte), its steps
// (retire, the stop request, a part without native code), what it observes, its End files, and the three
// roads of one race compared record for record against the native-backed test host: a native race, a race
// continued from the host's snapshot, and a race whose inputs are replayed to the host from step k.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "base/file_replace.h"
#include "base/trace_io.h"
#include "drive/config_play.h"
#include "drive/native_engine.h"
#include "drive/trace_log.h"
#include "fixtures/input_scripts.h"
#include "fixtures/seq_model.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_missing.h"

extern char** environ;

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TraceRecord;

std::string bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// The native-backed test host as a child on two pipes.
class Host {
public:
    explicit Host(std::vector<std::string> args) {
        args.insert(args.begin(), bin_dir() + "/native_host");
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_adddup2(&a, in[0], 0);
        posix_spawn_file_actions_adddup2(&a, out[1], 1);
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, argv[0], &a, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&a);
        ::close(in[0]);
        ::close(out[1]);
        if (rc != 0) pid_ = -1;
        to_ = in[1];
        reader_.attach(out[0], TraceReader::Mode::live, true);
    }
    ~Host() { finish(); }
    bool started() { return pid_ > 0 && reader_.read_header(); }
    bool frame(const RecordSink& sink) { return reader_.read_frame(sink) == TraceReader::Frame::complete; }
    bool send(const CGameInput& in) { return ::write(to_, in.bytes(), kGameInputBytes) == kGameInputBytes; }
    // Ends the input at a frame boundary and reads the race's end before waiting for the host.
    int finish() {
        if (to_ >= 0) ::close(to_);
        to_ = -1;
        if (pid_ > 0) {
            while (reader_.read_frame([](auto...) {}) == TraceReader::Frame::complete) {
            }
        }
        reader_.close();
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    TraceReader reader_;
};

struct Collect {
    std::vector<TraceRecord> records;
    RecordSink sink() {
        return [this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            records.push_back({kind, sub, frame, n ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}});
        };
    }
    RecordSink without_frame_end() {
        return [this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            if (kind != kTraceFrameEnd) records.push_back({kind, sub, frame, std::vector<uint8_t>(p, p + n)});
        };
    }
};

// Addresses differ from process to process: the configuration's link buffer and blob pointers, and the
// pointer fields of the model's player car, are blanked before two streams are compared.
std::vector<TraceRecord> without_addresses(std::vector<TraceRecord> r) {
    for (TraceRecord& x : r) {
        if (x.kind == kTraceInit)
            for (size_t off = 72; off < 112; ++off) x.payload[off] = 0;
        if (x.kind == kTraceMyCar)
            for (uint32_t off : {test::model_car::kParams, test::model_car::kEngine, test::model_car::kArea})
                std::memset(x.payload.data() + off, 0, 8);
    }
    return r;
}

class NativeEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = test::write_model_module(game_);
        test::write_text(game_.file("data/Kova/ytConfigStoryRival.txt"), "rivals\n");
        start_.module = module_;
        start_.work_dir = work_.path();
        const ConfigPlay c = ConfigPlay::builtin();
        start_.config.assign(c.bytes.begin(), c.bytes.end());
        config_log_ = work_.file("config.bin");
        ASSERT_TRUE(write_config_log(config_log_, c.bytes.data(), kConfigPlayBytes));
    }
    void TearDown() override { sim::set_work_dir(""); }

    std::vector<CGameInput> inputs(int n) { return test::script_steering_sine(n, 12); }

    // A whole native race: the Init frame and n steps, as the client delivers them (kind 23 kept back).
    std::vector<TraceRecord> native_race(int n) {
        Collect c;
        auto e = NativeEngine::start(start_, c.sink());
        EXPECT_TRUE(e);
        if (!e) return {};
        uint32_t mask = 0;
        for (const CGameInput& in : inputs(n)) EXPECT_EQ(e->step(in, false, mask, blobs_, c.sink()), NativeEngine::Step::ok);
        return c.records;
    }

    TempDir game_, work_;
    std::string module_, config_log_;
    NativeStart start_;
    NativeEngine::PeerBlobs blobs_{};
    test::ScopedSeqParts parts_{test::model_parts()};
};

TEST_F(NativeEngineTest, StartRefusesAWorkFolderInTheGameFolderAndRacesOnlyInAWholeCopy) {
    struct Case {
        const char* name;
        std::string work;
    };
    const Case cases[] = {{"the game folder", game_.path()},
                          {"inside it", game_.file("sub/../work")},
                          {"the game folder with a slash", game_.path() + "/"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NativeStart s = start_;
        s.work_dir = k.work;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(NativeEngine::start(s, [](auto...) {}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "drive: the work dir is the game directory or inside it\n");
    }
    // A sibling whose name begins like the game folder's is another folder.
    NativeStart sibling = start_;
    sibling.work_dir = game_.path() + "2";
    EXPECT_TRUE(NativeEngine::start(sibling, [](auto...) {}));
    fs::remove_all(sibling.work_dir);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(NativeEngine::start(start_, [](auto...) {}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "drive: native simulation (port/src/sim), native Init: "),
              std::string::npos);
    EXPECT_EQ(test::read_text(work_.file("data/Kova/ytConfigStoryRival.txt")), "rivals\n");
    // A whole copy is used as it is, with what the logic wrote there; one that is not is made again.
    test::write_text(work_.file("data/Kova/ytCarryover.txt"), "the work folder's own\n");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(NativeEngine::start(start_, [](auto...) {}));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("copy"), std::string::npos);
    EXPECT_EQ(test::read_text(work_.file("data/Kova/ytCarryover.txt")), "the work folder's own\n");
    test::write_text(work_.file("data/Kova/ytConfigStoryRival.txt"), "");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(NativeEngine::start(start_, [](auto...) {}));
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_NE(again.find("drive: the copy " + work_.file("data/Kova") +
                         " is not whole (ytConfigStoryRival.txt: 0 bytes, the original 7): copying it again\n"),
              std::string::npos)
        << again;
    EXPECT_EQ(test::read_text(work_.file("data/Kova/ytConfigStoryRival.txt")), "rivals\n");

    // A game folder without data/Kova cannot be copied.
    TempDir other;
    NativeStart s = start_;
    s.work_dir = other.file("w");
    fs::remove_all(game_.file("data"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NativeEngine::start(s, [](auto...) {}));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("drive: copying data/Kova into " + s.work_dir + " failed: ", 0), 0u);
}

// What a damaged game folder puts in data/Kova: a pipe and a link to a folder (a loop) are not copied, and the
// race starts; an entry that cannot be copied (a dangling link) fails the start and leaves nothing behind, so
// the next start, on the mended folder, copies it whole instead of taking a partial copy for a finished one.
TEST_F(NativeEngineTest, DataKovaIsCopiedWholeOrNotAtAll) {
    const std::string kova = game_.file("data/Kova");
    test::write_text(kova + "/sub/deeper.txt", "deeper\n");
    ASSERT_EQ(::mkfifo((kova + "/a-pipe").c_str(), 0644), 0);
    fs::create_directory_symlink(".", kova + "/loop");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(NativeEngine::start(start_, [](auto...) {}));
    std::string log = testing::internal::GetCapturedStderr();
    for (const char* skipped : {"/a-pipe", "/loop"})
        EXPECT_NE(log.find("drive: not copying " + kova + skipped + " (no regular file)\n"), std::string::npos) << log;
    EXPECT_EQ(test::read_text(work_.file("data/Kova/sub/deeper.txt")), "deeper\n");
    EXPECT_EQ(test::read_text(work_.file("data/Kova/ytConfigStoryRival.txt")), "rivals\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(work_.file("data/Kova/a-pipe"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(work_.file("data/Kova/loop"))));

    TempDir other;
    NativeStart s = start_;
    s.work_dir = other.file("w");
    fs::create_symlink(game_.file("nowhere"), kova + "/z-dangling");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NativeEngine::start(s, [](auto...) {}));
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drive: copying data/Kova into " + s.work_dir + " failed: No such file or directory\n"),
              std::string::npos)
        << log;
    ASSERT_TRUE(fs::is_directory(s.work_dir + "/data"));
    EXPECT_TRUE(fs::is_empty(s.work_dir + "/data")) << "no partial copy is left under any name";

    fs::remove(kova + "/z-dangling");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(NativeEngine::start(s, [](auto...) {}));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::read_text(s.work_dir + "/data/Kova/ytConfigStoryRival.txt"), "rivals\n");
    EXPECT_EQ(test::read_text(s.work_dir + "/data/Kova/sub/deeper.txt"), "deeper\n");
}

TEST_F(NativeEngineTest, StartPassesTheTrailAndPhantomFilesCutToTheirLimits) {
    std::string trail(400000, 't');
    test::write_text(work_.file("ghost.trail"), trail);
    test::write_text(work_.file("run1.bin"), std::string(300000, 'r'));
    test::write_text(work_.file("habit2.bin"), "hb");
    NativeStart s = start_;
    s.trail = work_.file("ghost.trail");
    s.phantom[1][0] = work_.file("run1.bin");
    s.phantom[2][1] = work_.file("habit2.bin");
    testing::internal::CaptureStderr();
    auto e = NativeEngine::start(s, [](auto...) {});
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(e);
    EXPECT_NE(log.find("drive: ghost trail " + s.trail + " (322896 bytes) for the native Init\n"), std::string::npos);
    EXPECT_NE(log.find("drive: phantom set 1 run " + s.phantom[1][0] + " (262144 bytes) for the native Init\n"), std::string::npos);
    EXPECT_NE(log.find("drive: phantom set 2 habit " + s.phantom[2][1] + " (2 bytes) for the native Init\n"), std::string::npos);
    const sim::Obj cfg(e->sequence().configuration());
    EXPECT_EQ(cfg.u32(768), 322896u);
    EXPECT_EQ(cfg.u32(812 + 48), 262144u);
    EXPECT_EQ(cfg.u32(824 + 96), 2u);
    EXPECT_EQ(std::memcmp(cfg.ptr(832 + 96).data(), "hb", 2), 0);
    // Init wrote the trail into the work folder, whole up to the limit.
    EXPECT_EQ(fs::file_size(work_.file("data/Kova/ytTrailTempFile.trail")), 322896u);

    s.phantom[3][0] = work_.file("missing.bin");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NativeEngine::start(s, [](auto...) {}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("drive: cannot read the phantom file " + s.phantom[3][0] + "\n"),
              std::string::npos);
}

// A start that cannot read what the race needs says what, and leaves no engine.
TEST_F(NativeEngineTest, StartFailuresNameTheirFile) {
    test::write_text(game_.file("other.dll"), "MZ not a module");
    struct Case {
        const char* what;
        std::function<void(NativeStart&)> change;
        std::string line;
    };
    const Case cases[] = {
        {"trail missing", [&](NativeStart& s) { s.trail = work_.file("none.trail"); },
         "drive: cannot read the trail " + work_.file("none.trail") + "\n"},
        {"trail a folder", [&](NativeStart& s) { s.trail = work_.path(); },
         "drive: cannot read the trail " + work_.path() + "\n"},
        {"module not loadable", [&](NativeStart& s) { s.module = game_.file("other.dll"); },
         "drive: native simulation: "},
        {"module missing", [&](NativeStart& s) { s.module = game_.file("none.dll"); }, "drive: native simulation: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeStart s = start_;
        c.change(s);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(NativeEngine::start(s, [](auto...) { ADD_FAILURE() << "a record delivered"; }));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

TEST_F(NativeEngineTest, FillByteAndInitRefusal) {
    {
        test::ScopedEnv fill("KOVA_RIRE_FILL", "0x1ff");
        auto e = NativeEngine::start(start_, [](auto...) {});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->fill(), 0xFF);
        EXPECT_EQ(e->sequence().fill(), 0xFF);
    }
    {
        test::ScopedEnv fill("KOVA_RIRE_FILL", "017");  // octal
        EXPECT_EQ(native_fill_byte(), 15);
    }
    NativeStart s = start_;
    sim::Obj(s.config.data()).set_i32(0x70, 12);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NativeEngine::start(s, [](auto...) {}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drive: native Init: Init: eMode 12 is not one of the DLL's\n");
}

TEST_F(NativeEngineTest, StepsDeliverTheSequencesRecordsWithoutTheFrameEnd) {
    Collect direct;
    {
        sim::NativeSequence seq;
        ASSERT_TRUE(seq.load(module_, nullptr));
        sim::set_work_dir(work_.path());
        ASSERT_TRUE(seq.init(start_.config.data(), direct.without_frame_end()));
        for (const CGameInput& in : inputs(15)) ASSERT_TRUE(seq.exec(in.bytes(), direct.without_frame_end()));
    }
    const auto got = native_race(15);
    EXPECT_EQ(test::trace_diff(without_addresses(got), without_addresses(direct.records)), "");
}

TEST_F(NativeEngineTest, RetireWaitsForTheRaceToRunAndIsDroppedAfterIt) {
    auto e = NativeEngine::start(start_, [](auto...) {});
    ASSERT_TRUE(e);
    const sim::Obj img = e->world().image;
    uint32_t mask = 0;
    const CGameInput in = inputs(1)[0];
    e->request_retire();  // race state 1: waits
    testing::internal::CaptureStderr();
    for (int k = 1; k <= 10; ++k) ASSERT_EQ(e->step(in, false, mask, blobs_, [](auto...) {}), NativeEngine::Step::ok);
    EXPECT_EQ(img.u8(0x29B54C), 0);
    ASSERT_EQ(img.i32(sim::rva::kRaceState), 2);  // the model's race runs from its tenth frame
    ASSERT_EQ(e->step(in, false, mask, blobs_, [](auto...) {}), NativeEngine::Step::ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drive: retire (the pause menu) at frame 11\n");
    EXPECT_EQ(img.u8(0x29B54C), 1);
    EXPECT_EQ(img.u8(0x29B500) + img.u8(0x29B501) + img.u8(0x29B502), 3);
    EXPECT_EQ(img.f32(0x29B588), 4.0f);

    // Made in another state (here 3), the request is dropped.
    img.set_u8(0x29B54C, 0);
    img.set_i32(sim::rva::kRaceState, 3);
    e->request_retire();
    testing::internal::CaptureStderr();
    ASSERT_EQ(e->step(in, false, mask, blobs_, [](auto...) {}), NativeEngine::Step::ok);
    img.set_i32(sim::rva::kRaceState, 2);
    ASSERT_EQ(e->step(in, false, mask, blobs_, [](auto...) {}), NativeEngine::Step::ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(img.u8(0x29B54C), 0);
}

// Link play never goes over to the host program mid-race, so a linked race keeps none of its inputs (it can
// wait at its link for as long as its rivals take); its steps are counted all the same.
TEST_F(NativeEngineTest, ALinkedRaceKeepsNoInputsAndCountsItsSteps) {
    auto e = NativeEngine::start(start_, [](auto...) {});
    ASSERT_TRUE(e);
    uint32_t mask = 0;
    for (int k = 1; k <= 3; ++k) ASSERT_EQ(e->step(inputs(k)[k - 1], true, mask, blobs_, [](auto...) {}), NativeEngine::Step::ok);
    EXPECT_TRUE(e->inputs().empty());
    EXPECT_EQ(e->steps(), 3u);
    ASSERT_EQ(e->step(inputs(4)[3], false, mask, blobs_, [](auto...) {}), NativeEngine::Step::ok);
    EXPECT_EQ(e->inputs().size(), 1u) << "outside link play the input is kept";
    EXPECT_EQ(e->steps(), 4u);
}

TEST_F(NativeEngineTest, AStepThatCannotRunNativelyDeliversNothingAndAsksForTheFallBack) {
    sim::SeqParts parts = test::model_parts();
    parts.exec_story = [](const sim::RulesEnv& r, uint32_t) {
        if (r.image.u32(sim::rva::kExecFrame) == 4) throw sim::SeqMissing("exec_story");
    };
    test::ScopedSeqParts scoped(parts);
    auto e = NativeEngine::start(start_, [](auto...) {});
    ASSERT_TRUE(e);
    uint32_t mask = 0;
    Collect c;
    for (int k = 1; k <= 3; ++k) ASSERT_EQ(e->step(inputs(k)[k - 1], false, mask, blobs_, c.sink()), NativeEngine::Step::ok);
    const size_t before = c.records.size();
    testing::internal::CaptureStderr();
    EXPECT_EQ(e->step(inputs(4)[3], false, mask, blobs_, c.sink()), NativeEngine::Step::fall_back);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "drive: native Exec stopped at frame 4: vl::sim::seq_exec: exec_story is not native (and no DLL fallback)\n");
    EXPECT_EQ(c.records.size(), before);
    EXPECT_EQ(e->inputs().size(), 4u);
    EXPECT_EQ(e->take_inputs()[3], inputs(4)[3]);

    // The autopilot drives natively: switched on, the step still runs.
    test::ScopedEnv pilot("KOVA_RIRE_AUTOPILOT", "kmh=120");
    testing::internal::CaptureStderr();
    auto p = NativeEngine::start(start_, [](auto...) {});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->step(inputs(1)[0], false, mask, blobs_, c.sink()), NativeEngine::Step::ok);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drive: autopilot on (native): 120 km/h"), std::string::npos) << log;
    EXPECT_EQ(log.find("stopped"), std::string::npos) << log;
}

TEST_F(NativeEngineTest, ObserveFeedsTheAutopilot) {
    NativeEngine e;
    auto rec = [&](uint16_t kind, uint16_t sub, std::vector<uint8_t> p) { e.observe(kind, sub, p.data(), static_cast<uint32_t>(p.size())); };
    auto display = [](float dx, float dz, float x, float z) {
        std::vector<uint8_t> d(364, 0);
        std::memcpy(d.data() + 0x28, &dx, 4);
        std::memcpy(d.data() + 0x30, &dz, 4);
        std::memcpy(d.data() + 0x38, &x, 4);
        std::memcpy(d.data() + 0x40, &z, 4);
        return d;
    };
    auto frame_end = [](uint32_t bits, uint16_t rivals, uint16_t others) {
        std::vector<uint8_t> p(16, 0);
        std::memcpy(p.data() + 4, &bits, 4);
        std::memcpy(p.data() + 8, &rivals, 2);
        std::memcpy(p.data() + 10, &others, 2);
        return p;
    };
    rec(kTracePlayState, 0, {2, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(e.autopilot().play_state(), 2u);
    // Simple mode: the heading only, and the other cars are not kept.
    rec(kTraceMyCarDisp, 0, display(0.0f, 1.0f, 10.0f, 20.0f));
    rec(kTraceRivalDisp, 1, display(1, 0, 100.0f, 200.0f));
    rec(kTraceFrameEnd, 0, frame_end(0x19, 0x2, 0));
    EXPECT_DOUBLE_EQ(e.autopilot().heading(), std::atan2(1.0, 0.0));
    EXPECT_FALSE(e.autopilot().slots()[0].present);
    // Race mode: a shown rival gets its position (x 0.1) and, from the second frame, its velocity (x 60).
    testing::internal::CaptureStderr();
    e.autopilot().configure("race");
    testing::internal::GetCapturedStderr();
    for (int f = 0; f < 2; ++f) {
        rec(kTraceMyCarDisp, 0, display(3.0f, 4.0f, 10.0f, 20.0f));
        rec(kTraceRivalDisp, 1, display(1, 0, 100.0f + 5.0f * f, 200.0f));
        rec(kTraceOtherDisp, 5, display(1, 0, 7.0f, 8.0f));
        rec(kTraceFrameEnd, 0, frame_end(0x19, 0x2, f == 0 ? 0x20 : 0));
    }
    const auto& slots = e.autopilot().slots();
    EXPECT_TRUE(slots[0].present && slots[0].valid);
    EXPECT_DOUBLE_EQ(slots[0].x, static_cast<double>(105.0f) * 0.1);
    EXPECT_DOUBLE_EQ(slots[0].vx, (static_cast<double>(105.0f) * 0.1 - static_cast<double>(100.0f) * 0.1) * 60);
    EXPECT_FALSE(slots[4].present);  // shown in the first frame only
    EXPECT_TRUE(e.autopilot().display_valid());
    EXPECT_DOUBLE_EQ(e.autopilot().direction()[0], 0.6);
    EXPECT_DOUBLE_EQ(e.autopilot().position()[2], static_cast<double>(20.0f) * 0.1);
}

TEST_F(NativeEngineTest, EndFilesReplaceTheirTargetsAndKeepThemWhenAWriteFails) {
    auto e = NativeEngine::start(start_, [](auto...) {});
    ASSERT_TRUE(e);
    uint32_t mask = 0;
    for (const CGameInput& in : inputs(3)) ASSERT_EQ(e->step(in, false, mask, blobs_, [](auto...) {}), NativeEngine::Step::ok);
    const std::string run = work_.file("out/run.bin"), habit = work_.file("out/habit.bin"),
                      sampling = work_.file("out/sampling.trail");
    test::write_text(run, "old run");
    test::write_text(habit, "old habit");
    std::string run_out = run, habit_out = habit, sampling_out = sampling;
    testing::internal::CaptureStderr();
    e->write_sampling(work_.path(), sampling_out, run_out, habit_out);
    const std::string log = testing::internal::GetCapturedStderr();
    // The model's run: the car's distance (4 bytes); its habit is empty; no sampling block: 0 bytes.
    EXPECT_EQ(fs::file_size(run), 4u);
    EXPECT_FALSE(fs::exists(habit));
    EXPECT_TRUE(fs::exists(sampling));
    EXPECT_EQ(fs::file_size(sampling), 0u);
    EXPECT_EQ(log, "drive: End: run 4 bytes -> " + run + "\ndrive: End: habit 0 bytes -> (no file)\n"
                   "drive: End: sampling 0 bytes -> " + sampling + "\n");
    EXPECT_TRUE(run_out.empty() && habit_out.empty() && sampling_out.empty());
    // Written once: the cleared paths write nothing more.
    testing::internal::CaptureStderr();
    e->write_sampling(work_.path(), sampling_out, run_out, habit_out);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A write that fails half-way (here: a file size limit of 2 bytes) keeps the previous file whole.
    test::write_text(work_.file("out/kept.bin"), "precious");
    run_out = work_.file("out/kept.bin");
    struct rlimit old_limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Standard error goes to a pipe meanwhile: a pipe knows no file size limit.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int saved = ::dup(2);
    std::fflush(stderr);
    ::dup2(pipe_fds[1], 2);
    e->write_sampling(work_.path(), sampling_out, run_out, habit_out);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(pipe_fds[1]);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    char said[512] = {};
    const ssize_t n = ::read(pipe_fds[0], said, sizeof said - 1);
    ::close(pipe_fds[0]);
    EXPECT_EQ(std::string(said, n > 0 ? static_cast<size_t>(n) : 0),
              "drive: End: cannot write " + work_.file("out/kept.bin") + " (the previous file is kept)\n");
    EXPECT_EQ(test::read_text(work_.file("out/kept.bin")), "precious");
    for (const auto& entry : fs::directory_iterator(work_.file("out")))  // no temporary file left behind
        EXPECT_EQ(entry.path().filename().string().find(".bin."), std::string::npos) << entry.path();

    // A file renamed into place whose folder cannot be synced is not said written.
    run_out = work_.file("out/kept.bin");
    set_replace_hook([](ReplaceCall call, const std::string&) { return call == ReplaceCall::sync_folder ? EIO : 0; });
    testing::internal::CaptureStderr();
    e->write_sampling(work_.path(), sampling_out, run_out, habit_out);
    set_replace_hook({});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "drive: End: cannot sync the folder of " + work_.file("out/kept.bin") +
                  " (the file may not survive a power cut): Input/output error\n");
}

TEST_F(NativeEngineTest, StoryCarryOverIsWrittenWithCrLf) {
    auto e = NativeEngine::start(start_, [](auto...) {});
    ASSERT_TRUE(e);
    testing::internal::CaptureStderr();
    e->write_carryover(work_.path());
    const std::string path = (fs::path(work_.path()) / "data/Kova/ytCarryover.txt").string();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drive: End: story carry-over -> " + path + "\n");
    EXPECT_EQ(test::read_text(path), "FIELD_020\r\n1000.0\r\n");
    // No carry-over text: nothing is written.
    NativeStart s = start_;
    sim::Obj(s.config.data()).set_i32(0x70, 0);
    fs::remove(path);
    auto none = NativeEngine::start(s, [](auto...) {});
    ASSERT_TRUE(none);
    none->write_carryover(work_.path());
    EXPECT_FALSE(fs::exists(path));
}

// The three roads of one race give the same stream.
TEST_F(NativeEngineTest, HandOverAndReplayGiveTheStreamOfANativeRace) {
    const int n = 30;
    const auto native = without_addresses(native_race(n));
    ASSERT_FALSE(native.empty());

    // The host's Init and its snapshot; the engine watches the Init frame, takes the race over and goes on.
    {
        const std::string snapshot = work_.file("native_snapshot.bin");
        Host host({module_, work_.path(), config_log_, "--snapshot", snapshot});
        ASSERT_TRUE(host.started());
        NativeEngine pending;
        Collect c;
        ASSERT_TRUE(host.frame([&](uint16_t kind, uint16_t sub, uint32_t f, const uint8_t* p, uint32_t len) {
            pending.observe(kind, sub, p, len);
            if (kind != kTraceFrameEnd) c.records.push_back({kind, sub, f, std::vector<uint8_t>(p, p + len)});
        }));
        std::string failure;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(pending.hand_over(module_, snapshot, &failure)) << failure;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("drive: native simulation (port/src/sim) from the helper's Init: "),
                  std::string::npos);
        EXPECT_EQ(host.finish(), 0);
        EXPECT_STREQ(pending.now(), "native (the helper's Init)");
        uint32_t mask = 0;
        for (const CGameInput& in : inputs(n)) ASSERT_EQ(pending.step(in, false, mask, blobs_, c.sink()), NativeEngine::Step::ok);
        EXPECT_EQ(test::trace_diff(without_addresses(c.records), native), "");
    }
    // A native race stopped at step k: the host replays steps 1 to k - 1 silently and delivers k onwards.
    for (int k : {1, 17}) {
        SCOPED_TRACE(k);
        Collect c;
        auto e = NativeEngine::start(start_, c.sink());
        ASSERT_TRUE(e);
        uint32_t mask = 0;
        const auto in = inputs(n);
        for (int i = 0; i < k - 1; ++i) ASSERT_EQ(e->step(in[i], false, mask, blobs_, c.sink()), NativeEngine::Step::ok);
        Host host({module_, work_.path(), config_log_});
        ASSERT_TRUE(host.started());
        ASSERT_TRUE(host.frame([](auto...) {}));
        for (int i = 0; i < k - 1; ++i) ASSERT_TRUE(host.send(in[i]) && host.frame([](auto...) {}));
        for (int i = k - 1; i < n; ++i) ASSERT_TRUE(host.send(in[i]) && host.frame(c.without_frame_end()));
        EXPECT_EQ(test::trace_diff(without_addresses(c.records), native), "");
        EXPECT_EQ(host.finish(), 0);
    }
}

}  // namespace
}  // namespace vl
