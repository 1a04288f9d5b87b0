// The launcher in runs of the program, with the files around it: the bottom line's game-data text by what
// the start's data check found, and a settings file and a saved cards list that are links (kept with the
// user's other settings, or in a synced folder), which its start writes through.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/fifo_guard.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::has;
using test::read_text;
using test::TempDir;

class LauncherFiles : public ::testing::Test {
protected:
    std::string ini() const { return home.file(".vorlyn/" + ini_name); }

    // A play start (no developer option) in a hidden window on the settings text, driven by a key script,
    // ended after `pictures` pictures; the log, or empty when the run failed (said).
    std::string play(const std::string& settings, const std::string& script, int pictures,
                     const std::vector<std::string>& env = {}) {
        test::write_text(ini(), "[game]\ndata = " + game.root() + "\n" + settings + "[network]\nenabled = off\n");
        test::ProgramRun run;
        run.program = test::bin_program("vorlyn");
        run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "DISPLAY="};
        run.env_set = {"HOME=" + home.path(), "VORLYN_CONFIG=" + ini(), "SDL_VIDEODRIVER=offscreen",
                       "SDL_AUDIODRIVER=dummy", test::kProgramSanitizerOptions, "VL_PACE_HZ=60", "VL_QUIET_WINDOW=1",
                       "VL_HEARTBEAT=off", "VL_MENU_CAR=0", "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures)};
        if (!script.empty()) run.env_set.push_back("VL_KEY_SCRIPT=" + script);
        run.env_set.insert(run.env_set.end(), env.begin(), env.end());
        const test::ProgramOutcome o = test::run_program(run);
        EXPECT_TRUE(o.started && !o.timed_out && o.status == 0) << "status " << o.status << "\n" << o.err;
        // A run not started from a terminal sends its log to the user folder.
        return o.status == 0 ? o.err + read_text(home.file(".vorlyn/vorlyn.log")).value_or("") : std::string();
    }

    test::FakeGame game;
    TempDir home;
    std::string ini_name = "vorlyn.ini";
};

// The bottom line reads "Game data: PATH" without a check and after a check that had no list of the game's
// files to check (this build's case): a check of no files tells nothing. Only a check of a list that found
// every file there adds "(all N files there)". The line is drawn in the system font.
TEST_F(LauncherFiles, TheGameDataLineCountsFilesOnlyWhenAListWasChecked) {
    const std::string dll = game.root() + "/Jz6Kova_Release_IDL0.dll";
    ASSERT_TRUE(fs::is_regular_file(dll));
    test::write_text(home.file("list.txt"), "/\nJz6Kova_Release_IDL0.dll\t" + std::to_string(fs::file_size(dll)) + "\n");
    struct Case {
        const char* what;
        std::string settings;
        std::string logged;
    };
    const Case cases[] = {
        {"no check", "data_check = off\n", ""},
        {"a check without a list", "", "vorlyn: data check: 0 files, 0 missing, 0 empty, 0 of an unknown size"},
        {"a check of a list", "data_list = " + home.file("list.txt") + "\n",
         "vorlyn: data check: 1 files, 0 missing, 0 empty, 0 of an unknown size"},
    };
    std::vector<test::PictureFile> shots;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shot = home.file(std::string("footer") + std::to_string(shots.size()) + ".png");
        const std::string log = play(c.settings, "", 8, {"VL_WINDOW_SHOT=6:" + shot});
        if (!c.logged.empty()) {
            EXPECT_TRUE(has(log, c.logged)) << log;
        } else {
            EXPECT_FALSE(has(log, "vorlyn: data check: ")) << log;
        }
        shots.push_back(test::read_picture(shot));
        ASSERT_FALSE(shots.back().empty()) << "no window shot";
    }
    // The left part of the bottom line (stage 80..760 x 728..760 of 1360x768).
    const auto footer = [&](const test::PictureFile& a, const test::PictureFile& b) {
        return test::differing_pixels(a, b, 80 / 1360.0f, 728 / 768.0f, 760 / 1360.0f, 760 / 768.0f);
    };
    EXPECT_EQ(footer(shots[0], shots[1]), 0) << "a check of no files shows as no check";
    EXPECT_GT(footer(shots[0], shots[2]), 0) << "a checked list adds its count";
}

