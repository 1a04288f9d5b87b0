// The log's bound on a file of the test's own, shared with a child process as the program's helpers share
// standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/log_bound.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

void put(int fd, const std::string& text) { ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size())); }

TEST(LogBound, TheLogIsCutAtHalfItsBoundForEveryWriterOfItsFile) {
    test::TempDir dir;
    const std::string path = dir.file("vorlyn.log");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    LogBound bound(fd, path, 8192);
    const std::string first(3000, 'a');
    put(fd, first + "\n");
    EXPECT_FALSE(bound.check()) << "below half the bound";

    // A child holds the same open file and writes after the parent has cut it.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        if (::read(go[0], &c, 1) != 1) ::_exit(2);
        const char line[] = "the child's line\n";
        ::_exit(::write(fd, line, sizeof line - 1) == ssize_t(sizeof line - 1) ? 0 : 1);
    }
    put(fd, std::string(1200, 'b') + "\n");
    ASSERT_TRUE(bound.check());
    EXPECT_EQ(bound.cuts(), 1);
    put(go[1], "x");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(test::read_text(path + ".1").value_or(""), first + "\n" + std::string(1200, 'b') + "\n");
    const std::string log = test::read_text(path).value_or("");
    EXPECT_EQ(log, "vorlyn: the log reached 4.1 KiB (cut 1 of this run): its older part is kept as " + path +
                       ".1; the two stay within 8.0 KiB\nthe child's line\n");

    // An older half that cannot be written: the log is cut all the same, and says so.
    ASSERT_EQ(::unlink((path + ".1").c_str()), 0);
    ASSERT_EQ(::mkdir((path + ".1").c_str(), 0755), 0);
    put(fd, std::string(5000, 'c') + "\n");
    char reached[32];
    std::snprintf(reached, sizeof reached, "%.1f KiB", double(log.size() + 5001) / 1024);
    ASSERT_TRUE(bound.check());
    EXPECT_EQ(test::read_text(path).value_or(""),
              "vorlyn: the log reached " + std::string(reached) + " (cut 2 of this run): its older part could not be "
              "kept as " + path + ".1 (Is a directory) and is dropped; the log stays within 4.0 KiB\n");
    ::close(go[0]);
    ::close(go[1]);
    ::close(fd);
}

}  // namespace
}  // namespace vl
