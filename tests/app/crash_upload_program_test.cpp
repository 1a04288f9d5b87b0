// Crash reports between runs of the real program: a run that crashes ("--crash-test") leaves its report in
// the user folder; the next play start finds it waiting and asks whether to send it (the question answered by
// VL_TEST_DIALOG). "Don't Send" marks it so; "Send" sends it to the crash server (a loopback endpoint) while
// the program goes on, and marks it sent.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/disk_faults.h"
#include "fixtures/fake_game.h"
#include "fixtures/http_server.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::has;
using test::read_text;

// The reports ("crash-*.txt" and their marked names) in the folder, sorted.
std::vector<std::string> crash_files(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind("crash-", 0) == 0) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A home with a settings file on a fake game folder, offline, and runs of the program in it.
struct CrashHome {
    test::TempDir home;
    test::FakeGame game;
    const std::string ini = home.file("vorlyn.ini");
    const std::string dir = home.file(".vorlyn");
    CrashHome() {
        test::write_text(ini, "[game]\ndata = " + game.root() + "\ndata_check = off\n[launcher]\nshow = off\n"
                              "[network]\nenabled = off\n");
    }
    test::ProgramRun run_of(const std::vector<std::string>& args, const std::vector<std::string>& env) const {
        test::ProgramRun run;
        run.program = test::bin_program("vorlyn");
        run.args = args;
        run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "DISPLAY="};
        run.env_set = {"HOME=" + home.path(), "VORLYN_CONFIG=" + ini, "SDL_VIDEODRIVER=offscreen",
                       "SDL_AUDIODRIVER=dummy", test::kProgramSanitizerOptions, "VL_PACE_HZ=60", "VL_QUIET_WINDOW=1",
                       "VL_HEARTBEAT=off", "VL_MENU_CAR=0", "no_proxy=127.0.0.1"};
        run.env_set.insert(run.env_set.end(), env.begin(), env.end());
        return run;
    }
};

