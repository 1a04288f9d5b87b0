// The self-update in runs of the real program against a loopback release server whose manifests are signed
// with a key made for the test. A copy of the program in a temporary install folder (the build's own program
// is never replaced) downloads, checks and installs a signed release; the installed program counts its
// starts in the update journal, and after two starts that crash a third start puts the old program back and
// starts it. A release whose signature does not verify is refused and the old program stays as it was.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/http_server.h"
#include "fixtures/release_kit.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_writer.h"
#include "net/http.h"
#include "road_log.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::has;
using test::read_text;

const char* const kUpdatePackage = "vorlyn-linux-x86_64-0.2.28.zip";

// The release v0.2.28 on a loopback server: the feed's answer, the manifest, its signature and the package.
struct ReleaseServer {
    explicit ReleaseServer(const std::string& package_bytes) : package(package_bytes) {
        manifest = "{\"version\":\"v0.2.28\",\"files\":[{\"name\":\"" + std::string(kUpdatePackage) +
                   "\",\"size\":" + std::to_string(package.size()) + ",\"sha512\":\"" + test::sha512_hex(package) +
                   "\"}]}";
        signature = key.sign(manifest);
    }
    std::string url(const std::string& path) const { return server.url() + path; }
    size_t asked(const std::string& path) const {
        size_t n = 0;
        for (const test::HttpRequest& r : server.requests()) n += r.path == path;
        return n;
    }

    test::SigningKey key;
    std::string package, manifest, signature;
    int64_t package_stall = -1;  // 0 or more: that many bytes of the package go out, then nothing
    test::HttpServer server{[this](const test::HttpRequest& r) {
        test::HttpReply reply;
        reply.content_type = "application/octet-stream";
        if (r.path == "/feed")
            reply.body = test::release_answer("v0.2.28", "https://example.invalid/v0.2.28", "- faster start",
                                              {{kUpdatePackage, url("/package")},
                                               {"vorlyn-update.json", url("/manifest")},
                                               {"vorlyn-update.json.sig", url("/signature")}});
        else if (r.path == "/manifest")
            reply.body = manifest;
        else if (r.path == "/signature")
            reply.body = signature;
        else if (r.path == "/package") {
            reply.body = package;
            reply.stall_after = package_stall;
        }
        else
            reply.status = 404;
        return reply;
    }};
};

// What the release's bin/vorlyn holds: a stand-in the test replaces with the real program after the install,
// so that the package is the same in every build.
const char* const kReleaseProgram = "#!/bin/sh\necho vorlyn v0.2.28\n";

