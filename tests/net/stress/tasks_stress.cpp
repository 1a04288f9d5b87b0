/*
 * Puts the task queue and the shared settings under load together: four threads submit 40 tasks
 * each while a fifth replaces the settings 200 times. Every tenth task also calls a local server,
 * which echoes the client header so that the task can see which settings its call used. The logs
 * are compared only after all threads are joined and all tasks waited for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/http_server.h"
#include "fixtures/temp_dir.h"
#include "net/client.h"

namespace vl::net {
namespace {

const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");

// Tasks submitted from several threads while server calls run and the settings are replaced: every task
// runs once, each thread's tasks in its own order, and the calls read whole settings.
TEST(TaskChain, ManySubmittersWhileSettingsChange) {
    test::HttpServer server([](const test::HttpRequest& request) {
        test::HttpReply reply;
        reply.body = pb::Writer().u(1, 0).s(2, request.header("X-Vorlyn-Client")).bytes;
        return reply;
    });
    std::mutex mutex;
    std::vector<std::vector<int>> seen(4);
    std::atomic<int> calls_ok{0}, torn{0};
    std::vector<std::shared_ptr<Task>> tasks[4];
    std::vector<std::thread> submitters;
    for (int t = 0; t < 4; ++t)
        submitters.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                tasks[t].push_back(run([&, t, i] {
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        seen[t].push_back(i);
                    }
                    if (i % 10 == 0) {
                        pb::Message answer;
                        if (rpc("load_user", pb::Writer(), answer, nullptr)) {
                            ++calls_ok;
                            const std::string id = answer.s(2);
                            // Only these two keys are ever configured, so any other id, such as a
                            // mix of both, counts as torn.
                            if (id != "KEY-AAAA" && id != "KEY-BBBB") ++torn;
                        }
                    }
                }));
            }
        });
    std::thread changer([&] {
        for (int i = 0; i < 200; ++i) {
            Config c;
            c.server = server.url();
            c.keychip = i % 2 ? "KEY-AAAA" : "KEY-BBBB";
            configure(c);
            (void)online();
            (void)async();
        }
    });
    // The submitters fill the task lists without a lock, each its own, so they must end before the
    // lists are walked below.
    for (std::thread& s : submitters) s.join();
    changer.join();
    for (auto& list : tasks)
        for (auto& task : list) task->wait();
    for (int t = 0; t < 4; ++t) {
        ASSERT_EQ(seen[t].size(), 40u);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(seen[t][i], i);
    }
    EXPECT_EQ(torn, 0);
    // Without this, a run in which every call failed would pass the torn check.
    EXPECT_GT(calls_ok, 0);
}

}  // namespace
}  // namespace vl::net
