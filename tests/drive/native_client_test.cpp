// The logic client's native paths: a race run natively, a race continued natively from the host program's
// Init through a snapshot, and a race handed to the host program mid-race, against the native-backed test
// host; their streams must be one and the same. Also link play (no going over mid-race), a host program
// that cannot take the race over, VL_SIM_STOP_AT and the End files.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "base/trace_io.h"
#include "drive/config_play.h"
#include "drive/kova_client.h"
#include "drive/native_engine.h"
#include "drive/trace_log.h"
#include "fixtures/input_scripts.h"
#include "fixtures/seq_model.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/seq_missing.h"

extern char** environ;

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TraceRecord;

std::string bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }
std::string host() { return bin_dir() + "/native_host"; }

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

// The model with its Init refused: the client's own Init cannot run, the host's can.
sim::SeqParts init_refused() {
    sim::SeqParts p = test::model_parts();
    p.course_area_counts = [](sim::Obj) { throw sim::SeqMissing("course_area_counts"); };
    return p;
}

// The model with frame k of Exec refused (through the image, so a hand-over engine sees the same).
template <int K>
sim::SeqParts exec_refused_at() {
    sim::SeqParts p = test::model_parts();
    p.exec_story = [](const sim::RulesEnv& r, uint32_t) {
        if (r.image.u32(sim::rva::kExecFrame) == K) throw sim::SeqMissing("exec_story");
    };
    return p;
}

class NativeClient : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = test::write_model_module(game_);
        test::write_text(game_.file("data/Kova/ytConfigStoryRival.txt"), "rivals\n");
        log_ = work_.file("config.bin");
        const ConfigPlay c = ConfigPlay::builtin();
        ASSERT_TRUE(write_config_log(log_, c.bytes.data(), kConfigPlayBytes));
        inputs_ = test::script_steering_sine(30, 12);
    }
    void TearDown() override { sim::set_work_dir(""); }

    RecordSink sink(std::vector<TraceRecord>& out) {
        return [&out](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            out.push_back({kind, sub, frame, n ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}});
        };
    }
    bool start(KovaRire& client, std::vector<TraceRecord>& out) {
        client.set_native_wanted(true);
        return client.start(host(), module_, work_.path(), log_, sink(out));
    }
    // The client runs the race natively when its native engine is part of it.
    bool native_engine_present() {
        test::ScopedSeqParts parts(test::model_parts());
        KovaRire client;
        std::vector<TraceRecord> out;
        testing::internal::CaptureStderr();
        start(client, out);
        const bool native = client.now() == "native";
        client.stop();
        testing::internal::GetCapturedStderr();
        return native;
    }
    // The reference: the race on the native sequence itself, as the client delivers it (no kind 23).
    std::vector<TraceRecord> reference(size_t steps) {
        test::ScopedSeqParts parts(test::model_parts());
        std::vector<TraceRecord> out;
        const RecordSink s = [&out](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            if (kind != kTraceFrameEnd) out.push_back({kind, sub, frame, std::vector<uint8_t>(p, p + n)});
        };
        sim::NativeSequence seq;
        EXPECT_TRUE(seq.load(module_, nullptr));
        sim::set_work_dir(work_.path());
        EXPECT_TRUE(seq.init(ConfigPlay::builtin().bytes.data(), s));
        for (size_t i = 0; i < steps; ++i) EXPECT_TRUE(seq.exec(inputs_[i].bytes(), s));
        return without_addresses(out);
    }

    TempDir game_, work_;
    std::string module_, log_;
    std::vector<CGameInput> inputs_;
};

#define REQUIRE_NATIVE_ENGINE()                                                             \
    if (!native_engine_present()) GTEST_SKIP() << "the client does not run the native engine yet"

