// The start-up sequence of the real program (bin/vorlyn, next to this test binary), started the way the
// desktop starts it: no terminal, so its log goes to ~/.vorlyn/vorlyn.log of a fresh home folder, and its
// questions are answered by VL_TEST_DIALOG / VL_TEST_PICK.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_example.h"
#include "config/options.h"
#include "fixtures/fake_game.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;

struct Outcome {
    int status = -1;  // exit status; -1 when the program did not end normally
    std::string out;  // standard output
    std::string log;  // standard error followed by ~/.vorlyn/vorlyn.log
};

// Starts the program in the home folder with only the given VL_*/ORVT_ROOT/VORLYN_CONFIG settings.
Outcome run_in(const std::string& home, const std::vector<std::string>& args, const std::vector<std::string>& env_extra = {}) {
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = args;
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    run.env_set = {"HOME=" + home, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions};
    // A display of 60 Hz unless the run names its own rate.
    if (std::none_of(env_extra.begin(), env_extra.end(), [](const std::string& e) { return e.starts_with("VL_PACE_HZ="); }))
        run.env_set.push_back("VL_PACE_HZ=60");
    run.env_set.insert(run.env_set.end(), env_extra.begin(), env_extra.end());
    const test::ProgramOutcome o = test::run_program(run);
    Outcome r;
    if (!o.started) ADD_FAILURE() << run.program << " could not be started: build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end";
    if (!o.started || o.timed_out) return r;
    r.status = o.status;
    r.out = o.out;
    r.log = o.err + read_text(home + "/.vorlyn/vorlyn.log").value_or("");
    return r;
}

using vl::test::has;

// A folder with the three entries that make a game folder, under any name.
std::string game_folder(const TempDir& dir, const std::string& name) {
    const std::string root = dir.file(name);
    fs::create_directories(root + "/data/Kova");
    fs::create_directories(root + "/data_jp/flash");
    test::write_text(root + "/Jz6Kova_Release_IDL0.dll", "MZ");
    return root;
}

TEST(StartupProgram, PrintConfigIsTheExampleAndReadsBackAsTheDefaults) {
    TempDir home;
    const Outcome r = run_in(home.path(), {"--print-config"});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(r.out, config_example());
    AppConfig c;
    config_parse(r.out, home.file("printed.ini"), c);
    EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
    const AppOptions read = options_from_config(c);
    EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
    const auto got = options_lines(read), want = options_lines(AppOptions{});
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].value, want[i].value) << "[" << got[i].section << "] " << got[i].key;
    // The crash reporter, installed first, has made the user folder; the printing comes before the log.
    EXPECT_TRUE(fs::is_directory(home.file(".vorlyn")));
    EXPECT_TRUE(fs::is_empty(home.file(".vorlyn"))) << "printed before the log or any other file is made";
}

TEST(StartupProgram, SetDataKeepsTheFolderOrSaysWhyNot) {
    TempDir home, games;
    const std::string good = game_folder(games, "K4X20JPA07");
    const Outcome ok = run_in(home.path(), {"--set-data", good + "/data/.."}, {"VL_TEST_DIALOG=0"});
    EXPECT_EQ(ok.status, 0) << ok.log;
    const std::string ini = home.file(".vorlyn/vorlyn.ini");
    EXPECT_TRUE(has(ok.log, "vorlyn: data = " + good + " written to " + ini)) << ok.log;
    std::string written = read_text(ini).value_or("");
    while (!written.empty() && written.back() == '\n') written.pop_back();
    EXPECT_EQ(written, "[game]\ndata = " + good) << "a new file gets the data line alone";

    struct Case {
        std::string folder;
        std::string message;
    };
    const std::string partial = games.file("partial");
    fs::create_directories(partial + "/data/Kova");
    fs::create_directories(partial + "/data_jp/flash");
    const std::string marked = game_folder(games, "Games #2");
    const Case refused[] = {
        {partial, "vorlyn: " + partial + " is not the game data folder (no Jz6Kova_Release_IDL0.dll in " + partial + ")"},
        {games.file("none"), "vorlyn: " + games.file("none") + " is not the game data folder (" + games.file("none") +
                                 " is not a directory)"},
        // The file could only keep this folder cut at " #": it is refused, not cut.
        {marked, "vorlyn: could not write " + ini + "\n"},
    };
    for (const Case& c : refused) {
        const Outcome r = run_in(home.path(), {"--set-data", c.folder}, {"VL_TEST_DIALOG=0"});
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_TRUE(has(r.log, c.message)) << r.log;
        EXPECT_TRUE(has(r.log, "vorlyn: dialog: vorlyn could not start")) << r.log;
        AppConfig kept;
        config_parse(read_text(ini).value_or(""), ini, kept);
        EXPECT_EQ(kept.get("game", "data"), good) << c.folder;
    }
}

