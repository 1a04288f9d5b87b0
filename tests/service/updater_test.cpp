// The self-update against a loopback release server with a key pair made for the test: the whole way from
// the command line to the swapped install root and its journal, every refusal (each leaving the install
// untouched), and the journal's start count, confirmation, clean-up and roll-back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "fixtures/http_server.h"
#include "fixtures/release_kit.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_writer.h"
#include "service/update_journal.h"
#include "service/updater.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::HttpRequest;
using test::HttpServer;
using test::read_text;
using test::ScopedEnv;
using test::TempDir;
using test::write_text;

const ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");
const char* const kPackage = "vorlyn-linux-x86_64-0.2.28.zip";

std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        files[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? read_text(e.path().string()).value_or("?") : "/";
    return files;
}

std::string package_zip(const std::string& top = "vorlyn-0.2.28/") {
    test::ZipWriter z;
    z.add(top + "bin/vorlyn", "new program");
    z.add(top + "share/notes.txt", "new notes");
    z.finish();
    return z.bytes();
}

// A release server: the feed's answer, the manifest, its signature and the package, each replaceable.
struct Release {
    test::SigningKey key;
    std::string package = package_zip();
    std::string manifest;
    std::string signature;
    int package_status = 200;
    int64_t package_stall = -1;  // 0 or more: that many bytes of the package, then nothing
    int manifest_status = 200;
    HttpServer server{[this](const HttpRequest& r) {
        HttpReply reply;
        reply.content_type = "application/octet-stream";
        if (r.path == "/feed") {
            reply.body = test::release_answer("v0.2.28", "https://example.invalid/r", "- better",
                                              {{kPackage, url("/pkg")},
                                               {"vorlyn-update.json", url("/manifest")},
                                               {"vorlyn-update.json.sig", url("/sig")}});
        } else if (r.path == "/manifest") {
            reply.status = manifest_status;
            reply.body = manifest;
        } else if (r.path == "/sig") {
            reply.body = signature;
        } else if (r.path == "/pkg") {
            reply.status = package_status;
            reply.body = package;
            reply.stall_after = package_stall;
        } else {
            reply.status = 404;
        }
        return reply;
    }};

    Release() { sign(manifest_for("v0.2.28", std::to_string(package.size()), "\"" + test::sha512_hex(package) + "\"")); }
    std::string url(const std::string& path) const { return server.url() + path; }
    static std::string manifest_for(const std::string& version, const std::string& size, const std::string& sha,
                                    const std::string& name = kPackage) {
        return "{\"version\":\"" + version + "\",\"files\":[{\"name\":\"other.zip\",\"size\":1,\"sha512\":\"00\"},"
               "{\"name\":\"" + name + "\",\"size\":" + size + ",\"sha512\":" + sha + "}]}";
    }
    void sign(const std::string& m) {
        manifest = m;
        signature = key.sign(m);
    }
    UpdateInfo info() const {
        UpdateInfo i;
        i.current = "v0.2.27";
        i.latest = "v0.2.28";
        i.asset_name = kPackage;
        i.asset_url = url("/pkg");
        i.manifest_url = url("/manifest");
        i.signature_url = url("/sig");
        i.newer = true;
        return i;
    }
};

// A temporary home and install root with the environment the updater reads.
struct Install {
    TempDir dir;
    std::string root = dir.file("opt/vorlyn");
    ScopedEnv home{"HOME", dir.file("home")};
    ScopedEnv version{"VL_UPDATE_VERSION", "v0.2.27"};
    ScopedEnv root_env{"VL_UPDATE_ROOT", root};
    ScopedEnv url{"VL_UPDATE_URL", std::nullopt};
    ScopedEnv key{"VL_UPDATE_KEY", std::nullopt};
    ScopedEnv no_restart{"VL_UPDATE_NO_RESTART", std::nullopt};

    Install() {
        write_text(root + "/bin/vorlyn", "old program");
        write_text(root + "/share/notes.txt", "old notes");
        updater_reset();
    }
    std::string journal() const { return dir.file("home/.vorlyn/update/pending.json"); }
};

UpdaterStatus wait_done() {
    UpdaterStatus s = updater_status();
    for (int i = 0; i < 6000 && s.state == 1; ++i) {  // a minute: only a worker that hangs reaches it
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = updater_status();
    }
    return s;
}

