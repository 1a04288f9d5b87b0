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
};

// Largest answer body accepted; a larger one fails the request rather than exhausting memory.
constexpr size_t kHttpBodyLimit = size_t(64) << 20;

// `headers` holds lines "Name: value"; `body` is sent only when not empty; `timeout` in seconds covers the
// whole request; `insecure` accepts any server certificate.
HttpResult http_request(const std::string& method, const std::string& url, const std::vector<std::string>& headers,
                        const std::string& body, double timeout, bool insecure);

}  // namespace vl::net

// The transport under http_request, with flat arguments. Returns the status (0 = failure). On success the
// body (malloc'd, at least 1 byte) and the content type (malloc'd, or null when absent) belong to the caller;
// on failure both stay null and the error text is written into `error`, cut to `error_size`.
extern "C" int vl_http_platform(const char* method, const char* url, const char* headers, const uint8_t* body,
                                size_t body_size, int insecure, double timeout, uint8_t** out_body,
                                size_t* out_size, char** out_content_type, char* error, size_t error_size);
