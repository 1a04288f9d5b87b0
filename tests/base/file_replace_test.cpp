#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_replace.h"
#include "base/paths.h"
#include "fixtures/disk_faults.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vl::FileReplace;
using vl::ReplaceCall;
using vl::test::TempDir;

size_t entries(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// A replacement hook for one test: removed when the test ends.
struct ScopedHook {
    explicit ScopedHook(std::function<int(ReplaceCall, const std::string&)> hook) {
        vl::set_replace_hook(std::move(hook));
    }
    ~ScopedHook() { vl::set_replace_hook({}); }
};

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(Paths, FoldersAndRegularFiles) {
    TempDir dir;
    vl::test::write_text(dir.file("f"), "x");
    fs::create_symlink(dir.file("f"), dir.file("link"));
    EXPECT_TRUE(vl::is_dir(dir.path()));
    EXPECT_FALSE(vl::is_file(dir.path()));
    EXPECT_TRUE(vl::is_file(dir.file("f")));
    EXPECT_TRUE(vl::is_file(dir.file("link"))) << "links are followed";
    EXPECT_FALSE(vl::is_dir(dir.file("f")));
    EXPECT_FALSE(vl::is_dir(dir.file("missing")));
    EXPECT_FALSE(vl::is_file(dir.file("missing/f")));
    EXPECT_FALSE(vl::is_dir(""));
    EXPECT_FALSE(vl::is_file(""));
}

TEST(FileReplace, WritesWholeAndKeepsThePermissions) {
    TempDir dir;
    const std::string path = dir.file("out.txt");
    ASSERT_TRUE(vl::replace_file(path, "first"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(path), 0666 & ~mask) << "a new file as open() makes one";

    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(vl::replace_file(path, std::string("second\0line", 11)));
    EXPECT_EQ(vl::test::read_text(path), std::string("second\0line", 11));
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";
}

// A path that is a symbolic link (a settings file kept with the user's other settings, a synced card) stays
// a link: the file at the end of the chain is replaced whole, its temporary file beside it, its permissions
// kept. A relative target counts from its link's folder.
TEST(FileReplace, ALinkStaysAndTheFileItPointsToIsReplaced) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link (in the folder "home"), its target
        std::string target;                                      // the file written, from the test's folder
    };
    const Case cases[] = {
        {"absolute", {{"home/a.ini", "@/kept/a.ini"}}, "kept/a.ini"},
        {"relative, from the link's folder", {{"home/a.ini", "../kept/a.ini"}}, "kept/a.ini"},
        {"a chain: each relative to its own link",
         {{"home/a.ini", "../chain/b.ini"}, {"chain/b.ini", "../kept/c.ini"}},
         "kept/c.ini"},
        {"a dangling link makes its target", {{"home/a.ini", "../kept/new.ini"}}, "kept/new.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.file("home"));
        fs::create_directories(dir.file("chain"));
        fs::create_directories(dir.file("kept"));
        const bool existed = c.target != "kept/new.ini";
        if (existed) {
            vl::test::write_text(dir.file(c.target), "old");
            ::chmod(dir.file(c.target).c_str(), 0600);
        }
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to[0] == '@' ? dir.path() + to.substr(1) : to, dir.file(link));

        const FileReplace r = vl::replace_file(dir.file("home/a.ini"), "new");
        ASSERT_TRUE(r);
        EXPECT_TRUE(fs::equivalent(r.file, dir.file(c.target))) << r.file;
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.file(link))) << link;
            EXPECT_EQ(fs::read_symlink(dir.file(link)).string(), to[0] == '@' ? dir.path() + to.substr(1) : to);
        }
        EXPECT_EQ(vl::test::read_text(dir.file(c.target)).value_or(""), "new");
        EXPECT_EQ(vl::test::read_text(dir.file("home/a.ini")).value_or(""), "new") << "read through the link";
        if (existed) {
            EXPECT_EQ(mode_of(dir.file(c.target)), 0600u);
        }
        EXPECT_EQ(entries(dir.file("kept")), 1u) << "no temporary file left";
        EXPECT_EQ(entries(dir.file("home")), 1u);
    }

    // Links that never end, or a target in a folder that is not there: nothing is written, nothing left.
    TempDir dir;
    fs::create_symlink("b", dir.file("a"));
    fs::create_symlink("a", dir.file("b"));
    const FileReplace loop = vl::replace_file(dir.file("a"), "x");
    EXPECT_EQ(loop.step, FileReplace::create);
    EXPECT_EQ(loop.error, ELOOP);
    fs::create_symlink("no/such/folder/f", dir.file("c"));
    const FileReplace nowhere = vl::replace_file(dir.file("c"), "x");
    EXPECT_EQ(nowhere.step, FileReplace::create);
    EXPECT_EQ(nowhere.error, ENOENT);
    EXPECT_EQ(nowhere.file, dir.file("no/such/folder/f")) << "the file it would have replaced is named";
    EXPECT_EQ(entries(dir.path()), 3u);
    EXPECT_TRUE(fs::is_symlink(dir.file("c")));
}

