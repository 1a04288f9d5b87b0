#include "launcher/presence.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "config/game_root.h"
#include "data/folders.h"
#include "platform/desktop.h"

namespace vl {

namespace {

std::mutex g_mu;
HeartbeatPlan g_plan;

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

std::string machine_info_json(const AppConfig& config, const std::string& server, const std::string& access_code) {
    utsname u{};
    const bool named = uname(&u) == 0;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    const unsigned long long memory = pages > 0 && page > 0 ? 1ull * pages * page : 0;
    char gpu[256], screens[1024], locale[128];
    vl_machine_linux(gpu, sizeof gpu, screens, sizeof screens, locale, sizeof locale);
    const std::string root = game_root();
    std::string reason;
    const bool usable = is_game_root(root, &reason);

    std::string j = "{";
    j += "\"program\":" + json_text("vorlyn");
    j += ",\"system\":" + json_text(named ? std::string(u.sysname) + " " + u.release : "");
    j += ",\"processor\":" + json_text(named ? u.machine : "");
    j += ",\"threads\":" + std::to_string(std::thread::hardware_concurrency());
    j += ",\"memory\":" + std::to_string(memory);
    j += ",\"gpu\":" + json_text(gpu);
    j += ",\"screens\":" + json_text(screens);
    j += ",\"locale\":" + json_text(locale);
    j += ",\"game_data\":{\"root\":" + json_text(root) + ",\"usable\":" + (usable ? "true" : "false");
    if (!usable) j += ",\"reason\":" + json_text(reason);
    j += "}";
    j += ",\"config\":" + json_text(config.file);
    j += ",\"server\":" + json_text(server);
    j += ",\"access_code\":" + json_text(access_code);
    return j + "}";
}

void machine_hello(const AppConfig&, const std::string&, bool, const std::string&) {}

void heartbeat_init(const AppConfig& config, bool quiet) {
    bool allowed = config.flag("network", "heartbeat", true) && !quiet;
    const std::string env = env_text("VL_HEARTBEAT");
    if (env == "off" || env == "0") allowed = false;
    if (env == "on" || env == "1") allowed = true;
    double period = 60;
    const std::string seconds = env_text("VL_HEARTBEAT_SECONDS");
    if (!seconds.empty()) {
        const double v = std::atof(seconds.c_str());
        if (v > 0) period = v;
    }
    std::lock_guard<std::mutex> lock(g_mu);
    g_plan.allowed = allowed;
    g_plan.period = period;
}

void heartbeat_server(const std::string& server, bool insecure, const std::string& keychip,
                      const std::string& access_code) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_plan.server = server;
    g_plan.insecure = insecure;
    g_plan.keychip = keychip;
    g_plan.access_code = access_code;
}

HeartbeatPlan heartbeat_plan() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_plan;
}

}  // namespace vl
