#include "net/http.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/file_replace.h"
#include "base/text.h"

namespace vl::net {

namespace {

// Never destroyed: requests of detached threads may still ask while the process exits.
struct Leave {
    std::atomic<bool (*)()> asked{nullptr};
    std::atomic<bool (*)(double)> turn{nullptr};
    std::atomic<std::thread::id> main{};
    std::atomic<uint64_t> epoch{0};  // raised by cancel_requests; a request started before it ends
    std::chrono::steady_clock::time_point next_ask;  // main thread only
};

Leave& leave() {
    static Leave* l = new Leave;
    return *l;
}

uint64_t request_epoch() { return leave().epoch; }

}  // namespace

void set_leave_check(bool (*asked)()) {
    leave().main = std::this_thread::get_id();
    leave().asked = asked;
}

bool leave_asked() {
    Leave& l = leave();
    bool (*asked)() = l.asked;
    if (!asked || std::this_thread::get_id() != l.main.load()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < l.next_ask) return false;
    l.next_ask = now + std::chrono::milliseconds(50);
    return asked();
}

void cancel_requests() { ++leave().epoch; }

void set_wait_turn(bool (*turn)(double waited)) {
    leave().main = std::this_thread::get_id();
    leave().turn = turn;
}

namespace {

bool on_main_thread() { return std::this_thread::get_id() == leave().main.load(); }

bool (*main_turn())(double) { return on_main_thread() ? leave().turn.load() : nullptr; }

}  // namespace

void main_thread_wait(const std::function<bool()>& ready) {
    const auto start = std::chrono::steady_clock::now();
    bool (*turn)(double) = main_turn();
    bool left = false;
    while (!ready()) {
        std::this_thread::sleep_for(turn ? kWaitTurn : std::chrono::milliseconds(20));
        if (left) continue;  // cancelled: the requests end within about a second
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if ((turn && !turn(waited)) || leave_asked()) {
            cancel_requests();
            left = true;
        }
    }
}

namespace {

// A request of the main thread while it has a wait turn: made on a thread of its own, so that the window goes
// on while it runs. `request` is run once, here or there.
HttpResult on_its_own_thread(const std::function<HttpResult()>& request) {
    if (!main_turn()) return request();
    struct Shared {
        std::mutex lock;
        HttpResult result;
        bool done = false;
    };
    const auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, request] {
            HttpResult r = request();
            std::lock_guard<std::mutex> hold(shared->lock);
            shared->result = std::move(r);
            shared->done = true;
        }).detach();
    } catch (const std::system_error&) {
        return request();  // no thread to be had: on this one, as without a turn
    }
    main_thread_wait([&shared] {
        std::lock_guard<std::mutex> hold(shared->lock);
        return shared->done;
    });
    std::lock_guard<std::mutex> hold(shared->lock);
    return std::move(shared->result);
}

}  // namespace

namespace {
// The request on the calling thread.
HttpResult http_request_here(const std::string& method, const std::string& url,
                             const std::vector<std::string>& headers, const std::string& body, double timeout,
                             bool insecure, HttpProgress* progress);
}  // namespace

HttpResult http_request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                        const std::string& body, double timeout, bool insecure, HttpProgress* progress) {
    if (main_turn())
        return on_its_own_thread(
            [=] { return http_request_here(method, url, headers, body, timeout, insecure, progress); });
    return http_request_here(method, url, headers, body, timeout, insecure, progress);
}

namespace {

HttpResult http_request_here(const std::string& method, const std::string& url,
                             const std::vector<std::string>& headers, const std::string& body, double timeout,
                             bool insecure, HttpProgress* progress) {
    std::string lines;
    for (const std::string& line : headers) lines += line + "\n";
    char error[512] = {};
    uint8_t* out_body = nullptr;
    size_t out_size = 0;
    char* out_type = nullptr;
    HttpResult result;
    result.status = vl_http_platform(method.c_str(), url.c_str(), lines.c_str(),
                                     reinterpret_cast<const uint8_t*>(body.data()), body.size(), insecure ? 1 : 0,
                                     timeout, progress, &out_body, &out_size, &out_type, error, sizeof error);
    if (out_body) result.body.assign(reinterpret_cast<const char*>(out_body), out_size);
    if (out_type) result.content_type = out_type;
    std::free(out_body);
    std::free(out_type);
    if (result.status == 0) result.error = error[0] ? error : "no response";
    result.saved = int64_t(result.body.size());
    return result;
}

}  // namespace