TEST_F(NativeClient, ThreeRoadsOfOneRaceGiveOneStream) {
    REQUIRE_NATIVE_ENGINE();
    const auto want = reference(inputs_.size());
    const std::string pid = std::to_string(::getpid());

    {  // Native from its own Init.
        test::ScopedSeqParts parts(test::model_parts());
        KovaRire client;
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start(client, got));
        EXPECT_EQ(client.now(), "native");
        EXPECT_EQ(client.child(), -1);
        for (const CGameInput& in : inputs_) ASSERT_TRUE(client.step(in, sink(got)));
        client.stop();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("drive: simulation native: 30 steps, "), std::string::npos) << log;
        EXPECT_EQ(test::trace_diff(without_addresses(got), want), "");
    }
    {  // The host program's Init, continued natively from its snapshot.
        test::ScopedSeqParts parts(init_refused());
        KovaRire client;
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start(client, got));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("drive: native Init: vl::sim::seq_exec: course_area_counts is not native (and no DLL fallback)\n"
                           "drive: falling back to the helper's Init\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("drive: native simulation (port/src/sim) from the helper's Init: "), std::string::npos) << log;
        EXPECT_EQ(client.now(), "native (the helper's Init)");
        EXPECT_EQ(client.child(), -1);  // the host program is stopped
        EXPECT_FALSE(fs::exists(work_.file("native_snapshot_" + pid + ".bin")));
        testing::internal::CaptureStderr();
        for (const CGameInput& in : inputs_) ASSERT_TRUE(client.step(in, sink(got)));
        client.stop();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(test::trace_diff(without_addresses(got), want), "");
    }
    // Native until step k, then the host program from the replayed inputs (k = 1: only input 1 is given).
    const auto fall_back = [&](const sim::SeqParts& p, size_t k) {
        SCOPED_TRACE(k);
        test::ScopedSeqParts parts(p);
        KovaRire client;
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start(client, got));
        for (size_t i = 0; i < inputs_.size(); ++i) {
            ASSERT_TRUE(client.step(inputs_[i], sink(got)));
            EXPECT_EQ(client.now(), i + 1 < k ? "native" : "helper");
        }
        client.stop();
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string n = std::to_string(k);
        EXPECT_NE(log.find("drive: native Exec stopped at frame " + n +
                           ": vl::sim::seq_exec: exec_story is not native (and no DLL fallback)\n"
                           "drive: the helper runs the race from frame " + n + " on (" + n + " inputs given again)\n"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(fs::exists(work_.file("native_fallback_" + pid + ".bin")));
        EXPECT_EQ(test::trace_diff(without_addresses(got), want), "");
    };
    fall_back(exec_refused_at<12>(), 12);
    fall_back(exec_refused_at<1>(), 1);
}

// VL_SIM_STOP_AT is read once per process: the test runs itself in a process of its own with it set.
TEST_F(NativeClient, StopAtHandsTheRaceToTheHostProgram) {
    if (!std::getenv("VL_TEST_STOP_AT_CHILD")) {
        REQUIRE_NATIVE_ENGINE();
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=NativeClient.StopAtHandsTheRaceToTheHostProgram";
        char* argv[] = {self.data(), filter.data(), nullptr};
        std::vector<std::string> env_text = {"VL_TEST_STOP_AT_CHILD=1", "VL_SIM_STOP_AT=5"};
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VL_SIM_STOP_AT=", 15) != 0) env.push_back(*e);
        env.push_back(nullptr);
        pid_t pid;
        ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test in its own process failed";
        return;
    }
    ASSERT_EQ(native_stop_at(), 5);
    const auto want = reference(inputs_.size());
    test::ScopedSeqParts parts(test::model_parts());
    KovaRire client;
    std::vector<TraceRecord> got;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start(client, got));
    for (const CGameInput& in : inputs_) ASSERT_TRUE(client.step(in, sink(got)));
    client.stop();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drive: native Exec stopped at frame 5: VL_SIM_STOP_AT\n"
                       "drive: the helper runs the race from frame 5 on (5 inputs given again)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(test::trace_diff(without_addresses(got), want), "");
}

