// The launcher's server check: the ping and the status lookup against loopback servers that answer, are
// slow, are no game server or are down; the text readers of the status answer; publishing by check number.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "fixtures/game_server.h"
#include "fixtures/http_server.h"
#include "service/server_check.h"

namespace vl {
namespace {

using test::GameServer;
using test::HttpReply;
using test::HttpRequest;
using test::HttpServer;

const std::string kCode = "58316209475831620947";

HttpReply json_reply(const std::string& body) {
    HttpReply reply;
    reply.content_type = "application/json";
    reply.body = body;
    return reply;
}

TEST(ServerCheckText, QueryEscape) {
    EXPECT_EQ(query_escape("Az09-._"), "Az09-._");
    EXPECT_EQ(query_escape("a b~/\xC3\xA9"), "a%20b%7E%2F%C3%A9");
    EXPECT_EQ(query_escape(""), "");
}

TEST(ServerCheckText, ValueStringAndBool) {
    const std::string text = "{\"x_server\": 1, \"server\" \n: \"S\\u00e9rv\\r\\\"\", \"tab\"\t: 1, \"n\":true, "
                             "\"f\": false, \"e\": \"\\ud83d\\ude00\", \"open\": \"abc\\u12";
    EXPECT_EQ(json_value(text, "missing"), -1);
    EXPECT_EQ(json_value(text, "tab"), -1) << "a tab before the colon does not match";
    std::string s = "unchanged";
    EXPECT_FALSE(json_string(text, "n", s));
    EXPECT_EQ(s, "unchanged");
    ASSERT_TRUE(json_string(text, "server", s));
    EXPECT_EQ(s, "S\xC3\xA9rvr\"") << "\\r gives the letter r";
    ASSERT_TRUE(json_string(text, "e", s));
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
    ASSERT_TRUE(json_string(text, "open", s));
    EXPECT_EQ(s, "abcu12") << "unterminated, and fewer than four bytes after the u: taken as plain bytes";
    EXPECT_EQ(json_bool(text, "n"), 1);
    EXPECT_EQ(json_bool(text, "f"), 0);
    EXPECT_EQ(json_bool(text, "server"), -1);
    EXPECT_EQ(json_bool(text, "missing"), -1);
    std::string trailing;
    EXPECT_TRUE(json_string("{\"k\": \"a\\", "k", trailing));
    EXPECT_EQ(trailing, "a\\") << "a backslash as the last byte stays";
}

TEST(ServerCheckText, FailureMessages) {
    const struct {
        std::string error;
        std::string message;
    } cases[] = {
        {"Operation timed out after 4000 milliseconds (curl 28)", "timed out (no answer in 4 s)"},
        {"The request timed out. NSURLErrorDomain -1001", "timed out (no answer in 4 s)"},
        {"Could not connect. NSURLErrorDomain -1004", "connection refused: is the server running?"},
        {"Failed to connect to 127.0.0.1 port 1: Connection refused (curl 7)",
         "connection refused: is the server running?"},
        {"Could not resolve host: nowhere.invalid (curl 6)", "server name not found (DNS)"},
        {"Empty reply from server (curl 52)", "the connection was closed (http or https?)"},
        {"SSL certificate problem (curl 60)", "TLS / certificate error (http or https?)"},
        {"URL using bad/illegal format or missing URL (curl 3)", "not a valid address"},
        {"Bad URL", "not a valid address"},
        {"WinHTTP error 12029", "connection refused: is the server running?"},
        {"kCFErrorDomainCFNetwork -1009", "no network connection"},
    };
    for (const auto& c : cases) {
        std::string detail;
        EXPECT_EQ(check_failure_message(c.error, detail), c.message) << c.error;
        EXPECT_EQ(detail, "") << c.error;
    }
    std::string detail;
    EXPECT_EQ(check_failure_message("no response", detail), "$1");
    EXPECT_EQ(detail, "no response");
    detail.clear();
    EXPECT_EQ(check_failure_message("odd (curl 99)", detail), "$1") << "a curl code without a row";
}

TEST(ServerCheck, AnsweringGameServerAndTheCardLookup) {
    GameServer server;
    server.fail_next("/vorlyn/status", 1,
                     json_reply(R"({"server": "Test Server", "version": "1.2", "shop": "Arcade", "known": true,
                       "cars": 3, "tickets": 5.9, "banned": false, "driver": "AKI", "crowns": 2,
                       "last_played": 1700000000.5, "model": 12, "visual_model": 13, "title": "T", "tune_power": 4})"));
    const ServerCheckResult r = run_check(server.url(), kCode, "VL 1", false);
    EXPECT_EQ(r.state, ServerCheckResult::kAnswered);
    EXPECT_TRUE(r.looked_up);
    EXPECT_EQ(r.server, "Test Server");
    EXPECT_EQ(r.version, "1.2");
    EXPECT_EQ(r.shop, "Arcade");
    EXPECT_EQ(r.known, 1);
    EXPECT_EQ(r.cars, 3);
    EXPECT_EQ(r.tickets, 5);
    EXPECT_FALSE(r.banned);
    EXPECT_EQ(r.driver, "AKI");
    EXPECT_EQ(r.plays, -1) << "not said";
    EXPECT_EQ(r.crowns, 2);
    EXPECT_DOUBLE_EQ(r.last_played, 1700000000.5);
    EXPECT_TRUE(r.has_car);
    EXPECT_EQ(r.model, 12);
    EXPECT_EQ(r.visual_model, 13);
    EXPECT_EQ(r.title, "T");
    EXPECT_EQ(r.level, 8);
    EXPECT_EQ(r.tune_power, 4);
    EXPECT_EQ(server.count("ping"), 1u);
    bool asked = false;
    for (const HttpRequest& request : server.http().requests()) {
        if (request.path != "/vorlyn/status") continue;
        asked = true;
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.query, "access_code=" + kCode + "&chip_id=VL%201");
        EXPECT_EQ(request.header("Accept"), "application/json");
    }
    EXPECT_TRUE(asked);
    for (const HttpRequest& request : server.http().requests())
        if (request.path == "/method/ping") {
            EXPECT_EQ(request.body, std::string("\x08\x01", 2));
            EXPECT_EQ(request.header("Content-Type"), "application/x-protobuf; revision=12056");
        }
}

TEST(ServerCheck, StatusWithoutServerMemberOrForAnOddCode) {
    GameServer server;  // the status endpoint answers "{}"
    const ServerCheckResult r = run_check(server.url(), "123", "X", false);
    EXPECT_EQ(r.state, ServerCheckResult::kAnswered);
    EXPECT_FALSE(r.looked_up);
    EXPECT_FALSE(r.has_car);
    EXPECT_EQ(r.level, 8);
    for (const HttpRequest& request : server.http().requests())
        if (request.path == "/vorlyn/status") {
            EXPECT_EQ(request.query, "") << "no query for an odd code";
        }

    auto check = std::make_shared<ServerCheck>();
    check->latest = 7;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(publish_check(*check, 7, r, server.url(), kCode));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("launcher: " + server.url() + " (card ...0947): connected ("), std::string::npos) << log;
    EXPECT_NE(log.find(" ms), no card lookup\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(kCode), std::string::npos);
}

TEST(ServerCheck, NotAGameServer) {
    const struct {
        int status;
        std::string content_type, body;
        int32_t state;
        std::string message, detail;
    } cases[] = {
        {404, "text/plain", "no", ServerCheckResult::kFailed, "answered HTTP $1: not a game server?", "404"},
        {200, "text/html", "<html><body>hello</body></html>", ServerCheckResult::kFailed,
         "the answer is not the game's: not a game server?", "200"},
        {200, "application/x-protobuf", "", ServerCheckResult::kAnswered, "", ""},
    };
    for (const auto& c : cases) {
        HttpServer server([&](const HttpRequest& request) {
            HttpReply reply;
            if (request.path != "/method/ping") return json_reply("{}");
            reply.status = c.status;
            reply.content_type = c.content_type;
            reply.body = c.body;
            return reply;
        });
        const ServerCheckResult r = run_check(server.url(), kCode, "X", false);
        EXPECT_EQ(r.state, c.state) << c.body;
        EXPECT_EQ(r.message, c.message) << c.body;
        EXPECT_EQ(r.detail, c.detail) << c.body;
        if (c.status == 404) {
            ServerCheck check;
            testing::internal::CaptureStderr();
            publish_check(check, 0, r, server.url(), kCode);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: " + server.url() + ": not connected: 404\n");
        }
    }
}

TEST(ServerCheck, DownAndSilentServers) {
    std::string down_url;
    {
        HttpServer gone([](const HttpRequest&) { return HttpReply{}; });
        down_url = gone.url();
    }
    ServerCheckResult r = run_check(down_url, kCode, "X", false);
    EXPECT_EQ(r.state, ServerCheckResult::kFailed);
    EXPECT_EQ(r.message, "connection refused: is the server running?");

    HttpServer silent([](const HttpRequest&) {
        HttpReply reply;
        reply.silent = true;
        return reply;
    });
    r = run_check(silent.url(), kCode, "X", false);
    EXPECT_EQ(r.state, ServerCheckResult::kFailed);
    EXPECT_EQ(r.message, "timed out (no answer in 4 s)");

    r = run_check("not a url", kCode, "X", false);
    EXPECT_EQ(r.state, ServerCheckResult::kFailed);
    EXPECT_FALSE(r.message.empty());
}

TEST(ServerCheck, SlowServerStillAnswers) {
    HttpServer slow([](const HttpRequest& request) {
        HttpReply reply;
        reply.delay_ms = 300;
        if (request.path != "/method/ping") return json_reply(R"({"server": "Slow", "known": false})");
        return reply;
    });
    const ServerCheckResult r = run_check(slow.url(), kCode, "X", false);
    EXPECT_EQ(r.state, ServerCheckResult::kAnswered);
    EXPECT_EQ(r.server, "Slow");
    EXPECT_EQ(r.known, 0);
    EXPECT_GE(r.ms, 300.0) << "the ping's time includes the server's delay";
}

// Waits (bounded) until the record's result is no longer "checking".
ServerCheckResult settled(ServerCheck& check, uint32_t changes_before) {
    for (int i = 0; i < 6000; ++i) {  // a minute: only a check that never settles reaches it
        {
            std::lock_guard<std::mutex> lock(check.mutex);
            if (check.changes > changes_before) return check.result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(ServerCheck, ThreadsPublishOnlyTheNewestCheck) {
    GameServer server;
    auto check = std::make_shared<ServerCheck>();
    EXPECT_EQ(start_server_check(check, "", kCode, "X", false), 1u);
    EXPECT_EQ(check->result.state, ServerCheckResult::kNone);
    EXPECT_EQ(check->changes, 1u);

    testing::internal::CaptureStderr();
    const uint32_t number = start_server_check(check, server.url(), kCode, "X", false);
    uint32_t changes = 0;
    {
        std::lock_guard<std::mutex> lock(check->mutex);
        EXPECT_EQ(check->result_number, number);
        changes = check->changes;
    }
    const ServerCheckResult r = settled(*check, changes);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.state, ServerCheckResult::kAnswered);

    // An older check that ends after an edit changes nothing and logs nothing.
    server_check_server_edited(*check, true);
    EXPECT_EQ(check->result.state, ServerCheckResult::kChecking);
    ServerCheckResult stale;
    stale.state = ServerCheckResult::kFailed;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(publish_check(*check, number, stale, server.url(), kCode));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(check->result.state, ServerCheckResult::kChecking);

    // A card edit resets the card's fields only.
    check->result.server = "S";
    check->result.cars = 4;
    check->result.has_car = true;
    server_check_card_edited(*check, kCode);
    EXPECT_EQ(check->result.known, -2);
    EXPECT_EQ(check->result.cars, 0);
    EXPECT_FALSE(check->result.has_car);
    EXPECT_EQ(check->result.server, "S");
    server_check_card_edited(*check, "12");
    EXPECT_EQ(check->result.known, -1);
}

}  // namespace
}  // namespace vl
