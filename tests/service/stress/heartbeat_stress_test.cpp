// The heartbeat thread against its callers: states and servers change from the main thread while beats are
// sent, and the beat is stopped at any point, also with a request in flight. Run under the thread sanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fixtures/http_server.h"
#include "fixtures/temp_dir.h"
#include "service/heartbeat.h"

namespace vl {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::HttpServer;

const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");

TEST(HeartbeatStress, StatesServersAndStopsFromTheMainThread) {
    HttpServer quick([](const HttpRequest&) {
        HttpReply r;
        r.body = "{}";
        return r;
    });
    HttpServer silent([](const HttpRequest&) {
        HttpReply r;
        r.silent = true;  // holds each request until the server goes away
        return r;
    });
    testing::internal::CaptureStderr();
    for (int round = 0; round < 12; ++round) {
        Heartbeat hb;
        hb.init(true, 1);
        hb.server(round % 3 == 2 ? silent.url() : quick.url(), false, "K", "11112222333344445555");
        for (int i = 0; i < 20; ++i) {
            hb.state(i % 2 ? "menu" : "race", i % 3 == 0);
            if (i == 10 && round % 2) hb.server(quick.url() + "/other", false, "K", "");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        hb.stop();
        EXPECT_FALSE(hb.running());
        hb.state("menu", false);  // after the stop: nothing
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(quick.request_count(), 0u);
}

}  // namespace
}  // namespace vl