// A settings file and a saved cards list that are links stay links when the launcher's start writes them:
// the files they point to get the choice and the list. A relative link counts from its own folder.
TEST_F(LauncherFiles, TheStartWritesThroughLinkedSettingsAndCardList) {
    const std::string kept = home.file("dotfiles/vorlyn.ini"), synced = home.file("sync/cards.json");
    fs::create_directories(home.file(".vorlyn"));
    test::write_text(kept, "");
    test::write_text(synced, "{\"cards\": []}\n");
    fs::create_symlink("../dotfiles/vorlyn.ini", ini());
    fs::create_symlink(synced, home.file(".vorlyn/cards.json"));

    const std::string log = play("", "12:Enter", 24);
    ASSERT_TRUE(has(log, "launcher: start offline (card ")) << log;
    EXPECT_TRUE(has(log, " written to " + ini())) << log;
    EXPECT_TRUE(fs::is_symlink(ini()));
    EXPECT_EQ(fs::read_symlink(ini()), "../dotfiles/vorlyn.ini");
    EXPECT_TRUE(fs::is_symlink(home.file(".vorlyn/cards.json")));
    const std::string settings = read_text(kept).value_or("");
    EXPECT_TRUE(has(settings, "data = " + game.root())) << settings;
    EXPECT_TRUE(has(settings, "access_code = ")) << "the choice went to the linked file\n" << settings;
    EXPECT_TRUE(has(read_text(synced).value_or(""), "\"last_mode\": \"offline\"")) << read_text(synced).value_or("");
    for (const char* folder : {"dotfiles", "sync"})
        EXPECT_EQ(std::distance(fs::directory_iterator(home.file(folder)), fs::directory_iterator{}), 1)
            << folder << ": no temporary file left";
}

// A settings file the start cannot replace (its name is so long that no temporary file beside it can be
// named) is said on the screen, with its path, and the play goes on with the choice; the file stays as it was.
TEST_F(LauncherFiles, ASettingsFileTheStartCannotWriteIsSaidAndThePlayGoesOn) {
    ini_name = std::string(246, 'v') + ".ini";
    const std::string log = play("", "12:Enter", 24);
    ASSERT_TRUE(has(log, "launcher: start offline (card ")) << log;
    EXPECT_TRUE(has(log, "vorlyn: settings not saved to " + ini() + ": cannot create a temporary file in ")) << log;
    EXPECT_TRUE(has(log, "vorlyn: could not write the settings to " + ini() + "\n")) << log;
    EXPECT_FALSE(has(log, " written to " + ini())) << log;
    EXPECT_TRUE(has(log, "flow: frame 0: screen ")) << "the menus begin all the same\n" << log;
    EXPECT_FALSE(has(read_text(ini()).value_or(""), "access_code")) << "the file as it was";
}

// A saved cards list the launcher reads, whose written layout is larger than its reader takes (compact entries,
// each written with every member): the start's save of the card in use refuses to write it, says so, and the
// play goes on; the file keeps what it holds, to be read again at the next start.
TEST_F(LauncherFiles, ACardListTheReaderWouldRefuseIsNotWrittenAtTheStart) {
    std::string list = "{\"cards\":[";
    for (int i = 0; i < 135000; ++i) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s{\"code\":\"%020d\"}", i ? "," : "", i);
        list += entry;
    }
    list += "]}";
    const std::string path = home.file(".vorlyn/cards.json");
    test::write_text(path, list);

    const std::string log = play("", "12:Enter", 24);
    ASSERT_TRUE(has(log, "launcher: start offline (card ")) << log;
    EXPECT_TRUE(has(log, "more than a card list may hold (16777216): not written\n")) << log;
    EXPECT_TRUE(has(log, "launcher: cards: could not write " + path + "\n")) << log;
    EXPECT_TRUE(has(log, "flow: frame 0: screen ")) << "the menus begin all the same\n" << log;
    EXPECT_TRUE(read_text(path) == list) << "the list as it was";
    EXPECT_FALSE(fs::exists(path + ".bad"));
}

