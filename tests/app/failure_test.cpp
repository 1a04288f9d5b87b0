/*
 * Checks how a start-up failure is reported: which part of the log is quoted, what the dialog
 * says, and when an exit stays quiet. Apart from the log tail check, the tests are gtest death
 * tests: the statement ends a child process, and the parent matches its exit code and stderr.
 * Settings made inside the statement, such as g_dialogs or the atexit handler, therefore never
 * reach the next test. VL_TEST_DIALOG supplies the dialog's answer and is set in the parent, so
 * the child inherits it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "app/failure.h"
#include "fixtures/temp_dir.h"

using vl::test::ScopedEnv;
using vl::test::TempDir;

namespace {

TEST(Failure, LogTailKeepsTheLast16Lines) {
    std::string twenty;
    for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
    std::string expected;
    for (int i = 5; i <= 20; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(vl::log_tail(twenty, 16), expected);
    EXPECT_EQ(vl::log_tail("a\nb\nc\n", 16), "a\nb\nc\n");
    // A last line without a newline still counts as one: the limit of 2 keeps "b" and "c".
    EXPECT_EQ(vl::log_tail("a\nb\nc", 2), "b\nc");
    EXPECT_EQ(vl::log_tail("", 16), "");
}

TEST(FailureDeathTest, FatalFromATerminalLogsAndExits1) {
    EXPECT_EXIT(vl::fatal("the game folder is gone", false), testing::ExitedWithCode(1),
                "vorlyn: the game folder is gone\n");
}

TEST(FailureDeathTest, FatalWithDialogsAsksAndShowLogOpensNothingInTests) {
    ScopedEnv answer("VL_TEST_DIALOG", "1");
    // The message is split at its first newline: "first line" joins the dialog's heading and "more
    // detail" becomes its body. Answer 1 picks Show Log, the second button.
    EXPECT_EXIT(vl::fatal("first line\nmore detail", true), testing::ExitedWithCode(1),
                "vorlyn: first line\n(.|\n)*dialog: vorlyn could not start: first line \\[Quit / Show Log\\]\n"
                "more detail(.|\n)*dialog: answer 1\n"
                "vorlyn: \\(VL_TEST_DIALOG: the log is not opened\\)");
}

TEST(FailureDeathTest, QuitAtStartSilencesTheExitReport) {
    ScopedEnv answer("VL_TEST_DIALOG", "0");
    // The pattern "^$" demands an empty stderr, even though exit_dialog is registered and dialogs
    // are on.
    EXPECT_EXIT(
        {
            vl::g_dialogs = true;
            std::atexit(vl::exit_dialog);
            vl::quit_at_start();
        },
        testing::ExitedWithCode(1), "^$");
}

TEST(FailureDeathTest, ExitBeforeTheFirstPictureShowsTheEndOfTheLog) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path());
    ScopedEnv answer("VL_TEST_DIALOG", "0");
    std::string log;
    for (int i = 1; i <= 20; ++i) log += "line " + std::to_string(i) + "\n";
    vl::test::write_text(dir.file(".vorlyn/vorlyn.log"), log);
    // std::exit runs the atexit handlers, so the report appears although the status stays 0.
    EXPECT_EXIT(
        {
            vl::g_dialogs = true;
            vl::G.pictures = 0;
            std::atexit(vl::exit_dialog);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "dialog: vorlyn stopped: vorlyn stopped while it was starting. \\[Quit / Show Log\\]\n"
        "The end of the log:\nline 5\n(.|\n)*line 20\n");

    // A log that cannot be read gives an empty tail; the report is still shown.
    std::filesystem::remove(dir.file(".vorlyn/vorlyn.log"));
    EXPECT_EXIT(
        {
            vl::g_dialogs = true;
            vl::G.pictures = 0;
            std::atexit(vl::exit_dialog);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "dialog: vorlyn stopped: vorlyn stopped while it was starting. \\[Quit / Show Log\\]\nThe end of the log:\n\n\nThe log: [^\n]*/\\.vorlyn/vorlyn\\.log\nvorlyn: dialog: answer 0\n");
}

TEST(FailureDeathTest, ExitAfterAPictureIsSilent) {
    ScopedEnv answer("VL_TEST_DIALOG", "0");
    // Only the picture count differs from the reported exit above, so a nonzero count is what
    // keeps exit_dialog quiet.
    EXPECT_EXIT(
        {
            vl::g_dialogs = true;
            vl::G.pictures = 3;
            std::atexit(vl::exit_dialog);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

}  // namespace
