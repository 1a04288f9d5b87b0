#include "service/server_check.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "service/keychip.h"
#include "data/lang.h"
#include "flow/card/card_identity.h"
#include "net/http.h"
#include "net/pb.h"
#include "service/mj.h"
#include "ui/utf8_codes.h"

namespace vl {

namespace {

constexpr double kCheckTimeout = 4;

bool blank(char c) { return c == ' ' || c == '\n'; }

// A number read as strtod reads it, truncated toward zero; out of range it is held at the nearest end.
int32_t to_int32(double v) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

bool json_double(const std::string& text, const std::string& key, double& out) {
    const long at = json_value(text, key);
    if (at < 0) return false;
    const char* start = text.c_str() + at;
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    if (end == start) return false;
    out = v;
    return true;
}

void read_number(const std::string& text, const char* key, int32_t& field) {
    double v = 0;
    if (json_double(text, key, v)) field = to_int32(v);
}

void read_text(const std::string& text, const char* key, std::string& field) { json_string(text, key, field); }

// Four bytes read in base 16 the way strtoul reads them: stopping at the first byte that is no hex digit.
uint32_t hex4(const char* p) {
    char buf[5] = {p[0], p[1], p[2], p[3], 0};
    return static_cast<uint32_t>(std::strtoul(buf, nullptr, 16));
}

// The decimal number right after the first (or, for curl, the last) place of `needle`; false without it.
bool number_after(const std::string& text, const char* needle, bool last, long& out) {
    const size_t at = last ? text.rfind(needle) : text.find(needle);
    if (at == std::string::npos) return false;
    out = std::strtol(text.c_str() + at + std::strlen(needle), nullptr, 10);
    return true;
}

long curl_code_taken(long curl) {
    switch (curl) {
        case 28: return -1001;
        case 1: case 3: return -1000;
        case 5: case 6: return -1003;
        case 7: return -1004;
        case 52: case 55: case 56: return -1005;
        case 35: case 51: case 53: case 54: case 58: case 59: case 60: case 64: case 66: case 77: case 80:
        case 82: case 83: case 90: case 91: return -1200;
        default: return 0;
    }
}

long error_code_of(const std::string& error) {
    long code = 0;
    if (number_after(error, "(curl ", true, code) && code >= 1 && code <= 91 && curl_code_taken(code) != 0)
        return curl_code_taken(code);
    if (error.size() >= 17 && number_after(error, "NSURLErrorDomain ", false, code)) return code;
    if (error.size() >= 24 && number_after(error, "kCFErrorDomainCFNetwork ", false, code)) return code;
    if (error.size() >= 14 && number_after(error, "WinHTTP error ", false, code)) return code;
    return 0;
}

bool tls_code(long c) {
    return (c >= -1206 && c <= -1200) || (c >= -9899 && c <= -9800) || c == 12037 || c == 12038 || c == 12044 ||
           c == 12045 || c == 12157 || c == 12169 || c == 12175;
}

const std::vector<std::string>& ping_headers() {
    static const std::vector<std::string> headers = {
        "Content-Type: application/x-protobuf; revision=12056", "Accept: application/x-protobuf; revision=12056",
        "Cache-Control: no-cache", "User-Agent: vorlyn"};
    return headers;
}

void read_status(const std::string& body, ServerCheckResult& r) {
    r.looked_up = true;
    read_text(body, "version", r.version);
    read_text(body, "shop", r.shop);
    r.known = json_bool(body, "known");
    read_number(body, "cars", r.cars);
    read_number(body, "tickets", r.tickets);
    r.banned = json_bool(body, "banned") == 1;
    read_text(body, "driver", r.driver);
    read_number(body, "plays", r.plays);
    read_number(body, "crowns", r.crowns);
    json_double(body, "last_played", r.last_played);
    if (json_value(body, "model") < 0) return;
    r.has_car = true;
    const std::pair<const char*, int32_t*> car_numbers[] = {
        {"model", &r.model}, {"visual_model", &r.visual_model}, {"default_color", &r.default_color},
        {"custom_color", &r.custom_color}, {"wheel", &r.wheel}, {"wheel_color", &r.wheel_color},
        {"aero", &r.aero}, {"bonnet", &r.bonnet}, {"wing", &r.wing}, {"mirror", &r.mirror}, {"neon", &r.neon},
        {"trunk", &r.trunk}, {"plate_frame", &r.plate_frame}, {"plate_frame_color", &r.plate_frame_color},
        {"plate_number", &r.plate_number}, {"aura", &r.aura}};
    for (const auto& [key, field] : car_numbers) read_number(body, key, *field);
    read_text(body, "title", r.title);
    read_text(body, "car_driver", r.car_driver);
    const std::pair<const char*, int32_t*> more[] = {{"level", &r.level},           {"tune_power", &r.tune_power},
                                                     {"tune_handling", &r.tune_handling}, {"car_plays", &r.car_plays},
                                                     {"story_cleared", &r.story_cleared}, {"vs_stars", &r.vs_stars}};
    for (const auto& [key, field] : more) read_number(body, key, *field);
    r.story_complete = json_bool(body, "story_complete") == 1;
}

}  // namespace

std::string query_escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

long json_value(const std::string& text, const std::string& key) {
    const std::string needle = "\"" + key + "\"";
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        size_t p = at + needle.size();
        while (p < text.size() && blank(text[p])) ++p;
        if (p >= text.size() || text[p] != ':') continue;
        ++p;
        while (p < text.size() && blank(text[p])) ++p;
        return static_cast<long>(p);
    }
    return -1;
}

