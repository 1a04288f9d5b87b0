#include "service/heartbeat.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "data/json.h"
#include "service/presence.h"
#include "net/http.h"

namespace vl {

struct Heartbeat::Record {
    std::mutex mu;
    std::condition_variable cv;
    bool enabled = false;
    bool stopping = false;
    bool busy = false;
    bool started = false;
    bool has_state = false;
    std::string server, keychip, access_code;
    std::string state = "idle";
    bool insecure = false;
    bool card_in = false;
    int64_t next_due = 0;
    int64_t last_sent = 0;
    int32_t interval = kHeartbeatIntervalS;
    bool ok_said = false;
    bool fail_said = false;
    uint64_t beats = 0;
    std::thread thread;
};

namespace {

constexpr double kBeatTimeoutS = 10;

// The version the beats and the machine report name: set once at start, read from their threads.
std::mutex g_version_mu;
std::string g_program_version;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string without_trailing_slashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The thread: waits for a server and a first state, then beats at its times until stopped.
void beat_loop(std::shared_ptr<Heartbeat::Record> r) {
    std::unique_lock<std::mutex> lock(r->mu);
    while (!r->stopping) {
        if (r->server.empty() || !r->has_state) {
            r->cv.wait(lock);
            continue;
        }
        const int64_t now = steady_ns();
        if (now < r->next_due) {
            r->cv.wait_for(lock, std::chrono::nanoseconds(r->next_due - now));
            continue;
        }
        const std::string base = without_trailing_slashes(r->server);
        const std::string body =
            heartbeat_body(machine_program_version(), r->state, r->card_in, r->access_code, r->interval);
        const std::string state = r->state;
        const std::vector<std::string> headers = {"Content-Type: application/json", "User-Agent: vorlyn",
                                                  "X-Vorlyn-Client: " + r->keychip};
        const bool insecure = r->insecure;
        r->next_due = now + int64_t(r->interval) * 1000000000;
        r->last_sent = now;
        r->busy = true;
        lock.unlock();
        const net::HttpResult result =
            net::http_request("POST", base + "/vorlyn/heartbeat", headers, body, kBeatTimeoutS, insecure);
        lock.lock();
        r->busy = false;
        if (r->stopping) break;
        // Counted once its outcome is logged, so that whoever waits for it sees the line too.
        struct Count {
            uint64_t& n;
            ~Count() { ++n; }
        } count{r->beats};
        if (!result.error.empty() || result.status != 200) {
            if (!r->fail_said) {
                r->fail_said = true;
                const std::string why =
                    result.error.empty() ? "HTTP " + std::to_string(result.status) : result.error;
                std::fprintf(stderr, "vorlyn: heartbeat to %s failed: %s (said once)\n", base.c_str(), why.c_str());
            }
            continue;
        }
        if (!r->ok_said || r->fail_said)
            std::fprintf(stderr, "vorlyn: heartbeat to %s%s (every %d s, state %s)\n", base.c_str(),
                         r->ok_said || r->fail_said ? " works again" : "", r->interval, state.c_str());
        r->ok_said = true;
        r->fail_said = false;
    }
}

}  // namespace

void set_machine_program_version(const std::string& version) {
    std::lock_guard<std::mutex> lock(g_version_mu);
    g_program_version = version;
}

std::string machine_program_version() {
    std::lock_guard<std::mutex> lock(g_version_mu);
    return g_program_version;
}

int64_t heartbeat_due_after_change(int64_t now, int64_t last_sent, int64_t next_due) {
    const int64_t gap = last_sent + kHeartbeatMinGapS * 1000000000;
    const int64_t earliest = now > gap ? now : gap;
    return earliest < next_due ? earliest : next_due;
}

std::string heartbeat_body(const std::string& version, const std::string& state, bool card_in,
                           const std::string& access_code, int32_t interval_s) {
    std::string body = "{\"version\":" + json_quote(version) + ",\"platform\":\"linux\",\"state\":" + json_quote(state);
    if (card_in && !access_code.empty()) body += ",\"access_code\":" + json_quote(access_code);
    return body + ",\"interval_s\":" + std::to_string(interval_s) + "}";
}

Heartbeat::Heartbeat() : record_(std::make_shared<Record>()) {}

Heartbeat::~Heartbeat() { stop(); }

void Heartbeat::init(bool enabled, int32_t interval_s) {
    std::lock_guard<std::mutex> lock(record_->mu);
    record_->enabled = enabled;
    if (interval_s >= 1) record_->interval = interval_s;
}

void Heartbeat::server(const std::string& server, bool insecure, const std::string& keychip,
                       const std::string& access_code) {
    Record& r = *record_;
    std::lock_guard<std::mutex> lock(r.mu);
    if (r.stopping) return;
    const bool changed = server != r.server || keychip != r.keychip || access_code != r.access_code;
    r.server = server;
    r.insecure = insecure;
    r.keychip = keychip;
    r.access_code = access_code;
    if (!r.enabled || server.empty()) return;
    if (changed) {
        r.next_due = steady_ns();
        r.ok_said = r.fail_said = false;
    }
    if (!r.started) {
        r.started = true;
        r.thread = std::thread(beat_loop, record_);
    }
    r.cv.notify_all();
}

void Heartbeat::state(const std::string& state, bool card_in) {
    Record& r = *record_;
    std::lock_guard<std::mutex> lock(r.mu);
    r.state = state;
    r.card_in = card_in;
    if (!r.has_state) {
        r.has_state = true;
        r.cv.notify_all();
        return;
    }
    if (!r.started || r.server.empty()) return;
    r.next_due = heartbeat_due_after_change(steady_ns(), r.last_sent, r.next_due);
    r.cv.notify_all();
}

void Heartbeat::stop() {
    Record& r = *record_;
    std::unique_lock<std::mutex> lock(r.mu);
    if (!r.started || r.stopping) return;
    r.stopping = true;
    r.cv.notify_all();
    const bool in_flight = r.busy;
    std::thread thread = std::move(r.thread);
    lock.unlock();
    // Shut-down does not wait up to the request's time-out; the thread holds its own reference.
    if (in_flight) thread.detach();
    else thread.join();
}

bool Heartbeat::enabled() const {
    std::lock_guard<std::mutex> lock(record_->mu);
    return record_->enabled;
}

bool Heartbeat::insecure() const {
    std::lock_guard<std::mutex> lock(record_->mu);
    return record_->insecure;
}

uint64_t Heartbeat::beats() const {
    std::lock_guard<std::mutex> lock(record_->mu);
    return record_->beats;
}

bool Heartbeat::running() const {
    std::lock_guard<std::mutex> lock(record_->mu);
    return record_->started && !record_->stopping;
}

int32_t Heartbeat::interval() const {
    std::lock_guard<std::mutex> lock(record_->mu);
    return record_->interval;
}

std::string Heartbeat::server() const {
    std::lock_guard<std::mutex> lock(record_->mu);
    return record_->server;
}

std::string Heartbeat::keychip() const {
    std::lock_guard<std::mutex> lock(record_->mu);
    return record_->keychip;
}

std::string Heartbeat::access_code() const {
    std::lock_guard<std::mutex> lock(record_->mu);
    return record_->access_code;
}

Heartbeat& heartbeat_instance() {
    // Never destroyed: a detached beat may still finish after exit starts.
    static Heartbeat* instance = new Heartbeat;
    return *instance;
}

void heartbeat_stop() { heartbeat_instance().stop(); }

void heartbeat_changed(const std::string& state, bool card_in) {
    static std::string last_state;
    static bool last_card = false;
    static bool reported = false;
    if (reported && state == last_state && card_in == last_card) return;
    reported = true;
    last_state = state;
    last_card = card_in;
    heartbeat_instance().state(state, card_in);
}

}  // namespace vl