HttpResult http_download(const std::string& url, const std::vector<std::string>& headers, int fd, int64_t limit,
                         double timeout, bool insecure, HttpProgress* progress) {
    std::string lines;
    for (const std::string& line : headers) lines += line + "\n";
    char error[512] = {};
    char* out_type = nullptr;
    HttpProgress own;
    HttpResult result;
    result.status = vl_http_platform_download(url.c_str(), lines.c_str(), insecure ? 1 : 0, timeout, fd, limit,
                                              progress ? progress : &own, &result.saved, &out_type, error,
                                              sizeof error);
    if (out_type) result.content_type = out_type;
    std::free(out_type);
    if (result.status == 0) result.error = error[0] ? error : "no response";
    return result;
}

}  // namespace vl::net

namespace {

struct Transfer {
    std::string body;
    int fd = -1;  // when set, the body goes to this file instead
    int64_t limit = 0;
    int64_t received = 0;
    bool too_large = false;
    int write_error = 0;
    std::chrono::steady_clock::time_point deadline;
    bool timed_out = false;
    vl::net::HttpProgress* progress = nullptr;  // a download's: its count, its cancel and its stall bound
    bool cancelled = false;
    uint64_t epoch = 0;  // cancel_requests at its start
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
    Transfer* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > uint64_t(t->limit - t->received)) {
        t->too_large = true;
        return 0;  // aborts the transfer
    }
    if (t->fd < 0) {
        t->body.append(data, n);
    } else if (!vl::write_all(t->fd, {data, n})) {
        t->write_error = errno ? errno : EIO;
        return 0;
    }
    t->received += int64_t(n);
    if (t->progress) t->progress->received.store(t->received, std::memory_order_relaxed);
    return n;
}

// Called at least once a second, also while nothing arrives: the guard against a transfer that outlives its
// own time-out, and where a download's cancel takes effect.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Transfer* t = static_cast<Transfer*>(user);
    if (vl::net::leave_asked()) vl::net::cancel_requests();
    if ((t->progress && t->progress->cancel.load(std::memory_order_relaxed)) || vl::net::request_epoch() != t->epoch) {
        t->cancelled = true;
        return 1;
    }
    if (std::chrono::steady_clock::now() < t->deadline) return 0;
    t->timed_out = true;
    return 1;
}

std::string trimmed(const std::string& text) {
    const char* space = " \t\r\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Header lines in the order first named; a later line of a name replaces the earlier value. Lines without a
// colon, and names or values holding a line break, are not sent.
std::vector<std::pair<std::string, std::string>> header_fields(const char* text) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string all = text ? text : "";
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (name.empty() || name.find_first_of("\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            continue;
        bool replaced = false;
        for (auto& field : out)
            if (vl::ascii_equal_nocase(field.first, name)) {
                field.second = value;
                replaced = true;
            }
        if (!replaced) out.emplace_back(name, value);
    }
    return out;
}

// The URL's scheme, "http" or "https"; empty for any other URL.
std::string http_scheme(const char* url) {
    CURLU* u = curl_url();
    if (!u) return "";
    std::string out;
    char* scheme = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0))
        out = scheme;
    curl_free(scheme);
    curl_url_cleanup(u);
    return out;
}