bool json_string(const std::string& text, const std::string& key, std::string& out) {
    const long at = json_value(text, key);
    if (at < 0 || static_cast<size_t>(at) >= text.size() || text[at] != '"') return false;
    out.clear();
    const size_t n = text.size();
    for (size_t p = static_cast<size_t>(at) + 1; p < n; ++p) {
        const char c = text[p];
        if (c == '"') break;
        if (c != '\\' || p + 1 >= n) {
            out += c;
            continue;
        }
        const char e = text[++p];
        if (e == 't') {
            out += '\t';
        } else if (e == 'n') {
            out += '\n';
        } else if (e != 'u') {
            out += e;
        } else if (n - (p + 1) < 4) {
            out += 'u';  // the digits that follow are taken as plain bytes
        } else {
            uint32_t code = hex4(text.c_str() + p + 1);
            p += 4;
            if (code >= 0xD800 && code <= 0xDBFF && n - (p + 1) >= 6 && text[p + 1] == '\\' && text[p + 2] == 'u') {
                code = (code << 10) + hex4(text.c_str() + p + 3) - 0x35FDC00;
                p += 6;
            }
            utf8_append(out, code);
        }
    }
    return true;
}

int json_bool(const std::string& text, const std::string& key) {
    const long at = json_value(text, key);
    if (at < 0) return -1;
    if (text.compare(static_cast<size_t>(at), 4, "true") == 0) return 1;
    if (text.compare(static_cast<size_t>(at), 5, "false") == 0) return 0;
    return -1;
}

std::string check_failure_message(const std::string& error, std::string& detail) {
    const long code = error_code_of(error);
    std::string lower = error;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (code == -1001 || code == 12002 || lower.find("timed out") != std::string::npos)
        return tr_mark("timed out (no answer in 4 s)");
    if (code == -1003 || code == -1006 || code == 12007) return tr_mark("server name not found (DNS)");
    if (code == -1004 || code == 12029) return tr_mark("connection refused: is the server running?");
    if (code == -1005 || code == 12030) return tr_mark("the connection was closed (http or https?)");
    if (code == -1009 || code == 12001) return tr_mark("no network connection");
    if (tls_code(code)) return tr_mark("TLS / certificate error (http or https?)");
    if (lower.rfind("bad url", 0) == 0 || code == -1000 || code == 12005 || code == 12006)
        return tr_mark("not a valid address");
    detail = error;
    return "$1";
}

