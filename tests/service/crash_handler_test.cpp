// The crash handlers and the report writer, always in child processes: the program's "--crash-test" kinds
// with their exit statuses and reports, and (in forked children) the notes, the run marker, the stop
// signals, the timed crash test, the breadcrumbs and the log's end in a report.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <vector>

#include "base/crumb.h"
#include "fixtures/disk_faults.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "service/crash_notes.h"
#include "service/crash_report.h"
#include "service/crash_run.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScopedEnv;
using test::TempDir;
using test::write_text;

// Collects the full paths in a folder whose file names begin with the prefix, sorted because
// directory order is unspecified. A folder that does not exist gives an empty list, so the tests
// can take an empty result to mean that no report or marker was written.
std::vector<std::string> files_like(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overload turns a folder that cannot be opened into an end iterator instead of
    // an exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The header keys of a report, in order, up to the empty line.
std::vector<std::string> header_keys(const std::string& report) {
    std::vector<std::string> keys;
    // Steps over the report's title line, which is no key. An empty report gives npos + 1, which
    // wraps to 0, and the loop then does not run.
    size_t at = report.find('\n') + 1;
    while (at < report.size() && report[at] != '\n') {
        const size_t end = report.find('\n', at);
        // "kind: abort" gives "kind": the key ends at the first ": " after the start of the line,
        // so a value may hold colons of its own.
        keys.push_back(report.substr(at, report.find(": ", at) - at));
        at = end + 1;
    }
    return keys;
}

// Each kind runs the real program in a fresh home, then checks its exit status, the one report it
// left, the log and the absence of a marker. The statuses are 128 plus the signal number: 134 for
// SIGABRT (6), 139 for SIGSEGV (11). An uncaught exception ends in abort() too, so "throw" shares
// 134, but its report has kind "exception" and no registers, since it is written from the
// terminate handler.
TEST(CrashHandlers, CrashTestKindsEndTheProgramWithAReport) {
    const struct {
        const char* kind;
        int status;
        std::vector<std::string> lines;  // each must be in the report
    } cases[] = {
        {"abort", 134, {"kind: abort\ncode: SIGABRT\nsummary: abort()", "\nregisters:\n  rax "}},
        {"throw", 134,
         {"kind: exception\ncode: std::runtime_error\nsummary: uncaught exception: --crash-test throw\n",
          "\nregisters: (none: not a signal)\n", "\ncode at pc: (pc 0x0: no code there)\n",
          "\nstack (backtrace() in the terminate handler):\n  #0 "}},
        {"stack", 139, {"kind: signal\ncode: SIGSEGV\nsummary: segmentation fault at 0x", " frames left out ...\n  #"}},
        {"worker-stack", 139, {"code: SIGSEGV\n", " frames left out ...\n", " (crashed: the stack above)\n"}},
        {"audio-stack", 139, {"code: SIGSEGV\n", " frames left out ...\n", " \"SDLAudioP2\" (crashed: the stack above)\n"}},
        {"other", 139,
         {"summary: segmentation fault at 0x0, pc ", "  address: 0x0\n  access: write\n",
          "  si_code: 1 (SEGV_MAPERR: no memory mapped at the address)\n", "[", "]"}},
    };
    for (const auto& c : cases) {
        TempDir home;
        // The settings are chosen for the checks below: an access code that must be shortened to
        // its last four digits (...7890), a pad binding that must be left out, and plain values
        // that must be kept.
        write_text(home.file("vorlyn.ini"),
                   "[network]\naccess_code = 12345678901234567890\nserver = none\n[pad]\nsteer = axis 0\n[window]\nwidth = 800\n");
        test::ProgramRun run;
        run.program = test::bin_program("vorlyn");
        run.args = {"--crash-test", c.kind};
        // The sanitizer would give every thread a signal stack of its own: the program's own must do.
        run.env_drop = {"VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "HOME=", "ASAN_OPTIONS=", "SDL_AUDIODRIVER="};
        // HOME and the settings path both point into the temporary folder, so the reports land
        // where the test looks and the user's own files are not touched. SDL's dummy driver gives
        // "audio-stack" an audio thread without a sound device.
        run.env_set = {"HOME=" + home.path(), "VORLYN_CONFIG=" + home.file("vorlyn.ini"), "VL_QUIET_WINDOW=1",
                       "SDL_AUDIODRIVER=dummy", std::string(test::kProgramSanitizerOptions) + ":use_sigaltstack=0"};
        const test::ProgramOutcome out = test::run_program(run);
        ASSERT_TRUE(out.started);
        EXPECT_EQ(out.status, c.status) << c.kind << "\n" << out.err;
        const std::string dir = home.path() + "/.vorlyn";
        const std::vector<std::string> reports = files_like(dir, "crash-");
        // Must stop the test here when it fails, because reports[0] is read next.
        ASSERT_EQ(reports.size(), 1u) << c.kind;
        const std::string report = read_text(reports[0]).value_or("");
        for (const std::string& line : c.lines) EXPECT_NE(report.find(line), std::string::npos) << c.kind << ": " << line;

        const std::vector<std::string> keys = header_keys(report);
        const std::vector<std::string> fixed = {"kind", "code", "summary", "crashed_at", "time", "crash_id", "uptime",
                                                "screen", "pid", "version", "platform", "run", "os", "build", "build_id"};
        // Guards the range built on the next line, which would run past the end of a shorter list.
        // The 15 fixed keys are compared as a prefix, because notes set by the run follow them in
        // the header.
        ASSERT_GE(keys.size(), fixed.size()) << report;
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + fixed.size()), fixed) << c.kind;
        EXPECT_NE(report.find("\nrun: crash-test\n"), std::string::npos);
        EXPECT_NE(report.find("\nplatform: linux-x86_64\n"), std::string::npos);
        EXPECT_TRUE(std::regex_search(report, std::regex("\ntime: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC\n")));
        // Matched as one block, so the order counts: [window] must follow [network] directly, with
        // nothing of [pad] between them.
        EXPECT_NE(report.find("\n  [network] access_code = ...7890\n  [network] server = none\n  [window] width = 800\n"),
                  std::string::npos)
            << "settings without bindings, identities by their end";
        // Searches the whole report, so the full code may not slip in through the breadcrumbs or
        // the copied log either.
        EXPECT_EQ(report.find("12345678901234567890"), std::string::npos);
        EXPECT_EQ(report.find("[pad]"), std::string::npos);
        EXPECT_NE(report.find("\nbreadcrumbs (the last "), std::string::npos);
        EXPECT_NE(report.find(std::string(" #0 crash test: ") + c.kind + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\n--- log (the last lines of " + dir + "/vorlyn.log) ---\n"), std::string::npos);

        const std::string log = read_text(dir + "/vorlyn.log").value_or("");
        EXPECT_NE(log.find("vorlyn: crash report " + reports[0] + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("vorlyn: crashed ("), std::string::npos);
        // The marker stands for a run still going or one that ended without a trace; a crash with
        // a report must have removed it.
        EXPECT_TRUE(files_like(dir, "running-").empty());
    }
}

// A report as the terminate handler writes it, of process 42 at 2023-11-14 22:13:20 UTC.
void write_terminate_report() {
    // Time and process number are fixed so that the file name is known beforehand: stem() makes
    // 20231114T221320Z-42 of them, whatever the child's real pid. The report is written by a
    // direct call, so the child lives on and can choose its exit status.
    crash::CrashInfo ci;
    ci.time = 1700000000;
    crash::stem(ci.id, ci.time, 42);
    ci.kind = "terminate";
    crash::write_report(ci);
}

// Runs the body in a forked child with a home of its own; the child ends with _exit(status) or by a signal.
struct Child {
    // The order of the members matters: env and dir are initialised from home.path(), so home must
    // come first. HOME is changed in the parent, where a forked child inherits it, and the folder
    // outlives the child so that the parent can read what it left.
    TempDir home;
    ScopedEnv env{"HOME", home.path()};
    std::string dir = home.path() + "/.vorlyn";
};

TEST(CrashHandlers, NotesAndMarkerKeepWhatTheRunSaid) {
    // The "fast" style forks without starting the test anew. The "threadsafe" style would run the
    // test again in the child with another temporary folder, and the parent would then look for
    // the files in the wrong place.
    GTEST_FLAG_SET(death_test_style, "fast");
    Child c;
    // The calls cover the edge cases: a second installation changes nothing, setting "a" again
    // replaces its value but keeps its place before "b", ending a race when none runs is ignored,
    // and a second end does not overwrite "goal". _exit skips the exit handlers, which is why the
    // marker is still there afterwards.
    EXPECT_EXIT(
        {
            crash_install();
            crash_install();
            crash_set("a", "1");
            crash_set("b", "two\nlines");
            crash_set("a", "2");
            crash_race_end("nothing running");
            crash_race_begin("course A");
            crash_note_rire(50, 7, 3);
            crash_race_end("goal");
            crash_race_end("again");
            crash_note_rire(51, -1, -1);
            crash_note_screen("title");
            crash_run_begin();
            write_terminate_report();
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::vector<std::string> markers = files_like(c.dir, "running-");
    ASSERT_EQ(markers.size(), 1u) << "a child that skips its exit handlers keeps its marker";
    const std::string marker = read_text(markers[0]).value_or("");
    EXPECT_TRUE(std::regex_search(marker, std::regex("^pid: \\d+\nstarted: \\d+\nalive: \\d+\nscreen: title\nlog: \nraces: 1\n"
                                                     "version: \nplatform: linux-x86_64\nrun: test\n")))
        << marker;
    // The marker keeps the line break inside b's value as it was given; the report below turns it
    // into a space, so that its header stays at one line a key and the first empty line still ends
    // it.
    EXPECT_NE(marker.find("\na: 2\nb: two\nlines\nrace: 1: course A (ended: goal)\n"), std::string::npos) << marker;

    const std::string report = read_text(c.dir + "/crash-20231114T221320Z-42.txt").value_or("");
    EXPECT_NE(report.find("\na: 2\nb: two lines\nrace: 1: course A (ended: goal)\n\nfault:\n"), std::string::npos) << report;
    // Frame 7 comes from the note made while the race was on (50, 7, 3). The later note (51, -1,
    // -1) moves the picture to 51 but carries no race frame, hence "none now".
    EXPECT_NE(report.find("\n  race: none now (the last one ended at frame 7)\n  races this run: 1,"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\n  screen: title\n  picture: 51, uptime "), std::string::npos);
    EXPECT_NE(report.find("\nsettings (vorlyn.ini at the start; what changed since is in the breadcrumbs):\n  (not read yet)\n\n"
                          "--- log: stderr went to a terminal (not kept) ---\n"),
              std::string::npos)
        << report;
}

// A disk that fills while the report is written leaves no cut report for the next start to offer: the line
// that would name the report says it could not be written, and why.
TEST(CrashHandlers, AReportThatCannotBeWrittenWholeIsNeitherLeftNorNamed) {
    GTEST_FLAG_SET(death_test_style, "fast");
    Child c;
    // "File too large" is the system's text for EFBIG. Exit code 0 shows that the failed write
    // returns to its caller instead of ending the child.
    EXPECT_EXIT(
        {
            crash_install();
            test::fill_disk_at(1024);  // less than a report takes
            write_terminate_report();
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "vorlyn: crash report [^\n]*/crash-20231114T221320Z-42.txt could not be written \\(File too large\\)\n");
    EXPECT_TRUE(files_like(c.dir, "crash-").empty()) << "nothing cut is left, under any name";
}

// The user folder is made at installation, parents and all, before any report or marker needs it.
TEST(CrashHandlers, InstallationMakesTheUserFolderWithItsParents) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir root;
    const std::string home = root.file("a/b");
    ScopedEnv env("HOME", home);
    // The child answers by its exit code, since a failed EXPECT inside it would not count in the
    // parent.
    EXPECT_EXIT(
        {
            crash_install();
            _exit(fs::is_directory(home + "/.vorlyn") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CrashHandlers, StopSignalsRemoveTheMarkerAndIgnoredOnesStayIgnored) {
    GTEST_FLAG_SET(death_test_style, "fast");
    Child c;
    // Exit code 3 would mean that there was no marker to remove, 4 that the run survived the
    // signal. The child must die of SIGTERM itself, so that whoever stopped it sees the true
    // cause.
    EXPECT_EXIT(
        {
            crash_install();
            crash_run_begin();
            if (!fs::exists(crash_run_marker())) _exit(3);
            raise(SIGTERM);
            _exit(4);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(files_like(c.dir, "running-").empty());
    EXPECT_TRUE(files_like(c.dir, "crash-").empty()) << "a polite stop writes no report";

    // SIGHUP is ignored before the installation, as under nohup, and must stay so. sigaction with
    // a null new action just reads the current one.
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            crash_install();
            struct sigaction hup {};
            struct sigaction term {};
            struct sigaction pipe {};
            sigaction(SIGHUP, nullptr, &hup);
            sigaction(SIGTERM, nullptr, &term);
            sigaction(SIGPIPE, nullptr, &pipe);
            // A write to a closed pipe fails instead of ending the run without a report.
            _exit(hup.sa_handler == SIG_IGN && term.sa_handler != SIG_DFL && pipe.sa_handler == SIG_IGN ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CrashHandlers, TimedCrashTestFiresOnceItsScreenCameUp) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // Plays 400 pictures: "attract" for 0 to 9, "title" from 10 to 20, "attract" again from 21 to
    // 29, then "title" to the end. The gap shows whether leaving the screen restarts the count.
    const auto pictures = [] {
        crash_install();
        for (int64_t p = 0; p < 400; ++p) {
            crash_note_screen(p < 10 || (p > 20 && p < 30) ? "attract" : "title");
            crash_note_rire(p, -1, -1);
        }
        _exit(0);
    };
    // With +120 the test fires at 129, the 120th picture counted from 10, so the nine "attract"
    // pictures count and the gap restarts nothing. The last three settings lack a kind, lack a
    // screen or name a screen that never comes up, and the child runs to its end. The comma after
    // the number keeps "picture: 10," from matching 100 to 109.
    for (const auto& [setting, fires, picture] : std::vector<std::tuple<const char*, bool, const char*>>{
             {"title+120:abort", true, "picture: 129,"},
             {"title:abort", true, "picture: 10,"},
             {"title", false, ""},
             {":abort", false, ""},
             {"menu:abort", false, ""}}) {
        Child c;
        ScopedEnv at("VL_CRASH_TEST_AT", setting);
        if (fires) {
            EXPECT_EXIT(pictures(), testing::ExitedWithCode(134), "vorlyn: --crash-test abort") << setting;
            const std::vector<std::string> reports = files_like(c.dir, "crash-");
            ASSERT_EQ(reports.size(), 1u) << setting;
            EXPECT_NE(read_text(reports[0])->find(picture), std::string::npos) << setting;
        } else {
            EXPECT_EXIT(pictures(), testing::ExitedWithCode(0), "") << setting;
        }
    }
}

TEST(CrashHandlers, ReportHoldsTheLastBreadcrumbsAndTheLogsEnd) {
    GTEST_FLAG_SET(death_test_style, "fast");
    Child c;
    const std::string log = c.home.file("run.log");
    write_text(log, "the previous run's log");
    // Naming the log moves the earlier file to ".1", so the child writes its own text afterwards.
    // The crumb loop starts at the counter's present value, which brings the total to 300 however
    // many the installation left.
    EXPECT_EXIT(
        {
            crash_install();
            crash_log_file(log);
            std::string text;
            for (int i = 0; i < 1500; ++i) text += "line " + std::to_string(i) + "\n";
            text += "no end";
            write_text(log, text);
            const uint64_t before = g_crumbs.counter.load();
            for (uint64_t i = before; i < 300; ++i) crumb("c%llu", static_cast<unsigned long long>(i));
            crash::CrashInfo ci;
            ci.time = 1700000000;
            crash::stem(ci.id, ci.time, 1);
            ci.kind = "terminate";
            crash::write_report(ci);
            _exit(crash_rotated_from() == log ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text(log + ".1"), "the previous run's log");
    const std::string report = read_text(c.dir + "/crash-20231114T221320Z-1.txt").value_or("");
    const size_t crumbs = report.find("\nbreadcrumbs (the last 256 of 300, oldest first: seconds since the start, picture, event):\n");
    ASSERT_NE(crumbs, std::string::npos) << report;
    // 256 of 300 are kept, so the oldest one shown is number 300 - 256 = 44.
    EXPECT_TRUE(std::regex_search(report.substr(crumbs), std::regex("event\\):\n  \\+\\d+\\.\\d{3} #0 c44\n")));
    EXPECT_NE(report.find(" c299\n\nstate:\n"), std::string::npos);
    std::string tail;
    for (int i = 501; i < 1500; ++i) tail += "line " + std::to_string(i) + "\n";
    EXPECT_TRUE(report.ends_with("--- log (the last lines of " + log + ") ---\n" + tail + "no end\n"));
}

TEST(CrashHandlers, CallThroughNullReportsFromTheHandlersBacktrace) {
    GTEST_FLAG_SET(death_test_style, "fast");
    Child c;
    // volatile keeps the compiler from seeing that the pointer is null and dropping or replacing
    // the call.
    EXPECT_EXIT(
        {
            crash_install();
            void (*volatile nothing)() = nullptr;
            nothing();
        },
        testing::KilledBySignal(SIGSEGV), "vorlyn: crash report ");
    const std::vector<std::string> reports = files_like(c.dir, "crash-");
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = read_text(reports[0]).value_or("");
    // The jump leaves the program counter at 0, where there is no code to show or to start a stack
    // walk from. The report therefore has no pc line and takes its stack from backtrace() in the
    // handler, and the access is "execute" because fetching the instruction is what failed.
    EXPECT_EQ(report.find("\n  pc: "), std::string::npos);
    EXPECT_NE(report.find("\n  access: execute\n"), std::string::npos);
    EXPECT_NE(report.find("\ncode at pc: (pc 0x0: no code there)\n"), std::string::npos);
    EXPECT_NE(report.find("\nstack (backtrace() in the handler):\n"), std::string::npos);
}

}  // namespace
}  // namespace vl
