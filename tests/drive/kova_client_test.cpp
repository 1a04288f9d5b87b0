// The logic client over a host program: a scripted fake host for the protocol and its failures (the exact
// command line, what one step sends, the messages, the child always reaped, a child that ignores the end
// of its input killed after its grace period), the diagnostic logs, and a whole race through the real
// kova_rire on the stand-in module.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "drive/kova_client.h"
#include "fixtures/input_scripts.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TraceRecord;

std::string bin_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }
std::string fake_host() { return bin_dir() + "/fake_kova_rire"; }

// A configuration record and its log.
std::vector<uint8_t> config_record() {
    std::vector<uint8_t> c(kConfigPlayBytes);
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 5 + 1);
    for (size_t off : {72u, 80u, 88u, 96u, 104u, 760u})  // no pointers from another process
        std::memset(c.data() + off, 0, 8);
    for (int k = 0; k < 4; ++k) {
        std::memset(c.data() + 816 + 48 * k, 0, 8);
        std::memset(c.data() + 832 + 48 * k, 0, 8);
    }
    return c;
}

struct ClientRace {
    TempDir tmp;
    std::string work = tmp.file("work");
    std::string log = tmp.file("config.bin");
    std::vector<TraceRecord> got;
    RecordSink sink = [this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
        got.push_back({kind, sub, frame, std::vector<uint8_t>(p, p + n)});
    };
    ClientRace() {
        fs::create_directories(work);
        test::write_bytes(log, test::trace_bytes({{1, 0, 0, config_record()}}));
    }
    std::string file(const std::string& name) const { return test::read_text(work + "/" + name).value_or("<none>"); }
    std::vector<std::string> argv() const {
        std::vector<std::string> lines;
        std::string all = file("argv.txt"), line;
        for (char c : all) {
            if (c != '\n') {
                line += c;
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
        return lines;
    }
    std::vector<uint16_t> kinds() const {
        std::vector<uint16_t> k;
        for (const auto& r : got) k.push_back(r.kind);
        return k;
    }
};

CGameInput input_of(int step) {
    CGameInput in = test::script_steering_sine(step + 1, 8)[step];
    in.extra[0] = static_cast<uint8_t>(step);  // carried through unchanged
    return in;
}

// The child is gone and reaped: no zombie is left behind.
bool reaped(pid_t pid) {
    errno = 0;
    return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(KovaClient, RunsARaceThroughTheHostProgram) {
    ClientRace s;
    KovaRire client;
    EXPECT_FALSE(client.step(input_of(0), s.sink)) << "no step before start";
    EXPECT_EQ(client.now(), "none");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(client.start(fake_host(), "normal", s.work, s.log, s.sink));
    const pid_t pid = client.child();
    EXPECT_GT(pid, 0);
    EXPECT_EQ(client.now(), "helper");
    EXPECT_EQ(s.kinds(), (std::vector<uint16_t>{1, 10})) << "the Init frame, without its frame end";
    EXPECT_EQ(s.got[0].payload, config_record());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.step(input_of(i), s.sink));
    EXPECT_EQ(client.steps(), 3);
    EXPECT_EQ(client.request_retire(), false) << "only a native engine retires the car";
    client.stop();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(s.kinds(), (std::vector<uint16_t>{1, 10, 2, 10, 2, 10, 2, 10}));
    std::string sent;
    for (int i = 0; i < 3; ++i) {
        const CGameInput in = input_of(i);
        EXPECT_EQ(s.got[2 + 2 * i].payload, std::vector<uint8_t>(in.bytes(), in.bytes() + 24));
        EXPECT_EQ(s.got[2 + 2 * i].frame, static_cast<uint32_t>(i + 1));
        sent.append(reinterpret_cast<const char*>(in.bytes()), 24);
    }
    EXPECT_EQ(s.file("stdin.bin"), sent) << "exactly 24 bytes per step outside link play";
    EXPECT_EQ(s.file("exited.txt"), "") << "closing the pipes ended the race at a frame boundary";
    EXPECT_TRUE(reaped(pid));
    EXPECT_EQ(client.child(), -1);
    EXPECT_EQ(client.now(), "none");
    EXPECT_NE(log.find("drive: simulation helper: 3 steps, "), std::string::npos) << log;
    EXPECT_FALSE(client.step(input_of(3), s.sink)) << "no step after stop";

    // A stop after a race of no steps prints no timing line.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(client.start(fake_host(), "normal", s.work, s.log, s.sink));
    client.stop();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("drive: simulation"), std::string::npos);
}

TEST(KovaClient, CommandLineCarriesWhatTheRaceNeeds) {
    ClientRace s;
    const std::vector<std::string> base = {fake_host(), "normal", s.work, s.log};
    {
        KovaRire client;
        ASSERT_TRUE(client.start(fake_host(), "normal", s.work, s.log, s.sink));
        client.stop();
        EXPECT_EQ(s.argv(), base);
    }
    KovaRire client;
    client.set_trail("t.trail");
    client.set_link_play(true);
    client.set_sampling_out("s.bin");
    ASSERT_TRUE(client.set_phantom(0, "r0", "h0"));
    ASSERT_TRUE(client.set_phantom(2, "", "h2"));
    EXPECT_FALSE(client.set_phantom(4, "r4", ""));
    client.set_run_out("run.out", "habit.out");
    ASSERT_TRUE(client.start(fake_host(), "normal", s.work, s.log, s.sink));
    client.stop();
    auto want = base;
    want.insert(want.end(), {"--trail", "t.trail", "--link", "1", "--sampling-out", "s.bin", "--phantom-run", "0",
                             "r0", "--phantom-habit", "0", "h0", "--phantom-habit", "2", "h2", "--run-out", "run.out",
                             "--habit-out", "habit.out"});
    EXPECT_EQ(s.argv(), want);
}

TEST(KovaClient, EveryFailureSaysWhyAndLeavesNoChild) {
    struct Case {
        const char* script;
        int good_steps;  // steps that succeed before the failing one; -1: start fails
        std::string message;
    };
    const Case cases[] = {
        {"silent", -1, "did not answer with an kova_trace stream\n"},
        {"wrong-magic", -1, "did not answer with an kova_trace stream\n"},
        {"die-at:2", 1, ""},
        {"end-at:1", 0, ""},
        {"oversize-at:2", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ClientRace s;
        KovaRire client;
        pid_t pid = -1;
        testing::internal::CaptureStderr();
        const bool started = client.start(fake_host(), c.script, s.work, s.log, s.sink);
        if (started) {
            pid = client.child();
            for (int i = 0; i < c.good_steps; ++i) EXPECT_TRUE(client.step(input_of(i), s.sink)) << i;
            EXPECT_FALSE(client.step(input_of(c.good_steps), s.sink));
            EXPECT_FALSE(client.step(input_of(c.good_steps + 1), s.sink)) << "the client has stopped";
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(started, c.good_steps >= 0);
        if (!c.message.empty()) {
            EXPECT_NE(log.find("drive: " + fake_host() + " " + c.message), std::string::npos) << log;
        }
        EXPECT_FALSE(client.running());
        EXPECT_EQ(client.child(), -1);
        if (pid > 0) {
            EXPECT_TRUE(reaped(pid));
        }
        for (const auto& r : s.got) EXPECT_NE(r.kind, kTraceEnd) << "kind 4 is never handed on";
    }

    // A program that cannot be started.
    ClientRace s;
    KovaRire client;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(client.start(s.tmp.file("no-such-helper"), "normal", s.work, s.log, s.sink));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drive: cannot start " + s.tmp.file("no-such-helper") + " (No such file or directory)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(client.child(), -1);
}

TEST(KovaClient, ChildGetsItsGracePeriodAndIsKilledAfterIt) {
    for (const char* script : {"slow-exit", "ignore-eof"}) {
        SCOPED_TRACE(script);
        const bool ignores = std::string(script) == "ignore-eof";
        ClientRace s;
        KovaRire client;
        ASSERT_TRUE(client.start(fake_host(), script, s.work, s.log, s.sink));
        ASSERT_TRUE(client.step(input_of(0), s.sink));
        const pid_t pid = client.child();
        // The slow child exits once it is told to, and it is told only after it has seen the end of its input:
        // the client is waiting for it by then, however fast the machine. The bound only ends a child that
        // never saw its input end.
        std::atomic<bool> stopped{false};
        std::thread release([&] {
            if (ignores) return;
            for (int i = 0; i < 12000 && !stopped && s.file("eof.txt") == "<none>"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            test::write_text(s.work + "/go.txt", "");
        });
        const auto t0 = std::chrono::steady_clock::now();
        client.stop();
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        stopped = true;
        release.join();
        EXPECT_TRUE(reaped(pid));
        EXPECT_EQ(s.file("eof.txt"), "") << "the child saw the end of its input";
        EXPECT_EQ(s.file("exited.txt") == "", !ignores) << "a slow child is waited for, not killed";
        if (ignores) {
            EXPECT_GE(waited, 2.0) << "killed only after 200 polls 10 ms apart";
        }
    }
}

// A child that stops answering, at its start or mid-race (alive all the same: it never closes its pipes), is
// killed at its deadline without the grace period of a race that ends, and the race logic counts as stopped. The
// good steps run with the usual bounds; only the step that can never be answered has a short one, so nothing
// here depends on how fast the machine is.
TEST(KovaClient, AChildThatStopsAnsweringIsKilledAtItsDeadline) {
    struct Case {
        const char* what;
        const char* script;
        bool link_play;
        int good_steps;       // -1: the start never answers; -2: as many as the pipes take
        bool stop_signal;     // the child is stopped (SIGSTOP) after the good steps
        double short_limit;   // for the start or the step that cannot be answered; 0: the usual bound
        std::string line;     // after "drive: <helper> "
    };
    const Case cases[] = {
        {"a start that never answers", "stall-start", false, -1, false, 0.3, "answered nothing for 0.3 s at frame 0"},
        {"a child that stops writing", "stall-at:3", false, 2, false, 0.3, "answered nothing for 0.3 s at frame 3"},
        {"a child stopped by a signal", "normal", false, 2, true, 0.3, "answered nothing for 0.3 s at frame 3"},
        {"a child that no longer reads its input", "deaf-at:1", true, -2, false, 0,
         "took no input for 5 s at frame "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientRace s;
        KovaRire client;
        client.set_link_play(c.link_play);
        const std::vector<uint8_t> blob(1400, 'p');
        if (c.good_steps == -1) client.set_answer_limits(c.short_limit, KovaRire::kStepAnswerSeconds);
        testing::internal::CaptureStderr();
        const bool started = client.start(fake_host(), c.script, s.work, s.log, s.sink);
        const pid_t pid = client.child();
        int steps = 0;
        if (started) {
            for (; steps < c.good_steps; ++steps) EXPECT_TRUE(client.step(input_of(steps), s.sink)) << steps;
            if (c.stop_signal) ::kill(pid, SIGSTOP);
            if (c.short_limit > 0) client.set_answer_limits(KovaRire::kStartAnswerSeconds, c.short_limit);
            for (;; ++steps) {  // the deaf child's input pipe fills up after a dozen steps of link play
                ASSERT_LT(steps, 1000) << "no step ever failed";
                client.set_peer_blob(0, blob.data(), blob.size());
                if (!client.step(input_of(steps), s.sink)) break;
                ASSERT_EQ(c.good_steps, -2) << "the step after the good ones answered";
            }
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(started, c.good_steps != -1);
        EXPECT_NE(log.find("drive: " + fake_host() + " " + c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("did not answer with an kova_trace stream"), std::string::npos) << log;
        EXPECT_FALSE(client.running());
        EXPECT_EQ(client.child(), -1);
        if (pid > 0) {
            EXPECT_TRUE(reaped(pid)) << "killed, stopped or not";
        }
        EXPECT_FALSE(client.step(input_of(steps + 1), s.sink)) << "the client has stopped";
    }
}

// A frame that no race logic writes is the logic no longer running: its frame is not delivered and the client
// stops. That is a record filed under another frame, a play state outside the rules' states (0..10), at any
// time, and once the race is over a play result that no race could have (a rank beyond the four entries, a
// time or gap that is no number). The same result bytes before the race is over are the getter's fill, and a
// sound frame passes.
TEST(KovaClient, AFrameNoRaceLogicWritesStopsTheRaceLogic) {
    struct Case {
        const char* frame;  // play state, rank, time, gap; or the whole script
        std::string why;    // empty: delivered as it is
    };
    const Case cases[] = {
        {"ahead-at:2", "a record no race could have at frame 2 (kind 10 of frame 3)"},
        {"8,908639647,61.5,-2500", "a play result no race could have at frame 2 (rank 908639647)"},
        {"6,2147483647,61.5,-2500", "a play result no race could have at frame 2 (rank 2147483647)"},
        {"3,-1,61.5,-2500", "a play result no race could have at frame 2 (rank -1)"},
        {"8,4,61.5,-2500", "a play result no race could have at frame 2 (rank 4)"},
        {"8,0,nan,-2500", "a play result no race could have at frame 2 (time not a number)"},
        {"6,1,61.5,inf", "a play result no race could have at frame 2 (gap not a number)"},
        {"99,0,61.5,-2500", "a play state no race could have at frame 2 (state 99)"},
        {"11,0,0,0", "a play state no race could have at frame 2 (state 11)"},
        {"4294967295,0,0,0", "a play state no race could have at frame 2 (state -1)"},
        {"259,0,0,0", "a play state no race could have at frame 2 (state 259)"},  // 3 in its low byte
        {"8,3,61.5,-2500", ""},
        {"3,0,0,0", ""},
        {"10,0,0,0", ""},
        {"0,0,0,0", ""},
        {"2,908639647,nan,nan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ClientRace s;
        KovaRire client;
        testing::internal::CaptureStderr();
        const std::string script = std::strchr(c.frame, ':') ? c.frame : std::string("result-at:2,") + c.frame;
        ASSERT_TRUE(client.start(fake_host(), script, s.work, s.log, s.sink));
        const pid_t pid = client.child();
        EXPECT_TRUE(client.step(input_of(0), s.sink));
        EXPECT_EQ(client.step(input_of(1), s.sink), c.why.empty());
        EXPECT_EQ(client.running(), c.why.empty());
        client.stop();
        const std::string log = testing::internal::GetCapturedStderr();
        const bool delivered = std::any_of(s.got.begin(), s.got.end(), [](const TraceRecord& r) { return r.frame == 2; });
        EXPECT_EQ(delivered, c.why.empty()) << "the frame of a logic that stopped is not delivered";
        if (!c.why.empty()) {
            EXPECT_NE(log.find("drive: " + fake_host() + " gave " + c.why + ": it is stopped\n"), std::string::npos)
                << log;
        }
        EXPECT_TRUE(reaped(pid));
    }
}

// What the wait hook saw, and after how many calls it leaves the wait (0: never).
struct HookLog {
    std::vector<HelperWait> calls;
    size_t leave_at = 0;
};
HookLog g_hook;
bool hook(const HelperWait& w) {
    g_hook.calls.push_back(w);
    return g_hook.leave_at == 0 || g_hook.calls.size() < g_hook.leave_at;
}
struct ScopedHook {
    explicit ScopedHook(size_t leave_at) {
        g_hook = HookLog{};
        g_hook.leave_at = leave_at;
        KovaRire::set_wait_hook(hook);
    }
    ~ScopedHook() { KovaRire::set_wait_hook(nullptr); }
};

// Every wait on the child goes in slices with the wait hook called between them (the window's pictures and
// events go on), and the hook may leave it: the child is killed at once, the race logic has stopped. The bounds
// stay the usual ones, minutes away: only the hook ends these waits.
TEST(KovaClient, EveryWaitOnTheChildTurnsTheHookWhichMayLeaveIt) {
    struct Case {
        const char* what;
        const char* script;
        int good_steps;         // -1: the start is the wait
        bool stop_is_the_wait;  // the wait is for the child's exit
        HelperWait::What kind;
        std::string line;
    };
    const Case cases[] = {
        {"a start that never answers", "stall-start", -1, false, HelperWait::What::start,
         "(its start) was left at frame 0"},
        {"a step that never answers", "stall-at:3", 2, false, HelperWait::What::step, "(a step) was left at frame 3"},
        {"a child that never exits", "ignore-eof", 1, true, HelperWait::What::end, "(its exit) was left at frame 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientRace s;
        KovaRire client;
        client.set_answer_limits(600, 600);
        testing::internal::CaptureStderr();
        int steps = 0;
        bool started = false;
        pid_t pid = -1;
        {
            const ScopedHook scoped(c.good_steps == -1 ? 3 : 0);
            started = client.start(fake_host(), c.script, s.work, s.log, s.sink);
            pid = client.child();
            for (; started && steps < c.good_steps; ++steps) ASSERT_TRUE(client.step(input_of(steps), s.sink));
            g_hook.leave_at = g_hook.calls.size() + 3;
            if (started && !c.stop_is_the_wait) EXPECT_FALSE(client.step(input_of(steps), s.sink));
            if (started && c.stop_is_the_wait) client.stop();
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(started, c.good_steps >= 0);
        ASSERT_GE(g_hook.calls.size(), 3u) << log;
        const HelperWait& last = g_hook.calls.back();
        EXPECT_EQ(last.what, c.kind);
        EXPECT_GT(last.waited, g_hook.calls[g_hook.calls.size() - 3].waited) << "the wait goes on between the turns";
        EXPECT_NE(log.find("drive: the wait for " + fake_host() + " " + c.line + ": it is stopped\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("answered nothing"), std::string::npos) << log;
        EXPECT_FALSE(client.running());
        EXPECT_EQ(client.child(), -1);
        if (pid > 0) {
            EXPECT_TRUE(reaped(pid));
        }
    }
}

TEST(KovaClient, LinkPlaySendsTheMaskedPeerBlobsAndKeepsARawCopy) {
    ClientRace s;
    const std::string raw = s.tmp.file("stdin.log");
    test::ScopedEnv env("VL_VS_STDIN_LOG", raw);
    KovaRire client;
    client.set_link_play(true);
    const std::vector<uint8_t> a(1400, 'a'), c(10, 'c'), big(1401, 'x');
    EXPECT_TRUE(client.set_peer_blob(0, a.data(), a.size()));
    EXPECT_TRUE(client.set_peer_blob(2, c.data(), c.size()));
    EXPECT_FALSE(client.set_peer_blob(1, big.data(), big.size())) << "more than a link blob";
    EXPECT_FALSE(client.set_peer_blob(4, a.data(), a.size())) << "no fifth peer";
    EXPECT_FALSE(client.set_peer_blob(-1, a.data(), a.size()));
    EXPECT_EQ(client.peer_mask(), 5u);

    ASSERT_TRUE(client.start(fake_host(), "normal", s.work, s.log, s.sink));
    ASSERT_TRUE(client.step(input_of(0), s.sink));
    EXPECT_EQ(client.peer_mask(), 0u) << "sent once";
    ASSERT_TRUE(client.step(input_of(1), s.sink));
    client.stop();

    auto bytes = [](const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); };
    const uint32_t five = 5, none = 0;
    const CGameInput i0 = input_of(0), i1 = input_of(1);
    const std::string want = bytes(i0.bytes(), 24) + bytes(&five, 4) + std::string(1400, 'a') + std::string(10, 'c') +
                             std::string(1390, '\0') + bytes(i1.bytes(), 24) + bytes(&none, 4);
    EXPECT_EQ(s.file("stdin.bin"), want);
    EXPECT_EQ(test::read_text(raw), want) << "the raw copy holds what the child got";
    EXPECT_EQ(test::read_text(raw + ".cfg"), test::read_text(s.log));
    EXPECT_EQ(s.kinds(), (std::vector<uint16_t>{1, 10, 2, 10, 38, 2, 10, 38}));
}

TEST(KovaClient, RecordTeeKeepsEachRaceInItsOwnLog) {
    ClientRace s;
    const std::string path = s.tmp.file("tee.bin");
    test::ScopedEnv env("VL_DRIVE_RECORD", path);
    std::vector<std::vector<TraceRecord>> forwarded;
    for (int race = 0; race < 3; ++race) {
        s.got.clear();
        KovaRire client;
        ASSERT_TRUE(client.start(fake_host(), "normal", s.work, s.log, s.sink));
        for (int i = 0; i <= race; ++i) ASSERT_TRUE(client.step(input_of(i), s.sink));
        client.stop();
        forwarded.push_back(s.got);
    }
    EXPECT_EQ(test::read_trace_file(path), forwarded[0]);
    EXPECT_EQ(test::read_trace_file(path + ".2"), forwarded[1]);
    EXPECT_EQ(test::read_trace_file(path + ".3"), forwarded[2]);
    EXPECT_EQ(forwarded[2].size(), 8u);
}

// A diagnostic log that cannot be written is named once; the race runs and ends as without it.
TEST(KovaClient, DiagnosticLogsThatCannotBeWrittenNeverFailTheRace) {
    struct Case {
        const char* what;
        const char* variable;
        bool link_play;
        std::function<std::string(ClientRace&)> value;  // prepares the place and answers the variable's value
        std::function<std::string(const std::string&)> line;
    };
    const Case cases[] = {
        {"record log in a missing folder", "VL_DRIVE_RECORD", false,
         [](ClientRace& s) { return s.tmp.file("none/tee.bin"); },
         // The race count of the process may have put a number after the path.
         [](const std::string& v) { return "drive: cannot write " + v; }},
        {"link input log in a missing folder", "VL_VS_STDIN_LOG", true,
         [](ClientRace& s) { return s.tmp.file("none/stdin.log"); },
         [](const std::string& v) { return "drive: cannot write " + v + " / .cfg\n"; }},
        {"its configuration copy taken by a folder", "VL_VS_STDIN_LOG", true,
         [](ClientRace& s) {
             fs::create_directories(s.tmp.file("stdin.log.cfg"));
             return s.tmp.file("stdin.log");
         },
         [](const std::string& v) { return "drive: cannot write " + v + " / .cfg\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientRace s;
        const std::string value = c.value(s);
        test::ScopedEnv env(c.variable, value);
        KovaRire client;
        client.set_link_play(c.link_play);
        testing::internal::CaptureStderr();
        const bool started = client.start(fake_host(), "normal", s.work, s.log, s.sink);
        const bool stepped = started && client.step(input_of(0), s.sink);
        client.stop();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(started);
        EXPECT_TRUE(stepped);
        EXPECT_EQ(s.kinds().size(), c.link_play ? 5u : 4u) << "the Init frame and one step delivered";
        EXPECT_NE(log.find(c.line(value)), std::string::npos) << log;
    }
}

TEST(KovaClient, NativeWantedWithoutAnInitRecordStartsNothing) {
    ClientRace s;
    test::write_bytes(s.log, test::trace_bytes({{2, 0, 1, std::vector<uint8_t>(24)}}));  // no kind 1
    KovaRire client;
    client.set_native_wanted(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(client.start(fake_host(), "normal", s.work, s.log, s.sink));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("drive: " + s.log + " has no INIT record\n"), std::string::npos) << log;
    EXPECT_FALSE(client.running());
}

// The real host program on the stand-in module (built beside the tests), started as the program would
// start it: from its own folder.
TEST(KovaClient, WholeRaceThroughKovaRire) {
    const std::string standin = bin_dir() + "/../standin/standin.dll";
    if (!fs::exists(standin)) GTEST_SKIP() << "no stand-in module (mingw-w64 missing at build time)";
    ClientRace s;
    const std::string game = s.tmp.file("K4X20JPA07");
    fs::create_directories(game + "/data/Kova");
    fs::copy_file(standin, game + "/Jz6Kova_Release_IDL0.dll");
    EXPECT_EQ(default_helper(), bin_dir() + "/kova_rire");
    EXPECT_EQ(default_helper("/opt/x/kova_rire"), "/opt/x/kova_rire");

    KovaRire client;
    testing::internal::CaptureStderr();
    const bool started = client.start(default_helper(), game + "/Jz6Kova_Release_IDL0.dll", s.work, s.log, s.sink);
    const size_t init_records = s.got.size();
    bool stepped = started;
    for (int i = 0; i < 2 && stepped; ++i) stepped = client.step(input_of(i), s.sink);
    const pid_t pid = client.child();
    client.stop();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << log;
    ASSERT_TRUE(stepped) << log;
    EXPECT_TRUE(reaped(pid));

    ASSERT_GT(init_records, 2u);
    EXPECT_EQ(s.got[0].kind, kTraceInit);
    const auto config = config_record();
    EXPECT_EQ(std::vector<uint8_t>(s.got[0].payload.begin(), s.got[0].payload.begin() + 72),
              std::vector<uint8_t>(config.begin(), config.begin() + 72));
    EXPECT_EQ(s.got[1].kind, kTraceMyCar);
    uint32_t frame = 0;
    for (const auto& r : s.got) {
        EXPECT_NE(r.kind, kTraceFrameEnd);
        EXPECT_GE(r.frame, frame) << "frames in order";
        frame = r.frame;
        if (r.kind == kTraceInput) {
            EXPECT_EQ(r.payload[14], r.frame - 1) << "the input as given";
        }
    }
    EXPECT_EQ(frame, 2u);
    EXPECT_EQ(test::read_text(s.work + "/standin-ended.txt"), "End\n") << "closing the pipes ended the race";
}

}  // namespace
}  // namespace vl