ServerCheckResult run_check(const std::string& server, const std::string& access_code, const std::string& chip_id,
                            bool insecure) {
    ServerCheckResult r;
    pb::Writer ping;
    ping.u(1, 1);
    const auto begin = std::chrono::steady_clock::now();
    const net::HttpResult answer =
        net::http_request("POST", server + "/method/ping", ping_headers(), ping.bytes, kCheckTimeout, insecure);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!answer.error.empty()) {
        r.state = ServerCheckResult::kFailed;
        r.message = check_failure_message(answer.error, r.detail);
        return r;
    }
    pb::Message message;
    if (answer.status != 200 || !message.parse(answer.body)) {
        r.state = ServerCheckResult::kFailed;
        r.message = answer.status != 200 ? tr_mark("answered HTTP $1: not a game server?")
                                         : tr_mark("the answer is not the game's: not a game server?");
        r.detail = std::to_string(answer.status);
        return r;
    }
    r.state = ServerCheckResult::kAnswered;

    std::string url = server + "/vorlyn/status";
    if (valid_access_code(access_code))
        url += "?access_code=" + query_escape(access_code) + "&chip_id=" + query_escape(chip_id);
    std::vector<std::string> headers = {"Accept: application/json", "Cache-Control: no-cache", "User-Agent: vorlyn"};
    const std::string chip = current_keychip();
    if (!chip.empty()) headers.push_back("X-Vorlyn-Client: " + chip);
    const net::HttpResult status = net::http_request("GET", url, headers, "", kCheckTimeout, insecure);
    if (!status.error.empty() || status.status != 200 || !json_string(status.body, "server", r.server)) return r;
    read_status(status.body, r);
    return r;
}

bool publish_check(ServerCheck& check, uint32_t number, const ServerCheckResult& result, const std::string& server,
                   const std::string& access_code) {
    std::lock_guard<std::mutex> lock(check.mutex);
    if (check.latest != number) return false;
    check.result = result;
    check.result_number = number;
    ++check.changes;
    if (result.state == ServerCheckResult::kAnswered) {
        std::string tail = result.looked_up ? ", " + result.server + " " + result.version : ", no card lookup";
        if (result.known == 1) {
            tail += ", card known: " + std::to_string(result.cars) + " cars";
            if (result.has_car)
                tail += ", passport car model " + std::to_string(result.model) + "/" + std::to_string(result.visual_model);
        } else if (result.known == 0) {
            tail += ", card new";
        }
        std::fprintf(stderr, "launcher: %s (card %s): connected (%.0f ms)%s\n", server.c_str(),
                     id_tail(access_code).c_str(), result.ms, tail.c_str());
    } else {
        std::fprintf(stderr, "launcher: %s: not connected: %s\n", server.c_str(),
                     (result.detail.empty() ? result.message : result.detail).c_str());
    }
    return true;
}

uint32_t start_server_check(const std::shared_ptr<ServerCheck>& check, const std::string& server,
                            const std::string& access_code, const std::string& chip_id, bool insecure) {
    uint32_t number = 0;
    {
        std::lock_guard<std::mutex> lock(check->mutex);
        number = ++check->latest;
        check->result_number = number;
        ++check->changes;
        if (server.empty()) {
            check->result = ServerCheckResult{};
            return number;
        }
        if (check->result.state == ServerCheckResult::kNone) check->result.state = ServerCheckResult::kChecking;
    }
    std::thread([check, number, server, access_code, chip_id, insecure] {
        publish_check(*check, number, run_check(server, access_code, chip_id, insecure), server, access_code);
    }).detach();
    return number;
}

void server_check_server_edited(ServerCheck& check, bool server_set) {
    std::lock_guard<std::mutex> lock(check.mutex);
    check.result_number = ++check.latest;
    ++check.changes;
    check.result = ServerCheckResult{};
    check.result.state = server_set ? ServerCheckResult::kChecking : ServerCheckResult::kNone;
}

void server_check_card_edited(ServerCheck& check, const std::string& access_code) {
    std::lock_guard<std::mutex> lock(check.mutex);
    check.result_number = ++check.latest;
    ++check.changes;
    ServerCheckResult& r = check.result;
    r.known = valid_access_code(access_code) ? -2 : -1;
    r.cars = r.tickets = 0;
    r.banned = false;
    r.driver.clear();
    r.plays = r.crowns = -1;
    r.last_played = -1;
    r.has_car = false;
}

}  // namespace vl
