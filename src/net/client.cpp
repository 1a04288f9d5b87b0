/*
 * Sends the game server's requests through one blocking function, call(), which rpc, resource and
 * the keep-alive ping share. It works on a snapshot of the settings, tries again after a failure
 * and records each attempt in the process-wide State, from which online(), the counters and
 * keepalive() read. run() gives each background task a detached thread that first waits for the
 * task before it, so tasks run one at a time in submission order. A call made directly, not inside
 * a task, stands outside that order and can overlap one.
 */
#include "net/client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/crumb.h"
#include "net/http.h"
#include "base/crash_record.h"
#include "base/thread_begin.h"

namespace vl::net {

namespace {

constexpr const char* kProtobufType = "application/x-protobuf; revision=12056";

// Never destroyed: detached task threads may still run while the process exits.
struct State {
    // Guards only `config`; `chain_mutex` guards `last_task`, and the other members are atomics,
    // so that task threads and the main thread can use them without a lock.
    std::mutex mutex;
    std::shared_ptr<const Config> config = std::make_shared<const Config>();
    std::atomic<bool> headless{false};
    std::atomic<bool> online{false};
    std::atomic<int64_t> last_call_ms{0};
    std::atomic<bool> ping_outstanding{false};
    std::atomic<int64_t (*)()> clock{nullptr};
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> failed{0};
    std::mutex chain_mutex;
    std::shared_future<void> last_task;
};

State& state() {
    static State* s = new State;
    return *s;
}

// Returns shared ownership: the Config a caller holds stays alive and unchanged after configure()
// puts another in its place.
std::shared_ptr<const Config> snapshot() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.config;
}

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds for the time of the last completed call; never 0, which means "no call yet".
int64_t call_clock_ms() {
    int64_t (*clock)() = state().clock;
    const int64_t ms = clock ? clock() : int64_t(now_ms());
    return ms == 0 ? 1 : ms;
}

// The one place where a server request is made. `timeout` below 0: the settings' time-out; `retries`
// below 0: the settings' retry count, any other value: no retries.
bool call(const std::string& method, const std::string& path, const std::string& body, pb::Message& answer,
          std::string* error, double timeout, int32_t retries) {
    State& s = state();
    const std::shared_ptr<const Config> c = snapshot();
    if (timeout < 0) timeout = c->timeout;
    // A setting of 3 gives up to 4 attempts, a negative one gives 1, and 25 is cut to kRetryLimit,
    // so 11 attempts.
    retries = retries < 0 ? std::max(c->retries, 0) : 0;
    if (retries > kRetryLimit) retries = kRetryLimit;

    const std::vector<std::string> headers = {
        std::string("Content-Type: ") + kProtobufType,
        std::string("Accept: ") + kProtobufType,
        "Cache-Control: no-cache",
        "User-Agent: vorlyn",
        "X-Vorlyn-Client: " + (c->keychip.empty() ? c->chip_id : c->keychip),
    };
    // The paths passed in begin with a slash, so trailing slashes of the server setting are
    // dropped to avoid a doubled one.
    std::string url = c->server;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += path;

    for (int32_t attempt = 0;; ++attempt) {
        const double start = now_ms();
        const HttpResult result = http_request(method, url, headers, body, timeout, c->insecure);
        const double ms = now_ms() - start;
        std::string failure = result.error;
        // Transport, status and body are checked in that order and the first failure stands, so
        // the body is parsed only for a 200 reply.
        if (failure.empty() && result.status != 200) failure = "HTTP " + std::to_string(result.status);
        if (failure.empty() && !answer.parse(result.body))
            failure = "bad protobuf (" + std::to_string(result.body.size()) + " bytes)";
        // Recorded per attempt, not per call: a request that fails once and then succeeds adds two
        // to `calls` and one to `failed`, and leaves `online` true.
        s.online = failure.empty();
        s.last_call_ms = call_clock_ms();
        ++s.calls;
        g_crash_rire.server_calls.fetch_add(1, std::memory_order_release);
        if (!failure.empty()) {
            ++s.failed;
            g_crash_rire.server_failures.fetch_add(1, std::memory_order_release);
            std::fprintf(stderr, "net: %s %s failed: %s (%.0f ms)\n", method.c_str(), path.c_str(), failure.c_str(),
                         ms);
            crumb("net %s failed: %s (%.0f ms)", path.c_str(), failure.c_str(), ms);
            if (error) *error = failure;
        } else {
            // The server's error code is logged but does not change the result: an answer with a
            // nonzero code still returns true and is not retried.
            const unsigned long long code = answer.u(1, 0);
            std::fprintf(stderr, "net: %s %s: %zu -> %zu bytes, error %llu (%.0f ms)\n", method.c_str(),
                         path.c_str(), body.size(), result.body.size(), code, ms);
            crumb("net %s: %zu -> %zu bytes, error %llu, %.0f ms", path.c_str(), body.size(), result.body.size(),
                  code, ms);
            return true;
        }
        // `attempt` counts from 0, so with `retries` 0 the first failure ends the call. The next
        // attempt follows at once, without a pause.
        if (attempt >= retries) return false;
        std::fprintf(stderr, "net: %s %s: retry %d of %d\n", method.c_str(), path.c_str(), attempt + 1, retries);
    }
}

}  // namespace