TEST(StartupProgram, AWrongDataFolderEndsTheStartWithWhereItLooked) {
    TempDir home;
    const Outcome r = run_in(home.path(), {"--data", "/wrong", "--quit-after", "1"}, {"VL_TEST_DIALOG=0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.log, "vorlyn: --data names /wrong, which is not the game data directory (/wrong is not a "
                           "directory).\nLooked at:\n  /wrong (--data)\nGive it with --data DIR, the ORVT_ROOT "
                           "environment variable, or \"data = DIR\" under [game] in " +
                           home.file(".vorlyn/vorlyn.ini") + ".\n"))
        << r.log;
    EXPECT_FALSE(has(r.log, "Welcome to vorlyn")) << "a named folder that is wrong is not asked for again";
    EXPECT_FALSE(fs::exists(home.file(".vorlyn/vorlyn.ini")));

    // A named configuration file that is not there ends the start the same way.
    const std::string none = home.file("none.ini");
    const Outcome config = run_in(home.path(), {"--config", none, "--quit-after", "1"}, {"VL_TEST_DIALOG=0"});
    EXPECT_EQ(config.status, 1) << config.log;
    EXPECT_TRUE(has(config.log, "vorlyn: config file " + none + " not found\n")) << config.log;
    EXPECT_TRUE(has(config.log, "vorlyn: dialog: vorlyn could not start")) << config.log;
}

TEST(StartupProgram, FirstStartAsksForTheFolderKeepsItAndPlays) {
    TempDir home, games;
    const std::string root = game_folder(games, "K4X20JPA07");
    const Outcome first = run_in(home.path(), {"--quit-after", "1"}, {"VL_TEST_DIALOG=0", "VL_TEST_PICK=" + root});
    ASSERT_EQ(first.status, 0) << first.log;
    EXPECT_TRUE(has(first.log, "vorlyn: first start: asking for the folder")) << first.log;
    EXPECT_TRUE(has(first.log, "vorlyn: dialog: Welcome to vorlyn:")) << first.log;
    const std::string ini = home.file(".vorlyn/vorlyn.ini");
    std::string expected = config_example();
    expected.replace(expected.find("\ndata =\n"), 8, "\ndata = " + root + "\n");
    EXPECT_EQ(read_text(ini).value_or(""), expected);
    EXPECT_TRUE(has(first.log, "vorlyn: game data " + root)) << first.log;
    EXPECT_TRUE(has(first.log, "vorlyn: --quit-after 1.0 s:")) << "reached the frame loop\n" << first.log;

    // The next start finds the kept folder without asking.
    const Outcome second = run_in(home.path(), {"--quit-after", "0.1"}, {"VL_TEST_DIALOG=1"});
    EXPECT_EQ(second.status, 0) << second.log;
    EXPECT_TRUE(has(second.log, "vorlyn: config " + ini)) << second.log;
    EXPECT_TRUE(has(second.log, "vorlyn: game data " + root)) << second.log;
    EXPECT_FALSE(has(second.log, "Welcome to vorlyn")) << second.log;
}

// A folder the file cannot hold (" #" would cut it) is used for this run only; the next start asks again.
TEST(StartupProgram, AFolderTheFileCannotKeepIsUsedForThisRunOnly) {
    TempDir home, games;
    const std::string root = game_folder(games, "Games #2");
    const Outcome first = run_in(home.path(), {"--quit-after", "0.1"}, {"VL_TEST_DIALOG=0", "VL_TEST_PICK=" + root});
    ASSERT_EQ(first.status, 0) << first.log;
    const std::string ini = home.file(".vorlyn/vorlyn.ini");
    EXPECT_TRUE(has(first.log, "vorlyn: could not write " + ini + " (the folder is used for this run only)\n")) << first.log;
    EXPECT_TRUE(has(first.log, "vorlyn: game data " + root)) << first.log;
    EXPECT_FALSE(has(read_text(ini).value_or(""), "data = " + root)) << "the folder is not kept";

    const Outcome second = run_in(home.path(), {"--quit-after", "0.1"}, {"VL_TEST_DIALOG=1"});
    EXPECT_EQ(second.status, 1) << second.log;
    EXPECT_TRUE(has(second.log, "vorlyn: first start: asking for the folder")) << second.log;
}

TEST(StartupProgram, AMissingFolderIsAskedForOnlyInPlayRuns) {
    TempDir games;
    const std::string not_game = games.file("empty");
    fs::create_directories(not_game);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string dialog;
        std::vector<std::string> want;  // in the log
        bool asked;
    };
    const Case cases[] = {
        {"quit at the welcome", {}, "1", {"Welcome to vorlyn"}, true},
        {"a wrong pick, then quit",
         {},
         "0,1",
         {not_game + " is not the game data folder. [Choose Again / Quit]", "no data/Kova in " + not_game},
         true},
        {"a headless play run", {"--play", "--shot", games.file("x.png")}, "0", {"was not found.\nLooked at:"}, false},
        {"--check-data", {"--check-data"}, "0", {"was not found.\nLooked at:"}, false},
        {"--machine-info", {"--machine-info"}, "0", {"was not found.\nLooked at:"}, false},
    };
    for (const Case& c : cases) {
        TempDir home;
        const Outcome r = run_in(home.path(), c.args, {"VL_TEST_DIALOG=" + c.dialog, "VL_TEST_PICK=" + not_game});
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.log;
        for (const std::string& w : c.want) EXPECT_TRUE(has(r.log, w)) << c.what << ": " << w << "\n" << r.log;
        EXPECT_EQ(has(r.log, "first start: asking for the folder"), c.asked) << c.what;
        EXPECT_FALSE(has(r.log, "vorlyn stopped")) << c.what << ": quitting a prompt or a fatal error is not reported again";
        EXPECT_FALSE(fs::exists(home.file(".vorlyn/vorlyn.ini"))) << c.what;
    }
}

