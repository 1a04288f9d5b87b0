#include "service/keychip.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>

#include "base/file_replace.h"
#include "base/paths.h"
#include "data/folders.h"
#include "flow/card/card_identity.h"

namespace vl {

namespace {

std::mutex g_mu;
std::string g_keychip;

// Without trailing NUL, LF, CR and blanks, and without leading blanks (tabs stay).
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\0' || s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    return s.substr(start);
}

}  // namespace

bool valid_keychip(const std::string& text) {
    if (text.size() < 4 || text.size() > 64) return false;
    for (unsigned char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string random_keychip() {
    std::random_device rd("/dev/urandom");
    const uint64_t drawn = (uint64_t{rd()} << 32) | rd();
    const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const uint64_t v = drawn ^ (now * 0x9E3779B97F4A7C15ull);
    char buf[32];
    std::snprintf(buf, sizeof buf, "VLP-%04X-%04X-%04X-%04X", unsigned(v >> 48) & 0xFFFF, unsigned(v >> 32) & 0xFFFF,
                  unsigned(v >> 16) & 0xFFFF, unsigned(v) & 0xFFFF);
    return buf;
}

std::string keychip(const AppConfig& config) {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_keychip.empty()) return g_keychip;
    const std::string configured = config.get("network", "keychip");
    if (!configured.empty()) {
        if (valid_keychip(configured)) return g_keychip = configured;
        std::fprintf(stderr,
                     "vorlyn: [network] keychip = %s: not a keychip (letters, digits, - _ .; 4..64), using the "
                     "machine's\n",
                     id_tail(configured).c_str());
    }
    const std::string file = user_dir() + "/keychip";
    if (std::string text; read_whole(file, text)) {
        const std::string line = trim(text.substr(0, text.find('\n')));
        if (valid_keychip(line)) return g_keychip = line;
    }
    g_keychip = random_keychip();
    std::error_code ec;
    std::filesystem::create_directories(user_dir(), ec);
    // Written whole under a temporary name: a FIFO or a folder in its place cannot hold the start up.
    if (!replace_file(file, g_keychip + "\n"))
        std::fprintf(stderr, "vorlyn: keychip %s for this run only (cannot write %s)\n", id_tail(g_keychip).c_str(),
                     file.c_str());
    else
        std::fprintf(stderr, "vorlyn: a new keychip for this machine: %s (%s)\n", id_tail(g_keychip).c_str(),
                     file.c_str());
    return g_keychip;
}

std::string current_keychip() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_keychip;
}

}  // namespace vl