void configure(const Config& config) {
    State& s = state();
    auto copy = std::make_shared<const Config>(config);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config = std::move(copy);
}

Config config() { return *snapshot(); }

bool enabled() { return !snapshot()->server.empty(); }

bool online() { return enabled() && state().online; }

void set_headless(bool headless) { state().headless = headless; }

bool async() {
    // A negative mode follows the kind of run: on with a window, off when headless.
    const int32_t mode = snapshot()->async;
    return mode > 0 || (mode != 0 && !state().headless);
}

bool rpc(const std::string& name, const pb::Writer& request, pb::Message& answer, std::string* error) {
    // This method gets a fixed time-out of 5 and a single attempt, whatever the settings say.
    if (name == "lock_crown") return call("POST", "/method/" + name, request.bytes, answer, error, 5, 0);
    return call("POST", "/method/" + name, request.bytes, answer, error, -1, -1);
}

bool resource(const std::string& name, const std::string& query, pb::Message& answer, std::string* error) {
    const std::string path = "/resource/" + name + (query.empty() ? "" : "?" + query);
    return call("GET", path, "", answer, error, -1, -1);
}

void keepalive() {
    State& s = state();
    if (!enabled() || !async() || s.ping_outstanding) return;
    const int64_t last = s.last_call_ms;
    // With no call yet the ping goes out at once; after that, a call completed 59,999 ms ago still
    // holds it back and one of 60,000 ms ago does not. Failed calls count too, since call() stamps
    // the time either way.
    if (last != 0 && call_clock_ms() - last < 60000) return;
    // Set before run(), because the task may clear it before run() returns; set afterwards, it
    // could stay true with no ping under way.
    s.ping_outstanding = true;
    const std::shared_ptr<Task> task = run([] {
        pb::Writer ping;
        ping.u(1, 0);
        pb::Message answer;
        call("POST", "/method/ping", ping.bytes, answer, nullptr, 5, 0);
        state().ping_outstanding = false;
    });
    // A ping whose thread never started must not block every later one.
    if (task->done()) s.ping_outstanding = false;
}

void set_keepalive_clock(int64_t (*now_ms)()) { state().clock = now_ms; }

uint64_t server_calls() { return state().calls; }
uint64_t server_calls_failed() { return state().failed; }

Task::~Task() = default;

bool FutureTask::done() const {
    // The zero wait polls without blocking; a task without a valid future counts as done.
    return !future_.valid() || future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void FutureTask::wait() {
    if (!future_.valid()) return;
    // In turns: the window goes on while the main thread waits, and a close of it ends the requests the task
    // waits on.
    main_thread_wait([this] { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

std::shared_ptr<Task> run(std::function<void()> work) {
    State& s = state();
    auto promise = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = promise->get_future().share();
    // Held from reading `last_task` until it is replaced; otherwise two submitters could follow
    // the same predecessor and their tasks would run side by side. A task must not wait for one
    // submitted after it: the later one is waiting for it in turn, and neither would end.
    std::lock_guard<std::mutex> lock(s.chain_mutex);
    std::shared_future<void> previous = s.last_task;
    try {
        std::thread([previous, promise, work = std::move(work)] {
            thread_begin();
            // wait() and not get(), so that an exception kept by the previous task is not rethrown
            // here.
            if (previous.valid()) previous.wait();
            try {
                work();
                promise->set_value();
            } catch (...) {
                // Completes the promise on this path too; the next task in the chain waits for it.
                promise->set_exception(std::current_exception());
            }
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "net: background task not started: %s\n", e.what());
        // Makes the future ready with the failure. `last_task` is not replaced, so the next task
        // follows the last one that did start.
        promise->set_exception(std::current_exception());
        return std::make_shared<FutureTask>(future);
    }
    s.last_task = future;
    return std::make_shared<FutureTask>(future);
}

}  // namespace vl::net