TEST(CrashUploadProgram, AReportOfACrashedRunIsOfferedByTheNextStartAndKeptOrSent) {
    const CrashHome h;
    test::HttpServer server([](const test::HttpRequest&) {
        test::HttpReply reply;
        reply.content_type = "application/json";
        reply.body = "{}";
        return reply;
    });
    const auto run_of = [&](const std::vector<std::string>& args, const std::vector<std::string>& env) {
        return h.run_of(args, env);
    };
    const std::string& dir = h.dir;
    const std::vector<std::string> reporting = {"VL_CRASH_REPORTS=1", "VL_CRASH_SERVER=" + server.url()};
    // A crashed run's report: the one new file of the folder.
    const auto crash = [&] {
        const std::vector<std::string> before = crash_files(dir);
        const test::ProgramOutcome crashed = test::run_program(run_of({"--crash-test", "abort"}, {}));
        EXPECT_EQ(crashed.status, 134) << crashed.err;
        std::vector<std::string> after = crash_files(dir);
        std::erase_if(after, [&](const std::string& f) { return std::ranges::count(before, f) > 0; });
        EXPECT_EQ(after.size(), 1u);
        return after.empty() ? std::string() : after[0];
    };

    // "Don't Send": the report is marked and nothing goes out; the run plays on to its end.
    const std::string refused = crash();
    ASSERT_TRUE(refused.ends_with(".txt")) << refused;
    std::vector<std::string> env = reporting;
    env.insert(env.end(), {"VL_TEST_DIALOG=1", "VL_QUIT_AFTER_PICTURES=2"});
    const test::ProgramOutcome kept = test::run_program(run_of({}, env));
    const std::string kept_log = kept.err + read_text(dir + "/vorlyn.log").value_or("");
    EXPECT_EQ(kept.status, 0) << kept_log;
    EXPECT_TRUE(has(kept_log, "vorlyn: 1 crash report(s) waiting (crash_reports = ask)\n")) << kept_log;
    EXPECT_TRUE(has(kept_log, "vorlyn: dialog: answer 1\n")) << kept_log;
    EXPECT_EQ(crash_files(dir), std::vector<std::string>{refused + ".unsent"}) << kept_log;
    EXPECT_TRUE(server.requests().empty());

    const std::string report = crash();
    ASSERT_TRUE(report.ends_with(".txt")) << report;
    const std::string id = report.substr(dir.size() + 7, report.size() - dir.size() - 11);

    // "Send": the next start sends the new report only; it plays on until the report is marked, then it is
    // stopped.
    std::atomic<int> pid{0};
    std::atomic<bool> ended{false};
    test::ProgramOutcome next;
    env = reporting;
    env.push_back("VL_TEST_DIALOG=0");
    test::ProgramRun run = run_of({}, env);
    run.pid = &pid;
    std::thread player([&] {
        next = test::run_program(run);
        ended = true;
    });
    // The rename is the upload's last step; the bound is a last resort only.
    for (int i = 0; i < 30000 && !ended && !fs::exists(report + ".sent"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (const int p = pid.load(); p > 0) kill(p, SIGTERM);
    player.join();
    ASSERT_TRUE(next.started);
    const std::string log = next.err + read_text(dir + "/vorlyn.log").value_or("");
    EXPECT_EQ(next.status, 128 + SIGTERM) << "the program played on while the report went\n" << log;
    std::vector<std::string> marked = {refused + ".unsent", report + ".sent"};
    std::ranges::sort(marked);
    EXPECT_EQ(crash_files(dir), marked) << log;

    EXPECT_TRUE(has(log, "vorlyn: 1 crash report(s) waiting (crash_reports = ask)\n")) << log;
    EXPECT_TRUE(has(log, "vorlyn: dialog: vorlyn crashed the last time it ran: Send the crash report to the "
                         "developer's server (127.0.0.1)? A report holds the error")) << log;
    EXPECT_TRUE(has(log, "the last 1000 lines of the log; on Windows also a minidump, which holds parts of the game's "
                         "memory. The newest is shown below; all of them are in " + dir + ". ([network] crash_reports "
                         "in vorlyn.ini: ask, on, off) [Send / Don't Send]\nvorlyn crash report\nkind: abort\n"))
        << "the explanation and the report are shown\n" << log;
    EXPECT_TRUE(has(log, "vorlyn: dialog: answer 0\n")) << log;
    EXPECT_TRUE(has(log, "vorlyn: crash report sent to " + server.url() + ": " + report + "\n")) << log;
    const std::vector<test::HttpRequest> posted = server.requests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].method, "POST");
    EXPECT_EQ(posted[0].path, "/vorlyn/crash");
    EXPECT_TRUE(has(posted[0].body, "{\"crash_id\":\"" + id + "\",\"crashed_at\":")) << posted[0].body;
    EXPECT_TRUE(has(posted[0].body, ",\"kind\":\"abort\",\"code\":\"SIGABRT\",")) << posted[0].body;
}

// A run that crashes on a disk that fills while its report is written leaves no report, cut or empty, and
// its log says so where the report's path would stand; the next start has nothing to offer and asks nothing.
TEST(CrashUploadProgram, AReportThatCouldNotBeWrittenIsNeitherNamedNorOffered) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const CrashHome h;
    EXPECT_EXIT(
        {
            test::fill_disk_at(2048);  // above the run's log, below its report
            std::_Exit(test::run_program(h.run_of({"--crash-test", "abort"}, {})).status == 134 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    const std::string crashed = read_text(h.dir + "/vorlyn.log").value_or("");
    EXPECT_TRUE(std::regex_search(crashed, std::regex("\nvorlyn: crash report " + h.dir +
                                                      "/crash-[0-9TZ-]+\\.txt could not be written \\(File too "
                                                      "large\\)\n")))
        << crashed;
    EXPECT_TRUE(crash_files(h.dir).empty()) << "nothing cut is left, under any name";

    const test::ProgramOutcome next =
        test::run_program(h.run_of({}, {"VL_CRASH_REPORTS=1", "VL_TEST_DIALOG=1", "VL_QUIT_AFTER_PICTURES=2"}));
    const std::string log = next.err + read_text(h.dir + "/vorlyn.log").value_or("");
    EXPECT_EQ(next.status, 0) << log;
    EXPECT_FALSE(has(log, "waiting")) << log;
    EXPECT_FALSE(has(log, "vorlyn: dialog")) << log;
}

}  // namespace
}  // namespace vl