TEST(SelfUpdate, InstallsASignedReleaseFromTheCommandLine) {
    Install in;
    Release rel;
    ScopedEnv url("VL_UPDATE_URL", rel.url("/feed"));
    ScopedEnv key("VL_UPDATE_KEY", rel.key.public_hex());
    // A link left where the package goes is not written through.
    const std::string work = in.dir.file("home/.vorlyn/update/v0.2.28");
    write_text(in.dir.file("elsewhere"), "mine");
    fs::create_directories(work);
    fs::create_symlink(in.dir.file("elsewhere"), work + "/" + kPackage);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = self_update_cli("install");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << out << err;
    EXPECT_EQ(out, "vorlyn v0.2.27: v0.2.28 is out, installing\nv0.2.28 is installed in " + in.root +
                       ": start vorlyn again\n");
    EXPECT_NE(err.find("update: downloading " + std::string(kPackage) + " (0 MB)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("update: v0.2.28 installed in " + in.root + " (1 files replaced or added)\n"), std::string::npos);

    EXPECT_EQ(read_text(in.root + "/bin/vorlyn"), "new program");
    EXPECT_TRUE((fs::status(in.root + "/bin/vorlyn").permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(read_text(in.root + ".vorlyn-old/bin/vorlyn"), "old program");
    EXPECT_FALSE(fs::exists(in.dir.file("opt/.vorlyn.vorlyn-new")));
    EXPECT_EQ(read_text(in.journal()), "{\n  \"from\": \"v0.2.27\",\n  \"to\": \"v0.2.28\",\n  \"root\": \"" + in.root +
                                           "\",\n  \"starts\": 0,\n  \"ok\": false,\n  \"files\": [\n    [\"" + in.root +
                                           "\", \"" + in.root + ".vorlyn-old\"]]\n}\n");
    EXPECT_EQ(read_text(in.dir.file("elsewhere")), "mine");
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_empty(work)) << "the package and its unpacked folder go";

    const UpdaterStatus s = updater_status();
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.stage, "v0.2.28 is installed");
    EXPECT_EQ(s.size, static_cast<int64_t>(rel.package.size()));
    EXPECT_FALSE(updater_start(rel.info())) << "none after one has installed in this run";
    EXPECT_EQ(updater_status().stage, "v0.2.28 is installed");
}

TEST(SelfUpdate, RefusesAndLeavesTheInstallAlone) {
    Install in;
    Release rel;
    const auto before = snapshot(in.root);
    const std::string good = rel.manifest;
    const std::string size = std::to_string(rel.package.size());
    const std::string sha = "\"" + test::sha512_hex(rel.package) + "\"";
    std::string wrong_sha = test::sha512_hex(rel.package);
    wrong_sha[0] = wrong_sha[0] == '0' ? '1' : '0';

    struct Case {
        const char* what;
        std::string detail;
        std::function<void(Release&, UpdateInfo&, std::optional<ScopedEnv>&)> arrange;
    };
    const std::vector<Case> cases = {
        {"no package", "the release has no package for this system", [](Release&, UpdateInfo& i, auto&) { i.asset_url.clear(); }},
        {"no signature", "the release has no signed manifest (vorlyn-update.json)",
         [](Release&, UpdateInfo& i, auto&) { i.signature_url.clear(); }},
        {"tag with a folder", "the release's tag or package name is not a plain file name",
         [](Release&, UpdateInfo& i, auto&) { i.latest = "v1/../../x"; }},
        {"key of 63 digits", "no public key",
         [](Release& r, UpdateInfo&, auto& k) { k.emplace("VL_UPDATE_KEY", r.key.public_hex().substr(1)); }},
        {"key of 65 digits", "no public key",
         [](Release& r, UpdateInfo&, auto& k) { k.emplace("VL_UPDATE_KEY", r.key.public_hex() + "0"); }},
        {"key with a letter", "no public key",
         [](Release& r, UpdateInfo&, auto& k) { k.emplace("VL_UPDATE_KEY", "g" + r.key.public_hex().substr(1)); }},
        {"key without a test feed", "no public key", [](Release&, UpdateInfo&, auto&) {}},
        {"empty signature", "the signature is not 64 bytes (0)", [](Release& r, UpdateInfo&, auto&) { r.signature.clear(); }},
        {"long signature", "the signature is not 64 bytes (128)",
         [](Release& r, UpdateInfo&, auto&) { r.signature += r.signature; }},
        {"manifest changed after signing", "the manifest's signature does not verify",
         [](Release& r, UpdateInfo&, auto&) { r.manifest += " "; }},
        {"other signer", "the manifest's signature does not verify",
         [](Release& r, UpdateInfo&, auto&) { r.signature = test::SigningKey().sign(r.manifest); }},
        {"manifest 404", "could not download the release's manifest (HTTP 404)",
         [](Release& r, UpdateInfo&, auto&) { r.manifest_status = 404; }},
        {"not JSON", "the manifest is not JSON (value expected at byte 0)", [](Release& r, UpdateInfo&, auto&) { r.sign(""); }},
        {"version without its letter", "the manifest is for 0.2.28, not v0.2.28",
         [&](Release& r, UpdateInfo&, auto&) { r.sign(Release::manifest_for("0.2.28", size, sha)); }},
        {"not listed", std::string("the manifest does not list ") + kPackage,
         [&](Release& r, UpdateInfo&, auto&) { r.sign(Release::manifest_for("v0.2.28", size, sha, "x.zip")); }},
        {"size as text", std::string("the manifest's entry for ") + kPackage + " has no size / sha512",
         [&](Release& r, UpdateInfo&, auto&) { r.sign(Release::manifest_for("v0.2.28", "\"" + size + "\"", sha)); }},
        {"short digest", std::string("the manifest's entry for ") + kPackage + " has no size / sha512",
         [&](Release& r, UpdateInfo&, auto&) { r.sign(Release::manifest_for("v0.2.28", size, "\"abcd\"")); }},
        {"size differs", std::string(kPackage) + " is " + size + " bytes, the manifest says " + size + "1",
         [&](Release& r, UpdateInfo&, auto&) { r.sign(Release::manifest_for("v0.2.28", size + "1", sha)); }},
        {"package longer than the manifest says", std::string("could not download ") + kPackage + " (answer larger than " +
             std::to_string(rel.package.size() - 1) + " bytes (curl 63))",
         [&](Release& r, UpdateInfo&, auto&) {
             r.sign(Release::manifest_for("v0.2.28", std::to_string(r.package.size() - 1), sha));
         }},
        {"digest differs (a size of x.9 reads as x)",
         std::string(kPackage) + "'s SHA-512 is not the manifest's (" + test::sha512_hex(rel.package).substr(0, 16) + "...)",
         [&](Release& r, UpdateInfo&, auto&) { r.sign(Release::manifest_for("v0.2.28", size + ".9", "\"" + wrong_sha + "\"")); }},
        {"package 404", std::string("could not download ") + kPackage + " (HTTP 404)",
         [](Release& r, UpdateInfo&, auto&) { r.package_status = 404; }},
        {"package without a program folder", "no program folder in the package",
         [](Release& r, UpdateInfo&, auto&) {
             r.package = package_zip("");
             r.sign(Release::manifest_for("v0.2.28", std::to_string(r.package.size()), "\"" + test::sha512_hex(r.package) + "\""));
         }},
    };
    for (const Case& c : cases) {
        Release r;
        UpdateInfo info = r.info();
        ScopedEnv url("VL_UPDATE_URL", r.url("/feed"));
        ScopedEnv key("VL_UPDATE_KEY", r.key.public_hex());
        std::optional<ScopedEnv> key_env;
        c.arrange(r, info, key_env);
        std::optional<ScopedEnv> no_feed;
        if (std::string(c.what) == "key without a test feed") no_feed.emplace("VL_UPDATE_URL", std::nullopt);
        updater_reset();
        testing::internal::CaptureStderr();
        updater_start(info);
        const UpdaterStatus s = wait_done();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.state, 3) << c.what;
        EXPECT_EQ(s.stage, "update failed") << c.what;
        EXPECT_EQ(s.detail, c.detail) << c.what;
        EXPECT_EQ(snapshot(in.root), before) << c.what;
        EXPECT_FALSE(fs::exists(in.root + ".vorlyn-old")) << c.what;
        EXPECT_FALSE(fs::exists(in.journal())) << c.what;
        if (std::string(c.what) != "package without a program folder") {
            EXPECT_FALSE(fs::exists(fs::path(in.journal()).parent_path() / "v0.2.28")) << c.what << ": nothing stays";
        }
    }
}

TEST(SelfUpdate, AnnouncesThePackageInWholeMegabytes) {
    Install in;
    Release rel;
    ScopedEnv url("VL_UPDATE_URL", rel.url("/feed"));
    ScopedEnv key("VL_UPDATE_KEY", rel.key.public_hex());
    rel.package_status = 404;
    const std::string sha = "\"" + std::string(128, 'a') + "\"";
    for (const auto& [size, mb] : std::vector<std::pair<const char*, const char*>>{{"524287", "0"}, {"524288", "1"}, {"1572864", "2"}}) {
        rel.sign(Release::manifest_for("v0.2.28", size, sha));
        updater_reset();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(updater_start(rel.info()));
        EXPECT_EQ(wait_done().size, std::atoll(size));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("update: downloading " + std::string(kPackage) + " (" + mb + " MB)\n"), std::string::npos) << log;
    }
}

