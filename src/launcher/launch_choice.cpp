/*
 * Reads the [network] settings into a LaunchChoice, filling gaps with the built-in card, and
 * checks and shortens card identities.
 */
#include "launcher/launch_choice.h"

namespace vl {

LaunchChoice launch_choice_from_config(const AppConfig& config) {
    LaunchChoice choice;
    choice.server = config.get("network", "server");
    // Has to come before `online` is worked out, which takes a non-empty server as its condition.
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

bool launcher_shift_held() { return false; }

std::string id_tail(const std::string& id) {
    if (id.empty()) return id;
    // "ABCDEF" becomes "...CDEF"; an identity of four characters or fewer appears whole after the
    // dots.
    return "..." + id.substr(id.size() > 4 ? id.size() - 4 : 0);
}

}  // namespace vl