TEST(StartupProgram, AQuietRunOnTheUsersOwnConfigurationPlaysOffline) {
    test::FakeGame game;
    TempDir home;
    const std::string ini = home.file(".vorlyn/vorlyn.ini");
    const std::string text = "[game]\ndata = " + game.root() + "\n[network]\nserver = http://127.0.0.1:9\n";
    test::write_text(ini, text);
    const std::string code = "58316209475831620947";

    const Outcome offline = run_in(home.path(), {"--quit-after", "0.1"}, {"VL_QUIET_WINDOW=1"});
    EXPECT_EQ(offline.status, 0) << offline.log;
    EXPECT_TRUE(has(offline.log, "vorlyn: a headless run on the user's own config (" + ini + "): offline")) << offline.log;
    EXPECT_FALSE(has(offline.log, "vorlyn: network:")) << "no server is left to mention\n" << offline.log;
    EXPECT_EQ(read_text(ini).value_or(""), text) << "only the run's copy of the settings changes";
    EXPECT_TRUE(has(offline.log, "update: no check: a development build (no release version)\n")) << offline.log;

    const Outcome kept = run_in(home.path(), {"--quit-after", "0.1"},
                                {"VL_QUIET_WINDOW=1", "VL_ALLOW_USER_NETWORK=0", "VL_UPDATE_VERSION=v0.2.27"});
    EXPECT_EQ(kept.status, 0) << kept.log;
    EXPECT_TRUE(has(kept.log, "update: no check: a quiet test window\n")) << "a release asks no feed from a test\n"
                                                                         << kept.log;
    EXPECT_FALSE(has(kept.log, "headless run on the user's own config")) << kept.log;
    EXPECT_TRUE(has(kept.log, "vorlyn: network: server http://127.0.0.1:9, card ...0947 / ...9152, keychip ..."))
        << kept.log;
    EXPECT_TRUE(has(kept.log, "vorlyn: card ...0947, offline " + home.file(".vorlyn/cards/...0947.json"))) << kept.log;
    EXPECT_FALSE(has(kept.log, code)) << "the access code is never logged whole";
}