TEST_F(NativeClient, LinkPlayNeverGoesOverMidRace) {
    REQUIRE_NATIVE_ENGINE();
    {
        test::ScopedSeqParts parts(exec_refused_at<3>());
        KovaRire client;
        client.set_link_play(true);
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start(client, got));
        EXPECT_EQ(client.now(), "native");
        const uint8_t blob[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_TRUE(client.set_peer_blob(1, blob, sizeof blob));
        ASSERT_TRUE(client.step(inputs_[0], sink(got)));
        EXPECT_EQ(client.peer_mask(), 0u);  // handed to the race with the step
        ASSERT_TRUE(client.step(inputs_[1], sink(got)));
        EXPECT_FALSE(client.step(inputs_[2], sink(got)));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("drive: link play cannot go over to the helper mid-race; the race ends here\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(client.now(), "none");
        EXPECT_FALSE(client.step(inputs_[3], sink(got)));
        // Every frame of link play carries the own link buffer, right before its (kept back) frame end.
        size_t links = 0;
        for (const TraceRecord& r : got) links += r.kind == kTraceLink;
        EXPECT_EQ(links, 3u);
    }
    {  // Without a native Init, the host program runs the whole race.
        test::ScopedSeqParts parts(init_refused());
        KovaRire client;
        client.set_link_play(true);
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start(client, got));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("drive: falling back to the helper's Init\ndrive: link play: the helper runs the race\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(client.now(), "helper");
        EXPECT_FALSE(client.request_retire());
        ASSERT_TRUE(client.step(inputs_[0], sink(got)));
        client.stop();
    }
}

// What the wait hook saw of a take-over, and whether it leaves at its first turn. Each turn takes longer than a
// slice of the wait, as a picture drawn in it may: the next input is then always due for a turn.
std::vector<HelperWait> g_turns;
bool g_leave = false;
bool take_over_hook(const HelperWait& w) {
    g_turns.push_back(w);
    std::this_thread::sleep_for(TraceReader::kWaitSlice + std::chrono::milliseconds(4));
    return !g_leave;
}

// The inputs given again to the host program are one wait that the wait hook sees going on, input after input,
// and may leave: then nothing takes the race over and the race logic has stopped.
TEST_F(NativeClient, TheTakeOverIsOneWaitThatTheHookSeesAndMayLeave) {
    REQUIRE_NATIVE_ENGINE();
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left" : "waited for");
        test::ScopedSeqParts parts(exec_refused_at<12>());
        g_turns.clear();
        g_leave = leave;
        KovaRire::set_wait_hook(take_over_hook);
        KovaRire client;
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start(client, got));
        for (int i = 0; i < 11; ++i) ASSERT_TRUE(client.step(inputs_[i], sink(got)));
        EXPECT_TRUE(g_turns.empty()) << "no wait while the race runs natively";
        const bool stepped = client.step(inputs_[11], sink(got));
        KovaRire::set_wait_hook(nullptr);
        client.stop();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(stepped, !leave);
        ASSERT_FALSE(g_turns.empty()) << log;
        for (const HelperWait& w : g_turns) {
            EXPECT_EQ(w.what, HelperWait::What::catch_up);
            EXPECT_EQ(w.inputs, 12u);
        }
        if (leave) {
            EXPECT_EQ(g_turns.size(), 1u) << "left at its first turn";
            EXPECT_NE(log.find("drive: the wait for " + host() + " (the race's inputs given again) was left at frame "),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("drive: the helper could not take the race over\n"), std::string::npos) << log;
            EXPECT_EQ(client.now(), "none");
            EXPECT_EQ(client.child(), -1);
        } else {
            // Every input given again was a turn of the one wait, in order, as it went on.
            std::vector<size_t> given;
            for (size_t i = 0; i < g_turns.size(); ++i) {
                if (given.empty() || given.back() != g_turns[i].given) given.push_back(g_turns[i].given);
                if (i > 0) EXPECT_GE(g_turns[i].waited, g_turns[i - 1].waited);
            }
            EXPECT_EQ(given, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
            EXPECT_NE(log.find("drive: the helper runs the race from frame 12 on (12 inputs given again)\n"),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(NativeClient, FailuresOfTheHostProgramSide) {
    REQUIRE_NATIVE_ENGINE();
    const std::string pid = std::to_string(::getpid());
    {  // No configuration in the log: the host program refuses it too.
        test::write_bytes(log_, test::trace_bytes({{2, 0, 1, std::vector<uint8_t>(24)}}));
        test::ScopedSeqParts parts(test::model_parts());
        KovaRire client;
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(start(client, got));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("drive: " + log_ + " has no INIT record\ndrive: falling back to the helper's Init\n"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(client.running());
        EXPECT_FALSE(fs::exists(work_.file("native_snapshot_" + pid + ".bin")));
        const ConfigPlay c = ConfigPlay::builtin();
        ASSERT_TRUE(write_config_log(log_, c.bytes.data(), kConfigPlayBytes));
    }
    {  // A host program that dies while the inputs are replayed.
        test::ScopedSeqParts parts(exec_refused_at<5>());
        test::ScopedEnv die("VL_TEST_HOST_EXIT_AT", "3");
        KovaRire client;
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start(client, got));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(client.step(inputs_[i], sink(got)));
        const size_t delivered = got.size();
        EXPECT_FALSE(client.step(inputs_[4], sink(got)));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("drive: the helper could not take the race over\n"), std::string::npos) << log;
        EXPECT_EQ(got.size(), delivered);
        EXPECT_FALSE(client.running());
        EXPECT_EQ(client.now(), "none");
        EXPECT_EQ(client.child(), -1);
    }
    {  // The hand-over file cannot be written: the race ends there, no engine runs.
        const std::string fallback = work_.file("native_fallback_" + pid + ".bin");
        fs::create_directories(fallback);
        test::ScopedSeqParts parts(exec_refused_at<2>());
        KovaRire client;
        std::vector<TraceRecord> got;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start(client, got));
        ASSERT_TRUE(client.step(inputs_[0], sink(got)));
        const size_t delivered = got.size();
        EXPECT_FALSE(client.step(inputs_[1], sink(got)));
        EXPECT_FALSE(client.step(inputs_[2], sink(got)));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("drive: cannot write " + fallback + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("drive: the helper runs the race"), std::string::npos) << log;
        EXPECT_EQ(got.size(), delivered);
        EXPECT_FALSE(client.running());
        EXPECT_EQ(client.now(), "none");
        EXPECT_EQ(client.child(), -1);
        fs::remove(fallback);
    }
    {  // A snapshot of the host's Init that does not read: neither engine runs, and the snapshot is gone.
        const std::string snapshot = work_.file("native_snapshot_" + pid + ".bin");
        test::ScopedSeqParts parts(init_refused());
        KovaRire client;
        client.set_native_wanted(true);
        std::vector<TraceRecord> got;
        const RecordSink spoil = [&](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            if (got.empty()) test::write_text(snapshot, "not a snapshot");  // written before the Init frame
            got.push_back({kind, sub, frame, std::vector<uint8_t>(p, p + n)});
        };
        testing::internal::CaptureStderr();
        EXPECT_FALSE(client.start(host(), module_, work_.path(), log_, spoil));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("drive: falling back to the helper's Init\n"), std::string::npos) << log;
        EXPECT_NE(log.find("drive: native simulation: " + snapshot + " is not a snapshot (KOSN)\n"), std::string::npos)
            << log;
        EXPECT_FALSE(got.empty()) << "the host's Init frame was delivered";
        EXPECT_FALSE(client.running());
        EXPECT_EQ(client.now(), "none");
        EXPECT_EQ(client.child(), -1);
        EXPECT_FALSE(client.step(inputs_[0], sink(got)));
        EXPECT_FALSE(fs::exists(snapshot));
    }
}

TEST_F(NativeClient, RetireAndEndFilesBelongToTheNativeEngine) {
    REQUIRE_NATIVE_ENGINE();
    test::ScopedSeqParts parts(test::model_parts());
    KovaRire client;
    const std::string run = work_.file("out.run"), sampling = work_.file("out.trail");
    client.set_run_out(run, "");
    client.set_sampling_out(sampling);
    std::vector<TraceRecord> got;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start(client, got));
    EXPECT_TRUE(client.request_retire());
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(client.step(inputs_[i], sink(got)));
    client.stop();
    client.stop();  // the End files are written once
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drive: retire (the pause menu) at frame 11\n"), std::string::npos) << log;
    EXPECT_EQ(fs::file_size(run), 4u);
    EXPECT_TRUE(fs::exists(sampling));
    EXPECT_EQ(log.find("drive: End: run"), log.rfind("drive: End: run"));
    EXPECT_NE(log.find("drive: End: story carry-over -> "), std::string::npos);
    EXPECT_FALSE(client.request_retire());

    // A race whose state the native step never retires from (the course presentation's runs in state 0): the
    // request is refused, so that the caller ends the race itself.
    ConfigPlay c = ConfigPlay::builtin();
    const int32_t map_runner = kModeMapRunner;
    std::memcpy(c.bytes.data() + cfg::kMode, &map_runner, 4);
    ASSERT_TRUE(write_config_log(log_, c.bytes.data(), kConfigPlayBytes));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start(client, got));
    ASSERT_TRUE(client.step(inputs_[0], sink(got)));
    EXPECT_EQ(client.now(), "native");
    EXPECT_FALSE(client.request_retire());
    client.stop();
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace vl
