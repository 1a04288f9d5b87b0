/*
 * Checks that a file can be held by one holder at a time, across processes and within one. A hold
 * is taken through a lock file beside the real file, which carries the holder's process id while
 * it is held. The first test forks a holder and steers it with two pipes; the second uses two
 * holds in one process, symbolic links and a lock file that is itself a link.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/file_hold.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vl::FileHold;
using vl::test::TempDir;

// Another program holding the file: a child process takes the hold, says so on a pipe, and waits until the
// test lets it end, by exiting or by being killed.
TEST(FileHold, AnotherProgramsHoldRefusesUntilItEndsHoweverItEnds) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the holder is killed" : "the holder exits");
        TempDir dir;
        const std::string card = dir.file("cards/1.json");
        // The child reports on ready once it has tried to take the hold, and go keeps it alive
        // until the parent has seen the refusal. Without them the result would depend on timing.
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileHold hold;
            const char said = hold.take(card) == FileHold::Take::held ? 'y' : 'n';
            char wait = 0;
            // The read blocks until the parent writes or kills. Leaving by _exit runs no
            // destructors, so the hold ends with the process and not through FileHold's own
            // cleanup.
            if (::write(ready[1], &said, 1) != 1 || ::read(go[0], &wait, 1) < 0) ::_exit(2);
            ::_exit(0);
        }
        char said = 0;
        ASSERT_EQ(::read(ready[0], &said, 1), 1);
        ASSERT_EQ(said, 'y');

        FileHold mine;
        std::string why;
        EXPECT_EQ(mine.take(card, &why), FileHold::Take::other);
        EXPECT_EQ(why, "process " + std::to_string(child) + " holds " + card + ".lock");
        EXPECT_FALSE(mine.held());

        if (killed) ::kill(child, SIGKILL);
        else ASSERT_EQ(::write(go[1], "x", 1), 1);
        int status = 0;
        // Waits for the child to be gone before trying again; a kill alone does not mean that the
        // process has ended yet.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(mine.take(card, &why), FileHold::Take::held);
        EXPECT_EQ(mine.path(), card);
        for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    }
}

// One file has one hold whatever name it is reached by; letting go lets the next one take it; a lock file
// that is a link is never followed.
TEST(FileHold, OneFileOneHoldThroughLinksAndLettingGo) {
    TempDir dir;
    const std::string card = dir.file("real/1.json");
    fs::create_directories(dir.file("home"));
    fs::create_symlink("../real/1.json", dir.file("home/1.json"));
    FileHold first, second;
    ASSERT_EQ(first.take(dir.file("home/1.json")), FileHold::Take::held) << "the lock file's folder is made";
    EXPECT_TRUE(fs::is_regular_file(card + ".lock"));
    EXPECT_FALSE(fs::exists(dir.file("home/1.json.lock"))) << "beside the file, not the link";
    EXPECT_EQ(first.take(dir.file("home/1.json")), FileHold::Take::held) << "taken again: still held";
    std::string why;
    EXPECT_EQ(second.take(card, &why), FileHold::Take::other) << "another hold in the same program";
    EXPECT_EQ(why, "process " + std::to_string(::getpid()) + " holds " + card + ".lock");
    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_EQ(second.take(card), FileHold::Take::held);
    second.release();
    // The lock file stays on disk but is emptied, so a later reader does not find the id of a
    // process that has let go.
    EXPECT_EQ(vl::test::read_text(card + ".lock").value_or("?"), "") << "a lock file let go names nobody";

    vl::test::write_text(dir.file("other.txt"), "keep");
    // Taking the hold through this link would overwrite other.txt with a process id; the take must
    // fail, name the lock file and leave the text alone.
    fs::create_symlink(dir.file("other.txt"), dir.file("2.json.lock"));
    EXPECT_EQ(first.take(dir.file("2.json"), &why), FileHold::Take::failed);
    EXPECT_NE(why.find("2.json.lock"), std::string::npos) << why;
    EXPECT_EQ(vl::test::read_text(dir.file("other.txt")).value_or(""), "keep");
}

}  // namespace