// A writer that makes its file's folder: a missing folder is made where the file goes, which for a link
// is the folder of the file it points to; the link stays.
TEST(FileReplace, AMissingFolderIsMadeWhereTheFileGoes) {
    struct Case {
        const char* what;
        std::string link;    // made at "home/a.json" when not empty
        std::string target;  // the file written, from the test's folder
    };
    const Case cases[] = {
        {"the path's own folders", "", "home/deep/a.json"},
        {"a link into a folder that is not there", "../gone/real.json", "gone/real.json"},
        {"a link into folders that are not there", "../gone/deeper/real.json", "gone/deeper/real.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = c.link.empty() ? dir.file(c.target) : dir.file("home/a.json");
        if (!c.link.empty()) {
            fs::create_directories(dir.file("home"));
            fs::create_symlink(c.link, path);
        }
        EXPECT_FALSE(vl::replace_file(path, "x")) << "without asking, the folder is not made";
        const FileReplace r = vl::replace_file(path, "card", vl::MissingFolder::made);
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(vl::test::read_text(dir.file(c.target)).value_or(""), "card");
        if (!c.link.empty()) {
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(fs::read_symlink(path).string(), c.link);
            EXPECT_EQ(entries(dir.file("home")), 1u);
        }
        EXPECT_EQ(entries(fs::path(dir.file(c.target)).parent_path().string()), 1u) << "no temporary file left";
    }
}

TEST(FileReplace, AFailureSaysWhereAndLeavesThePathAsItWas) {
    TempDir dir;
    const FileReplace missing = vl::replace_file(dir.file("no/such/folder/f"), "x");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.step, FileReplace::create);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.temp, "");

    // A folder in the way: the temporary file is written, the rename fails, and the temporary file goes.
    vl::test::write_text(dir.file("taken/inner"), "x");
    const FileReplace taken = vl::replace_file(dir.file("taken"), "x");
    EXPECT_EQ(taken.step, FileReplace::rename);
    EXPECT_NE(taken.error, 0);
    EXPECT_NE(taken.temp.find(dir.file("taken.tmp")), std::string::npos) << taken.temp;
    EXPECT_FALSE(fs::exists(taken.temp));
    EXPECT_TRUE(vl::is_file(dir.file("taken/inner")));
    EXPECT_EQ(entries(dir.path()), 1u);

    // A link to a device: the device is never replaced (only opened here: a commit that went wrong would take
    // /dev/null off its name), and nothing is made beside it.
    fs::create_symlink("/dev/null", dir.file("device"));
    vl::ReplacingFile device;
    const bool opened = device.open(dir.file("device"));
    if (opened) device.abandon();
    EXPECT_FALSE(opened);
    EXPECT_EQ(device.result().step, FileReplace::not_file);
    EXPECT_EQ(vl::replace_failure(device.result()), "cannot replace /dev/null: it is a device");
}

TEST(ReplacingFile, PiecesBecomeOneFileOnlyWhenCommitted) {
    TempDir dir;
    const std::string path = dir.file("out.bin");
    vl::test::write_text(path, "old");
    {
        vl::ReplacingFile f;
        ASSERT_TRUE(f.open(path));
        f.write("ne", 2);
        f.write("w!", 2);
        EXPECT_EQ(vl::test::read_text(path).value_or(""), "old") << "nothing shows before the commit";
        EXPECT_EQ(entries(dir.path()), 2u) << "the old file and the temporary one";
        EXPECT_TRUE(f.commit());
    }
    EXPECT_EQ(vl::test::read_text(path).value_or(""), "new!");
    EXPECT_EQ(entries(dir.path()), 1u);

    {
        vl::ReplacingFile f;  // destroyed without a commit: abandoned
        ASSERT_TRUE(f.open(path));
        f.write("lost", 4);
    }
    EXPECT_EQ(vl::test::read_text(path).value_or(""), "new!");
    EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left";

    vl::ReplacingFile never;
    EXPECT_FALSE(never.open(dir.file("no/such/folder/f")));
    EXPECT_EQ(never.result().step, FileReplace::create);
    EXPECT_FALSE(never.commit()) << "a file that never opened commits nothing";
}

