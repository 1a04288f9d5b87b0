// One blocking HTTP or HTTPS request: status, body, content type and an error text. Every server call of
// the program goes through it, from background threads (or from the main thread, in wait turns). No retries,
// no cache, no connection reuse.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl::net {

struct HttpResult {
    int32_t status = 0;        // 0: no HTTP answer arrived
    std::string body;
    std::string content_type;  // empty when the answer had none
    std::string error;         // empty unless status is 0
    int64_t saved = 0;         // http_download: the body's bytes written to the file
};

// Largest answer body accepted; a larger one fails the request rather than exhausting memory.
constexpr size_t kHttpBodyLimit = size_t(64) << 20;

// A request that stalls fails with libcurl's line: fewer than `stall_rate` bytes a second, on average over
// `stall_seconds`, while it waits for its answer or takes it in. Unless its caller says otherwise, nothing at
// all arriving for half a minute is a stall (a request whose time-out is shorter ends at that first).
constexpr long kStallRate = 1;
constexpr long kStallSeconds = 30;

// What a request's caller sees and steers while the request runs on the caller's thread: the answer's bytes
// taken in so far, a cancel (the request ends within about a second with the error "cancelled") and its
// stall bound.
struct HttpProgress {
    std::atomic<int64_t> received{0};
    std::atomic<bool> cancel{false};
    long stall_rate = kStallRate;
    long stall_seconds = kStallSeconds;
};

// `headers` holds lines "Name: value"; `body` is sent only when not empty; `timeout` in seconds covers the
// whole request; `insecure` accepts any server certificate; `progress` may be null.
HttpResult http_request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                        const std::string& body, double timeout, bool insecure, HttpProgress* progress = nullptr);

// A GET whose answer body goes to the open file `fd` (from its current offset) instead of memory, up to
// `limit` bytes: a longer body, or one the file cannot take, fails the request. The result's body stays
// empty and `saved` counts the bytes written; what a failed request wrote stays in the file for the caller
// to remove. `progress` may be null.
HttpResult http_download(const std::string& url, const std::vector<std::string>& headers, int fd, int64_t limit,
                         double timeout, bool insecure, HttpProgress* progress = nullptr);

// Waits of the main thread (the frame loop) on the network: `asked` tells whether the user has asked the
// program to end (its window closed). While the main thread makes a request or waits for a task's, it is asked
// every few hundredths of a second; once it says yes, every request under way is cancelled, so that the wait
// ends within about a second and the loop can take the close. Set from the main thread, which it then watches.
void set_leave_check(bool (*asked)());
// On the main thread: the check's answer (asked at most every 50 ms, false in between); false elsewhere.
bool leave_asked();
// Every request under way ends at once with the error "cancelled"; those started afterwards run as usual.
void cancel_requests();
// The main thread's turn while it waits on the network (a request of its own, or a task's): called about every
// kWaitTurn with the seconds waited so far, so that the window goes on (its pictures, its events); false when
// the wait is to be left, and every request under way is cancelled. While one is set, a request made on the
// main thread runs on a thread of its own and the main thread waits for it in turns. Set from the main thread;
// null removes it.
constexpr std::chrono::milliseconds kWaitTurn{16};
void set_wait_turn(bool (*turn)(double waited));
// On the main thread: waits until `ready` says so, in turns (or in slices that ask the leave check); elsewhere,
// or with neither set, it only waits.
void main_thread_wait(const std::function<bool()>& ready);

}  // namespace vl::net

// The transport under http_request, with flat arguments (`progress` may be null). Returns the status (0 =
// failure). On success the body (malloc'd, at least 1 byte) and the content type (malloc'd, or null when
// absent) belong to the caller; on failure both stay null and the error text is written into `error`, cut to
// `error_size`.
extern "C" int vl_http_platform(const char* method, const char* url, const char* headers, const uint8_t* body,
                                size_t body_size, int insecure, double timeout, vl::net::HttpProgress* progress,
                                uint8_t** out_body, size_t* out_size, char** out_content_type, char* error,
                                size_t error_size);
// The transport under http_download: a GET whose body is written to `fd`, at most `limit` bytes, reported to
// and steered by `progress` (never null). Returns the status (0 = failure); the bytes written go to
// `out_size` in any case, the content type as above.
extern "C" int vl_http_platform_download(const char* url, const char* headers, int insecure, double timeout, int fd,
                                         int64_t limit, vl::net::HttpProgress* progress, int64_t* out_size,
                                         char** out_content_type, char* error, size_t error_size);
