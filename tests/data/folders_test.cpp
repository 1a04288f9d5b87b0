/*
 * Checks how the program works out its folders from explicit overrides, environment variables and
 * what lies on disk. The folders are asked for again after such changes, so the answers must
 * follow the present state. The overrides belong to the whole process, so the tests put them back
 * with an empty string, which stands for no override.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "data/folders.h"
#include "fixtures/temp_dir.h"

using vl::test::ScopedEnv;
using vl::test::TempDir;

namespace {

TEST(Folders, GameRootOverrideEnvironmentAndDefault) {
    ScopedEnv root("ORVT_ROOT", std::nullopt);
    vl::set_game_root("");
    EXPECT_EQ(vl::game_root(), "K4X20JPA07");
    {
        ScopedEnv empty("ORVT_ROOT", "");
        EXPECT_EQ(vl::game_root(), "") << "an empty variable counts as set";
        // Locals go in reverse order, so this value is undone before the empty one beneath it.
        ScopedEnv set("ORVT_ROOT", "/g/K4X20JPA07");
        EXPECT_EQ(vl::game_root(), "/g/K4X20JPA07");
        vl::set_game_root("/other");
        EXPECT_EQ(vl::game_root(), "/other");
        vl::set_game_root("");
        EXPECT_EQ(vl::game_root(), "/g/K4X20JPA07");
    }
}

TEST(Folders, UserDirWithAndWithoutHome) {
    {
        ScopedEnv home("HOME", "");
        EXPECT_EQ(vl::user_dir(), "./.vorlyn");
    }
    {
        ScopedEnv home("HOME", std::nullopt);
        EXPECT_EQ(vl::user_dir(), "./.vorlyn");
    }
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(vl::user_dir(), "/home/u/.vorlyn");
}

TEST(Folders, WorkDirAndDriveTemplateFollowTheDumpsFolder) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path());
    const std::string root = dir.file("g/K4X20JPA07");
    // The dumps folder is looked for beside the root: root g/K4X20JPA07 leads to g/dumps, which
    // does not exist yet.
    vl::set_game_root(root);
    vl::set_work_dir("");
    vl::set_drive_template("");

    EXPECT_EQ(vl::work_dir(), dir.path() + "/.vorlyn/work");
    EXPECT_EQ(vl::drive_template(), ":builtin:");

    vl::test::write_text(dir.file("g/dumps"), "a file, not a folder");
    EXPECT_EQ(vl::work_dir(), dir.path() + "/.vorlyn/work");
    std::filesystem::remove(dir.file("g/dumps"));

    // This makes rx8_drive.bin itself a folder and g/dumps along with it, so the work folder moves
    // while the template stays built in.
    std::filesystem::create_directories(dir.file("g/dumps/kova/rx8_drive.bin"));
    EXPECT_EQ(vl::work_dir(), dir.file("g/dumps/port/drive_work")) << "whether or not that folder exists";
    EXPECT_EQ(vl::drive_template(), ":builtin:") << "a folder is not a template";
    std::filesystem::remove(dir.file("g/dumps/kova/rx8_drive.bin"));
    vl::test::write_text(dir.file("g/dumps/kova/rx8_drive.bin"), "template");
    EXPECT_EQ(vl::drive_template(), dir.file("g/dumps/kova/rx8_drive.bin"));

    vl::set_work_dir("/w");
    vl::set_drive_template(":builtin:");
    EXPECT_EQ(vl::work_dir(), "/w");
    EXPECT_EQ(vl::drive_template(), ":builtin:");
    vl::set_work_dir("");
    vl::set_drive_template("");
    vl::set_game_root("");
}

TEST(Folders, RelativeRootUsesTheCurrentFolder) {
    TempDir dir;
    ScopedEnv root("ORVT_ROOT", std::nullopt);
    ScopedEnv home("HOME", "/nowhere");
    const auto old = std::filesystem::current_path();
    // The default root has no parent part, so dumps is sought in the current folder and the answer
    // stays relative.
    std::filesystem::current_path(dir.path());
    std::filesystem::create_directories("dumps");
    EXPECT_EQ(vl::work_dir(), "dumps/port/drive_work");
    std::filesystem::current_path(old);
}

TEST(Folders, ExeDirIsTheTestProgramsFolder) {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminator, hence the byte held back in the size above.
    buf[n] = 0;
    EXPECT_EQ(vl::exe_dir(), std::filesystem::path(buf).parent_path().string());
}

}  // namespace