// A setting or play option whose value cannot be read is logged and the start goes on without it: the region
// becomes "auto", the frame rate, text filter and window values stay as configured (or planned), the language
// is English. The window line shows what the window was planned with (a 120-frame rate on a 120 Hz display
// shows every refresh, 60 every second one).
TEST(StartupProgram, UnreadableValuesAreLoggedAndTheStartGoesOn) {
    test::FakeGame game;
    struct Case {
        const char* what;
        std::string ini;
        std::vector<std::string> args;
        std::string line, shown, never;
    };
    const Case cases[] = {
        {"region", "[game]\nregion = JP-99\n", {},
         "vorlyn: [game] region JP-99 is not a region (JP-01..JP-47, ARG, USA ...): auto\n", " (auto) (region_id ", ""},
        {"frame rate", "[window]\nframe_rate = 120\n", {"--frame-rate", "75"},
         "vorlyn: unknown frame rate 75 (60, 120, display)\n", ", display 120 Hz, swap interval 1,", ""},
        {"text filter", "[window]\ntext = smooth\n", {"--text", "blurry"}, "vorlyn: unknown text blurry (pixels, smooth)\n",
         "", ""},
        {"language", "[game]\nlanguage = ja\n", {"--lang", "xx"}, "vorlyn: unknown language xx (ja, en, zh-CN)\n", "",
         "vorlyn: language "},
        {"fullscreen mode", "[window]\nfullscreen_mode = borderless\n", {"--fullscreen-mode", "tiled"},
         "vorlyn: unknown fullscreen mode tiled (native, borderless)\n", ", fullscreen borderless, filter ", ""},
        {"window filter", "[window]\nfilter = nearest\n", {"--window-filter", "blur"},
         "vorlyn: unknown window filter blur (linear, nearest, integer)\n", ", filter nearest\n", ""},
        {"window size", "[window]\nresolution = 800x450\n", {"--window-size", "huge"},
         "vorlyn: unknown window size huge (WxH such as 1920x1080, auto)\n", "vorlyn: window 800x450 pixels", ""},
        {"render size", "", {"--render-res", "huge"},
         "vorlyn: unknown render size huge (native, window, N%, WxH such as 2560x1440)\n", "", ""},
        {"render scale", "", {"--render-scale", "lots"},
         "vorlyn: unknown render size lots% (native, window, N%, WxH such as 2560x1440)\n", "", ""},
        {"msaa", "", {"--msaa", "3"}, "vorlyn: unknown msaa 3 (1, 2, 4, 8)\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const std::string ini = home.file("test.ini");
        test::write_text(ini, "[game]\ndata = " + game.root() + "\n" + c.ini);
        std::vector<std::string> args = {"--config", ini, "--no-launcher", "--quit-after", "0.1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run_in(home.path(), args, {"VL_QUIET_WINDOW=1", "VL_PACE_HZ=120"});
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_TRUE(has(r.log, c.line)) << r.log;
        EXPECT_TRUE(has(r.log, "vorlyn: card ")) << "the start went on\n" << r.log;
        if (!c.shown.empty()) {
            EXPECT_TRUE(has(r.log, c.shown)) << c.shown << "\n" << r.log;
        }
        if (!c.never.empty()) {
            EXPECT_FALSE(has(r.log, c.never)) << c.never << "\n" << r.log;
        }
    }
}

TEST(StartupProgram, CheckDataAndMachineInfoEndTheStart) {
    test::FakeGame game;
    TempDir home;
    const Outcome check = run_in(home.path(), {"--check-data", "--data", game.root()});
    EXPECT_EQ(check.status, 0) << check.log;
    EXPECT_TRUE(has(check.log, "vorlyn: data check: 0 files, 0 missing, 0 empty, 0 of an unknown size")) << check.log;
    EXPECT_TRUE(has(check.log, "vorlyn: The game data was not checked")) << check.log;
    // (A folder of the test's own may be named "launcher": only the word outside a path counts.)
    bool launcher = false;
    for (size_t at = check.log.find("launcher"); at != std::string::npos; at = check.log.find("launcher", at + 1))
        launcher = launcher || at == 0 || check.log[at - 1] != '/';
    EXPECT_FALSE(launcher) << "the tool ends before the launch choice\n" << check.log;

    const Outcome info = run_in(home.path(), {"--machine-info"}, {"ORVT_ROOT=" + game.root()});
    EXPECT_EQ(info.status, 0) << info.log;
    ASSERT_FALSE(info.out.empty());
    EXPECT_EQ(info.out.front(), '{');
    EXPECT_EQ(info.out.back(), '\n');
    EXPECT_TRUE(has(info.out, "\"data\":\"" + game.root() + "\",\"data_ok\":true}")) << info.out;
}

// A tool's answer on a standard output that takes no whole file is no success.
TEST(StartupProgram, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
    test::FakeGame game;
    TempDir home;
    for (const char* option : {"--print-config", "--machine-info"}) {
        SCOPED_TRACE(option);
        test::ProgramRun run;
        run.program = "/bin/sh";
        run.args = {"-c", "exec \"$0\" \"$1\" >/dev/full", test::bin_program("vorlyn"), option};
        run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
        run.env_set = {"HOME=" + home.path(), "ORVT_ROOT=" + game.root(), test::kProgramSanitizerOptions};
        const test::ProgramOutcome o = test::run_program(run);
        const std::string log = o.err + read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
        EXPECT_EQ(o.status, 1) << log;
        EXPECT_TRUE(has(log, "vorlyn: could not write standard output (No space left on device)\n")) << log;
    }
}

// A run that logs more than its log's bound (VL_LOG_LIMIT: 8 KiB; 150 scripted keys of two lines each): the
// log is cut at half the bound, each time with a line, its older part kept as vorlyn.log.1; the two stay
// within the bound, and the log ends with the run's own last lines.
TEST(StartupProgram, TheLogStaysWithinItsBoundThroughTheRun) {
    test::FakeGame game;
    TempDir home;
    std::string keys;
    for (int p = 2; p <= 300; p += 2) keys += (keys.empty() ? "" : ",") + std::to_string(p) + ":F9";
    const Outcome r = run_in(home.path(), {"--no-launcher", "--data", game.root(), "--window-size", "340x192"},
                             {"VL_QUIET_WINDOW=1", "VL_LOG_LIMIT=8192", "VL_KEY_SCRIPT=" + keys,
                              "VL_QUIT_AFTER_PICTURES=302"});
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string log = read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    const std::string older = read_text(home.file(".vorlyn/vorlyn.log.1")).value_or("");
    EXPECT_LE(log.size(), 8192u) << log;
    EXPECT_LE(older.size(), 8192u) << older;
    EXPECT_GE(older.size(), 4096u) << "cut once it reached half the bound";
    const std::string cut = "vorlyn: the log reached ";
    ASSERT_TRUE(log.starts_with(cut)) << log;
    const int cuts = std::atoi(log.c_str() + log.find("(cut ") + 5);
    EXPECT_GE(cuts, 3) << log;
    EXPECT_TRUE(has(log, " of this run): its older part is kept as " + home.file(".vorlyn/vorlyn.log.1") +
                             "; the two stay within 8.0 KiB\n"))
        << log;
    EXPECT_TRUE(has(log, "vorlyn: VL_QUIT_AFTER_PICTURES 302: 302 pictures")) << log;
    EXPECT_TRUE(has(older, "key F9 down (VL_KEY_SCRIPT)")) << older;
    EXPECT_EQ(log.find('\0'), std::string::npos) << "written on at the cut log's end";
}

// The machine's keychip, as the machine report prints it: a new one is written to the user folder's
// "keychip" and read back by the next run; a configured value that is no keychip is reported and the
// file's is used; a keychip that cannot be written lives for its run only.
TEST(StartupProgram, TheKeychipIsKeptInTheUserFolder) {
    test::FakeGame game;
    const auto chip_of = [](const Outcome& r) {
        const size_t at = r.out.find("\"keychip\":\"");
        return at == std::string::npos ? std::string() : r.out.substr(at + 11, r.out.find('"', at + 11) - at - 11);
    };
    const auto tail = [](const std::string& chip) { return "..." + chip.substr(chip.size() - 4); };
    struct Case {
        const char* what;
        std::string ini;      // under [network]
        std::string file;     // the keychip file's text; "/" makes it a folder
        std::string fixed;    // the keychip both runs print; empty: a new one
        bool kept;            // the second run prints the first run's
    };
    const Case cases[] = {
        {"none yet: a new one, kept", "", "", "", true},
        {"the file's, without its blanks and line end", "", "  FILE-CHIP_1.0 \r\n", "FILE-CHIP_1.0", true},
        {"a configured one of 2 bytes is not a keychip", "keychip = ab\n", "FILE-CHIP_1.0\n", "FILE-CHIP_1.0", true},
        {"cannot be written: for each run only", "", "/", "", false},
    };
    for (const Case& c : cases) {
        TempDir home;
        const std::string file = home.file(".vorlyn/keychip");
        test::write_text(home.file(".vorlyn/vorlyn.ini"), "[network]\n" + c.ini);
        if (c.file == "/")
            fs::create_directories(file);
        else if (!c.file.empty())
            test::write_text(file, c.file);
        const Outcome first = run_in(home.path(), {"--machine-info"}, {"ORVT_ROOT=" + game.root()});
        const Outcome second = run_in(home.path(), {"--machine-info"}, {"ORVT_ROOT=" + game.root()});
        ASSERT_EQ(first.status, 0) << c.what << "\n" << first.log;
        const std::string chip = chip_of(first);
        ASSERT_FALSE(chip.empty()) << c.what << "\n" << first.out;
        const std::string want = c.fixed.empty() ? "a new keychip" : c.fixed;
        EXPECT_TRUE(c.fixed.empty() ? chip.size() == 23 && chip.rfind("VLP-", 0) == 0 : chip == c.fixed)
            << c.what << ": " << chip << ", not " << want;
        EXPECT_EQ(chip_of(second) == chip, c.kept) << c.what << ": " << chip << " then " << chip_of(second);

        const bool made = c.fixed.empty() && c.kept;
        EXPECT_EQ(has(first.log, "vorlyn: a new keychip for this machine: " + tail(chip) + " (" + file + ")\n"), made)
            << c.what << "\n" << first.log;
        EXPECT_FALSE(has(second.log, "a new keychip")) << c.what;
        if (made || (!c.file.empty() && c.file != "/")) {
            EXPECT_EQ(read_text(file).value_or(""), made ? chip + "\n" : c.file) << c.what;
        }
        EXPECT_EQ(has(first.log, "vorlyn: keychip " + tail(chip) + " for this run only (cannot write " + file + ")\n"),
                  !c.kept)
            << c.what << "\n" << first.log;
        EXPECT_EQ(has(first.log, "vorlyn: [network] keychip = ...ab: not a keychip (letters, digits, - _ .; 4..64), "
                                 "using the machine's\n"),
                  !c.ini.empty())
            << c.what << "\n" << first.log;
        EXPECT_FALSE(has(first.log + second.log, chip)) << "a keychip is logged by its end only";
    }
}

}  // namespace
}  // namespace vl
