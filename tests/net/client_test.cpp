/*
 * Runs the client's transport against an in-process loopback server and checks URLs, headers, log
 * lines, error texts, call counters, retries, background tasks, cancelled waits and keepalive
 * pings. Most tests follow one path: configure() installs the settings, rpc() or resource() makes
 * the call, and the server's recorded requests are compared with what came back. Settings,
 * counters and the online flag outlive a single test, so each test configures the client itself
 * and compares counters as differences. Tests that install a hook or change the run kind put it
 * back at their end, or later tests would inherit it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/http_server.h"
#include "fixtures/temp_dir.h"
#include "net/client.h"
#include "net/http.h"
#include "base/crash_record.h"

namespace vl::net {
namespace {

// The loopback server is reached directly even where a proxy is configured.
const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");

using test::HttpReply;
using test::HttpRequest;
using test::HttpServer;

// Leaves the keychip and the retry count at their defaults. The failure test relies on that
// default: its HTTP 500 steps expect exactly one call each.
Config server_config(const std::string& server) {
    Config c;
    c.server = server;
    c.chip_id = "VL00123456789012";
    c.access_code = "11112222333344445555";
    c.timeout = 10;
    return c;
}

HttpReply answer(const pb::Writer& w) {
    HttpReply reply;
    reply.body = w.bytes;
    return reply;
}

TEST(ServerTransport, MethodCallsAndResourceReads) {
    // Echoes the request target in field 2, so the reply itself shows which URL the client built.
    HttpServer server([](const HttpRequest& request) {
        pb::Writer w;
        w.u(1, 0).s(2, request.target);
        return answer(w);
    });
    // The two extra slashes must be dropped before the path is joined: the echoed target is
    // expected to be "/method/touch", not "///method/touch".
    Config c = server_config(server.url() + "//");
    configure(c);
    pb::Writer request;
    request.u(1, 7).s(2, "abc");
    pb::Message reply;
    std::string error = "untouched";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rpc("touch", request, reply, &error));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "untouched") << "success leaves the error text alone";
    EXPECT_EQ(reply.s(2), "/method/touch");
    // Sizes on the wire: the request is 2 bytes for field 1 plus 5 for "abc", so 7. The reply is 2
    // bytes for field 1, 2 for the tag and length of field 2, then the 13 characters of the
    // target, so 17.
    EXPECT_NE(log.find("net: POST /method/touch: 7 -> " + std::to_string(reply.s(2).size() + 4) + " bytes, error 0 ("),
              std::string::npos)
        << log;

    ASSERT_TRUE(resource("place_list", "", reply, nullptr));
    EXPECT_EQ(reply.s(2), "/resource/place_list");
    // The query is already percent-encoded and must arrive unchanged; encoding it again would turn
    // each % into %25.
    ASSERT_TRUE(resource("car_summary", "limit=30&name=%E3%81%82", reply, nullptr));
    EXPECT_EQ(reply.s(2), "/resource/car_summary?limit=30&name=%E3%81%82");

    // Only the fourth request, seen[3] below, is sent with a keychip, which then replaces the chip
    // id in the client header.
    c.keychip = "KEYCHIP-0001";
    configure(c);
    ASSERT_TRUE(rpc("touch", request, reply, nullptr));

    const std::vector<HttpRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, request.bytes);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-protobuf; revision=12056");
    EXPECT_EQ(seen[0].header("Accept"), "application/x-protobuf; revision=12056");
    EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(seen[0].header("User-Agent"), "vorlyn");
    EXPECT_EQ(seen[0].header("X-Vorlyn-Client"), "VL00123456789012") << "the chip id without a keychip";
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_FALSE(seen[1].has_body);
    EXPECT_EQ(seen[3].header("X-Vorlyn-Client"), "KEYCHIP-0001");
}

TEST(ServerTransport, FailuresSetTheErrorAndTheOnlineFlag) {
    // Atomic because the test changes it between calls while the handler reads it as requests are
    // served.
    std::atomic<int> mode{0};
    HttpServer server([&](const HttpRequest&) {
        HttpReply reply;
        switch (mode.load()) {
        case 0: reply.body = pb::Writer().u(1, 0).bytes; break;
        case 1: reply.status = 500; break;
        // A lone "x" is byte 0x78, the tag of a varint field 15 with no value after it, so parsing
        // fails on a one-byte body.
        case 2: reply.body = "x"; break;
        case 3: reply.body = pb::Writer().u(1, 11).bytes; break;  // the server's own error code
        }
        return reply;
    });
    configure(server_config(server.url()));
    pb::Message reply;
    std::string error;
    struct Step {
        int mode;
        bool ok;
        const char* error;
    };
    // Failures and successes alternate so that the online flag has to flip in both directions.
    // Code 11 counts as a success here: the transport worked, and the code is left in the reply
    // for the caller.
    const Step steps[] = {
        {1, false, "HTTP 500"}, {0, true, ""}, {2, false, "bad protobuf (1 bytes)"}, {3, true, ""}, {1, false, "HTTP 500"},
    };
    for (const Step& s : steps) {
        mode = s.mode;
        error.clear();
        // The counters run on across steps and tests, so the values before the call are kept and
        // only the difference is checked.
        const uint64_t calls = server_calls(), failed = server_calls_failed();
        const uint64_t noted = g_crash_rire.server_calls, noted_failed = g_crash_rire.server_failures;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rpc("load_user", pb::Writer(), reply, &error), s.ok) << s.mode;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, s.error) << s.mode;
        EXPECT_EQ(online(), s.ok) << s.mode;
        EXPECT_EQ(server_calls(), calls + 1) << "a non-zero server code is not retried";
        EXPECT_EQ(server_calls_failed(), failed + (s.ok ? 0 : 1));
        EXPECT_EQ(g_crash_rire.server_calls, noted + 1) << "a crash report counts the calls too";
        EXPECT_EQ(g_crash_rire.server_failures, noted_failed + (s.ok ? 0 : 1));
        if (!s.ok) {
            EXPECT_NE(log.find(std::string("net: POST /method/load_user failed: ") + s.error), std::string::npos);
        }
    }
    // The last step failed with HTTP 500, so this 11 is from the step before it: that failure left
    // the caller's reply as it was.
    EXPECT_EQ(reply.u(1, 0), 11u);

    configure(Config());
    EXPECT_FALSE(online()) << "offline after the server is cleared";
    EXPECT_FALSE(enabled());
}

TEST(ServerTransport, RetriesAreCountedAndBounded) {
    struct Case {
        int32_t retries;
        const char* method;
        size_t attempts;
    };
    // Retries are attempts on top of the first, so 2 gives 3 requests. A negative count acts as 0,
    // and a huge one is held to kRetryLimit.
    const Case cases[] = {
        {2, "load_user", 3},
        {-4, "load_user", 1},
        {3, "lock_crown", 1},  // one short attempt whatever the settings say
        {2147483647, "load_user", size_t(kRetryLimit) + 1},
    };
    for (const Case& k : cases) {
        // A fresh server for each case, so its request count starts at zero and equals the
        // attempts made.
        HttpServer server([](const HttpRequest&) {
            HttpReply reply;
            reply.status = 500;
            return reply;
        });
        Config c = server_config(server.url());
        c.retries = k.retries;
        configure(c);
        pb::Message reply;
        std::string error;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(rpc(k.method, pb::Writer(), reply, &error));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(server.request_count(), k.attempts) << k.retries << " " << k.method;
        EXPECT_EQ(error, "HTTP 500");
        if (k.retries == 2) {
            EXPECT_NE(log.find("net: POST /method/load_user: retry 1 of 2\n"), std::string::npos) << log;
            EXPECT_NE(log.find("net: POST /method/load_user: retry 2 of 2\n"), std::string::npos) << log;
            EXPECT_EQ(log.find("retry 3"), std::string::npos);
        }
    }

    // Nothing accepts the connection here, so there is no HTTP status and the error carries curl's
    // code instead. Each attempt still counts as a call: one plus two retries makes 3.
    Config c = server_config("http://127.0.0.1:" + std::to_string(test::refused_port()));
    c.retries = 2;
    configure(c);
    pb::Message reply;
    std::string error;
    const uint64_t calls = server_calls();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(resource("place_list", "", reply, &error));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(server_calls(), calls + 3);
    EXPECT_NE(log.find("net: GET /resource/place_list: retry 2 of 2"), std::string::npos) << log;
    EXPECT_NE(error.find("(curl "), std::string::npos) << error;
}

TEST(ServerTransport, BackgroundModeFollowsTheRunKind) {
    struct Case {
        bool headless;
        int32_t async;
        bool expected;
    };
    // A setting of -1 follows the run kind, on with a window and off when headless; 0 and 1 decide
    // regardless of it.
    const Case cases[] = {
        {false, -1, true}, {true, -1, false}, {false, 0, false}, {true, 0, false}, {false, 1, true}, {true, 1, true},
    };
    for (const Case& k : cases) {
        Config c;
        c.async = k.async;
        configure(c);
        set_headless(k.headless);
        EXPECT_EQ(async(), k.expected) << k.headless << " " << k.async;
    }
    set_headless(false);
}

TEST(ServerTransport, TasksRunOneAfterAnotherInSubmissionOrder) {
    std::mutex mutex;
    std::vector<int> order;
    // Holds the first task back until all three are queued. If tasks ran in parallel, the later
    // two could finish first and the order check would fail.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto first = run([&] {
        released.wait();  // the first task takes the longest
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(1);
    });
    auto second = run([&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(2);
        }
        // Thrown after the push, so the recorded 2 shows that the task ran, and the 3 after it
        // shows that the exception did not stop the queue.
        throw std::runtime_error("kept in the task");
    });
    auto third = run([&] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(3);
    });
    EXPECT_FALSE(first->done());
    EXPECT_FALSE(third->done());
    release.set_value();
    // Waiting for the last task covers the earlier ones too, since they run in order. The tasks
    // hold references to this test's locals, so they must have finished before it returns.
    third->wait();
    EXPECT_TRUE(first->done());
    EXPECT_TRUE(second->done());
    second->wait();  // the exception is not passed on
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

std::atomic<bool> g_closed{false};
bool window_closed() { return g_closed; }

// Waits of the main thread on a server that never answers, once the window is closed: a call the main thread
// makes itself, and a background task's call that it waits for, both end "cancelled" instead of after their
// ten minutes; calls made after that run as usual.
TEST(ServerTransport, AMainThreadWaitOnASilentServerEndsOnceTheWindowCloses) {
    std::atomic<bool> silent{true};
    HttpServer server([&](const HttpRequest&) {
        HttpReply reply = answer(pb::Writer().u(1, 0));
        reply.silent = silent;
        return reply;
    });
    Config c = server_config(server.url());
    c.timeout = 600;
    configure(c);
    set_leave_check(window_closed);
    // Closes the window only after the server has received the given number of requests, so that
    // the call being cancelled is really in flight. The wait gives up after 60000 sleeps of 1 ms
    // and closes anyway, so the thread always ends.
    const auto close_at = [&](size_t requests) {
        return std::thread([&server, requests] {
            for (int i = 0; i < 60000 && server.request_count() < requests; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            g_closed = true;
        });
    };
    std::thread closer = close_at(1);
    pb::Message a;
    std::string error;
    EXPECT_FALSE(rpc("load_user", pb::Writer().u(1, 7), a, &error));
    // Joined before closer is reused, because assigning to a std::thread that is still joinable
    // terminates the program.
    closer.join();
    EXPECT_EQ(error, "cancelled");

    g_closed = false;
    std::string task_error;
    // The server's count is cumulative: the first call was request 1, so the task's call is
    // request 2.
    closer = close_at(2);
    const std::shared_ptr<Task> task = run([&task_error] {
        pb::Message m;
        rpc("load_car", pb::Writer().u(1, 8), m, &task_error);
    });
    task->wait();
    closer.join();
    EXPECT_EQ(task_error, "cancelled");

    // With the flag cleared and the server answering again, the next call must succeed: a
    // cancellation does not stick.
    g_closed = false;
    silent = false;
    EXPECT_TRUE(rpc("load_user", pb::Writer().u(1, 7), a, &error)) << error;
    set_leave_check(nullptr);
    configure(Config{});
}

// A hand-driven clock in milliseconds, so the quiet minute can pass without real waiting.
std::atomic<int64_t> g_fake_ms{1000000};
int64_t fake_ms() { return g_fake_ms; }

TEST(ServerTransport, KeepalivePingsOnlyAfterAQuietMinute) {
    // Installed before the first call, so that the call's completion is measured on the same clock
    // as the later checks.
    set_keepalive_clock(fake_ms);
    HttpServer server([](const HttpRequest&) { return answer(pb::Writer().u(1, 0)); });
    Config c = server_config(server.url());
    c.async = 1;
    configure(c);
    auto settle = [] { run([] {})->wait(); };  // every earlier task, the ping included, has finished

    pb::Message reply;
    ASSERT_TRUE(rpc("load_user", pb::Writer(), reply, nullptr));
    keepalive();
    settle();
    // Now 59999 ms after the completed call, one short of the minute; the single millisecond added
    // below reaches 60000 and makes the ping due.
    g_fake_ms += 59999;
    keepalive();
    settle();
    EXPECT_EQ(server.request_count(), 1u) << "no ping within a minute of a completed call";

    g_fake_ms += 1;
    keepalive();
    keepalive();  // one ping outstanding at a time
    settle();
    ASSERT_EQ(server.request_count(), 2u);
    const HttpRequest ping = server.requests()[1];
    EXPECT_EQ(ping.path, "/method/ping");
    // Field 1 as a varint with value 0. The explicit length is needed because the literal contains
    // a zero byte, where a plain C string would end.
    EXPECT_EQ(ping.body, std::string("\x08\x00", 2));
    keepalive();
    settle();
    EXPECT_EQ(server.request_count(), 2u) << "the ping itself counts as a completed call";

    // Two minutes on, a ping is overdue by time, so only the missing background mode, then the
    // missing server, can hold it back.
    g_fake_ms += 120000;
    c.async = 0;
    configure(c);
    keepalive();
    configure(Config());
    keepalive();
    settle();
    EXPECT_EQ(server.request_count(), 2u) << "no ping without background mode or without a server";
    set_keepalive_clock(nullptr);
}

}  // namespace
}  // namespace vl::net
