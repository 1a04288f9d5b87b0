// Crash reports at start and their upload: unclean exits turned into reports, pruning to 20 ids, reports
// of other runs set aside, the crash_reports policy with the consent dialog, and the upload's body and
// its reading of the server's answers (against a loopback endpoint).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "config/config.h"
#include "data/lang.h"
#include "data/translation_files.h"
#include "base/file_replace.h"
#include "fixtures/disk_faults.h"
#include "fixtures/http_server.h"
#include "fixtures/temp_dir.h"
#include "platform/desktop.h"
#include "platform/gfx.h"
#include "service/crash_notes.h"
#include "service/crash_report.h"
#include "service/crash_run.h"
#include "service/crash_start.h"
#include "service/crash_upload.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using crash::parse_report;
using crash::Report;
using test::HttpReply;
using test::HttpRequest;
using test::HttpServer;
using test::read_text;
using test::ScopedEnv;
using test::TempDir;
using test::write_text;

const ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");

// Collects bare file names without their folder. The error_code overload makes a folder that
// cannot be opened give an empty set instead of throwing, and the set lets a test compare a whole
// folder without depending on the order the directory is read in.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
    return names;
}

// Builds the expected id with the same crash::stem the reports use, from a time in seconds and a
// pid, so the tests do not repeat its format. The id ends in the pid, which the checks for
// "-0.txt" and for the second dead run rely on.
std::string stem_of(int64_t t, int64_t pid) {
    char id[64];
    crash::stem(id, t, pid);
    return id;
}

TEST(CrashReportText, ReadsHeadersBodiesAndHosts) {
    // One text covers several rules: the title line has no colon and gives no field, the carriage
    // return is dropped, the second x replaces the first, and a value is split only at its first
    // colon ("a: b" stays whole). "not: header" comes after the empty line and so is no field.
    const Report r = parse_report("p", "vorlyn crash report\nkind: signal\r\nx: 1\nx: 2\nsummary: a: b\n\nnot: header\n"
                                       "body\n--- log (the last lines of f) ---\nline 1\n");
    EXPECT_EQ(r.fields, (std::map<std::string, std::string>{{"kind", "signal"}, {"x", "2"}, {"summary", "a: b"}}));
    EXPECT_TRUE(r.body.ends_with("body\n"));
    EXPECT_EQ(r.log_part, "line 1\n");
    // A log line that ends the text, with no line feed after it, still counts as the separator and
    // leaves an empty log part.
    EXPECT_EQ(parse_report("p", "kind: x\n--- log: stderr went to a terminal (not kept) ---").log_part, "");
    // The body starts at the top of the report, headers included, so a text of headers alone is
    // its own body.
    EXPECT_EQ(parse_report("p", "kind: x").body, "kind: x");

    for (const auto& [url, host] : std::vector<std::pair<std::string, std::string>>{
             {"https://h.example:8443/p/q", "h.example"}, {"h.example/x", "h.example"}, {"h:1", "h"}, {"", ""}})
        EXPECT_EQ(crash::host_of(url), host) << url;
}

// A throwaway HOME for one test. Members are initialised in the order they are declared, and both
// home and folder use dir.path(), so dir has to stay first. The server and dialog variables get no
// value here, to keep settings of the surrounding environment out; a test that needs one declares
// another ScopedEnv for the same name after its Home.
struct Home {
    TempDir dir;
    ScopedEnv home{"HOME", dir.path()};
    ScopedEnv server{"VL_CRASH_SERVER", std::nullopt};
    ScopedEnv dialog{"VL_TEST_DIALOG", std::nullopt};
    std::string folder = dir.path() + "/.vorlyn";
    Home() { fs::create_directories(folder); }
    std::string file(const std::string& name) const { return folder + "/" + name; }
};

// An empty policy leaves the key out of the config altogether, which is how the default is tested;
// it does not store an empty value.
AppConfig config_with(const std::string& policy) {
    AppConfig c;
    if (!policy.empty()) c.sections["network"]["crash_reports"] = policy;
    return c;
}

// Runs the start-up step and returns what it wrote to stderr. Only text written before the call
// returns is captured: uploads started from here finish on another thread, so their outcome has to
// be read from the files and the server. Captures of gtest do not nest, so do not call this inside
// another one.
std::string run_start(const AppConfig& config, bool online = false, const std::string& server = "", bool may_ask = false) {
    testing::internal::CaptureStderr();
    crash_reports_at_start(config, online, server, may_ask);
    return testing::internal::GetCapturedStderr();
}

