/*
 * Runs ui_script_sweep over movies written to a temporary directory and compares its stderr output
 * with the exact text expected. The probing movie turns values into names of functions that do not
 * exist, so the machine's own error lines reveal what its scripts saw. The quiet movie adds a file
 * that has no script output.
 */
#include <gtest/gtest.h>

#include "fixtures/movie_kit.h"
#include "fixtures/temp_dir.h"
#include "ui/movie_player.h"

namespace {

using namespace vl::test;

void write_movie(const std::string& path, const MovieKit& k) {
    const Bytes file = lmd_file(k.bytes());
    write_text(path, std::string(file.begin(), file.end()));
}

// Calls a function that does not exist, named by the value on the stack after `prefix`, so that the
// machine's failure line shows that value.
void call_named(AsAsm& a, const std::string& prefix, const std::function<void(AsAsm&)>& value) {
    // The 0 is the argument count. kAdd2 then joins prefix and value into the function name, so
    // "ext_" and true become "ext_true" and "c" and 0 become "c0".
    a.push(0).push(prefix);
    value(a);
    a.op(op::kAdd2).op(op::kCallFunction).op(op::kPop);
}

// Frame 0 shows what the stubbed addCallback answers; frame 1 the version global; both the scene globals.
MovieKit probing() {
    MovieKit k;
    const uint32_t f0 = k.script([](AsAsm& a) {
        call_named(a, "ext_", [](AsAsm& b) {
            b.push(0).get("flash").push("external").op(op::kGetMember).push("ExternalInterface").op(op::kGetMember);
            b.push("addCallback").op(op::kCallMethod);
        });
        call_named(a, "f", [](AsAsm& b) { b.get("get_scene_inout"); });
    });
    const uint32_t f1 = k.script([](AsAsm& a) {
        call_named(a, "c", [](AsAsm& b) { b.get("country_version00"); });
        call_named(a, "f", [](AsAsm& b) { b.get("get_scene_inout"); });
    });
    k.sprite(1, {{MovieKit::action(f0)}, {MovieKit::action(f1)}});
    k.root(1);
    return k;
}

MovieKit quiet() {
    MovieKit k;
    k.sprite(1, {{}});
    k.root(1);
    return k;
}

std::string sweep(const std::string& path, int frames) {
    testing::internal::CaptureStderr();
    // The sweep returns 0 even when a file is broken or missing. Such failures show up in the
    // output alone.
    EXPECT_EQ(vl::ui_script_sweep(path, frames), 0);
    return testing::internal::GetCapturedStderr();
}

TEST(MovieSweep, SweepsUpperCaseMoviesInPathOrder) {
    TempDir dir;
    write_movie(dir.file("a.LMD"), probing());
    write_movie(dir.file("sub/b.LMD"), quiet());
    // In a directory, files ending in lower-case .lmd are passed over, so this one must not appear
    // in the output.
    write_movie(dir.file("c.lmd"), probing());
    write_text(dir.file("bad.LMD"), "not a movie");
    const std::string out = sweep(dir.path(), 5);
    const std::string fail = "avm1: function ";
    std::string want = "== " + dir.file("a.LMD") + "\n";
    // Five frames make six script runs: start shows frame 0, then each tick switches between
    // frames 1 and 0. get_scene_inout is undefined in the first four runs and 1 in the last two.
    for (const char* name : {"ext_true", "fundefined", "c0", "fundefined", "ext_true", "fundefined", "c0",
                             "fundefined", "ext_true", "f1", "c0", "f1"})
        want += fail + name + " not defined\n";
    const std::string bad = "sweep: " + dir.file("bad.LMD") + ": ";
    ASSERT_EQ(out.compare(0, want.size(), want), 0) << out;
    const std::string rest = out.substr(want.size());
    ASSERT_EQ(rest.compare(0, bad.size(), bad), 0) << rest;
    const size_t eol = rest.find('\n');
    EXPECT_GT(eol, bad.size()) << "the loader's message follows the path";
    // The broken file is reported in its place between the two others but left out of the count of
    // 2.
    EXPECT_EQ(rest.substr(eol + 1), "== " + dir.file("sub/b.LMD") + "\nsweep: 2 files, 5 frames each\n");
}

TEST(MovieSweep, OneFileMissingPathsAndNoFrames) {
    TempDir dir;
    write_movie(dir.file("movie.bin"), probing());
    const std::string f = dir.file("movie.bin");
    // A file named directly is swept whatever its extension. Zero frames still start the movie, so
    // the actions of frame 0 run once.
    EXPECT_EQ(sweep(f, 0), "== " + f + "\navm1: function ext_true not defined\navm1: function fundefined not defined\n"
                                       "sweep: 1 files, 0 frames each\n");
    // A negative frame count still starts the file normally.
    EXPECT_EQ(sweep(f, -3).substr(0, 3), "== ");

    const std::string missing = dir.file("none.LMD");
    const std::string out = sweep(missing, 240);
    EXPECT_EQ(out.rfind("sweep: " + missing + ": ", 0), 0u) << out;
    EXPECT_NE(out.find("\nsweep: 0 files, 240 frames each\n"), std::string::npos) << out;
}

}  // namespace
