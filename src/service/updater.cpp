#include "service/updater.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vl {

namespace {

const char* no_check_reason(const AppConfig& config) {
    if (!config.flag("network", "update_check", true)) return "off ([network] update_check = off)";
    if (program_version().empty()) return "a development build (no release version)";
    const char* url = std::getenv("VL_UPDATE_URL");
    if (std::getenv("VL_QUIET_WINDOW") && !(url && *url)) return "a quiet test window";
    return nullptr;
}

}  // namespace

std::string program_version() { return {}; }

void update_check_start(const AppConfig& config) {
    static std::once_flag once;
    std::call_once(once, [&] {
        if (const char* reason = no_check_reason(config)) std::fprintf(stderr, "update: no check: %s\n", reason);
    });
}

void updater_startup() {}

int self_update_cli(const std::string& word) {
    if (word.empty() || word == "install") {
        std::fprintf(stderr, "update: no answer: %s\n", "a development build (no release version)");
        return 1;
    }
    if (word == "startup" || word == "finish") {
        updater_startup();
        return 0;
    }
    std::fprintf(stderr, "--self-update: install | startup | finish, not %s\n", word.c_str());
    return 1;
}

}  // namespace vl