// Five markers lie in the folder: two of dead runs, one of this process, one of a living child and
// one without a number. The two living ones must be left alone and the other three become reports,
// which is the count in the last check.
TEST(CrashesAtStart, UncleanExitsBecomeReports) {
    Home h;
    const pid_t gone = test::gone_pid();
    std::string log;
    for (int i = 0; i < 1200; ++i) log += "line " + std::to_string(i) + "\n";
    log += "last line without its end";
    write_text(h.file("vorlyn.log"), log);
    // The marker's lines are deliberately not in the report's order, and "extra" is a key the
    // report does not take over. The last time alive, 1700000100, becomes the crash time, and
    // 1700000100 - 1700000000 gives the uptime of 100.
    write_text(h.file("running-" + std::to_string(gone) + ".txt"),
               "pid: " + std::to_string(gone) + "\nstarted: 1700000000\nalive: 1700000100\nscreen: title\nlog: " +
                   h.file("vorlyn.log") + "\nraces: 2\nversion: v1\nextra: not copied\nplatform: linux-x86_64\nrun: play\n"
                   "access_code: ...7890\nrace: 2: course (ended: goal)\n");
    write_text(h.file("running-" + std::to_string(getpid()) + ".txt"), "mine");
    // A child that only sleeps supplies a pid that is alive but is not this process. It leaves
    // through _exit so that it never runs the test program's exit handlers or flushes its copied
    // output buffers.
    const pid_t alive = fork();
    if (alive == 0) {
        pause();
        _exit(0);
    }
    write_text(h.file("running-" + std::to_string(alive) + ".txt"), "alive");
    // Neither a pid in the name nor an alive line: the run counts as number 0 and the start time
    // stands in for the crash time.
    write_text(h.file("running-abc.txt"), "started: 1700000000\n");
    const pid_t other = test::gone_pid();
    write_text(h.file("running-" + std::to_string(other) + ".txt"), "log: /etc/passwd\n");

    const std::string err = run_start(config_with("off"));
    // The child may be ended only after the start-up step has looked at its marker, otherwise that
    // marker would belong to a dead run too. waitpid then reaps it so that no zombie stays behind.
    kill(alive, SIGKILL);
    waitpid(alive, nullptr, 0);

    const std::string id = stem_of(1700000100, gone);
    const std::string report = h.file("crash-" + id + ".txt");
    EXPECT_NE(err.find("vorlyn: the run " + std::to_string(gone) + " did not exit normally: " + report + "\n"),
              std::string::npos)
        << err;
    std::string expected_tail;
    for (int i = 201; i < 1200; ++i) expected_tail += "line " + std::to_string(i) + "\n";
    expected_tail += "last line without its end\n";
    // The whole text is compared, which pins the order of the fields, the empty code line and the
    // absence of "extra". It also shows that a log ending without a line feed gets one.
    EXPECT_EQ(read_text(report),
              "vorlyn crash report\nkind: unclean-exit\ncode: \nsummary: the last run did not reach its normal exit "
              "(killed, hung, the computer turned off or a crash the handler could not write)\ncrashed_at: 1700000100\n"
              "time: 2023-11-14 22:15:00 UTC (the last time the run was seen alive)\ncrash_id: " + id +
                  "\nuptime: 100\nscreen: title\npid: " + std::to_string(gone) +
                  "\nversion: v1\nplatform: linux-x86_64\nrun: play\naccess_code: ...7890\nrace: 2: course (ended: goal)\nraces: 2\n\n"
                  "--- log (the last lines of " + h.file("vorlyn.log") + ") ---\n" + expected_tail);
    EXPECT_FALSE(fs::exists(h.file("running-" + std::to_string(gone) + ".txt")));
    EXPECT_EQ(read_text(h.file("running-" + std::to_string(getpid()) + ".txt")), "mine");
    EXPECT_EQ(read_text(h.file("running-" + std::to_string(alive) + ".txt")), "alive");

    const std::string zero = h.file("crash-" + stem_of(1700000000, 0) + ".txt");
    ASSERT_TRUE(fs::exists(zero)) << "a marker without a number is a dead run 0";
    EXPECT_TRUE(zero.ends_with("-0.txt"));
    // A marker without a log line gives the same closing line as a run whose stderr went to a
    // terminal.
    EXPECT_TRUE(read_text(zero)->ends_with("\n\n--- log: stderr went to a terminal (not kept) ---\n"));
    EXPECT_FALSE(fs::exists(h.file("running-abc.txt")));

    // A marker naming another file than the program's log does not get that file into a report.
    bool found = false;
    // This marker has no started or alive line, so the time in its report's name cannot be
    // predicted here; the file is found by the pid at the end of its name.
    for (const std::string& name : names_in(h.folder))
        if (name.ends_with("-" + std::to_string(other) + ".txt")) {
            found = true;
            EXPECT_TRUE(read_text(h.file(name))->ends_with("--- log: /etc/passwd is not vorlyn's log (not read) ---\n"));
        }
    EXPECT_TRUE(found);
    // The policy "off" stops the sending only: reports are still made from the markers and
    // counted.
    EXPECT_NE(err.find("vorlyn: 3 crash report(s) waiting (crash_reports = off)\n"), std::string::npos) << err;
}

