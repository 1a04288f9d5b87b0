/*
 * Keeps the menus' requests in one first-in, first-out queue and runs their answer steps on the
 * menu thread. net_submit starts the work as a task and queues it, and net_wait takes finished
 * entries from the front, so a slow request holds back the answers behind it. A failed answer step
 * leaves its error kind in the context, which net_wait reports by returning false.
 */
#include "flow/server/server_queue.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <utility>

#include "flow/card/ghost_files.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_session.h"
#include "net/client.h"

namespace vl {

namespace {

struct Pending {
    const char* name;
    std::shared_ptr<net::Task> task;
    std::function<void(FlowContext&)> apply;
    // Counts the polls that found this entry at the front and unfinished; used for the log only.
    int frames = 0;
};

// Menu thread only.
std::deque<Pending> g_pending;

}  // namespace

void net_submit(const char* name, std::function<void()> work, std::function<void(FlowContext&)> apply) {
    std::shared_ptr<net::Task> task = net::run(std::move(work));
    g_pending.push_back(Pending{name, std::move(task), std::move(apply), 0});
}

size_t net_pending() { return g_pending.size(); }

bool net_wait(FlowContext& ctx, bool block) {
    while (!g_pending.empty()) {
        Pending& front = g_pending.front();
        if (block || !net::async()) {
            // Also taken when the client is not asynchronous, even if the caller did not ask to
            // block.
            front.task->wait();
        } else if (!front.task->done()) {
            ++front.frames;
            return false;
        }
        // Taken off the queue before its answer step runs, so that step may submit new requests
        // without disturbing this entry.
        Pending entry = std::move(front);
        g_pending.pop_front();
        if (net::async() && entry.frames > 0)
            std::fprintf(stderr, "flow: net: %s answered after %d frames\n", entry.name, entry.frames);
        if (entry.apply) entry.apply(ctx);
    }
    return ctx.net_error < 0;
}

bool net_wait_window(FlowContext& ctx, int layout) {
    const bool r = net_wait(ctx, false);
    // False can also mean an error with nothing pending; the wait window is set only for a request
    // still running.
    if (!r && ctx.net_error < 0) ctx.wait_layout = layout;
    return r;
}

bool net_call_ok(const std::string& name, const pb::Writer& request, pb::Message& answer) {
    // A missing field 1 reads as 0 and counts as success.
    return net::rpc(name, request, answer, nullptr) && answer.u(1, 0) == 0;
}

void net_user_session(unsigned seconds) {
    const uint32_t user = server_session().user_id;
    if (user == 0) return;
    pb::Writer w;
    w.u(1, user).u(7, seconds).u(8, 0);
    net_submit(
        "update_user_session",
        [w] {
            pb::Message answer;
            net::rpc("update_user_session", w, answer, nullptr);
        },
        nullptr);
}

void net_clear_user(FlowContext& ctx) {
    if (net::enabled() && ctx.card_in) net_user_session(0);
    // The play ends: the trails it downloaded go with it.
    remove_downloaded_trails(ctx);
}

void net_fail_window(FlowContext& ctx, const char* method, int kind) {
    ctx.net_error = kind;
    std::fprintf(stderr, "flow: net: %s failed: network error window (B021 kind %d)\n", method, kind);
}

}  // namespace vl
