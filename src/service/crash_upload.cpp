/*
 * Turns crash reports on disk into JSON documents and posts them to a server one at a time.
 * send_reports hands its own copies of the arguments to a detached thread, where upload_reports
 * reads and parses each file, adds the minidump lying beside it, builds the body with upload_json
 * and posts it. The answer decides the file's fate: renamed as sent or rejected, or left under its
 * name so that a later start finds it again. Report texts pass through utf8_json_quote, so damaged
 * bytes in a log cannot break the document.
 */
#include "service/crash_upload.h"

#include <cstdio>
#include <thread>

#include "base/paths.h"
#include "data/files.h"
#include "data/json.h"
#include "net/http.h"

namespace vl::crash {

namespace {

// Length of the well-formed UTF-8 sequence at i, or 0 when the byte there does not start one.
size_t utf8_length(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t min;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms. min is the smallest
    // code point that really needs n bytes, for the check at the end.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for n of 2, 3 or 4. C3 A9
    // gives 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The right bit pattern is not enough: E0 80 80 decodes to 0 (overlong), ED A0 80 to the
    // surrogate 0xD800 and F4 90 80 80 to 0x110000, and all three are refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// The JSON string literal of the text as json_quote writes it, except that a byte that is not part of
// well-formed UTF-8 becomes U+FFFD, so the document stays valid JSON whatever the log held.
std::string utf8_json_quote(const std::string& s) {
    std::string out = "\"";
    size_t run = 0;  // where the well-formed text not yet written starts
    const auto flush = [&](size_t end) {
        const std::string quoted = json_quote(s.substr(run, end - run));
        // json_quote puts quotes around each run; they are cut off here because the runs are
        // joined inside one literal.
        out.append(quoted, 1, quoted.size() - 2);
    };
    for (size_t i = 0; i < s.size();) {
        const size_t n = static_cast<unsigned char>(s[i]) < 0x80 ? 1 : utf8_length(s, i);
        if (n > 0) {
            i += n;
            continue;
        }
        // The escape is added after the flush and outside json_quote, which would escape its
        // backslash. Only one byte is skipped, so decoding picks up again at the next valid
        // character and three bad bytes in a row give three replacements.
        flush(i);
        out += "\\ufffd";
        run = ++i;
    }
    flush(s.size());
    return out + "\"";
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left over and are padded to four characters: "Man" gives TWFu in the
    // loop above, while "Ma" ends as TWE= and "M" as TQ==.
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string field(const Report& r, const char* key) {
    const auto it = r.fields.find(key);
    return it == r.fields.end() ? std::string() : it->second;
}

net::HttpResult post(const std::string& server, const std::string& keychip, bool insecure, const std::string& body) {
    return net::http_request("POST", server + "/vorlyn/crash",
                             {"Content-Type: application/json", "User-Agent: vorlyn", "X-Vorlyn-Client: " + keychip},
                             body, 15 + static_cast<double>(body.size()) / 65536, insecure);
}

}  // namespace

std::string upload_json(const Report& report, size_t report_limit, size_t log_limit, const std::string& minidump_b64,
                        size_t minidump_bytes) {
    std::string j = "{";
    const auto text = [&](const char* name, const std::string& value) {
        if (j.size() > 1) j += ",";
        j += "\"";
        j += name;
        j += "\":" + utf8_json_quote(value);
    };
    const auto number = [&](const char* name, const std::string& value) {
        // The comma is unconditional, so a text member has to be written before the first number;
        // crash_id does that.
        j += ",\"";
        j += name;
        j += "\":" + (all_digits(value) ? value : std::string("null"));
    };
    text("crash_id", field(report, "crash_id"));
    number("crashed_at", field(report, "crashed_at"));
    number("uptime", field(report, "uptime"));
    const std::string version = field(report, "version");
    // The header's one version value fills two members: "v1.2" goes out as version with an empty
    // git, "a1b2c3" as version "dev" with itself as git, and a missing value leaves both empty.
    const bool tag = version.size() >= 2 && version[0] == 'v' && version[1] >= '0' && version[1] <= '9';
    text("version", tag ? version : version.empty() ? std::string() : std::string("dev"));
    text("git", tag ? std::string() : version);
    text("platform", field(report, "platform"));
    const std::string kind = field(report, "kind");
    text("kind", kind.empty() ? std::string("unknown") : kind);
    text("code", field(report, "code"));
    text("summary", field(report, "summary"));
    text("screen", field(report, "screen"));
    text("access_code", field(report, "access_code"));

    // 64 bytes of the limit are held back, so 131072 leaves 131008; a limit of 64 or less leaves
    // no text at all instead of wrapping below zero. Sizes are counted before JSON escaping.
    const size_t report_room = report_limit > 64 ? report_limit - 64 : 0;
    std::string body = report.body;
    if (body.size() > report_room) {
        // body[c] is the first byte to be dropped. If it continues a character, the cut moves back
        // to that character's lead byte, so the character goes as a whole.
        size_t c = report_room;
        while (c > 0 && continuation(static_cast<unsigned char>(body[c]))) --c;
        body.resize(c);
    }
    text("report", body);

    const size_t log_room = log_limit > 64 ? log_limit - 64 : 0;
    std::string log = report.log_part;
    if (log.size() > log_room) {
        // The log loses its beginning, not its end, as the last lines lead up to the crash. Here
        // the cut moves forward past the rest of a split character.
        size_t s = log.size() - log_room;
        while (s < log.size() && continuation(static_cast<unsigned char>(log[s]))) ++s;
        log = log.substr(s);
    }
    text("log_tail", log);

    if (!minidump_b64.empty()) {
        // Base64 holds no character that JSON escapes, so it is inserted without the slow pass
        // through utf8_json_quote.
        j += ",\"minidump_gz\":\"" + minidump_b64 + "\"";
        j += ",\"minidump_bytes\":" + std::to_string(minidump_bytes);
    }
    return j + "}";
}

void upload_reports(const std::vector<std::string>& paths, const std::string& server, bool insecure,
                    const std::string& keychip) {
    for (const std::string& path : paths) {
        std::string text;
        if (!read_whole(path, text)) continue;
        const Report report = parse_report(path, text);
        std::string b64;
        size_t dump_bytes = 0;
        std::string dump_path;
        // The dump shares the report's name: "a.txt" looks for "a.dmp". A dump that is absent,
        // tiny, or over 4 MB once compressed does not hold the report back; it goes alone.
        if (path.size() >= 5 && path.ends_with(".txt")) {
            dump_path = path.substr(0, path.size() - 4) + ".dmp";
            std::string dump;
            if (read_whole(dump_path, dump) && dump.size() >= 4) {
                const std::vector<uint8_t> gz = gzip_bytes(reinterpret_cast<const uint8_t*>(dump.data()), dump.size());
                std::string why;
                if (gz.empty())
                    why = "could not be compressed";
                else if (gz.size() > 4194304)
                    why = "too large (" + std::to_string(gz.size() / 1024) + " KB compressed)";
                if (why.empty()) {
                    b64 = base64(gz);
                    dump_bytes = dump.size();
                } else {
                    std::fprintf(stderr, "vorlyn: the minidump of %s is not sent: %s\n", path.c_str(), why.c_str());
                }
            }
        }
        std::string body = upload_json(report, 131072, 131072, b64, dump_bytes);
        net::HttpResult r = post(server, keychip, insecure, body);
        // Too large gets one more try with half the report, a quarter of the log and no dump.
        // Clearing b64 afterwards keeps the code below from reporting and marking the dump as
        // sent.
        if (r.error.empty() && r.status == 413) {
            std::fprintf(stderr, "vorlyn: crash report too large for %s (%zu bytes): again in the old size, no minidump\n",
                         server.c_str(), body.size());
            body = upload_json(report, 65536, 32768, "", 0);
            r = post(server, keychip, insecure, body);
            b64.clear();
        }
        if (r.error.empty() && r.status == 200) {
            std::fprintf(stderr, "vorlyn: crash report sent to %s%s: %s\n", server.c_str(),
                         b64.empty() ? "" : " with its minidump", path.c_str());
            mark(path, "sent");
            if (!b64.empty()) mark(dump_path, "sent");
            continue;
        }
        // Other 4xx answers would come again for the same body, so the report is given up. 404,
        // 408 and 429 speak of the server's state, not of the report, and leave it waiting.
        if (r.error.empty() && r.status >= 400 && r.status <= 499 && r.status != 404 && r.status != 408 && r.status != 429) {
            std::fprintf(stderr, "vorlyn: crash report refused by %s (HTTP %d): %s\n", server.c_str(), r.status, path.c_str());
            mark(path, "rejected");
            continue;
        }
        const std::string why = !r.error.empty() ? r.error : "HTTP " + std::to_string(r.status);
        std::fprintf(stderr, "vorlyn: crash report not sent to %s: %s (again next start)\n", server.c_str(), why.c_str());
        // A failed connection or a missing endpoint would meet the remaining reports too, so the
        // batch ends; after 408, 429 or a 5xx the next report is still tried.
        if (!r.error.empty() || r.status == 404) return;
    }
}

void send_reports(std::vector<std::string> paths, const std::string& server, bool insecure, const std::string& keychip) {
    // post appends a path that begins with a slash, so trailing ones are dropped to avoid a double
    // slash.
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Everything is captured by value because the detached thread outlives this call and its
    // arguments. If the process exits midway, reports not yet renamed keep their names.
    std::thread([paths = std::move(paths), base, insecure, keychip] { upload_reports(paths, base, insecure, keychip); })
        .detach();
}

}  // namespace vl::crash
