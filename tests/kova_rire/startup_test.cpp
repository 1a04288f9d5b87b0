// kova_rire's start-up: the command line, the fatal messages, the work folder, the data/Kova copy and the
// configuration record.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "fixtures/disk_faults.h"
#include "fixtures/fifo_guard.h"
#include "kova_util.h"
#include "startup.h"

namespace vl::kova {
namespace {

namespace fs = std::filesystem;
using test::KovaGame;
using test::run_kova_rire;
using test::TempDir;
using test::write_text;

TEST(KovaStartup, UsageMessageExitsWithTwo) {
    // Three words before the options are required. The set numbers 4 and -1 lie just outside 0 to
    // 3, whose two ends the next test accepts. The last row gives a set number but no file to go
    // with it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.dll", "work"},
        {"a.dll", "work", "cfg", "--bogus", "x"},
        {"a.dll", "work", "cfg", "--trail"},
        {"a.dll", "work", "cfg", "--phantom-run", "4", "run.bin"},
        {"a.dll", "work", "cfg", "--phantom-habit", "-1", "habit.bin"},
        {"a.dll", "work", "cfg", "--phantom-run", "1"},
    };
    for (const auto& args : cases) {
        const auto r = run_kova_rire(args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        // The message opens with the program's absolute path, which differs from build to build,
        // so the start and the end are matched and the folder between them is left open.
        EXPECT_EQ(r.err.rfind("usage: /", 0), 0u) << r.err;
        EXPECT_TRUE(r.err.ends_with("/kova_rire DLL WORKDIR CONFIG_SOURCE [--snapshot FILE] [--trail FILE] "
                                    "[--sampling-out FILE] [--run-out FILE] [--habit-out FILE] [--phantom-run K FILE] "
                                    "[--phantom-habit K FILE] [--link-in FIFO --link-out FIFO [--link-delay D] "
                                    "[--link-loss PCT] [--link-dump FILE]] [--link 1]   (stdin: 0x18-byte CGameInput "
                                    "per frame; stdout: kova_trace log)\n"))
            << r.err;
    }
}

TEST(KovaStartup, OptionsTakeTheirValues) {
    // The words live in std::string objects because parse_args takes writable char pointers, as
    // main does. argv points into them, so the vector must not change once argv is filled.
    std::vector<std::string> words = {"kova_rire", "m.dll", "w", "c",     "--link",         "2",
                                      "--trail",   "t1",    "--trail", "t2", "--phantom-run", "3",
                                      "r3",        "--phantom-habit", "0", "h0", "--link-delay", "x"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    // Both start from values that the parse has to change: the link goes from 0 to 1 and the delay
    // from 1 to 0. An assignment that was left out would show.
    g_link = 0;
    g_link_delay = 1;
    ASSERT_TRUE(parse_args(static_cast<int>(argv.size()), argv.data()));
    EXPECT_STREQ(g_dll_arg, "m.dll");
    EXPECT_STREQ(g_workdir_arg, "w");
    EXPECT_STREQ(g_config_arg, "c");
    // The word given was "2": a number other than 0 is stored here as 1, not as itself.
    EXPECT_EQ(g_link, 1);
    EXPECT_STREQ(g_trail_path, "t2") << "a repeated option overwrites";
    EXPECT_STREQ(g_phantom_file[3].run, "r3");
    EXPECT_STREQ(g_phantom_file[0].habit, "h0");
    EXPECT_EQ(g_link_delay, 0) << "text that is no number reads as 0";
    // A second, shorter command line reuses the first five words and ends in "--link 0". g_link is
    // 1 at this point, so the 0 checked below must come from this parse.
    char* link0[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), words[4].data(),
                     const_cast<char*>("0")};
    ASSERT_TRUE(parse_args(6, link0));
    EXPECT_EQ(g_link, 0);
    // The options are globals of the test process, and patch_config reads the trail and phantom
    // entries. Left set, they would make a later test load files named by words that are gone by
    // then.
    g_trail_path = nullptr;
    g_phantom_file[3] = {};
    g_phantom_file[0] = {};
    g_link_delay = 1;
}

TEST(KovaStartup, StartsAndLoadsWithThreeArguments) {
    VL_NEED_STANDIN();
    KovaGame g;
    write_text(g.tmp.file("trail.bin"), std::string(100, 't'));
    auto args = g.args();
    // The trail is given by a relative name, which holds because the run is started in the folder
    // where the file was written.
    args.insert(args.end(), {"--trail", "trail.bin"});
    const auto r = run_kova_rire(args, g.tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The bytes at the front of stdout are the trace log's magic, the same four that CONFIG_SOURCE
    // must begin with.
    EXPECT_EQ(r.out.rfind("KOVA", 0), 0u) << "an empty input still runs Init and frame 0";
    EXPECT_NE(r.err.find("kova_rire: copied " + g.game + "/data/Kova -> " + g.work + "/data/Kova\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kova_rire: trail trail.bin (100 bytes)\n"), std::string::npos) << r.err;
    // A delta of 0 means that the module got the address it prefers.
    // FatalErrorsExitWithOneAndWriteNothing looks for the words "mapped at" to tell whether a run
    // came as far as loading.
    EXPECT_NE(r.err.find("mapped at 0x60000000 (preferred 0x60000000, delta 0)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("fatal: damaged"), std::string::npos);
}

// The program on a copy of data/Kova that an earlier race left and that was damaged since (emptied, or a file
// in its place): the copy is made again, and the race loads and runs its Init.
TEST(KovaStartup, ADamagedCopyIsMadeAgainAndTheRaceLoads) {
    VL_NEED_STANDIN();
    KovaGame g;
    // The first run makes the copy that the loop then damages. The second round damages the copy
    // that the first round had made again.
    ASSERT_EQ(run_kova_rire(g.args(), g.tmp.path()).status, 0);
    const std::string copy = g.work + "/data/Kova";
    for (const bool file : {false, true}) {
        SCOPED_TRACE(file ? "a file in its place" : "emptied");
        fs::remove_all(copy);
        if (file)
            write_text(copy, "");
        else
            fs::create_directories(copy);
        const auto r = run_kova_rire(g.args(), g.tmp.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("KOVA", 0), 0u) << "Init and frame 0 ran";
        EXPECT_NE(r.err.find("kova_rire: the copy " + copy + " is not whole ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("kova_rire: copied " + g.game + "/data/Kova -> " + copy + "\n"), std::string::npos) << r.err;
        // The length is given because the blob begins with a zero byte; built from the literal
        // alone, the string would be empty.
        EXPECT_EQ(test::read_text(copy + "/sub/deeper/blob.bin"), std::string("\0\1\2\3", 4));
    }
}

// The FIFOs under a folder, for the guard that lets a run held up by one go.
std::vector<std::string> fifos_in(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error_code forms nothing is thrown: a folder that cannot be opened gives an empty
    // list, and an error on the way ends the walk with the FIFOs found so far.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_fifo(ec)) out.push_back(it->path().string());
    return out;
}

// The module's own reads (its fopen) open regular files only: a FIFO or a folder under the name it opens
// fails that open at once, and the run goes on. Its initialisers open a marker in the folder the program was
// started in.
TEST(KovaStartup, TheModuleOpensOnlyFilesForReading) {
    VL_NEED_STANDIN();
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "a FIFO");
        KovaGame g;
        const std::string marker = g.tmp.file("standin-init-marker");
        if (folder)
            fs::create_directories(marker);
        else
            test::make_fifo(marker);
        test::RunResult r;
        // The run happens inside the guard, which gets the marker's path, so an open that blocks
        // on the FIFO is reported as a failure and does not hang the test program.
        EXPECT_TRUE(test::returns_unheld({marker}, [&] { r = run_kova_rire(g.args(), g.tmp.path()); }))
            << "held up by the FIFO";
        EXPECT_EQ(r.status, 0) << r.err;
        // The failed open is an ordinary answer to the module: it shows up as this log line alone,
        // and the exit status stays 0.
        EXPECT_NE(r.err.find("  fopen(standin-init-marker, r) -> fail\n"), std::string::npos) << r.err;
    }
}

// One way to fail at start-up. setup changes a fresh game folder as the case needs and returns the
// command line to run; message is the text expected after "kova_rire: fatal: ".
struct FatalCase {
    const char* name;
    std::function<std::vector<std::string>(KovaGame&)> setup;
    std::string message;
};

TEST(KovaStartup, FatalErrorsExitWithOneAndWriteNothing) {
    VL_NEED_STANDIN();
    // The bytes replace the file at g.config, which g.args() already names as CONFIG_SOURCE, so
    // the command line itself stays valid and the log alone is at fault.
    auto log_with = [](KovaGame& g, const std::string& bytes) {
        write_text(g.config, bytes);
        return g.args();
    };
    // The cases below capture this string and log_with by reference. That holds because they are
    // called inside this function, while both still exist.
    std::string init_payload = test::config_payload();
    // An INIT payload of 1127 bytes is the longest one refused for its length: 0x468 is 1128, and
    // ReadsTheFirstInitRecord shows that 1128 passes.
    const std::vector<FatalCase> cases = {
        {"no module", [](KovaGame& g) { return std::vector<std::string>{g.tmp.file("none.dll"), g.work, g.config}; },
         "DLL not found"},
        {"no log", [](KovaGame& g) { return std::vector<std::string>{g.dll, g.work, g.tmp.file("none")}; },
         "CONFIG_SOURCE not found"},
        {"dot-dot work folder", [](KovaGame& g) { return std::vector<std::string>{g.dll, g.tmp.file("a/../w"), g.config}; },
         "bad WORKDIR (no existing ancestor, or a \"..\" component)"},
        {"work folder in the game", [](KovaGame& g) { return std::vector<std::string>{g.dll, g.game + "/dumps/w", g.config}; },
         "WORKDIR is the game directory or inside it; use a copy under dumps/"},
        {"work folder under a file",
         [](KovaGame& g) {
             // "plain" is a regular file, so no folder can be made below it. The path has no ".."
             // and an ancestor that exists, so it gets past the earlier checks and fails at the
             // creation.
             write_text(g.tmp.file("plain"), "x");
             return std::vector<std::string>{g.dll, g.tmp.file("plain/w"), g.config};
         },
         "cannot create WORKDIR"},
        {"no data/Kova",
         [](KovaGame& g) {
             fs::remove_all(g.game + "/data");
             return g.args();
         },
         "copying data/Kova into WORKDIR failed"},
        {"a socket as the log",
         [](KovaGame& g) {
             // There, but nothing opens it as a file.
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = g.tmp.file("config.sock");
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             // bind creates the socket's entry in the folder, and the entry stays after the
             // descriptor is closed. The path therefore exists, and the message is "cannot open"
             // and not "not found".
             EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
             ::close(fd);
             return std::vector<std::string>{g.dll, g.work, path};
         },
         "cannot open CONFIG_SOURCE"},
        // A FIFO without a writer would hold the opening up for good; a folder opens but holds no log.
        {"a FIFO as the log",
         [](KovaGame& g) {
             test::make_fifo(g.tmp.file("config.fifo"));
             return std::vector<std::string>{g.dll, g.work, g.tmp.file("config.fifo")};
         },
         "cannot open CONFIG_SOURCE"},
        {"a folder as the log",
         [](KovaGame& g) {
             fs::create_directories(g.tmp.file("config.dir"));
             return std::vector<std::string>{g.dll, g.work, g.tmp.file("config.dir")};
         },
         "cannot open CONFIG_SOURCE"},
        {"wrong magic", [&](KovaGame& g) { return log_with(g, "KOVB\1\0\0\0"); }, "CONFIG_SOURCE is not an kova_trace log"},
        {"short header", [&](KovaGame& g) { return log_with(g, "KOV"); }, "CONFIG_SOURCE is not an kova_trace log"},
        {"no INIT", [&](KovaGame& g) { return log_with(g, test::trace_log({{2, 0, 1, std::string(24, 'i')}})); },
         "CONFIG_SOURCE has no INIT record"},
        {"INIT too short", [&](KovaGame& g) { return log_with(g, test::trace_log({{1, 0, 0, std::string(1127, 'c')}})); },
         "INIT record shorter than SConfigPlay (0x468)"},
        {"INIT cut short",
         [&](KovaGame& g) {
             std::string log = test::trace_log({{1, 0, 0, init_payload}});
             // The record's header still promises the full payload while the file ends 10 bytes
             // early, so the reader must compare what it got with what was announced.
             log.resize(log.size() - 10);
             return log_with(g, log);
         },
         "truncated INIT record"},
        {"INIT claiming 4 GiB",
         [&](KovaGame& g) {
             std::string log = test::trace_log({{1, 0, 0, init_payload}});
             const uint32_t huge = 0xFFFFFFF0u;
             // The length field lies 8 bytes into the record, after the 8 bytes that open the log.
             // The claimed size, 4294967280 bytes, must end in the same message as a file cut
             // short, not in a failed allocation.
             std::memcpy(log.data() + 8 + 8, &huge, 4);
             return log_with(g, log);
         },
         "truncated INIT record"},
        {"no trail file",
         [](KovaGame& g) {
             auto a = g.args();
             a.insert(a.end(), {"--trail", g.tmp.file("none.trail")});
             return a;
         },
         "cannot open the --trail file"},
        {"a FIFO as the trail file",
         [](KovaGame& g) {
             // Opening a FIFO for reading waits until a writer comes, and none does here. The
             // option's file must be refused without that wait.
             test::make_fifo(g.tmp.file("fifo.trail"));
             auto a = g.args();
             a.insert(a.end(), {"--trail", g.tmp.file("fifo.trail")});
             return a;
         },
         "cannot open the --trail file"},
        {"a FIFO as a phantom file",
         [](KovaGame& g) {
             test::make_fifo(g.tmp.file("fifo.run"));
             auto a = g.args();
             a.insert(a.end(), {"--phantom-run", "1", g.tmp.file("fifo.run")});
             return a;
         },
         "cannot open a --phantom-run / --phantom-habit file"},
        {"no phantom file",
         [](KovaGame& g) {
             // Set 2 is a valid number, so the command line passes and the failure comes from the
             // missing file.
             auto a = g.args();
             a.insert(a.end(), {"--phantom-habit", "2", g.tmp.file("none.habit")});
             return a;
         },
         "cannot open a --phantom-run / --phantom-habit file"},
        {"long module path",
         [](KovaGame& g) { return std::vector<std::string>{"/" + std::string(5000, 'd'), g.work, g.config}; },
         "DLL path too long"},
        {"long work path",
         [](KovaGame& g) { return std::vector<std::string>{g.dll, g.tmp.file(std::string(5000, 'w')), g.config}; },
         "WORKDIR path too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases remove or overwrite parts of the game folder, so each one gets a folder of
        // its own.
        KovaGame g;
        const std::vector<std::string> args = c.setup(g);
        test::RunResult r;
        // setup has already run when fifos_in lists the folder, so a FIFO that the case made is in
        // the guard's list. In the other order the list would miss it.
        EXPECT_TRUE(test::returns_unheld(fifos_in(g.tmp.path()), [&] { r = run_kova_rire(args); }))
            << "held up by a FIFO";
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        // Other log lines may come first, but the fatal line must be the last thing written.
        EXPECT_TRUE(r.err.ends_with("kova_rire: fatal: " + c.message + "\n")) << r.err;
        EXPECT_EQ(r.err.find("mapped at"), std::string::npos) << "the module is not touched";
    }
}

// The game folder is the resolved module path before its last "/". A resolved path always has one, so a
// run never meets "DLL path has no directory"; the rule itself refuses a bare name.
TEST(KovaStartup, TheGameFolderIsTheModulePathBeforeItsLastSlash) {
    std::string dir = "unchanged";
    // On refusal the output string is left alone, so a caller must look at the result before it
    // uses dir.
    EXPECT_FALSE(game_dir_of("Jz6Kova_Release_IDL0.dll", dir));
    EXPECT_EQ(dir, "unchanged");
    ASSERT_TRUE(game_dir_of("/games/K4X20JPA07/Jz6Kova_Release_IDL0.dll", dir));
    EXPECT_EQ(dir, "/games/K4X20JPA07");
    // A module right under the root gives an empty folder name. Paths are built by appending
    // "/data/Kova", so the empty name still leads to the right place.
    ASSERT_TRUE(game_dir_of("/Jz6Kova_Release_IDL0.dll", dir));
    EXPECT_EQ(dir, "");
}

// Runs prepare_workdir from inside `cwd`, restoring the test's own folder afterwards.
bool prepare_in(const std::string& cwd, const std::string& workdir, const std::string& game, std::string& resolved,
                std::string& error) {
    // The current folder is saved first. If it cannot be read, or cwd cannot be entered, the
    // helper returns false with error untouched, which a case that expects a message or success
    // then reports.
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here) || chdir(cwd.c_str()) != 0) return false;
    const bool ok = prepare_workdir(workdir.c_str(), game, resolved, error);
    // The current folder belongs to the whole process, so it goes back before the helper returns,
    // whether the work folder was accepted or not.
    EXPECT_EQ(chdir(here), 0);
    return ok;
}

TEST(KovaStartup, WorkFolderChecks) {
    TempDir tmp;
    const std::string game = tmp.file("K4X20JPA07");
    fs::create_directories(game + "/data");
    fs::create_directories(tmp.file("x"));
    // Neither link has the game folder in its name, yet both lead into it. The check has to
    // compare resolved paths: by its text alone, "link/w" would pass.
    fs::create_symlink(game, tmp.file("link"));
    fs::create_symlink(game + "/data", tmp.file("datalink"));
    struct Case {
        std::string workdir;
        std::string error;  // empty: accepted
    };
    const std::string bad = "bad WORKDIR (no existing ancestor, or a \"..\" component)";
    const std::string in_game = "WORKDIR is the game directory or inside it; use a copy under dumps/";
    // The ".." rule looks at whole path components, with a backslash as a separator too: "a..b"
    // and "..." pass, while "x/.." is refused although it leads to an existing folder.
    // "K4X20JPA072" begins with the game folder's name but is a neighbour of it, so a plain prefix
    // comparison would refuse it wrongly.
    const Case cases[] = {
        {"../w", bad},
        {"a/../w", bad},
        {"a\\..\\w", bad},
        {"x/..", bad},
        {"a..b/w", ""},
        {".../w", ""},
        {"x/y/z", ""},
        {"x/y/z//", ""},
        {tmp.file("abs/deep/w"), ""},
        {"K4X20JPA072/w", ""},
        {"K4X20JPA07", in_game},
        {"K4X20JPA07/dumps/w", in_game},
        {game + "/", in_game},
        {"link/w", in_game},
        {"datalink", in_game},
    };
    // The cases share one folder, so what an accepted case creates is there for the next:
    // "x/y/z//" finds the "x/y/z" made just before and must accept an existing folder.
    for (const auto& c : cases) {
        std::string resolved, error;
        const bool ok = prepare_in(tmp.path(), c.workdir, game, resolved, error);
        EXPECT_EQ(ok, c.error.empty()) << c.workdir << ": " << error;
        EXPECT_EQ(error, c.error) << c.workdir;
        if (ok) {
            EXPECT_TRUE(fs::is_directory(resolved)) << c.workdir;
            // Relative names come back as absolute paths too, here below the folder that
            // prepare_in entered.
            EXPECT_EQ(resolved.rfind(tmp.path(), 0), 0u) << resolved;
        }
    }
    EXPECT_TRUE(fs::is_directory(tmp.file("x/y/z")));
    EXPECT_FALSE(fs::exists(game + "/dumps")) << "nothing is created inside the game folder";
}

TEST(KovaStartup, CopiesDataKovaOnceAndWhole) {
    TempDir tmp;
    const std::string game = tmp.file("game"), work = tmp.file("work");
    write_text(game + "/data/Kova/a.txt", "alpha");
    // The length keeps the zero byte in front, so the check below also covers a file that is not
    // text.
    write_text(game + "/data/Kova/sub/deeper/b.bin", std::string("\0\1\2", 3));
    write_text(game + "/data/Kova/.dot", "dot");
    fs::create_directory_symlink(".", game + "/data/Kova/loop");  // would recurse for ever if followed
    fs::create_directories(work);
    std::string error;

    testing::internal::CaptureStderr();
    ASSERT_TRUE(ensure_data_kova(game, work, error)) << error;
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kova_rire: copied " + game + "/data/Kova -> " + work + "/data/Kova\n"), std::string::npos);
    // A link that leads to a folder is left out with a notice and the copy still succeeds. A
    // dangling link, as in FailedCopyLeavesNothingToReuse, fails the copy as a whole.
    EXPECT_NE(log.find("kova_rire: not copying " + game + "/data/Kova/loop (no regular file)\n"), std::string::npos);
    EXPECT_EQ(test::read_text(work + "/data/Kova/a.txt"), "alpha");
    EXPECT_EQ(test::read_text(work + "/data/Kova/sub/deeper/b.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(test::read_text(work + "/data/Kova/.dot"), "dot");
    EXPECT_FALSE(fs::exists(work + "/data/Kova/loop"));
    EXPECT_EQ(fs::status(work + "/data/Kova").permissions(), fs::status(work).permissions())
        << "made under a temporary name, it still gets a plain folder's mode";

    // What the logic wrote there survives the next start, its own files and new ones: a whole copy is used
    // as it is.
    write_text(work + "/data/Kova/ytCarryover.txt", "the carry-over of a race");
    write_text(work + "/data/Kova/race.sampling", "a race's own file");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ensure_data_kova(game, work, error));
    // Silence means that nothing was copied. The check for a whole copy accepts files that the
    // game folder lacks, and it does not count the left-out "loop" as missing, or every start
    // would copy again.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(test::read_text(work + "/data/Kova/ytCarryover.txt"), "the carry-over of a race");
    EXPECT_EQ(test::read_text(work + "/data/Kova/race.sampling"), "a race's own file");
}

// A copy that is not whole is never raced in: emptied, a file or folder gone or cut, a folder or a link in a
// file's place, a file or a link in place of the copy, or a copy left stale by a game update. The next start
// copies the game's folder again, says why, and leaves nothing else beside the copy; copies that a run which
// is gone left half made are removed, one that a running process is making stays.
TEST(KovaStartup, ACopyThatIsNotWholeIsMadeAgain) {
    // damage gets the copy's folder and the game's folder and spoils one of them. why is the text
    // expected in parentheses in the log, left empty where it depends on the listing order.
    const struct {
        const char* what;
        std::function<void(const std::string& kova, const std::string& game)> damage;
        std::string why;
    } cases[] = {
        {"emptied",
         [](const std::string& kova, const std::string&) {
             // The folder itself stays, so a check for its existence alone would take this copy
             // for a good one.
             for (const auto& e : fs::directory_iterator(kova)) fs::remove_all(e);
         },
         ""},  // a.txt or sub, whichever the folder lists first
        {"a file removed", [](const std::string& kova, const std::string&) { fs::remove(kova + "/sub/deeper/b.bin"); },
         "sub/deeper/b.bin: missing"},
        {"a folder removed", [](const std::string& kova, const std::string&) { fs::remove_all(kova + "/sub"); },
         "sub: missing"},
        {"a file cut", [](const std::string& kova, const std::string&) { fs::resize_file(kova + "/a.txt", 2); },
         "a.txt: 2 bytes, the original 5"},
        {"a folder in a file's place",
         [](const std::string& kova, const std::string&) {
             fs::remove(kova + "/a.txt");
             fs::create_directory(kova + "/a.txt");
         },
         "a.txt: not a regular file"},
        {"a link in a file's place",
         [](const std::string& kova, const std::string& game) {
             fs::remove(kova + "/a.txt");
             // The link leads to the original, with the right size and content. A check that
             // follows links would accept it, so the entry itself must be examined.
             fs::create_symlink(game + "/data/Kova/a.txt", kova + "/a.txt");
         },
         "a.txt: not a regular file"},
        {"a file in a folder's place",
         [](const std::string& kova, const std::string&) {
             fs::remove_all(kova + "/sub");
             write_text(kova + "/sub", "x");
         },
         "sub: not a folder"},
        {"a file in the copy's place",
         [](const std::string& kova, const std::string&) {
             fs::remove_all(kova);
             write_text(kova, "");
         },
         "not a folder"},
        {"a dangling link in the copy's place",
         [](const std::string& kova, const std::string& game) {
             fs::remove_all(kova);
             // Nothing exists at the target, so a test that follows the link would report no copy
             // at all. The link still occupies the name and has to go before a new copy can take
             // it.
             fs::create_directory_symlink(game + "/gone", kova);
         },
         "a link, not a folder"},
        {"stale after a game update",
         [](const std::string&, const std::string& game) { write_text(game + "/data/Kova/a.txt", "alpha, updated"); },
         "a.txt: 5 bytes, the original 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string game = tmp.file("game"), work = tmp.file("work"), kova = work + "/data/Kova";
        // The sizes matter for the expected texts: "alpha" has 5 bytes, which the cut case reduces
        // to 2 and the update case sets against the 14 of "alpha, updated".
        write_text(game + "/data/Kova/a.txt", "alpha");
        write_text(game + "/data/Kova/sub/deeper/b.bin", std::string("\0\1\2", 3));
        fs::create_directories(work);
        std::string error;
        testing::internal::CaptureStderr();
        // The first call makes the whole copy that damage then works on; its log is thrown away.
        ASSERT_TRUE(ensure_data_kova(game, work, error)) << error;
        testing::internal::GetCapturedStderr();
        c.damage(kova, game);
        // The name of a half-made copy carries the id of the process making it. gone_pid stands
        // for a maker that has ended, and the test's parent for one that is still running, so the
        // next start must remove the first folder and keep the second.
        const std::string gone = work + "/data/.Kova-partial-" + std::to_string(test::gone_pid()) + "-a1b2c3";
        const std::string making = work + "/data/.Kova-partial-" + std::to_string(::getppid()) + "-d4e5f6";
        write_text(gone + "/a.txt", "al");
        fs::create_directories(making);

        testing::internal::CaptureStderr();
        ASSERT_TRUE(ensure_data_kova(game, work, error)) << error;
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string said = "kova_rire: the copy " + kova + " is not whole (";
        // Without a fixed reason the search stops at the opening parenthesis. With one it covers
        // the whole line, as in "(a.txt: 2 bytes, the original 5): copying it again".
        EXPECT_NE(log.find(c.why.empty() ? said : said + c.why + "): copying it again\n"), std::string::npos) << log;
        EXPECT_NE(log.find("kova_rire: copied " + game + "/data/Kova -> " + kova + "\n"), std::string::npos) << log;
        // The comparison is with the game's present file and not with "alpha", because the update
        // case has changed the original.
        EXPECT_EQ(test::read_text(kova + "/a.txt"), test::read_text(game + "/data/Kova/a.txt"));
        EXPECT_EQ(test::read_text(kova + "/sub/deeper/b.bin"), std::string("\0\1\2", 3));
        EXPECT_FALSE(fs::is_symlink(kova));
        EXPECT_FALSE(fs::exists(gone));
        EXPECT_TRUE(fs::exists(making));
        // The kept folder is removed by hand first, so the count of 1 stands for the new copy with
        // no other leftover next to it.
        fs::remove(making);
        EXPECT_EQ(std::distance(fs::directory_iterator(work + "/data"), fs::directory_iterator()), 1)
            << "the copy alone";
    }
}

TEST(KovaStartup, FailedCopyLeavesNothingToReuse) {
    TempDir tmp;
    const std::string game = tmp.file("game"), work = tmp.file("work");
    write_text(game + "/data/Kova/a.txt", "alpha");
    // The link's target does not exist, so this entry cannot be copied while a.txt can. The copy
    // must fail as a whole, since a partial one could be taken for complete at the next start.
    fs::create_symlink(tmp.file("nowhere"), game + "/data/Kova/z-dangling");
    fs::create_directories(work);
    std::string error;
    ASSERT_FALSE(ensure_data_kova(game, work, error));
    EXPECT_EQ(error, "copying data/Kova into WORKDIR failed");
    // The data folder itself may stay; it must merely be empty.
    ASSERT_TRUE(fs::is_directory(work + "/data"));
    EXPECT_TRUE(fs::is_empty(work + "/data")) << "no partial copy is left under any name";

    // Once the game folder is sound again the next start copies it whole.
    fs::remove(game + "/data/Kova/z-dangling");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ensure_data_kova(game, work, error)) << error;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::read_text(work + "/data/Kova/a.txt"), "alpha");
}

TEST(KovaStartup, ReadsTheFirstInitRecord) {
    TempDir tmp;
    struct Case {
        std::vector<test::LogRecord> records;
        size_t size;
    };
    const std::string first = test::config_payload(2000);
    // The first log has other kinds in front and an INIT of 1128 bytes, the shortest allowed,
    // whose second field is 7: the kind alone picks it. The second log has two INIT records; the
    // first wins and keeps all of its 2000 bytes.
    const Case cases[] = {
        {{{2, 0, 0, std::string(24, 'a')}, {3, 0, 0, std::string(3624, 'b')}, {1, 7, 0, first.substr(0, 1128)}}, 1128},
        {{{1, 0, 0, first}, {1, 0, 0, std::string(1128, 'z')}}, 2000},
    };
    for (const auto& c : cases) {
        write_text(tmp.file("log"), test::trace_log(c.records));
        std::vector<uint8_t> record;
        std::string error;
        ASSERT_TRUE(read_config(tmp.file("log"), record, error)) << error;
        ASSERT_EQ(record.size(), c.size);
        // The shorter payload is a prefix of first, so one comparison over c.size bytes serves
        // both cases.
        EXPECT_EQ(std::memcmp(record.data(), first.data(), c.size), 0);
    }
}

// Reads a T at a byte offset of the record. memcpy is used because the bytes of a vector<uint8_t>
// hold no T object to point at; off + sizeof(T) must stay within the record, as nothing checks it
// here.
template <class T>
T field(const std::vector<uint8_t>& r, size_t off) {
    T v;
    std::memcpy(&v, r.data() + off, sizeof v);
    return v;
}

TEST(KovaStartup, PatchesLinkBuffersAndBlobs) {
    TempDir tmp;
    // 1128 bytes is the shortest record that read_config accepts. The filler 0xCD marks the bytes
    // that patch_config leaves alone.
    std::vector<uint8_t> record(1128, 0xCD);
    auto set_ptr = [&](size_t off, uint64_t v) { std::memcpy(record.data() + off, &v, 8); };
    auto set_i32 = [&](size_t off, int32_t v) { std::memcpy(record.data() + off, &v, 4); };
    // Stale pointers from another process, and one pair whose pointer is already null.
    set_ptr(760, 0x7F0011223344);
    set_i32(768, 999);
    // The phantom sets lie 48 bytes apart. For set k the run's size is at 812 + 48k and its
    // pointer at 816 + 48k, the habit's size at 824 + 48k and its pointer at 832 + 48k; set 1 thus
    // has its run pointer at 864.
    set_ptr(816 + 48, 0x7F0011220000);
    set_i32(812 + 48, 5);
    set_ptr(832 + 48, 0);
    set_i32(824 + 48, 77);
    // These pointers are nulled because the filler would otherwise read as stale addresses in the
    // sets that are not under test.
    for (int k : {0, 2, 3}) {
        set_ptr(816 + 48 * k, 0);
        set_ptr(832 + 48 * k, 0);
    }
    // The trail and the run are longer than their buffers, 400000 against 322896 bytes and 300000
    // against 262144, so both must be cut. The habit's 256 bytes fit.
    write_text(tmp.file("trail"), std::string(400000, 't'));
    write_text(tmp.file("run2"), std::string(300000, 'r'));
    write_text(tmp.file("habit2"), std::string(256, 'h'));
    // The globals below take the raw c_str() pointers, so the names need strings that outlive the
    // call to patch_config; temporaries would be gone by then.
    const std::string trail = tmp.file("trail"), run2 = tmp.file("run2"), habit2 = tmp.file("habit2");
    g_trail_path = trail.c_str();
    g_phantom_file[2] = {run2.c_str(), habit2.c_str()};

    std::string error;
    testing::internal::CaptureStderr();
    const bool ok = patch_config(record.data(), error);
    const std::string log = testing::internal::GetCapturedStderr();
    // The globals are cleared before the ASSERT, which leaves the function on failure. Otherwise
    // later tests would find pointers into strings that no longer exist.
    g_trail_path = nullptr;
    g_phantom_file[2] = {};
    ASSERT_TRUE(ok) << error;

    // The five link pointers sit at 72, 80, 88, 96 and 104. They held filler before and must now
    // hold this process's own buffers, whose first and last bytes are checked to be zero.
    for (int i = 0; i < 5; ++i) {
        const auto p = field<uint64_t>(record, 72 + 8 * i);
        EXPECT_EQ(p, reinterpret_cast<uint64_t>(g_link_buf[i]));
        ASSERT_NE(g_link_buf[i], nullptr);
        EXPECT_EQ(g_link_buf[i][0], 0);
        EXPECT_EQ(g_link_buf[i][kLinkBufBytes - 1], 0);
    }
    // The trail: cut to its buffer, pointer and size set.
    const auto* trail_buf = reinterpret_cast<const char*>(field<uint64_t>(record, 760));
    EXPECT_EQ(field<int32_t>(record, 768), static_cast<int32_t>(kTrailBytes));
    // The last byte of the buffer comes from the file, so the trail was cut at the buffer's end
    // and no earlier.
    EXPECT_EQ(trail_buf[kTrailBytes - 1], 't');
    // Set 1 had a stale run pointer: cleared with its size; its null habit pointer kept its size.
    EXPECT_EQ(field<uint64_t>(record, 816 + 48), 0u);
    EXPECT_EQ(field<int32_t>(record, 812 + 48), 0);
    EXPECT_EQ(field<int32_t>(record, 824 + 48), 77);
    // Set 2 from its files.
    const auto* run_buf = reinterpret_cast<const char*>(field<uint64_t>(record, 816 + 96));
    EXPECT_EQ(field<int32_t>(record, 812 + 96), static_cast<int32_t>(kPhantomPartBytes));
    EXPECT_EQ(run_buf[0], 'r');
    const auto* habit_buf = reinterpret_cast<const char*>(field<uint64_t>(record, 832 + 96));
    EXPECT_EQ(field<int32_t>(record, 824 + 96), 256);
    EXPECT_EQ(std::string(habit_buf, 256), std::string(256, 'h'));
    // Offset 1000 lies past the last phantom field, the habit pointer of set 3 at 976 to 983.
    EXPECT_EQ(record[1000], 0xCD) << "other fields are untouched";

    // The log gives the number of bytes kept, 322896, and not the 400000 of the file, so a cut can
    // be seen from it.
    EXPECT_NE(log.find("kova_rire: trail " + trail + " (322896 bytes)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("kova_rire: phantom set 2 run " + run2 + " (262144 bytes)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("kova_rire: phantom set 2 habit " + habit2 + " (256 bytes)\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace vl::kova
