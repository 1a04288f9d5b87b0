#include "service/presence.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "base/switches.h"
#include "config/game_root.h"
#include "data/folders.h"
#include "data/json.h"
#include "service/heartbeat.h"
#include "service/keychip.h"
#include "flow/card/card_identity.h"
#include "net/http.h"
#include "platform/desktop.h"

namespace vl {

namespace {

std::mutex g_mu;
std::set<std::string> g_sent;        // servers the report went to in this run
bool g_presence_started = false;     // heartbeat_init ran
std::atomic<uint64_t> g_hellos_done{0};

// The members of one JSON object, written without white space; nested objects go in through raw().
class Obj {
public:
    Obj& raw(const std::string& key, const std::string& value) {
        if (!body_.empty()) body_ += ',';
        body_ += json_quote(key) + ':' + value;
        return *this;
    }
    Obj& str(const std::string& key, const std::string& text) { return raw(key, json_quote(text)); }
    Obj& num(const std::string& key, double x) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", x);
        return raw(key, buf);
    }
    Obj& flag(const std::string& key, bool value) { return raw(key, value ? "true" : "false"); }
    std::string text() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

// The first line of a small system file, trimmed; empty when it cannot be read.
std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return config_trim(line);
}

// A value of /etc/os-release without its quotes; empty when absent.
std::string os_release(const std::string& key) {
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string v = line.substr(key.size() + 1);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return {};
}

// The processor's name and its physical core count (distinct package and core ids; -1 when unknown).
void cpu_info(std::string& brand, int& cores) {
    std::ifstream in("/proc/cpuinfo");
    std::set<std::pair<std::string, std::string>> seen;
    std::string package;
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = config_trim(line.substr(0, colon)), value = config_trim(line.substr(colon + 1));
        if (key == "model name" && brand.empty()) brand = value;
        if (key == "physical id") package = value;
        if (key == "core id") seen.emplace(package, value);
    }
    cores = seen.empty() ? -1 : static_cast<int>(seen.size());
}

std::string program_part(const AppConfig& config) {
    std::string problem;
    const bool data_ok = is_game_root(game_root(), &problem);
    const std::string version = machine_program_version();
    Obj o;
    o.str("platform", "linux").str("built", __DATE__ " " __TIME__).str("git", version).raw("package", "true");
    o.str("exe_dir", exe_dir()).str("config_file", config.file).str("data", game_root()).flag("data_ok", data_ok);
    if (!problem.empty()) o.str("data_problem", problem);
    return o.text();
}

std::string system_part() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    utsname u{};
    const bool named = uname(&u) == 0;
    char gpu[256], screens[1024], locale[64];
    vl_machine_linux(gpu, sizeof gpu, screens, sizeof screens, locale, sizeof locale);
    std::string brand;
    int cores = -1;
    cpu_info(brand, cores);
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    const uint64_t memory = pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : 0;

    const std::time_t now = std::time(nullptr);
    std::tm local{}, utc{};
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    utc.tm_isdst = local.tm_isdst;
    std::tm local_copy = local;
    const long offset_min = static_cast<long>(std::difftime(std::mktime(&local_copy), std::mktime(&utc))) / 60;
    char local_time[64];
    std::strftime(local_time, sizeof local_time, "%Y-%m-%d %H:%M:%S", &local);

    Obj os, cpu, mem, o;
    os.str("name", named ? u.sysname : "").str("version", named ? u.release : "").str("build", os_release("PRETTY_NAME"));
    cpu.num("threads", std::thread::hardware_concurrency()).str("brand", brand).num("cores", cores);
    mem.num("total_mb", static_cast<double>(memory >> 20));
    o.str("hostname", host).str("model", first_line("/sys/devices/virtual/dmi/id/product_name"));
    o.str("arch", named ? u.machine : "").raw("gpu", Obj().str("name", gpu).text()).str("screens", screens);
    o.str("locale", locale).raw("os", os.text()).raw("cpu", cpu.text()).raw("memory", mem.text());
    o.num("utc_offset_min", offset_min).str("local_time", local_time);
    return o.text();
}