// A zip holding one program folder, as a release packs it: bin/vorlyn, a file naming the release and, when
// asked for, a stored filler of that many bytes.
std::string release_zip(const std::string& release, size_t filler) {
    test::ZipWriter z;
    z.add("vorlyn-0.2.28/bin/vorlyn", kReleaseProgram);
    z.add("vorlyn-0.2.28/release.txt", release);
    test::ZipEntryOptions stored;
    stored.method = 0;
    if (filler) z.add("vorlyn-0.2.28/share/filler", std::string(filler, 'f'), stored);
    z.finish();
    return z.bytes();
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> files_below(const std::string& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = read_text(e.path().string()).value_or("?");
    return files;
}

struct UpdateRun {
    int status = -1;
    std::string out;
    std::string log;  // standard error and the user folder's vorlyn.log
};

// A copy of the program installed in a temporary folder as release v0.2.27, a home of its own and a game
// folder; runs start the installed copy.
class UpdateProgram : public ::testing::Test {
protected:
    UpdateProgram() {
        fs::create_directories(root + "/bin");
        fs::copy_file(test::bin_program("vorlyn"), root + "/bin/vorlyn");
        test::write_text(root + "/release.txt", "v0.2.27");
        test::write_text(ini(), "[game]\ndata = " + game.root() + "\ndata_check = off\n[launcher]\nshow = off\n"
                                "[network]\nenabled = off\ncrash_reports = off\n");
    }
    std::string ini() const { return dir.file("vorlyn.ini"); }
    std::string user(const std::string& name) const { return dir.file("home/.vorlyn/" + name); }
    std::string journal() const { return user("update/pending.json"); }

    // Starts the installed program as the version, with the release feed and the test's key; the report of a
    // run that ends before its first picture is answered "Quit". The run is over when the program and every
    // program it started have closed their output.
    UpdateRun start(const ReleaseServer& release, const std::string& version, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}, std::atomic<int>* pid = nullptr) {
        test::ProgramRun run;
        run.pid = pid;
        run.program = root + "/bin/vorlyn";
        run.args = args;
        run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "DISPLAY="};
        run.env_set = {"HOME=" + dir.file("home"), "VORLYN_CONFIG=" + ini(), "SDL_VIDEODRIVER=offscreen",
                       "SDL_AUDIODRIVER=dummy", test::kProgramSanitizerOptions, "VL_PACE_HZ=60", "VL_HEARTBEAT=off",
                       "VL_MENU_CAR=0", "VL_TEST_DIALOG=0", "no_proxy=127.0.0.1", "VL_UPDATE_VERSION=" + version,
                       "VL_UPDATE_URL=" + release.url("/feed"), "VL_UPDATE_KEY=" + release.key.public_hex()};
        run.env_set.insert(run.env_set.end(), env.begin(), env.end());
        const test::ProgramOutcome o = test::run_program(run);
        UpdateRun r;
        if (!o.started) ADD_FAILURE() << run.program << " could not be started";
        if (o.timed_out) ADD_FAILURE() << "the program did not end:\n" << o.err;
        if (!o.started || o.timed_out) return r;
        r.status = o.status;
        r.out = o.out;
        r.log = o.err + read_text(user("vorlyn.log")).value_or("");
        return r;
    }

    test::TempDir dir;
    std::string root = dir.file("vorlyn");  // the install root: the folder that holds bin/vorlyn
    test::FakeGame game;
};