// A download cancelled while its package stalls ends there: what it downloaded goes at once (not once the worker
// gets to it), the state is back to "nothing started" and the install untouched, and the next start goes through.
// A program that is ending puts no update in place, and leaves no copy of it beside the old one.
TEST(SelfUpdate, ACancelledDownloadLeavesNothingAndAnEndingProgramPutsNoUpdateInPlace) {
    Install in;
    Release rel;
    ScopedEnv url("VL_UPDATE_URL", rel.url("/feed"));
    ScopedEnv key("VL_UPDATE_KEY", rel.key.public_hex());
    const auto before = snapshot(in.root);
    const std::string update = in.dir.file("home/.vorlyn/update");
    rel.package_stall = 100;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(updater_start(rel.info()));
    UpdaterStatus s = updater_status();
    for (int i = 0; i < 6000 && s.state == 1 && s.received < 100; ++i) {  // a minute: a worker that hangs
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = updater_status();
    }
    ASSERT_EQ(s.received, 100) << s.stage << ": " << s.detail;
    EXPECT_EQ(s.stage, "downloading " + std::string(kPackage) + " (0 MB)");
    EXPECT_TRUE(fs::is_regular_file(update + "/v0.2.28/" + kPackage));
    EXPECT_TRUE(updater_can_cancel());
    ASSERT_TRUE(updater_cancel());
    EXPECT_FALSE(fs::exists(update)) << "what it downloaded goes at once";
    EXPECT_FALSE(updater_can_cancel());
    EXPECT_FALSE(updater_cancel()) << "once";
    s = wait_done();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.state, 0) << s.detail;
    EXPECT_EQ(s.stage, "update cancelled");
    EXPECT_NE(log.find("update: cancelling\nupdate: update cancelled\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(update));
    EXPECT_EQ(snapshot(in.root), before);

    rel.package_stall = -1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(updater_start(rel.info()));
    s = wait_done();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.state, 2) << s.detail;
    EXPECT_EQ(read_text(in.root + "/bin/vorlyn"), "new program");
    EXPECT_FALSE(updater_cancel()) << "nothing to cancel once installed";

    Install ending;
    ScopedEnv ending_url("VL_UPDATE_URL", rel.url("/feed"));
    ScopedEnv ending_key("VL_UPDATE_KEY", rel.key.public_hex());
    const auto old = snapshot(ending.root);
    updater_shutdown();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(updater_start(rel.info()));
    s = wait_done();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.state, 3);
    EXPECT_EQ(s.detail, "the program ended before the new app was put in place") << log;
    EXPECT_EQ(snapshot(ending.root), old);
    EXPECT_FALSE(fs::exists(ending.root + ".vorlyn-old"));
    EXPECT_FALSE(fs::exists(ending.dir.file("opt/.vorlyn.vorlyn-new")));
    EXPECT_FALSE(fs::exists(ending.journal()));
    updater_reset();
}