// A replacement is done only once its file and its folder are on the disk: the file is synced before its
// rename and the folder after it. A failure at any call up to the rename leaves the old file and no temporary
// one; a folder that cannot be synced leaves the new file in place but the replacement is not done (a power
// cut could still bring the old one back).
TEST(FileReplace, CommitsFileThenNameAndAFailureAtAnyCallIsNotDone) {
    TempDir dir;
    const std::string path = dir.file("card.json");
    vl::test::write_text(path, "old");
    std::vector<ReplaceCall> calls;
    {
        ScopedHook hook([&](ReplaceCall c, const std::string& file) {
            EXPECT_EQ(file, path);
            calls.push_back(c);
            return 0;
        });
        ASSERT_TRUE(vl::replace_file(path, "new"));
    }
    EXPECT_EQ(calls, (std::vector<ReplaceCall>{ReplaceCall::create, ReplaceCall::write, ReplaceCall::sync_file,
                                               ReplaceCall::rename, ReplaceCall::sync_folder}));

    const struct {
        ReplaceCall at;
        FileReplace::Step step;
        const char* left;  // what the path then holds
        const char* said;  // how the failure reads
    } cases[] = {
        {ReplaceCall::create, FileReplace::create, "old", "cannot create a temporary file beside "},
        {ReplaceCall::write, FileReplace::write, "old", "cannot write "},
        {ReplaceCall::sync_file, FileReplace::write, "old", "cannot write "},
        {ReplaceCall::rename, FileReplace::rename, "old", "cannot replace "},
        {ReplaceCall::sync_folder, FileReplace::sync, "new", "cannot sync the folder of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        vl::test::write_text(path, "old");
        ScopedHook hook([&](ReplaceCall call, const std::string&) { return call == c.at ? EIO : 0; });
        const FileReplace r = vl::replace_file(path, "new");
        EXPECT_FALSE(r);
        EXPECT_EQ(r.step, c.step);
        EXPECT_EQ(r.error, EIO);
        EXPECT_EQ(vl::test::read_text(path).value_or(""), c.left);
        EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file left";
        const std::string said = vl::replace_failure(r);
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_NE(said.find(std::strerror(EIO)), std::string::npos) << said;
    }
}

// A temporary file that a writer which is gone left beside the file (a crash or a power cut between its
// write and its rename) is removed when the file is next replaced. Those of a process that still runs, and
// names that only look alike, stay.
TEST(FileReplace, StrayTemporaryFilesOfGoneWritersGoAtTheNextReplacement) {
    TempDir dir;
    const std::string path = dir.file("card.json");
    vl::test::write_text(path, "old");
    const std::string gone = std::to_string(vl::test::gone_pid());
    const std::vector<std::string> strays = {"card.json.tmp." + gone + ".0.3f2a1", "card.json.tmp." + gone + ".1a.0"};
    const std::vector<std::string> kept = {
        "card.json.tmp." + std::to_string(::getppid()) + ".0.1",  // its writer still runs
        "card.json.tmp." + std::to_string(::getpid()) + ".5.6",   // this process's own
        "card.json.tmp." + gone,
        "card.json.tmp.x" + gone + ".0.1",
        "card.json.tmp." + gone + ".0.1.more",
        "card.json.tmp." + gone + ".0.xyz",
        "other.json.tmp." + gone + ".0.1",
        "card.json.damaged",
    };
    for (const auto* names : {&strays, &kept})
        for (const std::string& name : *names) vl::test::write_text(dir.file(name), "the new play");
    ASSERT_TRUE(vl::replace_file(path, "new"));
    for (const std::string& name : strays) EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    EXPECT_EQ(entries(dir.path()), 1 + kept.size());
}

// Writing a whole file on a disk that fills part way: nothing cut is left at the path, a file that was there
// keeps its bytes, and the reason is given.
TEST(Paths, WriteWholeOnAFullDiskLeavesNothingCut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string fresh = dir.file("net_car1_path0.sampling"), old = dir.file("kept.sampling");
    vl::test::write_text(old, "old");
    EXPECT_EXIT(
        {
            vl::test::fill_disk_at(4096);
            std::string why;
            const bool written = vl::write_whole(fresh, std::string(10000, 't'), &why);
            const bool rewritten = vl::write_whole(old, std::string(10000, 't'));
            const bool ok = !written && !rewritten && !fs::exists(fresh) && vl::test::read_text(old) == "old" &&
                            entries(dir.path()) == 1 && why.find(std::strerror(EFBIG)) != std::string::npos;
            std::fprintf(stderr, "%s|%s\n", ok ? "ok" : "wrong", why.c_str());
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ok");
}

}  // namespace
