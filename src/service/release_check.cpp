#include "service/release_check.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "base/file_replace.h"
#include "base/paths.h"
#include "base/switches.h"
#include "data/folders.h"
#include "net/http.h"
#include "service/mj.h"
#include "service/service_build.h"

namespace vl {

namespace {

// The release feed's API headers, sent with every feed request.
constexpr const char* kFeedAccept = "Accept: application/vnd.github+json";
constexpr const char* kFeedVersion = "X-GitHub-Api-Version: 2022-11-28";

struct Shared {
    std::mutex mutex;
    bool started = false;
    UpdateInfo snapshot;
};

Shared& shared() {
    static Shared* s = new Shared;  // never destroyed: the check thread may outlive the program's statics
    return *s;
}

int64_t (*g_clock)() = nullptr;

int64_t now_seconds() { return g_clock ? g_clock() : static_cast<int64_t>(std::time(nullptr)); }

bool is_release_tag(const std::string& tag) { return tag.size() >= 2 && tag[0] == 'v' && tag[1] >= '0' && tag[1] <= '9'; }

void finish(UpdateInfo& info, bool publish) {
    info.newer = !info.current.empty() && !info.latest.empty() && compare_versions(info.latest, info.current) == 1;
    if (!publish) return;
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.snapshot = info;
}

bool read_release(const mj::Value& release, UpdateInfo& info) {
    const std::string tag = mj::text_of(release, "tag_name");
    if (!is_release_tag(tag)) return false;
    info.latest = tag;
    info.page_url = mj::text_of(release, "html_url");
    if (info.page_url.rfind("https://", 0) != 0) info.page_url.clear();
    info.asset_url.clear();
    info.asset_name.clear();
    info.manifest_url.clear();
    info.signature_url.clear();
    const bool plain_http = !env_text("VL_UPDATE_URL").empty();
    if (const mj::Value* assets = mj::member(release, "assets", mj::Value::Array)) {
        for (const mj::Value& asset : assets->items) {
            const std::string name = mj::text_of(asset, "name");
            const std::string url = mj::text_of(asset, "browser_download_url");
            if (url.rfind("https://", 0) != 0 && !(plain_http && url.rfind("http://", 0) == 0)) continue;
            if (platform_asset(name) && info.asset_url.empty()) {
                info.asset_name = name;
                info.asset_url = url;
            } else if (name == "vorlyn-update.json.sig") {
                info.signature_url = url;
            } else if (name == "vorlyn-update.json") {
                info.manifest_url = url;
            }
        }
    }
    info.notes = release_note_lines(mj::text_of(release, "body"), 6);
    return true;
}

std::string cache_path() { return user_dir() + "/update_check.json"; }

// The cache file's text: the answer's release members as they came, in a fixed layout.
std::string cache_text(const mj::Value& release, int64_t checked, const std::string& url) {
    std::string t = "{\n  \"checked\": " + std::to_string(checked) + ",\n  \"url\": " + mj::quote(url) +
                    ",\n  \"release\": {\"tag_name\": " + mj::quote(mj::text_of(release, "tag_name")) +
                    ", \"html_url\": " + mj::quote(mj::text_of(release, "html_url")) + ",\n    \"body\": " +
                    mj::quote(mj::text_of(release, "body")) + ",\n    \"assets\": [";
    if (const mj::Value* assets = mj::member(release, "assets", mj::Value::Array)) {
        bool first = true;
        for (const mj::Value& a : assets->items) {
            t += first ? "\n" : ",\n";
            first = false;
            t += "      {\"name\": " + mj::quote(mj::text_of(a, "name")) +
                 ", \"browser_download_url\": " + mj::quote(mj::text_of(a, "browser_download_url")) + "}";
        }
    }
    return t + "]}\n}\n";
}

void write_cache(const std::string& text) { replace_file(cache_path(), text, MissingFolder::made); }

// The cached answer when it is for this feed and at most seven days old; false otherwise.
bool read_cache(const std::string& url, UpdateInfo& info) {
    std::string text;
    if (!read_whole(cache_path(), text)) return false;
    mj::Value top;
    if (!mj::parse(text, top, nullptr) || top.kind != mj::Value::Object) return false;
    const mj::Value* checked_v = mj::member(top, "checked", mj::Value::Number);
    // A time beyond what 64 bits of seconds hold (or not a number) is no time: the cache is not used.
    const double seconds = checked_v ? checked_v->number : 0;
    const int64_t checked = seconds > -9.2e18 && seconds < 9.2e18 ? static_cast<int64_t>(seconds) : 0;
    const std::string cached_url = mj::text_of(top, "url");
    const int64_t now = now_seconds();
    if (cached_url != url || checked < 1 || now - checked >= 604801 || now < checked - 300) return false;
    static const mj::Value kNone;
    const mj::Value* release = nullptr;
    for (const auto& [name, value] : top.members)
        if (name == "release") {
            release = &value;
            break;
        }
    return read_release(release ? *release : kNone, info);
}

UpdateInfo ask(const std::string& url, UpdateInfo info, bool background, std::string* error) {
    const auto t0 = std::chrono::steady_clock::now();
    const net::HttpResult r = net::http_request("GET", url, {kFeedAccept, kFeedVersion, "User-Agent: vorlyn/" + info.current},
                                                "", 6, false);
    const double ms =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count() / 1e6;
    std::string failure;
    mj::Value top;
    if (!r.error.empty() || r.status != 200) {
        failure = !r.error.empty() ? r.error : "HTTP " + std::to_string(r.status);
    } else {
        std::string perr;
        if (!mj::parse(r.body, top, &perr) || top.kind != mj::Value::Object)
            failure = "not JSON (" + perr + ")";
        else if (!read_release(top, info))
            failure = "no release version in the answer";
    }
    if (error) *error = failure;
    if (!failure.empty()) {
        if (!background) {
            std::fprintf(stderr, "update: %s: no answer (%s, %.0f ms)\n", url.c_str(), failure.c_str(), ms);
            info.state = 3;
            finish(info, false);
            return info;
        }
        if (read_cache(url, info)) {
            info.state = 2;
            info.from_cache = true;
            std::fprintf(stderr, "update: %s: no answer (%s, %.0f ms); the last answer: newest release %s, this is %s%s\n",
                         url.c_str(), failure.c_str(), ms, info.latest.c_str(), info.current.c_str(),
                         compare_versions(info.latest, info.current) > 0 ? ": a newer one" : "");
        } else {
            std::fprintf(stderr, "update: %s: no answer (%s, %.0f ms)\n", url.c_str(), failure.c_str(), ms);
            info.state = 3;
        }
        finish(info, true);
        return info;
    }
    if (background) write_cache(cache_text(top, now_seconds(), url));
    info.state = 2;
    std::fprintf(stderr, "update: newest release %s, this is %s: %s (%.0f ms)%s%s\n", info.latest.c_str(),
                 info.current.c_str(), compare_versions(info.latest, info.current) > 0 ? "a newer one" : "up to date",
                 ms, info.asset_url.empty() ? "" : ", ", info.asset_url.empty() ? "" : info.asset_name.c_str());
    finish(info, background);
    return info;
}

}  // namespace

std::string program_version() {
    if (const std::optional<std::string> text = switch_value("VL_UPDATE_VERSION"))
        return is_release_tag(*text) ? *text : std::string();
    return kBuiltVersion;
}

int compare_versions(const std::string& a, const std::string& b) {
    const auto numbers = [](const std::string& t) {
        int64_t n[4] = {0, 0, 0, 0};
        size_t i = !t.empty() && (t[0] == 'v' || t[0] == 'V') ? 1 : 0;
        for (int k = 0; k < 4; ++k) {
            if (i >= t.size() || t[i] < '0' || t[i] > '9') break;
            int64_t v = 0;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') v = static_cast<int64_t>(static_cast<uint64_t>(v) * 10 + static_cast<uint64_t>(t[i++] - '0'));
            n[k] = v;
            if (i >= t.size() || t[i] != '.') break;
            ++i;
        }
        return std::vector<int64_t>(n, n + 4);
    };
    const std::vector<int64_t> x = numbers(a), y = numbers(b);
    for (int k = 0; k < 4; ++k) {
        if (x[k] < y[k]) return -1;
        if (x[k] > y[k]) return 1;
    }
    return 0;
}

std::vector<std::string> release_note_lines(const std::string& text, size_t max_lines) {
    std::vector<std::string> out;
    size_t at = 0;
    while (out.size() < max_lines && at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        const bool last = end == text.size();
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
        if (line.rfind("---", 0) == 0) break;
        if (!line.empty() && line[0] != '#') {
            if (line.rfind("- ", 0) == 0)
                line.erase(0, 2);
            else if (line.rfind("* ", 0) == 0)
                line.erase(0, 2);
            const size_t colon = line.find(": ");
            if (colon != std::string::npos && colon >= 1 && colon <= 23) {
                const std::string head = line.substr(0, colon);
                if (head.find(' ') == std::string::npos && head.find('(') != std::string::npos) line.erase(0, colon + 2);
            }
            std::string clean;
            for (char c : line)
                if (c != '*' && c != '`') clean += c;
            if (!clean.empty()) out.push_back(clean);
        }
        if (last) break;
    }
    return out;
}

bool platform_asset(const std::string& name) {
    return name.rfind(kPlatformAssetPrefix, 0) == 0 && name.find("folder") == std::string::npos;
}

std::string release_feed_url() {
    const std::string url = env_text("VL_UPDATE_URL");
    return !url.empty() ? url : std::string(kReleaseFeed);
}

void update_check_start(const AppConfig& config) {
    Shared& s = shared();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.started) return;
        s.started = true;
    }
    UpdateInfo record;
    record.current = program_version();
    const std::string url = release_feed_url();
    const std::string reason = detail::release_no_check_reason(config, record.current);
    if (!reason.empty()) {
        std::fprintf(stderr, "update: no check: %s\n", reason.c_str());
        finish(record, true);
        return;
    }
    record.state = 1;
    finish(record, true);
    std::thread([url, record] { ask(url, record, true, nullptr); }).detach();
}

UpdateInfo update_info() {
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.snapshot;
}

UpdateInfo update_check_now(std::string* error) {
    UpdateInfo record;
    record.current = program_version();
    if (record.current.empty()) {
        if (error) *error = "a development build (no release version)";
        return record;
    }
    return ask(release_feed_url(), record, false, error);
}

namespace detail {

std::string release_no_check_reason(const AppConfig& config, const std::string& current) {
    if (!config.flag("network", "update_check", true)) return "off ([network] update_check = off)";
    if (current.empty()) return "a development build (no release version)";
    if (switch_set("VL_QUIET_WINDOW") && env_text("VL_UPDATE_URL").empty()) return "a quiet test window";
    return {};
}

UpdateInfo release_check_ask(const std::string& url, UpdateInfo info, bool background, std::string* error) {
    return ask(url, std::move(info), background, error);
}

void release_check_clock(int64_t (*now)()) { g_clock = now; }

}  // namespace detail

}  // namespace vl