TEST(SelfUpdate, NeedsAReleaseBuildAndAWritableFolder) {
    Install in;
    std::string reason;
    {
        ScopedEnv dev("VL_UPDATE_VERSION", "dev");
        updater_reset();
        EXPECT_FALSE(updater_can_install(&reason));
        EXPECT_EQ(reason, "a development build");
    }
    updater_reset();
    ScopedEnv root("VL_UPDATE_ROOT", in.dir.file("a-file/vorlyn"));
    write_text(in.dir.file("a-file"), "not a folder");
    EXPECT_FALSE(updater_can_install(&reason));
    EXPECT_EQ(reason, "this user cannot write to " + in.dir.file("a-file"));
    Release rel;
    EXPECT_FALSE(updater_start(rel.info()));
    EXPECT_EQ(updater_status().detail, reason);
    updater_reset();
    ScopedEnv back("VL_UPDATE_ROOT", in.root);
    EXPECT_TRUE(updater_can_install(&reason));
    EXPECT_EQ(reason, "");
    EXPECT_FALSE(fs::exists(in.dir.file("opt/.vorlyn-update-probe")));
}

Journal installed_journal(const Install& in, int starts) {
    write_text(in.root + ".vorlyn-old/bin/vorlyn", "old program");
    write_text(in.root + "/bin/vorlyn", "new program");
    write_text(in.dir.file("home/.vorlyn/update/v0.2.28/x/left"), "over");
    Journal j;
    j.from = "v0.2.27";
    j.to = "v0.2.28";
    j.root = in.root;
    j.starts = starts;
    j.files.push_back({in.root, in.root + ".vorlyn-old"});
    return j;
}