TEST_F(UpdateProgram, InstallsASignedReleaseCountsItsStartsAndRollsBackAfterTwoFailedOnes) {
    // Larger than the answers the client holds in memory: the package goes to disk.
    ReleaseServer release(release_zip("v0.2.28", net::kHttpBodyLimit));
    ASSERT_GT(release.package.size(), net::kHttpBodyLimit);
    const UpdateRun install = start(release, "v0.2.27", {"--self-update", "install"});
    ASSERT_EQ(install.status, 0) << install.out << install.log;
    EXPECT_EQ(install.out, "vorlyn v0.2.27: v0.2.28 is out, installing\nv0.2.28 is installed in " + root +
                               ": start vorlyn again\n");
    EXPECT_TRUE(has(install.log, "update: checking the release's signature\n")) << install.log;
    EXPECT_TRUE(has(install.log, "update: " + std::string(kUpdatePackage) + ": " + std::to_string(release.package.size()) +
                                     " bytes in "))
        << install.log;
    EXPECT_TRUE(has(install.log, "update: v0.2.28 installed in " + root + " (1 files replaced or added)\n")) << install.log;
    for (const char* path : {"/feed", "/manifest", "/signature", "/package"}) EXPECT_EQ(release.asked(path), 1u) << path;
    for (const test::HttpRequest& r : release.server.requests()) EXPECT_EQ(r.header("User-Agent"), "vorlyn/v0.2.27") << r.path;
    EXPECT_EQ(read_text(root + "/release.txt"), "v0.2.28");
    EXPECT_EQ(read_text(root + ".vorlyn-old/release.txt"), "v0.2.27");
    EXPECT_EQ(read_text(root + "/bin/vorlyn"), kReleaseProgram);
    EXPECT_TRUE((fs::status(root + "/bin/vorlyn").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(fs::file_size(root + "/share/filler"), net::kHttpBodyLimit);
    EXPECT_FALSE(fs::exists(user("update/v0.2.28/") + kUpdatePackage)) << "the download does not stay";
    const auto journal_of = [&](int starts) {
        return "{\n  \"from\": \"v0.2.27\",\n  \"to\": \"v0.2.28\",\n  \"root\": \"" + root + "\",\n  \"starts\": " +
               std::to_string(starts) + ",\n  \"ok\": false,\n  \"files\": [\n    [\"" + root + "\", \"" + root +
               ".vorlyn-old\"]]\n}\n";
    };
    EXPECT_EQ(read_text(journal()), journal_of(0));

    // The new program, the real one in the stand-in's place, starts and crashes at its first screen, twice:
    // each start is counted.
    fs::copy_file(test::bin_program("vorlyn"), root + "/bin/vorlyn", fs::copy_options::overwrite_existing);
    for (int n = 1; n <= 2; ++n) {
        const UpdateRun crashed = start(release, "v0.2.28", {}, {"VL_CRASH_TEST_AT=attract:abort"});
        EXPECT_EQ(crashed.status, 134) << crashed.log;
        EXPECT_TRUE(has(crashed.log, "update: v0.2.28, start " + std::to_string(n) + " after the update from v0.2.27\n"))
            << crashed.log;
        EXPECT_EQ(read_text(journal()), journal_of(n));
    }

    // The third start puts the old program back and starts it; that one plays and ends.
    const UpdateRun third = start(release, "v0.2.28", {}, {"VL_QUIT_AFTER_PICTURES=2"});
    EXPECT_EQ(third.status, 0) << third.log;
    const std::string rolled = read_text(user("vorlyn.log.1")).value_or("");
    EXPECT_TRUE(has(rolled, "update: v0.2.28 did not run 2 times: back to v0.2.27\n")) << rolled;
    EXPECT_TRUE(has(rolled, "update: restart " + root + ": started\n")) << rolled;
    EXPECT_EQ(read_text(root + "/release.txt"), "v0.2.27");
    EXPECT_FALSE(fs::exists(root + ".vorlyn-old"));
    EXPECT_FALSE(fs::exists(root + ".vorlyn-bad"));
    EXPECT_FALSE(fs::exists(journal()));
    // The restarted program's own log: it found no journal, played its two pictures and ended.
    const std::string restarted = read_text(user("vorlyn.log")).value_or("");
    EXPECT_TRUE(has(restarted, "vorlyn: VL_QUIT_AFTER_PICTURES 2: 2 pictures")) << restarted;
    EXPECT_FALSE(has(restarted, "update: v0.2.28")) << restarted;
}

// Waits (a minute at most: only a run that never gets there) for the first `bytes` of the package in the
// release's work folder, then does `then`; false when they never came.
bool when_the_package_has(const std::string& path, uintmax_t bytes, const std::function<void()>& then) {
    for (int i = 0; i < 60000; ++i) {
        std::error_code ec;
        if (fs::file_size(path, ec) == bytes && !ec) {
            then();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// `--self-update install` whose package stalls (a part of it, then nothing), interrupted once the part is on
// disk, as a user leaves a download that does not move: the download is cancelled and what came of it goes,
// the program says so and ends with status 1, and the old program stays as it was.
TEST_F(UpdateProgram, AnInstallWhosePackageStallsEndsOnAnInterruptAndLeavesNothing) {
    ReleaseServer release(release_zip("v0.2.28", 3 << 20));
    release.package_stall = 4096;
    const auto before = files_below(root);
    std::atomic<int> pid{0};
    bool interrupted = false;
    std::thread watch([&] {
        interrupted = when_the_package_has(user("update/v0.2.28/" + std::string(kUpdatePackage)), 4096, [&] {
            while (pid == 0) std::this_thread::yield();
            ::kill(pid, SIGINT);
        });
    });
    const UpdateRun r = start(release, "v0.2.27", {"--self-update", "install"}, {}, &pid);
    watch.join();
    ASSERT_TRUE(interrupted) << r.out << r.log;
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_EQ(r.out, "vorlyn v0.2.27: v0.2.28 is out, installing\nupdate cancelled: nothing of it stays\n");
    EXPECT_TRUE(has(r.log, "update: downloading " + std::string(kUpdatePackage) + " (3 MB)\nupdate: cancelling\n"))
        << r.log;
    EXPECT_FALSE(fs::exists(user("update"))) << "no part of the package stays";
    EXPECT_TRUE(files_below(root) == before);
}

// The launcher's update box while the package stalls: Update starts the download. Pressed again (its button
// now cancels), it cancels the download; left running, the run ends all the same, at once, and the download
// with it. Neither leaves any part of the package behind, and the old program stays as it was.
TEST_F(UpdateProgram, TheLauncherCancelsAStalledDownloadAndItsEndDoesNotWaitForIt) {
    ReleaseServer release(release_zip("v0.2.28", 3 << 20));
    release.package_stall = 4096;
    test::write_text(ini(), "[game]\ndata = " + game.root() + "\ndata_check = off\n[launcher]\nshow = on\n"
                            "[network]\nenabled = off\ncrash_reports = off\n");
    const auto before = files_below(root);
    // Up four times reaches the update box's row, Left its first button (Update), Enter presses it.
    const std::string update = "launcher+10:Up,launcher+12:Up,launcher+14:Up,launcher+16:Up,launcher+18:Left,"
                               "launcher+20:Enter";
    const std::string gate = dir.file("quit");
    struct Case {
        const char* what;
        std::string keys;
        bool gated;  // the run ends once the package's part is on disk, else after its pictures
    };
    const Case cases[] = {{"cancelled", update + ",launcher+40:Enter", false}, {"left to the run's end", update, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.file("home"));
        std::vector<std::string> env = {"VL_KEY_SCRIPT=" + c.keys, "VL_LAUNCHER_CHECK_WAIT=1"};
        // The picture limit of the gated run is only a last resort.
        env.push_back(c.gated ? "VL_QUIT_GATE=" + gate : "VL_QUIT_AFTER_PICTURES=50");
        if (c.gated) env.push_back("VL_QUIT_AFTER_PICTURES=6000");
        bool ended = false;
        std::thread watch([&] {
            if (c.gated)
                ended = when_the_package_has(user("update/v0.2.28/" + std::string(kUpdatePackage)), 4096,
                                             [&] { test::write_text(gate, ""); });
        });
        const UpdateRun r = start(release, "v0.2.27", {}, env);
        watch.join();
        fs::remove(gate);
        EXPECT_EQ(r.status, 0) << r.log;
        if (c.gated) EXPECT_TRUE(ended) << r.log;
        size_t at = test::after(r.log, "launcher: update notice: v0.2.28 is out (this is v0.2.27)", 0);
        at = test::after(r.log, "vorlyn: picture 20: key Enter down (VL_KEY_SCRIPT)\nupdate: starting\n", at);
        at = test::after(r.log, "update: cancelling\n", at);
        EXPECT_FALSE(fs::exists(user("update"))) << "no part of the package stays\n" << r.log;
        EXPECT_TRUE(files_below(root) == before);
    }
}

TEST_F(UpdateProgram, ABadSignatureIsRefusedAndTheOldProgramStays) {
    ReleaseServer release(release_zip("v0.2.28", 0));
    release.signature = test::SigningKey().sign(release.manifest);
    const auto before = files_below(root);
    const UpdateRun r = start(release, "v0.2.27", {"--self-update", "install"});
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_EQ(r.out, "vorlyn v0.2.27: v0.2.28 is out, installing\nupdate failed: the manifest's signature does not verify\n");
    EXPECT_TRUE(has(r.log, "update: update failed: the manifest's signature does not verify\n")) << r.log;
    EXPECT_EQ(release.asked("/manifest"), 1u);
    EXPECT_EQ(release.asked("/package"), 0u) << "nothing is downloaded past a signature that does not verify";
    EXPECT_TRUE(files_below(root) == before) << "the old program stays as it was";
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir.path())) beside.push_back(e.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"home", "vorlyn", "vorlyn.ini"})) << "no copy is made beside it";
    EXPECT_FALSE(fs::exists(journal()));
}

}  // namespace
}  // namespace vl
