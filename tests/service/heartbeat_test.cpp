// The heartbeat against a loopback server: its first beat once a server and a state are known, its body and
// headers, a failing server said once and its recovery said once, the pull-forward rule of state changes,
// and shut-down with and without a request in flight. Also the machine hello: once per server text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "config/config.h"
#include "data/json.h"
#include "fixtures/http_server.h"
#include "fixtures/temp_dir.h"
#include "service/heartbeat.h"
#include "service/keychip.h"
#include "service/presence.h"

namespace vl {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::HttpServer;
using test::ScopedEnv;

const ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");
constexpr int64_t kSecond = 1000000000;

// Waits (without asserting any time) until the heartbeat has `n` beats back; false after a minute.
bool await_beats(const Heartbeat& hb, uint64_t n) {
    for (int i = 0; i < 6000 && hb.beats() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return hb.beats() >= n;
}

// Waits (without asserting any time) until the server has seen `n` requests; false after a minute.
bool await_requests(const HttpServer& server, size_t n) {
    for (int i = 0; i < 6000 && server.request_count() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return server.request_count() >= n;
}

TEST(Heartbeat, StateChangesComeSoonButNotTooSoon) {
    const int64_t beat = 100 * kSecond, regular = beat + 60 * kSecond;
    EXPECT_EQ(heartbeat_due_after_change(beat + 3 * kSecond, beat, regular), beat + 10 * kSecond);
    EXPECT_EQ(heartbeat_due_after_change(beat + 30 * kSecond, beat, regular), beat + 30 * kSecond);
    EXPECT_EQ(heartbeat_due_after_change(beat + 3 * kSecond, beat, beat + 5 * kSecond), beat + 5 * kSecond)
        << "the regular schedule is never pushed back";
}

TEST(Heartbeat, Body) {
    EXPECT_EQ(heartbeat_body("v1.2", "menu", true, "1234", 60),
              "{\"version\":\"v1.2\",\"platform\":\"linux\",\"state\":\"menu\",\"access_code\":\"1234\",\"interval_s\":60}");
    EXPECT_EQ(heartbeat_body("v1.2", "race", false, "1234", 15),
              "{\"version\":\"v1.2\",\"platform\":\"linux\",\"state\":\"race\",\"interval_s\":15}");
    EXPECT_EQ(heartbeat_body("v", "menu", true, "", 60).find("access_code"), std::string::npos);
}

// VL_HEARTBEAT_SECONDS: leading decimal digits of 1 or more, up to what the 32-bit period holds, become the
// period; anything else leaves the one before (each row starts from 15). The start-up's presence step is
// done once per process, so the rows run in a child and leave this process as it was.
TEST(HeartbeatDeathTest, PeriodFromTheEnvironment) {
    struct Case {
        const char* value;
        double period;
    };
    const Case cases[] = {
        {"30", 30},          {"100000", 100000}, {"2147483647", 2147483647.0}, {"45s", 45},
        {"0", 15},           {"-5", 15},         {"abc", 15},                  {"", 15},
        {"2147483648", 15},  {"99999999999999999999", 15},
    };
    EXPECT_EXIT(
        {
            const AppConfig config;
            int wrong = 0;
            for (const Case& c : cases) {
                {
                    ScopedEnv start("VL_HEARTBEAT_SECONDS", "15");
                    heartbeat_init(config, true);
                }
                ScopedEnv env("VL_HEARTBEAT_SECONDS", c.value);
                heartbeat_init(config, true);
                if (heartbeat_plan().period == c.period) continue;
                std::fprintf(stderr, "\"%s\" gives %.0f, not %.0f\n", c.value, heartbeat_plan().period, c.period);
                ++wrong;
            }
            std::exit(wrong == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Heartbeat, FirstBeatOnceServerAndStateAreKnownThenStops) {
    HttpServer server([](const HttpRequest&) {
        HttpReply r;
        r.content_type = "application/json";
        r.body = "{}";
        return r;
    });
    testing::internal::CaptureStderr();
    {
        Heartbeat hb;
        hb.init(true, 60);
        hb.server(server.url() + "///", false, "VLP-AAAA-BBBB-CCCC-DDDD", "11112222333344445555");
        EXPECT_TRUE(hb.running());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(server.request_count(), 0u) << "no beat before a first state";
        hb.state("launcher", false);
        ASSERT_TRUE(await_beats(hb, 1));
        hb.stop();
        EXPECT_FALSE(hb.running());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const HttpRequest beat = server.requests()[0];
    EXPECT_EQ(beat.method, "POST");
    EXPECT_EQ(beat.path, "/vorlyn/heartbeat");
    EXPECT_EQ(beat.header("Content-Type"), "application/json");
    EXPECT_EQ(beat.header("User-Agent"), "vorlyn");
    EXPECT_EQ(beat.header("X-Vorlyn-Client"), "VLP-AAAA-BBBB-CCCC-DDDD");
    EXPECT_NE(beat.body.find("\"state\":\"launcher\",\"interval_s\":60}"), std::string::npos) << beat.body;
    EXPECT_EQ(beat.body.find("access_code"), std::string::npos) << "no card in";
    EXPECT_EQ(log, "vorlyn: heartbeat to " + server.url() + " (every 60 s, state launcher)\n");
}

TEST(Heartbeat, AFailingServerIsSaidOnceAndItsRecoveryOnce) {
    std::atomic<int> served{0};
    HttpServer server([&](const HttpRequest&) {
        HttpReply r;
        r.status = ++served <= 2 ? 503 : 200;
        return r;
    });
    testing::internal::CaptureStderr();
    Heartbeat hb;
    hb.init(true, 1);
    hb.state("menu", true);
    hb.server(server.url(), false, "K", "11112222333344445555");
    ASSERT_TRUE(await_beats(hb, 4));
    hb.stop();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "vorlyn: heartbeat to " + server.url() + " failed: HTTP 503 (said once)\n" +
                       "vorlyn: heartbeat to " + server.url() + " works again (every 1 s, state menu)\n");
    EXPECT_NE(server.requests()[0].body.find("\"access_code\":\"11112222333344445555\""), std::string::npos);
}

TEST(Heartbeat, OffOrStoppedNeverBeats) {
    HttpServer server([](const HttpRequest&) { return HttpReply{}; });
    Heartbeat off;
    off.init(false, 60);
    off.state("menu", false);
    off.server(server.url(), false, "K", "");
    EXPECT_FALSE(off.running());
    EXPECT_EQ(off.server(), server.url()) << "kept for the settings' view";

    Heartbeat stopped;
    stopped.init(true, 60);
    stopped.server(server.url(), false, "K", "");  // waits for a first state
    stopped.stop();
    stopped.state("menu", false);
    stopped.server(server.url() + "/other", false, "K", "");
    EXPECT_FALSE(stopped.running());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(Heartbeat, ShutDownDuringARequestReturnsAtOnce) {
    HttpServer server([](const HttpRequest&) {
        HttpReply r;
        r.silent = true;  // holds the request until the server goes away
        return r;
    });
    testing::internal::CaptureStderr();
    {
        Heartbeat hb;
        hb.init(true, 60);
        hb.state("race", false);
        hb.server(server.url(), false, "K", "");
        ASSERT_TRUE(await_requests(server, 1));
        hb.stop();  // would wait for the request's time-out if it joined
        EXPECT_FALSE(hb.running());
    }
    // The detached beat ends with the server, on its own reference to the record; nothing is logged.
    testing::internal::GetCapturedStderr();
}

TEST(MachineHello, SentOncePerServerText) {
    test::TempDir home;
    ScopedEnv env("HOME", home.path());
    HttpServer server([](const HttpRequest&) { return HttpReply{}; });
    AppConfig config;
    config.sections["network"]["keychip"] = "VLP-AAAA-BBBB-CCCC-9876";
    const std::string chip = keychip(config);

    machine_hello(config, server.url() + "/early", false, "1234");  // before the start-up's presence step
    heartbeat_init(config, true);
    const uint64_t done = machine_hellos_done();
    testing::internal::CaptureStderr();
    machine_hello(config, server.url() + "///", false, "11112222333344445555");
    machine_hello(config, server.url() + "///", false, "11112222333344445555");  // the same text: not again
    machine_hello(config, server.url() + "/", false, "11112222333344445555");    // another text: again
    for (int i = 0; i < 6000 && machine_hellos_done() < done + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(server.request_count(), 2u);
    const HttpRequest hello = server.requests()[0];
    EXPECT_EQ(hello.path, "/vorlyn/hello");
    EXPECT_EQ(hello.header("X-Vorlyn-Client"), chip);
    JParse parse{hello.body};
    const JVal report = parse.value(0);
    ASSERT_TRUE(parse.ok) << hello.body;
    ASSERT_TRUE(report.member("access_code"));
    EXPECT_EQ(report.member("access_code")->text, "11112222333344445555");
    EXPECT_NE(log.find("vorlyn: machine info sent to " + server.url() + " (" + std::to_string(hello.body.size()) +
                       " bytes, keychip ..." + chip.substr(chip.size() - 4) + ")\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(chip), std::string::npos) << "never the whole keychip";
}

TEST(MachineHello, FailureLines) {
    EXPECT_EQ(machine_hello_url("https://s.example///"), "https://s.example/vorlyn/hello");
    EXPECT_EQ(machine_hello_log("https://s.example", "", 404, 10, "K"),
              "vorlyn: machine info not sent to https://s.example: HTTP 404\n");
    EXPECT_EQ(machine_hello_log("https://s.example", "no response", 0, 10, "K"),
              "vorlyn: machine info not sent to https://s.example: no response\n");
}

}  // namespace
}  // namespace vl
