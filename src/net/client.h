// The game-server client's transport: the process-wide settings, the two request forms of the server
// protocol (a protobuf method call and a resource read) with their headers, time-outs, retries and log
// lines, the online state, the keep-alive ping, and the background tasks on which calls run one after
// another in submission order.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "net/link_config.h"
#include "net/pb.h"

namespace vl::net {

// Further attempts after a failed one are capped here whatever the settings say, so that a server that
// stays away cannot hold the task chain for ever.
constexpr int32_t kRetryLimit = 10;

// Replaces the client's settings; an empty server means no server calls (offline). Calls already running
// keep the settings they started with.
void configure(const Config& config);
// A copy of the settings in force.
Config config();
// True when the configured server is not empty.
bool enabled();
// True when a server is set and the last completed call succeeded; false before any call completed.
bool online();
// Marks the run as one without a window (background mode then defaults to off).
void set_headless(bool headless);
// Whether callers may leave calls to background tasks: `async` above 0, or not 0 in a run with a window.
bool async();

// POST of the request to /method/<name>; the answer is parsed into `answer`. False on a transport failure,
// a status other than 200 or an answer that is not protobuf; `error` (when given) then gets the reason.
// The server's own error code (answer field 1) is the caller's to judge.
bool rpc(const std::string& name, const pb::Writer& request, pb::Message& answer, std::string* error);
// GET of /resource/<name>, with "?" and the query (already encoded) when the query is not empty.
bool resource(const std::string& name, const std::string& query, pb::Message& answer, std::string* error);
// Called on every menu step: pings the server when no call has completed for a minute.
void keepalive();

// The clock of the keep-alive rule, milliseconds of a monotonic clock; null restores the steady clock.
// For tests: set it before any call is made.
void set_keepalive_clock(int64_t (*now_ms)());

// Server calls made in this run and how many of them failed.
uint64_t server_calls();
uint64_t server_calls_failed();

// A background task: done once its work has returned or thrown (what it threw is kept, not passed on).
class Task {
public:
    virtual ~Task();
    virtual bool done() const = 0;
    virtual void wait() = 0;
};

class FutureTask : public Task {
public:
    explicit FutureTask(std::shared_future<void> future) : future_(std::move(future)) {}
    bool done() const override;
    void wait() override;

private:
    std::shared_future<void> future_;
};

// Runs `work` on a thread of its own once every task submitted before it has finished. When no thread can
// be started the task comes back done, holding that failure, and the chain stays as it was.
std::shared_ptr<Task> run(std::function<void()> work);

}  // namespace vl::net
