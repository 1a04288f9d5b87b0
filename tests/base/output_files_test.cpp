/*
 * Drives the file writers into failure and success inside child processes. A child does its
 * writes, asks output_failures() whether anything went wrong, and turns the answer into its exit
 * status, while the parent compares that status and the child's standard error. The failure count
 * therefore lives and dies with the child, and one case cannot spoil the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/output_files.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

// The text as a regular expression that matches it alone.
std::string literally(const std::string& text) {
    // EXPECT_EXIT searches standard error for a regular expression, so a path or message must have
    // its special characters escaped: "(No such" becomes "\(No such", while "/dev/full" passes
    // unchanged.
    std::string out;
    for (const char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Every kind of output to a file that takes no whole file: said with the path, and the run counts as failed.
// Each runs in a process of its own, whose status tells the outcome (the failure is the process's).
TEST(OutputFiles, WhatIsNotWrittenWholeIsSaidAndFailsTheRun) {
    test::TempDir dir;
    // The lambdas capture nothing, which lets them convert to plain function pointers; the path
    // reaches them as an argument. /dev/full opens normally but refuses written bytes with "No
    // space left on device".
    const struct {
        const char* what;
        void (*write)(const std::string& path);
        std::string path, line;
    } cases[] = {
        {"a whole file", [](const std::string& p) { output_write(p, "picture", "test: VL_X"); }, "/dev/full",
         "test: VL_X: could not write /dev/full (No space left on device)\n"},
        {"a file that cannot be made", [](const std::string& p) { output_write(p, "x", ""); },
         dir.file("no/folder.bin"), "could not write " + dir.file("no/folder.bin") + " (No such file or directory)\n"},
        {"a stream closed", [](const std::string& p) {
             std::FILE* f = output_open(p, "w", "test: VL_LOG");
             std::fputs("a line\n", f);
             output_close(f);
         }, "/dev/full", "test: VL_LOG: could not write /dev/full (No space left on device)\n"},
        {"a stream still open at the end", [](const std::string& p) {
             std::FILE* f = output_open(p, "w", "test: VL_LOG");
             // The line is probably still in the stream's buffer here and nobody closes the
             // stream. The child leaves through _Exit, which flushes nothing, so the message has
             // to come out of output_failures().
             std::fputs("a line\n", f);
         }, "/dev/full", "test: VL_LOG: could not write /dev/full (No space left on device)\n"},
        {"a stream that lost a line on the way", [](const std::string& p) {
             std::FILE* f = output_open(p, "w", "test: VL_LOG");
             // Without a buffer the fputs below fails at once. By the time the stream is checked
             // only its error state is left, hence the expected text gives no system reason.
             // setvbuf must come before any write to the stream.
             std::setvbuf(f, nullptr, _IONBF, 0);
             std::fputs("a line\n", f);
         }, "/dev/full", "test: VL_LOG: could not write /dev/full (some of it was lost)\n"},
        {"a stream that cannot be opened", [](const std::string& p) { output_open(p, "w", "test: VL_LOG"); },
         dir.file("no/log.txt"), "test: VL_LOG: could not write " + dir.file("no/log.txt") + " (No such file or directory)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Status 3 stands for the expected outcome in both tests.
        EXPECT_EXIT(
            {
                c.write(c.path);
                std::_Exit(output_failures() ? 3 : 0);
            },
            testing::ExitedWithCode(3), literally(c.line));
    }
}

TEST(OutputFiles, WhatIsWrittenWholeIsNotAFailure) {
    test::TempDir dir;
    // One stream is closed and another is left open on purpose: being open at the end is not a
    // failure in itself. The pattern "^$" demands an empty standard error. _Exit runs no
    // destructors, so the child leaves the directory to the parent's TempDir.
    EXPECT_EXIT(
        {
            const bool whole = output_write(dir.file("a.bin"), "abc", "test");
            std::FILE* f = output_open(dir.file("b.log"), "w", "test");
            std::fputs("a line\n", f);
            const bool closed = output_close(f);
            std::FILE* open = output_open(dir.file("c.log"), "a", "test");
            std::fputs("kept open\n", open);
            std::_Exit(whole && closed && !output_failures() ? 3 : 0);
        },
        testing::ExitedWithCode(3), "^$");
}

}  // namespace
}  // namespace vl