// One request whose body goes where `transfer` says, up to its limit. Returns the status (0 = failure, with
// the error text written); the content type is the caller's to free.
int perform(const char* method, const char* url, const char* headers, const uint8_t* body, size_t body_size,
            int insecure, double timeout, Transfer& transfer, char** out_content_type, char* error,
            size_t error_size) {
    *out_content_type = nullptr;
    if (error_size) error[0] = 0;
    auto fail = [&](const char* format, auto... args) {
        if (error_size) std::snprintf(error, error_size, format, args...);
        return 0;
    };

    // Never cleaned up: tasks may outlive main. The TLS library is told first, before its own set-up would
    // register an exit handler that tears it down under a request still running while the process exits.
    static std::once_flag once;
    std::call_once(once, [] {
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });

    const std::string scheme = url ? http_scheme(url) : "";
    if (scheme.empty()) return fail("bad URL %s", url ? url : "");
    // A time-out of 0, a negative one or one that is not a number would mean waiting for ever.
    if (!(timeout > 0)) timeout = 60;
    if (timeout > 86400) timeout = 86400;

    CURL* curl = curl_easy_init();
    if (!curl) return fail("%s", "cannot start a request");

    transfer.epoch = vl::net::request_epoch();
    transfer.deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(int64_t(std::ceil((timeout + 5) * 1000)));
    char curl_error[CURL_ERROR_SIZE] = {};
    curl_slist* list = nullptr;
    bool expect = false;
    for (const auto& [name, value] : header_fields(headers)) {
        // "Name;" sends an empty value; "Name:" alone would remove the header.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
        if (vl::ascii_equal_nocase(name, "Expect")) expect = true;
    }
    if (!expect) list = curl_slist_append(list, "Expect:");  // no 100-continue round trip before a body

    const std::string verb = method ? method : "GET";
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request begun over TLS never goes on in clear: its access code and card data would travel readable.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // A redirected request keeps its method and body: a POST turned into a bodiless GET would count that
    // GET's answer as the POST's (a save or a report taken for delivered).
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeout * 1000));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeout * 1000));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // An announced length above the limit fails at once; the callback bounds what actually arrives.
    if (transfer.limit > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transfer.limit));
    // A request that stalls (nothing, or a trickle, arriving) fails long before a long time-out.
    const long stall_seconds = transfer.progress ? transfer.progress->stall_seconds : vl::net::kStallSeconds;
    const long stall_rate = transfer.progress ? transfer.progress->stall_rate : vl::net::kStallRate;
    if (stall_seconds > 0 && stall_seconds < timeout) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, std::max(stall_rate, 1L));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curl_error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (insecure) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    } else if (const char* authorities = std::getenv("SSL_CERT_FILE"); authorities && *authorities) {
        // OpenSSL's own variable: libcurl's built-in bundle path would otherwise hide it. Still verified.
        curl_easy_setopt(curl, CURLOPT_CAINFO, authorities);
    }
    if (body_size > 0) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body_size));
        if (verb != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    } else if (verb == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (verb == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (verb == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    char* type = nullptr;
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        if (status > 0 && type) *out_content_type = strdup(type);
    } else if (transfer.cancelled) {
        fail("%s", "cancelled");
    } else if (transfer.timed_out) {
        fail("%s", "timed out");
    } else if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        fail("answer larger than %lld bytes (curl %d)", static_cast<long long>(transfer.limit), int(code));
    } else if (transfer.write_error) {
        fail("could not write the answer: %s (curl %d)", std::strerror(transfer.write_error), int(code));
    } else {
        fail("%s (curl %d)", curl_error[0] ? curl_error : curl_easy_strerror(code), int(code));
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(list);

    if (status <= 0) {
        std::free(*out_content_type);
        *out_content_type = nullptr;
        return 0;  // the error text is set above, or "no response" by the caller
    }
    return int(status);
}

}  // namespace

extern "C" int vl_http_platform(const char* method, const char* url, const char* headers, const uint8_t* body,
                                size_t body_size, int insecure, double timeout, vl::net::HttpProgress* progress,
                                uint8_t** out_body, size_t* out_size, char** out_content_type, char* error,
                                size_t error_size) {
    *out_body = nullptr;
    *out_size = 0;
    Transfer transfer;
    transfer.progress = progress;
    transfer.limit = int64_t(vl::net::kHttpBodyLimit);
    const int status = perform(method, url, headers, body, body_size, insecure, timeout, transfer, out_content_type,
                               error, error_size);
    if (status == 0) return 0;
    *out_body = static_cast<uint8_t*>(std::malloc(transfer.body.size() ? transfer.body.size() : 1));
    if (!*out_body) {
        std::free(*out_content_type);
        *out_content_type = nullptr;
        if (error_size) std::snprintf(error, error_size, "%s", "out of memory");
        return 0;
    }
    if (!transfer.body.empty()) std::memcpy(*out_body, transfer.body.data(), transfer.body.size());
    *out_size = transfer.body.size();
    return status;
}

extern "C" int vl_http_platform_download(const char* url, const char* headers, int insecure, double timeout, int fd,
                                         int64_t limit, vl::net::HttpProgress* progress, int64_t* out_size,
                                         char** out_content_type, char* error, size_t error_size) {
    Transfer transfer;
    transfer.fd = fd;
    transfer.progress = progress;
    transfer.limit = limit > 0 ? limit : 0;
    const int status = perform("GET", url, headers, nullptr, 0, insecure, timeout, transfer, out_content_type, error,
                               error_size);
    *out_size = transfer.received;
    return status;
}
