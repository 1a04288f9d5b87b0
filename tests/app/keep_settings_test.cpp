/*
 * Drives keep_game_root against settings files in a temporary folder and reads each result back
 * from disk. The text is compared raw where untouched lines matter, and goes through config_parse
 * where the stored value matters. Together the cases cover a missing file, a dangling link, an
 * existing file and folder names that are hard to store.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/keep_settings.h"
#include "config/config.h"
#include "config/config_example.h"
#include "fixtures/temp_dir.h"

using vl::test::read_text;
using vl::test::TempDir;

namespace {

// An unreadable file is parsed as empty text, so a missing file shows up as a failed comparison in
// the test and not as an exception.
vl::AppConfig parse_file(const std::string& path) {
    vl::AppConfig c;
    vl::config_parse(read_text(path).value_or(""), path, c);
    return c;
}

TEST(KeepGameRoot, ANewFileStartsFromTheExample) {
    TempDir dir;
    const std::string file = dir.file("home/.vorlyn/vorlyn.ini");  // neither folder exists yet
    ASSERT_TRUE(vl::keep_game_root(file, "/games/K4X20JPA07"));
    const vl::AppConfig c = parse_file(file);
    EXPECT_EQ(c.get("game", "data"), "/games/K4X20JPA07");
    EXPECT_TRUE(c.warnings.empty());
    std::string expected = vl::config_example();
    // The searched text is 8 characters long, both line breaks included. The example must hold an
    // empty data line, or replace throws on npos.
    expected.replace(expected.find("\ndata =\n"), 8, "\ndata = /games/K4X20JPA07\n");
    EXPECT_EQ(read_text(file).value(), expected) << "only the data line differs from the example";
}

// A settings file that is a link into a folder that is not there: the new file starts from the example
// there, and the link stays.
TEST(KeepGameRoot, ANewFileBehindALinkStartsFromTheExampleWhereItPoints) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("home"));
    std::filesystem::create_symlink("../gone/vorlyn.ini", dir.file("home/vorlyn.ini"));
    ASSERT_TRUE(vl::keep_game_root(dir.file("home/vorlyn.ini"), "/games/K4X20JPA07"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("home/vorlyn.ini")));
    const std::string text = read_text(dir.file("gone/vorlyn.ini")).value_or("");
    EXPECT_NE(text.find("\ndata = /games/K4X20JPA07\n"), std::string::npos) << text;
    EXPECT_GT(text.size(), vl::config_example().size()) << "the example's lines with it";
}

TEST(KeepGameRoot, AnExistingFileKeepsEveryOtherLine) {
    TempDir dir;
    const std::string file = dir.file("vorlyn.ini");
    vl::test::write_text(file, "# mine\n[window]\nvsync = 2\n[game]\ndata = /old # set by hand\n");
    ASSERT_TRUE(vl::keep_game_root(file, "/new"));
    EXPECT_EQ(read_text(file).value(), "# mine\n[window]\nvsync = 2\n[game]\ndata = /new # set by hand\n");
}

TEST(KeepGameRoot, FoldersWithSpacesOrCommentMarks) {
    TempDir dir;
    const std::string file = dir.file("vorlyn.ini");
    ASSERT_TRUE(vl::keep_game_root(file, " /games/K4X20JPA07 "));
    EXPECT_EQ(parse_file(file).get("game", "data"), " /games/K4X20JPA07 ") << "kept whole, not trimmed";
    // A folder the file could only store cut short is refused; the old value stays.
    EXPECT_FALSE(vl::keep_game_root(file, "/home/u/Games #2"));
    // A # after a value begins a comment, as in "/old # set by hand", so this path would read back
    // as "/home/u/Games".
    EXPECT_EQ(parse_file(file).get("game", "data"), " /games/K4X20JPA07 ");
}

}  // namespace