// A report that was never finished is never offered: one left under its writer's temporary name by a
// writer that is gone goes at the next start (one whose writer still runs stays), and an unclean exit
// whose report cannot be written whole keeps its marker, to be reported at a later start.
TEST(CrashesAtStart, ReportsNeverFinishedAreNotOffered) {
    Home h;
    // The parent of the test process serves as the writer that is still running, since it is alive
    // while the test runs and is not the process doing the cleaning.
    const std::string gone = std::to_string(test::gone_pid()), running = std::to_string(getppid());
    const std::string stray = "crash-20240101T000000Z-" + gone + ".txt.tmp." + gone + ".0.0";
    const std::string writing = "crash-20240101T000001Z-" + running + ".txt.tmp." + running + ".0.0";
    write_text(h.file(stray), "vorlyn crash report\nkind: signal\n");
    write_text(h.file(writing), "vorlyn crash report\nkind: signal\n");
    const std::string dead = std::to_string(test::gone_pid());
    const std::string marker = h.file("running-" + dead + ".txt");
    write_text(marker, "pid: " + dead + "\nstarted: 1700000000\nalive: 1700000100\nrun: play\n");
    // Makes the write step fail as a full disk would, for targets whose final name ends in .txt;
    // returning 0 lets the other calls through. The hook is given the final name, while the
    // message checked below names the temporary file.
    set_replace_hook([](ReplaceCall call, const std::string& file) {
        return call == ReplaceCall::write && file.ends_with(".txt") ? ENOSPC : 0;
    });
    const std::string err = run_start(config_with("off"));
    // The hook is global, so it has to be cleared before the second start, which must be able to
    // write the report.
    set_replace_hook({});
    EXPECT_NE(err.find("vorlyn: the run " + dead + " did not exit normally; its report could not be written (cannot "
                       "write " + h.file("crash-" + stem_of(1700000100, std::stoll(dead)) + ".txt.tmp.")),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(": No space left on device)\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("waiting"), std::string::npos) << err;
    // Comparing the full set proves three things at once: the dead writer's temporary file is
    // gone, the living writer's file and the marker are kept, and the failed write left neither a
    // report nor a temporary file of its own.
    EXPECT_EQ(names_in(h.folder), (std::set<std::string>{writing, "running-" + dead + ".txt"}));

    // With the disk working again the kept marker yields its report and is removed. The count is 1
    // because the file still being written is not a report yet.
    const std::string again = run_start(config_with("off"));
    EXPECT_NE(again.find("vorlyn: the run " + dead + " did not exit normally: "), std::string::npos) << again;
    EXPECT_NE(again.find("vorlyn: 1 crash report(s) waiting (crash_reports = off)\n"), std::string::npos) << again;
    EXPECT_FALSE(fs::exists(marker));
}

// The limit counts ids, not files: 21 ids here own 23 files, since the two oldest also have a
// dump. Only id 0 is over the limit, and it goes with both its files, while id 1 keeps its dump.
TEST(CrashesAtStart, KeepsTheTwentyNewestIds) {
    Home h;
    for (int i = 0; i < 21; ++i) {
        // The seconds are padded to two digits so that the names sort in time order: 9 gives
        // T000009Z, which comes before T000010Z.
        const std::string stem = "crash-20240101T0000" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "Z-1";
        write_text(h.file(stem + ".txt.sent"), "x");
        if (i < 2) write_text(h.file(stem + ".dmp"), "dump");
    }
    // Shares the "crash-" prefix but carries no id, so pruning must neither count nor delete it.
    write_text(h.file("crash-notes"), "not a report");
    run_start(config_with("off"));
    const std::set<std::string> names = names_in(h.folder);
    EXPECT_FALSE(names.count("crash-20240101T000000Z-1.txt.sent"));
    EXPECT_FALSE(names.count("crash-20240101T000000Z-1.dmp"));
    EXPECT_TRUE(names.count("crash-20240101T000001Z-1.dmp"));
    EXPECT_TRUE(names.count("crash-20240101T000020Z-1.txt.sent"));
    EXPECT_TRUE(names.count("crash-notes"));
    // Now exactly 20 ids are left, the boundary at which nothing more may be removed.
    run_start(config_with("off"));
    EXPECT_TRUE(names_in(h.folder).count("crash-20240101T000001Z-1.txt.sent")) << "20 ids stay";
}

// A crash endpoint that answers from a list of statuses (the last one repeats) and keeps the bodies.
struct Endpoint {
    std::mutex mutex;
    std::deque<int> statuses{200};
    // Declared after the mutex and the statuses because its handler uses both: they exist before
    // the first request can arrive and are destroyed only after the server. The lock keeps a
    // request from reading the list while answer() replaces it.
    HttpServer server{[this](const HttpRequest&) {
        std::lock_guard<std::mutex> lock(mutex);
        HttpReply r;
        r.content_type = "application/json";
        r.status = statuses.front();
        // The last status is never removed, so front() always has an element: {413, 200} answers
        // 413 once and 200 from then on.
        if (statuses.size() > 1) statuses.pop_front();
        return r;
    }};
    // Replaces what is left of the earlier list instead of adding to it. The list must hold at
    // least one status, because the handler takes front() without checking.
    void answer(std::deque<int> s) {
        std::lock_guard<std::mutex> lock(mutex);
        statuses = std::move(s);
    }
};

// The run value is what the policy test varies: "test" is set aside as a local report, while
// "play" and "crash-test" can be sent. The line starting with "--- log" ends the body, so "log
// line" is the log part.
std::string report_text(const std::string& run, const std::string& kind = "signal") {
    return "vorlyn crash report\nkind: " + kind + "\ncode: SIGSEGV\nsummary: s\ncrashed_at: 1700000000\ncrash_id: x\n"
           "version: v1.0\nrun: " + run + "\n\nfault:\n--- log (the last lines of l) ---\nlog line\n";
}

// Waits until the file is gone (marked by the upload thread).
bool gone_soon(const std::string& path) {
    // Polls every 10 ms, 6000 times at most, which is about a minute, and returns as soon as the
    // file is gone. Marking renames the report, so a vanished name only says that some mark was
    // set; the caller has to check which one.
    for (int i = 0; i < 6000 && fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !fs::exists(path);
}

// The steps build on each other in one folder: each dialog answer finds the reports that the step
// before left unmarked, so their order matters.
TEST(CrashesAtStart, PolicyDecidesAndTheDialogAsks) {
    Home h;
    Endpoint ep;
    // Two slashes too many at the end of the address, to show further down that the request path
    // still comes out as /vorlyn/crash.
    ScopedEnv server("VL_CRASH_SERVER", ep.server.url() + "//");
    write_text(h.file("crash-20240101T000001Z-1.txt"), report_text("play"));
    write_text(h.file("crash-20240101T000002Z-1.txt"), report_text("test"));
    // A report without a run line is not taken for a test run: it stays among the two that wait.
    write_text(h.file("crash-20240101T000003Z-1.txt"), "kind: unclean-exit\n\nno run line\n");

    // Unknown policy: warned and treated as "ask", but a quiet run may not ask.
    std::string err = run_start(config_with("On"));
    EXPECT_NE(err.find("vorlyn: crash report of a test run, not sent: " + h.file("crash-20240101T000002Z-1.txt") + "\n"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(h.file("crash-20240101T000002Z-1.txt.local")));
    EXPECT_NE(err.find("vorlyn: unknown [network] crash_reports = On (ask, on, off): ask\n"), std::string::npos);
    EXPECT_NE(err.find("vorlyn: 2 crash report(s) waiting (crash_reports = ask)\n"), std::string::npos);
    EXPECT_EQ(err.find("dialog"), std::string::npos);
    EXPECT_EQ(ep.server.request_count(), 0u);

    // Closed without a button: nothing marked. Then "Don't Send": every report marked unsent.
    {
        // The variable answers the dialog by button number: 0 is Send, 1 is Don't Send, and 7
        // matches no button and stands for closing the window. The missing policy in the next call
        // also shows that the default is to ask.
        ScopedEnv answer("VL_TEST_DIALOG", "7");
        err = run_start(config_with(""), false, "", true);
    }
    EXPECT_NE(err.find("vorlyn: dialog: vorlyn did not close properly the last time it ran: Send the 2 crash reports to "
                       "the developer's server (127.0.0.1)? A report holds the error"),
              std::string::npos)
        << err;
    // The newest report, T000003Z, is the one shown, and it is an unclean exit, in line with the
    // "did not close properly" wording. The single signal report further down gives "crashed" and
    // the singular text instead.
    EXPECT_NE(err.find("all of them are in " + h.folder + ". ([network] crash_reports in vorlyn.ini: ask, on, off) "
                       "[Send / Don't Send]\n2 reports are waiting; the newest:\n\nkind: unclean-exit\n"),
              std::string::npos)
        << err;
    // An unmarked report is offered again at the next start, which the next dialog depends on.
    EXPECT_TRUE(fs::exists(h.file("crash-20240101T000001Z-1.txt")));
    {
        ScopedEnv answer("VL_TEST_DIALOG", "1");
        run_start(config_with("ask"), false, "", true);
    }
    EXPECT_TRUE(fs::exists(h.file("crash-20240101T000001Z-1.txt.unsent")));
    EXPECT_TRUE(fs::exists(h.file("crash-20240101T000003Z-1.txt.unsent")));

    // One report, "Send": it goes to the test server with exactly one "/" before the path.
    write_text(h.file("crash-20240101T000004Z-1.txt"), report_text("crash-test"));
    {
        ScopedEnv answer("VL_TEST_DIALOG", "0");
        err = run_start(config_with("ask"), false, "", true);
    }
    EXPECT_NE(err.find("vorlyn: dialog: vorlyn crashed the last time it ran: Send the crash report to the developer's "
                       "server (127.0.0.1)?"),
              std::string::npos);
    // The upload runs on its own thread, so the request count and the mark mean something only
    // after this wait.
    EXPECT_TRUE(gone_soon(h.file("crash-20240101T000004Z-1.txt")));
    EXPECT_TRUE(fs::exists(h.file("crash-20240101T000004Z-1.txt.sent")));
    // An assertion that ends the test, because the next line takes the first request by index.
    ASSERT_EQ(ep.server.request_count(), 1u);
    const HttpRequest posted = ep.server.requests()[0];
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.path, "/vorlyn/crash");
    EXPECT_EQ(posted.header("Content-Type"), "application/json");
    EXPECT_EQ(posted.header("User-Agent"), "vorlyn");
    // rfind with position 0 matches only at the very start, so this checks the prefix and leaves
    // the rest of the client id open.
    EXPECT_EQ(posted.header("X-Vorlyn-Client").rfind("VLP-", 0), 0u);

    // An online run sends at once, to its own server, even under "ask"; "off" only counts.
    Endpoint launch;
    write_text(h.file("crash-20240101T000005Z-1.txt"), report_text("play"));
    // "off" wins over an online run: the report is not sent and stays for the call that follows.
    run_start(config_with("off"), true, launch.server.url());
    EXPECT_EQ(launch.server.request_count(), 0u);
    // VL_CRASH_SERVER still names the first endpoint. The server passed in is used instead, which
    // the unchanged count of that endpoint confirms.
    run_start(config_with("ask"), true, launch.server.url());
    EXPECT_TRUE(gone_soon(h.file("crash-20240101T000005Z-1.txt")));
    EXPECT_EQ(launch.server.request_count(), 1u);
    EXPECT_EQ(ep.server.request_count(), 1u);
}

// The consent dialog's explanation is the text its translations are keyed on, word for word: a Chinese
// table made for it is used, with the crash folder in its place.
TEST(CrashesAtStart, TheDialogsExplanationIsTranslated) {
    Home h;
    const std::string english =
        "A report holds the error and where in the program it happened (the registers, the code and stack memory "
        "there, every thread's stack, the loaded modules), the version, your system, GPU and driver, the memory "
        "use, the settings, the last screens, races and server calls, this machine's keychip, the card number, "
        "the config and game data folders and the last 1000 lines of the log; on Windows also a minidump, which "
        "holds parts of the game's memory. The newest is shown below; all of them are in $1. ([network] "
        "crash_reports in vorlyn.ini: ask, on, off)";
    // Guards this copy of the text against a slip while editing: the table key and its hash are
    // both made from it, so a changed letter would otherwise only show up as a missing
    // translation.
    ASSERT_EQ(english.size(), 549u);
    set_lang_dir(h.file("none"));  // only the test's translation, not the program's own tables
    // The key carries the "port:" prefix while the hash is taken over the bare text. $1 in the
    // translation is the place where the crash folder is filled in.
    lang_table_add({"port:" + english, fnv1a32(english), "报告都在 $1。", std::nullopt, ""});
    write_text(h.file("crash-20240101T000001Z-1.txt"), report_text("play"));
    ScopedEnv answer("VL_TEST_DIALOG", "7");  // closed without a button: nothing is marked
    set_ui_lang(kUiChinese);
    const std::string err = run_start(config_with("ask"), false, "", true);
    // Language and table folder are global, so both are put back before the check, whose failure
    // then cannot affect later tests.
    set_ui_lang(kUiEnglish);
    set_lang_dir("");
    // Only the explanation has an entry in the table, so the question before it and the button
    // names after it stay English.
    EXPECT_NE(err.find("? 报告都在 " + h.folder + "。 [Send / Don't Send]"), std::string::npos) << err;
}

// The machine report, written by the launcher's side and read back here as JSON, gives every machine note.
TEST(CrashesAtStart, MachineReportGivesTheMachineNotes) {
    Home h;
    gfx::Desc d;
    // The dummy backend gives a device with a name without needing a real GPU or display. The
    // start-up step has to run between setup and shutdown, while that device exists, and its name
    // is read in the same span for comparison.
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    const std::string gpu = gfx::device_name();
    run_start(config_with("off"));
    gfx::shutdown();

    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    const std::string os = crash_get("os");
    EXPECT_EQ(os.rfind(std::string(u.sysname) + " " + u.release + " (", 0), 0u) << "name, version (build): " << os;
    EXPECT_TRUE(os.ends_with(std::string("), ") + u.machine)) << os;

    const std::string system = crash_get("system");
    // The product is taken before the shift, in 64 bits so that it does not overflow: 4194304
    // pages of 4096 bytes are 17179869184 bytes, and shifting by 20 gives 16384 MB.
    const uint64_t mb = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE)) >> 20;
    EXPECT_TRUE(system.ends_with(" (" + std::to_string(std::thread::hardware_concurrency()) + " threads), " +
                                 std::to_string(mb) + " MB"))
        << system;
    // A leading space would mean that nothing stands before the bracket with the thread count.
    EXPECT_NE(system.front(), ' ') << "the model or the processor's name leads: " << system;

    EXPECT_FALSE(gpu.empty());
    EXPECT_EQ(crash_get("gpu"), gpu);
    EXPECT_EQ(crash_get("screens"), screens_description());
}

TEST(CrashUpload, BodyCarriesTheHeaderAndCutsTexts) {
    // Wraps a header into a full report with a body and a log part. The last two arguments
    // describe the dump; left empty and 0, they add no minidump key to the document, as the exact
    // comparison below shows.
    const auto body = [](const std::string& header, const std::string& tail = "") {
        return crash::upload_json(parse_report("p", header + "\n\nbody\n--- log\n" + tail), 131072, 131072, "", 0);
    };
    // Times go out as numbers and the other fields as strings. Quotes, the backslash, the tab and
    // the control byte are escaped, and "report" repeats the headers but stops before the log
    // line, whose text goes into log_tail.
    EXPECT_EQ(body("crash_id: c\ncrashed_at: 1700000000\nuptime: 5\nversion: v0.2.27\nplatform: linux-x86_64\nkind: "
                   "signal\ncode: SIGSEGV\nsummary: \"q\"\\\t\x01\nscreen: title\naccess_code: ...7890",
                   "l1\n"),
              "{\"crash_id\":\"c\",\"crashed_at\":1700000000,\"uptime\":5,\"version\":\"v0.2.27\",\"git\":\"\","
              "\"platform\":\"linux-x86_64\",\"kind\":\"signal\",\"code\":\"SIGSEGV\",\"summary\":\"\\\"q\\\"\\\\\\t\\u0001\","
              "\"screen\":\"title\",\"access_code\":\"...7890\",\"report\":\"crash_id: c\\ncrashed_at: 1700000000\\nuptime: 5"
              "\\nversion: v0.2.27\\nplatform: linux-x86_64\\nkind: signal\\ncode: SIGSEGV\\nsummary: \\\"q\\\"\\\\\\t\\u0001"
              "\\nscreen: title\\naccess_code: ...7890\\n\\nbody\\n\",\"log_tail\":\"l1\\n\"}");
    // Values that do not fit: a number must be digits throughout, so "17a0" becomes null and not
    // 17. A version other than v and a number is sent as "dev" with its text under git, an empty
    // one stays empty, and a missing kind becomes "unknown".
    const struct {
        const char* header;
        const char* part;
    } cases[] = {
        {"crashed_at: 17a0\nuptime: ", "\"crashed_at\":null,\"uptime\":null,"},
        {"version: 1a2b3c4d", "\"version\":\"dev\",\"git\":\"1a2b3c4d\","},
        {"version: v", "\"version\":\"dev\",\"git\":\"v\","},
        {"version: ", "\"version\":\"\",\"git\":\"\","},
        {"code: x", "\"kind\":\"unknown\","},
    };
    for (const auto& c : cases) EXPECT_NE(body(c.header).find(c.part), std::string::npos) << c.header << "\n" << body(c.header);

    // Long texts are cut at a character's start: the report from its end, the log from its front.
    std::string long_text = "kind: k\n\n";
    while (long_text.size() < 200000) long_text += "\xE6\x97\xA5";
    // The filler is a three-byte character, so a cut at a plain byte count can fall inside one. A
    // log tail of 131008 bytes would start mid-character, as 131008 = 3 * 43669 + 1, and has to
    // begin at the next whole one.
    const Report big = parse_report("p", long_text + "\n--- log\n" + long_text);
    const std::string json = crash::upload_json(big, 131072, 131072, "", 0);
    const size_t report_at = json.find("\"report\":\"") + 10;
    // Searching for the next quote finds the end of the value only because the long text contains
    // no quotes itself. The offsets 10 and 12 are the lengths of the keys with their opening
    // quote.
    const std::string report = json.substr(report_at, json.find('"', report_at) - report_at);
    EXPECT_LE(report.size(), 131008u + 20);  // the escaped line feeds take a byte more each
    EXPECT_TRUE(report.ends_with("\xE6\x97\xA5"));
    const size_t log_at = json.find("\"log_tail\":\"") + 12;
    const std::string tail = json.substr(log_at, json.find('"', log_at) - log_at);
    EXPECT_LE(tail.size(), 131008u);
    EXPECT_TRUE(tail.starts_with("\xE6\x97\xA5"));

    // A byte that is not UTF-8 is sent as U+FFFD, so the document stays JSON.
    EXPECT_NE(body("summary: a\xFF" "b\xC3").find("\"summary\":\"a\\ufffdb\\ufffd\""), std::string::npos);
}

TEST(CrashUpload, MarksByTheServersAnswer) {
    TempDir dir;
    Endpoint ep;
    // Writes the report crash-n.txt and returns its path. A dump belongs to a report through the
    // same stem, so crash-1.dmp goes with crash-1.txt.
    const auto make = [&](int n) {
        const std::string path = dir.file("crash-" + std::to_string(n) + ".txt");
        write_text(path, report_text("play"));
        return path;
    };
    // Calls the upload directly instead of through the start-up step. It returns when the reports
    // are handled, so the marks can be checked at once without waiting.
    const auto upload = [&](const std::vector<std::string>& paths) {
        testing::internal::CaptureStderr();
        crash::upload_reports(paths, ep.server.url(), false, "VLP-TEST");
        return testing::internal::GetCapturedStderr();
    };

    // 200 with a dump; a 3-byte dump is neither sent nor mentioned.
    std::string a = make(1), b = make(2);
    write_text(dir.file("crash-1.dmp"), std::string(5000, 'd'));
    write_text(dir.file("crash-2.dmp"), "abc");
    std::string err = upload({a, b});
    EXPECT_TRUE(fs::exists(a + ".sent") && fs::exists(dir.file("crash-1.dmp.sent")));
    EXPECT_TRUE(fs::exists(b + ".sent") && fs::exists(dir.file("crash-2.dmp")));
    EXPECT_NE(err.find("vorlyn: crash report sent to " + ep.server.url() + " with its minidump: " + a + "\n"), std::string::npos);
    EXPECT_EQ(err.find("crash-2.dmp"), std::string::npos);
    // The size given is that of the dump before compression, 5000 bytes, and the brace shows that
    // it is the last key.
    EXPECT_NE(ep.server.requests()[0].body.find("\"minidump_bytes\":5000}"), std::string::npos);

    // 413: once more without the dump; accepted, the dump stays unmarked.
    a = make(3);
    write_text(dir.file("crash-3.dmp"), std::string(100, 'd'));
    // The first try uses up the 413 and the repeat without the dump gets the 200. Only the report
    // counts as delivered then, which is why the dump keeps its name.
    ep.answer({413, 200});
    err = upload({a});
    EXPECT_TRUE(fs::exists(a + ".sent"));
    EXPECT_TRUE(fs::exists(dir.file("crash-3.dmp")));
    const auto requests = ep.server.requests();
    EXPECT_NE(requests[requests.size() - 2].body.find("minidump_gz"), std::string::npos);
    EXPECT_EQ(requests.back().body.find("minidump_gz"), std::string::npos);
    EXPECT_NE(err.find("vorlyn: crash report too large for " + ep.server.url()), std::string::npos);

    // 400 rejects and goes on; 503 and 201 leave unmarked and go on; 404 stops.
    const std::vector<std::string> paths = {make(4), make(5), make(6), make(7), make(8)};
    // One status for each of the five reports. The 404 ends the round, so the final 200 is not
    // used and the fifth report stays untouched.
    ep.answer({400, 503, 201, 404, 200});
    err = upload(paths);
    EXPECT_TRUE(fs::exists(paths[0] + ".rejected"));
    EXPECT_TRUE(fs::exists(paths[1]) && fs::exists(paths[2]) && fs::exists(paths[3]) && fs::exists(paths[4]));
    EXPECT_NE(err.find("vorlyn: crash report refused by " + ep.server.url() + " (HTTP 400): " + paths[0]), std::string::npos);
    EXPECT_NE(err.find(": HTTP 201 (again next start)"), std::string::npos);
    EXPECT_NE(err.find(": HTTP 404 (again next start)"), std::string::npos);
    // Two requests from the first part, two for the report sent again after the 413, and four
    // here.
    EXPECT_EQ(ep.server.request_count(), 8u) << "the report after the 404 is not tried";

    // A sent report that cannot be marked (a folder holds its marked name): the mark says why, and the
    // report stays to be sent again at the next start.
    a = make(9);
    // A file cannot be renamed onto an existing folder, so the upload succeeds and only the
    // marking fails.
    fs::create_directories(a + ".sent/x");
    ep.answer({200});
    err = upload({a});
    EXPECT_TRUE(fs::exists(a));
    EXPECT_NE(err.find("vorlyn: could not mark " + a + " as sent: "), std::string::npos) << err;

    // No server at all: the first report says why and the rest wait.
    const size_t before = ep.server.request_count();
    testing::internal::CaptureStderr();
    crash::upload_reports({paths[1], paths[2]}, "http://127.0.0.1:" + std::to_string(test::refused_port()), false, "k");
    err = testing::internal::GetCapturedStderr();
    // Two reports but a single line: after the first failed connection the second report is not
    // tried.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(fs::exists(paths[1]) && fs::exists(paths[2]));
    EXPECT_EQ(ep.server.request_count(), before);
}

}  // namespace
}  // namespace vl
