#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fixtures/temp_dir.h"
#include "sim/files/work_files.h"

using namespace vl::sim;
using vl::test::TempDir;

namespace {

// The work folder is process-wide: every test puts back what it found.
class WorkFiles : public ::testing::Test {
protected:
    void SetUp() override { saved_ = work_dir(); }
    void TearDown() override { set_work_dir(saved_); }
    std::string saved_;
};

TEST_F(WorkFiles, NamesResolveAgainstTheFolder) {
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"", "data/Kova/x.txt", "data/Kova/x.txt"},
        {"/w", "data/Kova/x.txt", "/w/data/Kova/x.txt"},
        {"/w/", "data/Kova/x.txt", "/w/data/Kova/x.txt"},
        {"C:\\w\\", "data/Kova/x.txt", "C:\\w\\data/Kova/x.txt"},
        {"/w", "/abs/x.txt", "/abs/x.txt"},
        {"/w", "\\abs\\x.txt", "\\abs\\x.txt"},
        {"/w", "C:file", "C:file"},
        {"/w", "", "/w/"},
        {"/w/", "", "/w/"},
        {"/w", "x", "/w/x"},
        {"/w", "./a//../b\\c", "/w/./a//../b\\c"},
        {"/w", nullptr, "/w/"},
    };
    for (const auto& c : cases) {
        set_work_dir(c.folder);
        EXPECT_EQ(work_path(c.name), c.path) << c.folder << " + " << (c.name ? c.name : "(null)");
    }
}

TEST_F(WorkFiles, SettingTheFolderToItselfKeepsIt) {
    set_work_dir("/race/work/");
    set_work_dir(work_dir());
    EXPECT_EQ(work_dir(), "/race/work/");
    EXPECT_EQ(g_dir, "/race/work/");
}

TEST_F(WorkFiles, FilesOpenAndGoInsideTheFolder) {
    TempDir dir;
    set_work_dir(dir.path());
    ::mkdir(dir.file("data").c_str(), 0755);
    ::mkdir(dir.file("data/Kova").c_str(), 0755);
    FILE* f = work_fopen("data/Kova/ytCarryover.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("100A\n", f);
    std::fclose(f);
    EXPECT_EQ(vl::test::read_text(dir.file("data/Kova/ytCarryover.txt")), "100A\n");
    EXPECT_EQ(work_fopen("data/Kova/absent.txt", "rb"), nullptr);

    work_remove_if_exists("data/Kova/ytCarryover.txt");
    EXPECT_FALSE(vl::test::read_text(dir.file("data/Kova/ytCarryover.txt")).has_value());
    work_remove_if_exists("data/Kova/ytCarryover.txt");  // missing: nothing happens

    // A folder under a file's name is not a file: it stays.
    ::mkdir(dir.file("data/Kova/ytPhantomPlayerRun.bin").c_str(), 0755);
    work_remove_if_exists("data/Kova/ytPhantomPlayerRun.bin");
    struct stat st{};
    EXPECT_EQ(::stat(dir.file("data/Kova/ytPhantomPlayerRun.bin").c_str(), &st), 0);
}

}  // namespace
