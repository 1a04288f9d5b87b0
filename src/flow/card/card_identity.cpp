#include "flow/card/card_identity.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace vl {

LaunchChoice launch_choice_from_config(const AppConfig& config) {
    LaunchChoice choice;
    choice.server = config.get("network", "server");
    if (choice.server == "none" || choice.server == "off") choice.server.clear();
    choice.access_code = config.get("network", "access_code", default_access_code());
    choice.chip_id = config.get("network", "chip_id", default_chip_id());
    choice.online = !choice.server.empty() && config.flag("network", "enabled", true);
    return choice;
}

bool valid_access_code(const std::string& text) {
    if (text.size() != 20) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

const std::string& default_access_code() {
    static const std::string code = "58316209475831620947";
    return code;
}

const std::string& default_chip_id() {
    static const std::string chip = "VORLYN6283749152";
    return chip;
}

std::string random_access_code() {
    std::random_device device("/dev/urandom");
    const uint64_t a = device(), b = device();
    const uint64_t clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 twister((a << 32 | b) ^ clock);
    std::string code(1, static_cast<char>('1' + twister() % 9));
    while (code.size() < 20) code += static_cast<char>('0' + twister() % 10);
    return code;
}

std::string chip_id_for(const std::string& access_code) {
    // "VORLYN-1" in ASCII, fixed for good.
    uint64_t h = 0x564F524C594E2D31ull;
    for (unsigned char c : access_code) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "VL%014llX", static_cast<unsigned long long>(h & 0x00FFFFFFFFFFFFFFull));
    return text;
}

std::string group_access_code(const std::string& code) {
    std::string grouped;
    for (size_t i = 0; i < code.size(); ++i) {
        if (i > 0 && i % 4 == 0) grouped += ' ';
        grouped += code[i];
    }
    return grouped;
}

std::string id_tail(const std::string& id) {
    if (id.empty()) return id;
    return "..." + id.substr(id.size() > 4 ? id.size() - 4 : 0);
}

std::string hide_code(std::string text, const std::string& code) {
    if (code.empty()) return text;
    const std::string shown = id_tail(code);
    for (size_t pos = text.find(code); pos != std::string::npos; pos = text.find(code, pos + shown.size()))
        text.replace(pos, code.size(), shown);
    return text;
}

}  // namespace vl