TEST(UpdateJournal, CountsStartsThenRollsBack) {
    Install in;
    ScopedEnv version("VL_UPDATE_VERSION", "v0.2.28");
    ScopedEnv no_restart("VL_UPDATE_NO_RESTART", "");
    ASSERT_TRUE(save_journal(installed_journal(in, 0)));
    testing::internal::CaptureStderr();
    updater_startup();
    updater_startup();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("update: v0.2.28, start 1 after the update from v0.2.27\n"), std::string::npos) << log;
    EXPECT_NE(log.find("update: v0.2.28, start 2 after the update from v0.2.27\n"), std::string::npos) << log;
    Journal j;
    ASSERT_TRUE(load_journal(j));
    EXPECT_EQ(j.starts, 2);

    GTEST_FLAG_SET(death_test_style, "fast");  // the child rolls back this test's own folders
    EXPECT_EXIT(updater_startup(), testing::ExitedWithCode(0),
                "update: v0.2.28 did not run 2 times: back to v0.2.27\n(.|\n)*update: rolled back \\(no restart\\)");
    EXPECT_EQ(read_text(in.root + "/bin/vorlyn"), "old program");
    EXPECT_FALSE(fs::exists(in.root + ".vorlyn-old"));
    EXPECT_FALSE(fs::exists(in.journal()));
}

// A roll-back whose old copy is gone reports its first error, neither restarts nor ends the program, and
// drops the journal: the next start does not try again.
TEST(UpdateJournal, AFailedRollBackIsReportedOnceAndNotTriedAgain) {
    Install in;
    ScopedEnv version("VL_UPDATE_VERSION", "v0.2.28");
    ScopedEnv no_restart("VL_UPDATE_NO_RESTART", "");
    ASSERT_TRUE(save_journal(installed_journal(in, 2)));
    fs::remove_all(in.root + ".vorlyn-old");
    testing::internal::CaptureStderr();
    updater_startup();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("update: v0.2.28 did not run 2 times: back to v0.2.27\n"), std::string::npos) << log;
    EXPECT_NE(log.find("update: the roll back failed: could not put back " + in.root + ": "), std::string::npos) << log;
    EXPECT_EQ(log.find("rolled back"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(in.journal()));
    testing::internal::CaptureStderr();
    updater_startup();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("update: "), std::string::npos) << log;
}

// A restart into a root without the program only says so; nothing else happens.
TEST(UpdateJournal, ARestartWithoutTheProgramIsOnlyLogged) {
    TempDir dir;
    ScopedEnv root("VL_UPDATE_ROOT", dir.path());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(updater_restart());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "update: restart " + dir.path() + ": could not start it\n");
}

TEST(UpdateJournal, ReadsWhatItWrote) {
    Install in;
    write_text(in.journal(), "{\"to\":\"v0.2.28\",\"starts\":1.9,\"ok\":\"yes\",\"files\":[[\"a\",\"b\"],[\"c\"],[1,\"d\"],\"e\"]}");
    Journal j;
    ASSERT_TRUE(load_journal(j));
    EXPECT_EQ(j.starts, 1);
    EXPECT_FALSE(j.ok);
    ASSERT_EQ(j.files.size(), 2u);
    EXPECT_EQ(j.files[1].target, "");
    EXPECT_EQ(j.files[1].aside, "d");
    for (const char* text : {"", "[]", "{\"from\":\"v1\"}", "{\"to\":7}"}) {
        write_text(in.journal(), text);
        EXPECT_FALSE(load_journal(j)) << text;
    }
    Journal round = installed_journal(in, 3);
    round.ok = true;
    round.files.push_back({"", "x \"quoted\""});
    ASSERT_TRUE(save_journal(round));
    Journal back;
    ASSERT_TRUE(load_journal(back));
    EXPECT_EQ(journal_text(back), journal_text(round));
}