// One member per configuration section (the input bindings left out), one text per key.
std::string settings_part(const AppConfig& config) {
    Obj o;
    for (const auto& [section, keys] : config.sections) {
        if (section == "pad" || section == "keys") continue;
        Obj values;
        for (const auto& [key, value] : keys) values.str(key, value);
        o.raw(section, values.text());
    }
    return o.text();
}

}  // namespace

std::string machine_info_json(const AppConfig& config, const std::string& server, const std::string& access_code) {
    Obj o;
    o.str("keychip", keychip(config)).str("server", server).str("access_code", access_code);
    o.raw("program", program_part(config)).raw("system", system_part()).raw("settings", settings_part(config));
    return o.text();
}

uint64_t machine_hellos_done() { return g_hellos_done; }

std::string machine_hello_url(const std::string& server) {
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/vorlyn/hello";
}

std::string machine_hello_log(const std::string& base, const std::string& error, int status, size_t bytes,
                              const std::string& keychip) {
    char line[1024];
    if (!error.empty() || status != 200)
        std::snprintf(line, sizeof line, "vorlyn: machine info not sent to %s: %s\n", base.c_str(),
                      error.empty() ? ("HTTP " + std::to_string(status)).c_str() : error.c_str());
    else
        std::snprintf(line, sizeof line, "vorlyn: machine info sent to %s (%zu bytes, keychip %s)\n", base.c_str(),
                      bytes, id_tail(keychip).c_str());
    return line;
}

void machine_hello(const AppConfig& config, const std::string& server, bool insecure, const std::string& access_code) {
    if (server.empty()) return;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        if (!g_presence_started || !g_sent.insert(server).second) return;
    }
    const std::string url = machine_hello_url(server);
    const std::string base = url.substr(0, url.size() - std::string("/vorlyn/hello").size());
    const std::string chip = keychip(config);
    const std::string report = machine_info_json(config, server, access_code);
    try {
        std::thread([url, base, chip, report, insecure] {
            const std::vector<std::string> headers = {"Content-Type: application/json", "User-Agent: vorlyn",
                                                      "X-Vorlyn-Client: " + chip};
            const net::HttpResult r = net::http_request("POST", url, headers, report, 10, insecure);
            std::fputs(machine_hello_log(base, r.error, r.status, report.size(), chip).c_str(), stderr);
            ++g_hellos_done;
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "vorlyn: machine info not sent to %s: %s\n", base.c_str(), e.what());
    }
}

void heartbeat_init(const AppConfig& config, bool quiet) {
    bool allowed = config.flag("network", "heartbeat", true) && !quiet;
    const std::string env = env_text("VL_HEARTBEAT");
    if (env == "off" || env == "0") allowed = false;
    if (env == "on" || env == "1") allowed = true;
    // Leading decimal digits only; anything below 1, or past what the 32-bit period holds, leaves the default.
    const long long seconds = std::strtoll(env_text("VL_HEARTBEAT_SECONDS").c_str(), nullptr, 10);
    const int32_t period = seconds >= 1 && seconds <= INT32_MAX ? int32_t(seconds) : 0;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_presence_started = true;
    }
    heartbeat_instance().init(allowed, period);
}

void heartbeat_server(const std::string& server, bool insecure, const std::string& keychip,
                      const std::string& access_code) {
    heartbeat_instance().server(server, insecure, keychip, access_code);
}

HeartbeatPlan heartbeat_plan() {
    const Heartbeat& h = heartbeat_instance();
    HeartbeatPlan plan;
    plan.allowed = h.enabled();
    plan.period = h.interval();
    plan.insecure = h.insecure();
    plan.server = h.server();
    plan.keychip = h.keychip();
    plan.access_code = h.access_code();
    return plan;
}

}  // namespace vl
