// The release check: version order, release notes, the package of this platform, the answer of a
// loopback release feed, the seven-day cache that stands in for a failed check, and the start-up rules.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/config.h"
#include "fixtures/http_server.h"
#include "fixtures/release_kit.h"
#include "fixtures/temp_dir.h"
#include "service/release_check.h"

namespace vl {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::HttpServer;
using test::read_text;
using test::ScopedEnv;
using test::TempDir;
using test::write_text;

// Set at namespace scope, so it is in place before the tests run: requests to the loopback server
// must reach it directly even where the environment names a proxy.
const ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");

// Left writable on purpose: the cache test moves this time to age a cache file without touching
// the file.
int64_t g_now = 1700000000;
int64_t fixed_now() { return g_now; }

TEST(ReleaseCheck, ComparesVersionsAsFourNumbers) {
    // Missing numbers count as 0, a leading v or V may be absent, and text after a number or a
    // fifth number is ignored. Parts compare as numbers, so 10 beats 9 where a text comparison
    // would not. An empty part ends the reading: "v1..2" equals "v1", not 1.0.2.
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"v1.2", "v1.2.0", 0},       {"v1.10", "v1.9", 1},        {"V2", "v1.9.9.9", 1},
        {"v1.2.3-beta", "v1.2.3", 0}, {"v1.2.3.4.5", "v1.2.3.4", 0}, {"1.0", "v0.9", 1},
        {"", "v0", 0},               {"v1..2", "v1", 0},          {"v0.2.27", "v0.2.28", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        // The swapped call must give the opposite sign, which also holds for the equal rows
        // because -0 is 0.
        EXPECT_EQ(compare_versions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(ReleaseCheck, NotesPackagesAndVersionOverride) {
    // The heading is skipped, the bullet and bold marks are stripped, and the "---" rule ends the
    // notes, so "more" is not taken.
    EXPECT_EQ(release_note_lines("# Changes\n- **Faster** start\n---\nmore\n", 6), std::vector<std::string>{"Faster start"});
    // A "feat(ui): " prefix goes when it opens the line, but "fix: " behind a bullet stays.
    EXPECT_EQ(release_note_lines("feat(ui): new box\r\n* fix: typo\n  `code`  \n\n# skip\n", 6),
              (std::vector<std::string>{"new box", "fix: typo", "code"}));
    // Seven lines qualify once the blank and the heading are skipped; the limit of 6 drops "g".
    EXPECT_EQ(release_note_lines("a\nb\n\n#h\nc\nd\ne\nf\ng\n", 6), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));

    EXPECT_TRUE(platform_asset("vorlyn-linux-x86_64-0.2.28.zip"));
    // This name shares the whole platform prefix with the accepted one, so matching the prefix
    // alone would not be enough.
    EXPECT_FALSE(platform_asset("vorlyn-linux-x86_64-folder-0.2.28.zip"));
    EXPECT_FALSE(platform_asset("Vorlyn-linux-x86_64-0.2.28.zip"));
    EXPECT_FALSE(platform_asset("vorlyn-other-0.2.28.zip"));

    // The override counts only as a "v" followed by a digit; the other values leave the program
    // without a release version.
    for (const auto& [value, version] : std::vector<std::pair<const char*, const char*>>{
             {"v0.2.28", "v0.2.28"}, {"1.0", ""}, {"v", ""}, {"vx", ""}}) {
        ScopedEnv v("VL_UPDATE_VERSION", value);
        EXPECT_EQ(program_version(), version) << value;
    }
}

TEST(ReleaseCheck, ReasonsForNoCheck) {
    AppConfig config;
    // Unset first, because a feed set in the caller's environment would lift the quiet window
    // reason expected below.
    ScopedEnv url("VL_UPDATE_URL", std::nullopt);
    {
        // Has to be removed rather than emptied: the variable's presence alone makes a quiet
        // window.
        ScopedEnv quiet("VL_QUIET_WINDOW", std::nullopt);
        EXPECT_EQ(detail::release_no_check_reason(config, "v1"), "");
        EXPECT_EQ(detail::release_no_check_reason(config, ""), "a development build (no release version)");
        config.sections["network"]["update_check"] = "off";
        EXPECT_EQ(detail::release_no_check_reason(config, "v1"), "off ([network] update_check = off)");
        // Without this the "off" setting would carry over into the checks below, which are about
        // the window and the feed alone.
        config.sections.clear();
    }
    ScopedEnv quiet("VL_QUIET_WINDOW", "");
    EXPECT_EQ(detail::release_no_check_reason(config, "v1"), "a quiet test window") << "set, even empty";
    ScopedEnv feed("VL_UPDATE_URL", "http://127.0.0.1:1/x");
    EXPECT_EQ(detail::release_no_check_reason(config, "v1"), "") << "a test feed is asked from a quiet window too";
}

// The handler reads the reply through "this" at each request, so a test changes the next answer by
// assigning to it between requests. The server holds that pointer, so a Feed must stay where it
// was built. The reply is declared first, so it exists before the server starts and outlives it.
struct Feed {
    HttpReply reply;
    HttpServer server{[this](const HttpRequest&) { return reply; }};
    std::string url() const { return server.url() + "/latest"; }
};

// The version given here is what the answer is compared with, and it also goes into the User-Agent
// header.
UpdateInfo current(const char* version) {
    UpdateInfo info;
    info.current = version;
    return info;
}

TEST(ReleaseCheck, ReadsTheFeedsAnswer) {
    TempDir home;
    // The cache path lies under HOME, so this keeps the test away from the user's own cache.
    ScopedEnv h("HOME", home.path());
    Feed feed;
    const std::string base = feed.server.url();
    feed.reply.content_type = "application/json";
    feed.reply.body = test::release_answer(
        "v0.2.28", "http://example.invalid/page", "- one\n- two",
        {{"vorlyn-linux-x86_64-0.2.28.zip", "http://127.0.0.1/plain"},
         {"vorlyn-linux-x86_64-0.2.28.zip", "https://dl.invalid/a.zip"},
         {"vorlyn-linux-x86_64-0.2.28b.zip", "https://dl.invalid/b.zip"},
         {"vorlyn-update.json", "https://dl.invalid/m1"},
         {"vorlyn-update.json.sig", "https://dl.invalid/s"},
         {"vorlyn-update.json", "https://dl.invalid/m2"}});
    // The feed's address is passed as an argument instead, so the rule that offers only https
    // links stays in force although the feed itself is plain http.
    ScopedEnv url("VL_UPDATE_URL", std::nullopt);
    // Starts non-empty to show that a successful check clears it.
    std::string error = "x";
    UpdateInfo info = detail::release_check_ask(feed.url(), current("v0.2.27"), false, &error);
    EXPECT_EQ(error, "");
    // The state is 1 while a check runs, 2 once there is an answer and 3 after a failure.
    EXPECT_EQ(info.state, 2);
    EXPECT_EQ(info.latest, "v0.2.28");
    EXPECT_TRUE(info.newer);
    EXPECT_EQ(info.page_url, "") << "a page over http is not offered";
    EXPECT_EQ(info.asset_url, "https://dl.invalid/a.zip") << "http skipped, then the first package";
    EXPECT_EQ(info.manifest_url, "https://dl.invalid/m2") << "a later manifest replaces an earlier one";
    EXPECT_EQ(info.signature_url, "https://dl.invalid/s");
    EXPECT_EQ(info.notes, (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(test::read_text(home.path() + "/.vorlyn/update_check.json")) << "the blocking form keeps no cache";

    const auto requests = feed.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].header("X-GitHub-Api-Version"), "2022-11-28");
    EXPECT_EQ(requests[0].header("User-Agent"), "vorlyn/v0.2.27");

    {
        // The same answer now yields the first listed package, the http one skipped above.
        ScopedEnv test_feed("VL_UPDATE_URL", feed.url());
        info = detail::release_check_ask(feed.url(), current("v0.2.28"), false, nullptr);
        EXPECT_EQ(info.asset_url, "http://127.0.0.1/plain") << "with a test feed plain http counts";
        EXPECT_FALSE(info.newer);
    }

    // Only status 200 counts, so 201 fails even with valid JSON. "[1," breaks off after three
    // bytes, hence byte 3; "[]" parses but is no object, so the parser has no text to put in the
    // brackets. A tag without its "v" is no release version.
    const struct {
        int status;
        std::string body;
        std::string error;
    } failures[] = {
        {404, "", "HTTP 404"},
        {201, "{}", "HTTP 201"},
        {200, "[1,", "not JSON (value expected at byte 3)"},
        {200, "[]", "not JSON ()"},
        {200, "{\"tag_name\":\"0.2.28\"}", "no release version in the answer"},
    };
    for (const auto& f : failures) {
        feed.reply.status = f.status;
        feed.reply.body = f.body;
        info = detail::release_check_ask(feed.url(), current("v0.2.27"), false, &error);
        EXPECT_EQ(error, f.error);
        EXPECT_EQ(info.state, 3);
        EXPECT_EQ(info.latest, "");
        EXPECT_FALSE(info.newer);
    }
    info = detail::release_check_ask("http://127.0.0.1:" + std::to_string(test::refused_port()) + "/x",
                                     current("v1"), false, &error);
    EXPECT_EQ(info.state, 3);
    EXPECT_FALSE(error.empty()) << "the transport's text";
}

TEST(ReleaseCheck, CacheStandsInForSevenDays) {
    TempDir home;
    ScopedEnv h("HOME", home.path());
    ScopedEnv url("VL_UPDATE_URL", std::nullopt);
    // The clock is shared by the whole process, so it is put back at the end of this test;
    // otherwise later tests would run at the fixed time.
    detail::release_check_clock(fixed_now);
    Feed feed;
    // The second asset is neither a package nor a link, yet it must appear in the cache file:
    // assets are stored unfiltered and chosen again on reading.
    feed.reply.body = test::release_answer("v0.3.0", "https://example.invalid/r", "# Notes\nBetter \"quotes\"",
                                           {{"vorlyn-linux-x86_64-0.3.0.zip", "https://dl.invalid/p.zip"}, {"x", "y"}});
    const std::string cache = home.path() + "/.vorlyn/update_check.json";
    UpdateInfo info = detail::release_check_ask(feed.url(), current("v0.2.0"), true, nullptr);
    EXPECT_EQ(info.state, 2);
    EXPECT_FALSE(info.from_cache);
    EXPECT_EQ(read_text(cache).value_or(""),
              "{\n  \"checked\": 1700000000,\n  \"url\": \"" + feed.url() +
                  "\",\n  \"release\": {\"tag_name\": \"v0.3.0\", \"html_url\": \"https://example.invalid/r\",\n"
                  "    \"body\": \"# Notes\\nBetter \\\"quotes\\\"\",\n    \"assets\": [\n"
                  "      {\"name\": \"vorlyn-linux-x86_64-0.3.0.zip\", \"browser_download_url\": \"https://dl.invalid/p.zip\"},\n"
                  "      {\"name\": \"x\", \"browser_download_url\": \"y\"}]}\n}\n");

    // From here the feed fails, so a state of 2 can only come from the cache.
    feed.reply.status = 500;
    const struct {
        int64_t age;
        // Both limits are inclusive. Seven days are 7 * 86400 = 604800 seconds, so one second more
        // is too old. A negative age is a cache dated ahead of the clock, accepted up to 300
        // seconds.
        bool used;
    } ages[] = {{604800, true}, {604801, false}, {-300, true}, {-301, false}, {0, true}};
    for (const auto& a : ages) {
        g_now = 1700000000 + a.age;
        info = detail::release_check_ask(feed.url(), current("v0.2.0"), true, nullptr);
        EXPECT_EQ(info.state, a.used ? 2 : 3) << a.age;
        EXPECT_EQ(info.from_cache, a.used) << a.age;
        EXPECT_EQ(info.latest, a.used ? "v0.3.0" : "") << a.age;
        EXPECT_EQ(info.asset_url, a.used ? "https://dl.invalid/p.zip" : "") << a.age;
    }
    // Back to age 0, so that only the differing address can rule the cache out.
    g_now = 1700000000;
    info = detail::release_check_ask(feed.url() + "?other", current("v0.2.0"), true, nullptr);
    EXPECT_EQ(info.state, 3) << "a cache of another feed is not used";
    // A failed check leaves the cache as it was.
    EXPECT_NE(read_text(cache).value_or("").find("\"checked\": 1700000000"), std::string::npos);

    write_text(cache, "{\"checked\":1700000000,\"url\":\"" + feed.url() + "\",\"release\":{\"tag_name\":\"x\"}}");
    EXPECT_EQ(detail::release_check_ask(feed.url(), current("v0.2.0"), true, nullptr).state, 3) << "no release in it";
    // A time no 64-bit count of seconds holds is no time: the cache is not used.
    for (const char* checked : {"1e30", "-1e30", "1.7e308"}) {
        // These parse as finite doubles but lie far beyond the int64_t range of about 9.2e18,
        // where an unchecked conversion would be undefined behaviour.
        write_text(cache, std::string("{\"checked\":") + checked + ",\"url\":\"" + feed.url() +
                              "\",\"release\":{\"tag_name\":\"v0.3.0\"}}");
        EXPECT_EQ(detail::release_check_ask(feed.url(), current("v0.2.0"), true, nullptr).state, 3) << checked;
    }
    detail::release_check_clock(nullptr);
}

TEST(ReleaseCheck, StartsOnceInTheBackground) {
    TempDir home;
    ScopedEnv h("HOME", home.path());
    Feed feed;
    // Keeps the first check in state 1 long enough for the snapshot and the second start to fall
    // inside it.
    feed.reply.delay_ms = 200;
    feed.reply.body = test::release_answer("v9.0.0", "https://example.invalid/r", "", {});
    // Without a release version the check would be declined as a development build.
    ScopedEnv version("VL_UPDATE_VERSION", "v1.0.0");
    ScopedEnv url("VL_UPDATE_URL", feed.url());
    AppConfig config;
    testing::internal::CaptureStderr();
    update_check_start(config);
    const UpdateInfo checking = update_info();
    update_check_start(config);
    EXPECT_EQ(checking.state, 1);
    EXPECT_EQ(checking.current, "v1.0.0");
    UpdateInfo done = update_info();
    // Waits at least 60 seconds (6000 * 10 ms) before giving up, and stops as soon as the state
    // leaves 1.
    for (int i = 0; i < 6000 && done.state == 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done = update_info();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(done.state, 2);
    EXPECT_TRUE(done.newer);
    EXPECT_EQ(feed.server.request_count(), 1u) << "a second start does nothing";
    EXPECT_NE(log.find("update: newest release v9.0.0, this is v1.0.0: a newer one ("), std::string::npos) << log;
}

}  // namespace
}  // namespace vl