// A folder or a FIFO where the program looks for a file is refused at once, each with its reader's error, and
// the program goes on: a card list that is a folder is kept aside and made anew, a card file that is a FIFO
// is a card that cannot be read, a keychip that is a FIFO gives way to a new one. A FIFO without a writer
// would have held the start up for good (the run is ended after a while, which counts as a failure).
TEST_F(LauncherFiles, FoldersAndFifosInTheUserFolderAreRefusedAtOnce) {
    const std::string code = "58316209475831620947";
    const std::string user = home.file(".vorlyn");
    fs::create_directories(user + "/cards.json/inside");
    test::make_fifo(user + "/cards/" + code + ".json");
    test::make_fifo(user + "/keychip");

    const std::string log = play("[network]\naccess_code = " + code + "\n", "12:Enter", 24);
    EXPECT_TRUE(has(log, "cards: " + user + "/cards.json: not read (not a card list): kept as cards.json.bad, the "
                         "list is made anew\n"))
        << log;
    EXPECT_TRUE(fs::is_directory(user + "/cards.json.bad/inside"));
    EXPECT_TRUE(fs::is_regular_file(user + "/cards.json")) << "the list made anew";
    EXPECT_TRUE(has(log, "vorlyn: a new keychip for this machine: ")) << log;
    EXPECT_TRUE(fs::is_regular_file(user + "/keychip"));
    ASSERT_TRUE(has(log, "launcher: start offline (card ...0947")) << log;
    EXPECT_TRUE(has(log, "flow: card " + user + "/cards/...0947.json cannot be read: card R/W device error (100)\n"))
        << log;
    EXPECT_TRUE(fs::is_fifo(user + "/cards/" + code + ".json")) << "the card's place is left as it is";
}

// The same for the settings file in the user folder and for game files: a settings file that is a FIFO is
// passed over at the start and not written at the launcher's Start (said), and game files that are FIFOs
// (a font, a screen's layout) are files that cannot be read.
TEST_F(LauncherFiles, FifosForTheSettingsAndGameFilesAreRefusedAtOnce) {
    const std::string user = home.file(".vorlyn");
    test::make_fifo(user + "/vorlyn.ini");
    for (const char* rel : {"data_jp/font/FONT_20X20.nuf", "data_jp/flash/DRIVE/attract/B041_03_TITLE00.LMD"})
        test::make_fifo(game.path(rel));
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = {"--data", game.root()};
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "DISPLAY="};
    run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions, "VL_PACE_HZ=60", "VL_QUIET_WINDOW=1", "VL_HEARTBEAT=off",
                   "VL_MENU_CAR=0", "VL_QUIT_AFTER_PICTURES=40", "VL_KEY_SCRIPT=12:Enter"};
    const test::ProgramOutcome o = test::run_program(run);
    ASSERT_TRUE(o.started && !o.timed_out && o.status == 0) << "status " << o.status << "\n" << o.err;
    const std::string log = o.err + read_text(user + "/vorlyn.log").value_or("");
    ASSERT_TRUE(has(log, "launcher: start offline (card ")) << log;
    EXPECT_TRUE(has(log, "vorlyn: settings not saved to " + user + "/vorlyn.ini: the file cannot be read\n")) << log;
    EXPECT_TRUE(has(log, "ui: font FONT_20X20 not loaded")) << log;
    const std::string title = game.path("data_jp/flash/DRIVE/attract/B041_03_TITLE00.LMD");
    EXPECT_TRUE(has(log, "ui: " + title + ": cannot read " + title + "\n")) << log;
    EXPECT_TRUE(has(log, "flow: frame 0: screen attract")) << "the menus begin all the same\n" << log;
    EXPECT_TRUE(fs::is_fifo(user + "/vorlyn.ini"));
}

}  // namespace
}  // namespace vl
