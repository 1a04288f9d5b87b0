/*
 * Checks how the game's data folder is recognised, in which order candidates are tried, and what
 * the user is told on failure. The tests build small imitation folders in a temporary place and
 * set ORVT_ROOT where the search depends on it. A folder that is named explicitly, by --data, the
 * variable or the configuration, settles the search; the places beside the program are tried when
 * none is named. The last test turns to the process-wide key, pad and wheel bindings filled from a
 * configuration.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config/game_root.h"
#include "config/options.h"
#include "data/folders.h"
#include "fixtures/fake_game.h"
#include "fixtures/temp_dir.h"

using vl::test::FakeGame;
using vl::test::ScopedEnv;
using vl::test::TempDir;

namespace fs = std::filesystem;

namespace {

// A folder with the given entries of a game folder: "kova" (data/Kova), "flash" (data_jp/flash), "dll".
std::string partial_game(const TempDir& dir, const std::string& name, bool kova, bool flash, bool dll,
                         bool kova_is_file = false) {
    // The file is left empty and still passes for a complete folder, so its presence counts, not
    // its content. kova_is_file puts a plain file where the data/Kova folder belongs; use it with
    // kova off, since both want the same path.
    const std::string root = dir.file(name);
    fs::create_directories(root);
    if (kova) fs::create_directories(root + "/data/Kova");
    if (kova_is_file) vl::test::write_text(root + "/data/Kova", "not a folder");
    if (flash) fs::create_directories(root + "/data_jp/flash");
    if (dll) vl::test::write_text(root + "/Jz6Kova_Release_IDL0.dll", "");
    return root;
}

TEST(GameRoot, ReasonsNameWhatIsMissing) {
    TempDir dir;
    struct Case {
        std::string folder;
        bool ok;
        std::string reason;
    };
    vl::test::write_text(dir.file("plain"), "x");
    // Each incomplete folder lacks exactly one thing, so the expected reason is unambiguous. g3
    // has an entry called data/Kova, but as a file, which must count as missing.
    const Case cases[] = {
        {partial_game(dir, "g1", true, true, true), true, "untouched"},
        {partial_game(dir, "g2", true, true, false), false, "no Jz6Kova_Release_IDL0.dll in " + dir.file("g2")},
        {partial_game(dir, "g3", false, true, true, true), false, "no data/Kova in " + dir.file("g3")},
        {partial_game(dir, "g4", true, false, true), false, "no data_jp/flash in " + dir.file("g4")},
        {dir.file("missing"), false, dir.file("missing") + " is not a directory"},
        {dir.file("plain"), false, dir.file("plain") + " is not a directory"},
    };
    for (const Case& c : cases) {
        std::string reason = "untouched";
        EXPECT_EQ(vl::is_game_root(c.folder, &reason), c.ok) << c.folder;
        // On success the reason keeps the text it had before the call, so callers cannot rely on
        // it being emptied.
        EXPECT_EQ(reason, c.reason);
        // The reason is optional; a null pointer has to give the same verdict.
        EXPECT_EQ(vl::is_game_root(c.folder, nullptr), c.ok);
    }
}

TEST(GameRoot, AFolderThatCannotBeListedGetsThePermissionText) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    const std::string root = partial_game(dir, "locked", true, true, true);
    chmod(root.c_str(), 0);
    std::string reason;
    EXPECT_FALSE(vl::is_game_root(root, &reason));
    // The mode is put back before the expectation on the text, so the folder can be entered again
    // whatever the result.
    chmod(root.c_str(), 0755);
    // rfind with start 0 can match at the beginning alone, which makes this a test for a prefix;
    // the rest of the message is left open.
    EXPECT_EQ(reason.rfind("the system does not let vorlyn read " + root, 0), 0u) << reason;
}

TEST(GameRoot, NamedCandidatesEndTheSearch) {
    FakeGame game;  // sets ORVT_ROOT to a valid folder
    vl::AppConfig config;
    std::string root = "unset", reason;
    std::vector<std::string> tried;
    // The variable names a valid folder at this point, yet the bad --data folder must fail rather
    // than fall through to it. `root` is not touched on failure.
    EXPECT_FALSE(vl::resolve_game_root("/bad", config, root, reason, tried));
    EXPECT_EQ(reason, "--data names /bad, which is not the game data directory (/bad is not a directory)");
    EXPECT_EQ(tried, std::vector<std::string>{"/bad (--data)"});
    EXPECT_EQ(root, "unset");

    tried.clear();
    ASSERT_TRUE(vl::resolve_game_root("", config, root, reason, tried));
    EXPECT_EQ(root, game.root());
    EXPECT_EQ(tried, std::vector<std::string>{game.root() + " (ORVT_ROOT)"});

    tried.clear();
    // The detour through "data/.." leads back to the same folder, and the result must be its plain
    // form so that paths compare equal.
    ASSERT_TRUE(vl::resolve_game_root(game.root() + "/data/..", config, root, reason, tried));
    EXPECT_EQ(root, game.root()) << "the chosen folder is normalised";
}

TEST(GameRoot, ConfigurationPathsAreRelativeToTheirFile) {
    TempDir dir;
    ScopedEnv env("ORVT_ROOT", std::nullopt);
    const std::string game = partial_game(dir, "a/K4X20JPA07", true, true, true);
    vl::AppConfig config;
    // The value is relative to a/b, where the configuration is said to lie, and so names
    // a/K4X20JPA07. This test does not create a/b, so the ".." has to be resolved on the text and
    // not by the file system.
    vl::config_parse("[game]\ndata = ../K4X20JPA07\n", dir.file("a/b/vorlyn.ini"), config);
    std::string root, reason;
    std::vector<std::string> tried;
    ASSERT_TRUE(vl::resolve_game_root("", config, root, reason, tried));
    EXPECT_EQ(root, game);
    EXPECT_EQ(tried, std::vector<std::string>{game + " ([game] data in " + dir.file("a/b/vorlyn.ini") + ")"});
}

TEST(GameRoot, AutomaticCandidatesBesideTheProgram) {
    // An empty variable counts as not set, and so does the empty data value below. Both must fall
    // through to the automatic places instead of naming an empty path.
    ScopedEnv env("ORVT_ROOT", "");
    vl::AppConfig config;
    vl::config_parse("[game]\ndata =\n", "/x/vorlyn.ini", config);  // empty: falls through
    std::string root = "unset", reason;
    std::vector<std::string> tried;
    const std::string inst = vl::install_dir();
    EXPECT_FALSE(vl::resolve_game_root("", config, root, reason, tried));
    EXPECT_EQ(reason, "the game data (the K4X20JPA07 folder: data/, data_jp/, Jz6Kova_Release_IDL0.dll) was not found");
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    // The test relies on neither folder holding the game data on the machine that runs it.
    EXPECT_EQ(tried, (std::vector<std::string>{inst + "/K4X20JPA07", vl::lexically_normal(inst + "/../K4X20JPA07")}));
    EXPECT_EQ(root, "unset");
}

TEST(GameRoot, ApplyBindingsFillsTheProcessWideSets) {
    vl::AppConfig config;
    vl::config_parse("[keys]\ngas = G\n[pad]\nbrake = lt\n[wheel]\nrotation = 540\n", "/c/vorlyn.ini", config);
    vl::apply_bindings(config);
    // A configured list replaces the default one: W and Up are gone, not joined by G.
    EXPECT_EQ(vl::key_list_text(vl::key_bindings().of(vl::KeyAction::gas)), "G");
    EXPECT_EQ(vl::pad_slot_text(vl::pad_bindings(), vl::pad_slot_index("brake")), "lt");
    EXPECT_EQ(vl::wheel_bindings().rotation, 540);
    EXPECT_TRUE(config.warnings.empty());
}

}  // namespace