TEST(UpdateJournal, CleansUpConfirmedUpdatesOnly) {
    Install in;
    // A journal for another version is left as it is.
    ASSERT_TRUE(save_journal(installed_journal(in, 1)));
    const std::string text = read_text(in.journal()).value();
    testing::internal::CaptureStderr();
    updater_startup();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "update: the journal is for v0.2.28, this is v0.2.27: left as it is\n"),
              std::string::npos);
    EXPECT_EQ(read_text(in.journal()), text);
    EXPECT_EQ(self_update_cli("finish"), 0);
    EXPECT_EQ(read_text(in.journal()), text) << "finish does nothing for another version";

    // Confirmed at the start of any version: the old copy and the work folder go, then the journal.
    Journal ok = installed_journal(in, 0);
    ok.ok = true;
    ok.files.push_back({"", in.dir.file("home/keep-me")});  // not a copy beside the root: never removed
    write_text(in.dir.file("home/keep-me/file"), "mine");
    ASSERT_TRUE(save_journal(ok));
    testing::internal::CaptureStderr();
    updater_startup();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("update: v0.2.28 runs: the old files are gone\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(in.root + ".vorlyn-old"));
    EXPECT_FALSE(fs::exists(in.dir.file("home/.vorlyn/update/v0.2.28")));
    EXPECT_FALSE(fs::exists(in.journal()));
    EXPECT_EQ(read_text(in.dir.file("home/keep-me/file")), "mine");
    EXPECT_EQ(read_text(in.root + "/bin/vorlyn"), "new program");
}

TEST(UpdateJournal, ConfirmsOncePerRun) {
    Install in;
    ScopedEnv version("VL_UPDATE_VERSION", "v0.2.28");
    ASSERT_TRUE(save_journal(installed_journal(in, 1)));
    testing::internal::CaptureStderr();
    updater_started_ok();
    for (int i = 0; i < 6000 && fs::exists(in.journal()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(in.journal()));
    EXPECT_FALSE(fs::exists(in.root + ".vorlyn-old"));
    ASSERT_TRUE(save_journal(installed_journal(in, 1)));
    updater_started_ok();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::exists(in.journal())) << "the second call does nothing";
    EXPECT_EQ(self_update_cli("finish"), 0);
    EXPECT_FALSE(fs::exists(in.journal())) << "finish confirms the running version";
}

TEST(UpdateJournal, CommandLineWords) {
    Install in;
    ScopedEnv dev("VL_UPDATE_VERSION", "dev");
    testing::internal::CaptureStderr();
    EXPECT_EQ(self_update_cli("bogus"), 1);
    EXPECT_EQ(self_update_cli(""), 1);
    EXPECT_EQ(self_update_cli("startup"), 0);
    EXPECT_EQ(self_update_cli("finish"), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("--self-update: install | startup | finish, not bogus\n"), std::string::npos) << log;
    EXPECT_NE(log.find("update: no answer: a development build (no release version)\n"), std::string::npos) << log;
}

TEST(UpdateJournal, FreeNamesSkipWhatCannotGo) {
    TempDir dir;
    const std::string base = dir.file("app");
    EXPECT_EQ(free_name(base, ".vorlyn-old"), base + ".vorlyn-old");
    write_text(base + ".vorlyn-old/f", "x");
    EXPECT_EQ(free_name(base, ".vorlyn-old"), base + ".vorlyn-old") << "what is there is removed";
    EXPECT_FALSE(fs::exists(base + ".vorlyn-old"));
    EXPECT_TRUE(plain_name("v0.2.28-rc.1"));
    for (const char* bad : {"", ".", "..", "v1/x", "v1\\x", "a b"}) EXPECT_FALSE(plain_name(bad)) << bad;
}

}  // namespace
}  // namespace vl
