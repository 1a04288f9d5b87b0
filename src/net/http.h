// One blocking HTTP or HTTPS request: status, body, content type and an error text. Every server call of
// the program goes through it, always from background threads. No retries, no cache, no connection reuse.
#pragma once

#include <cstddef>
#include <cstdint>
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

// `headers` holds lines "Name: value"; `body` is sent only when not empty; `timeout` in seconds covers the
// whole request; `insecure` accepts any server certificate.
HttpResult http_request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                        const std::string& body, double timeout, bool insecure);

// A GET whose answer body goes to the open file `fd` (from its current offset) instead of memory, up to
// `limit` bytes: a longer body, or one the file cannot take, fails the request. The result's body stays
// empty and `saved` counts the bytes written; what a failed request wrote stays in the file for the caller
// to remove.
HttpResult http_download(const std::string& url, const std::vector<std::string>& headers, int fd, int64_t limit,
                         double timeout, bool insecure);

}  // namespace vl::net

// The transport under http_request, with flat arguments. Returns the status (0 = failure). On success the
// body (malloc'd, at least 1 byte) and the content type (malloc'd, or null when absent) belong to the caller;
// on failure both stay null and the error text is written into `error`, cut to `error_size`.
extern "C" int vl_http_platform(const char* method, const char* url, const char* headers, const uint8_t* body,
                                size_t body_size, int insecure, double timeout, uint8_t** out_body,
                                size_t* out_size, char** out_content_type, char* error, size_t error_size);
// The transport under http_download: a GET whose body is written to `fd`, at most `limit` bytes. Returns the
// status (0 = failure); the bytes written go to `out_size` in any case, the content type as above.
extern "C" int vl_http_platform_download(const char* url, const char* headers, int insecure, double timeout, int fd,
                                         int64_t limit, int64_t* out_size, char** out_content_type, char* error,
                                         size_t error_size);
