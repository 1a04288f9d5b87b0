/*
 * Works out start-up decisions from the configuration, the play options and a few flags, and hands
 * each result back to the caller without logging or ending the process. Two functions also write
 * through a reference: quiet_run_offline edits the configuration in memory, and link_config_from
 * fills the link. The offline rule has to be applied before the [network] values are read, or the
 * reader still sees the server.
 */
#include "app/startup_steps.h"

#include <cstdlib>

#include "config/game_root.h"
#include "flow/card/card_files.h"
#include "flow/card/card_identity.h"

namespace vl {

std::string game_folder_message(const std::string& reason, const std::vector<std::string>& tried,
                                const std::string& cfgpath) {
    std::string message = reason + ".\nLooked at:";
    for (const std::string& candidate : tried) message += "\n  " + candidate;
    return message + "\nGive it with --data DIR, the ORVT_ROOT environment variable, or \"data = DIR\" under [game] in " +
           cfgpath + ".";
}

// The test is on the opening words of the reason, trailing space included, so whoever words it
// must begin with the option's or variable's exact name.
bool game_folder_fatal(const std::string& reason, bool play, bool headless, const StartOptions& options) {
    return reason.rfind("--data ", 0) == 0 || reason.rfind("ORVT_ROOT ", 0) == 0 || !play || headless ||
           options.check_data || options.machine_info;
}

bool quiet_run_offline(AppConfig& config, bool quiet, bool test_config, bool allow_user_network) {
    // False also covers a configuration without a server, which is left exactly as it was.
    if (!quiet || test_config || allow_user_network || config.get("network", "server").empty()) return false;
    auto& network = config.sections["network"];
    network.erase("server");
    network["enabled"] = "off";
    return true;
}

bool link_config_from(const AppConfig& config, net::LinkConfig& link) {
    const std::string node = config.get("versus", "node");
    const std::string relay = config.get("versus", "relay");
    if (node.empty() && (relay.empty() || relay == "off")) return false;
    // Built in a fresh object and copied at the end, so peers already in `link` are replaced, not
    // added to.
    net::LinkConfig c;
    // -1 marks a link that has only a relay; text that is no number becomes 0 through atoi.
    c.node = node.empty() ? -1 : std::atoi(node.c_str());
    c.group = std::atoi(config.get("versus", "group", "1").c_str());
    c.port = std::atoi(config.get("versus", "port", "50765").c_str());
    c.multicast = config.flag("versus", "multicast", true);
    c.relay = relay == "off" ? "" : relay;
    c.room = config.get("versus", "room");
    c.interface = config.get("versus", "interface");
    const std::string peers = config.get("versus", "peer");
    size_t pos = 0;
    // Blank pieces are skipped: "a, ,b" gives the peers "a" and "b". The last piece moves pos to
    // size + 1, which ends the loop.
    while (pos <= peers.size()) {
        size_t comma = peers.find(',', pos);
        if (comma == std::string::npos) comma = peers.size();
        std::string piece = peers.substr(pos, comma - pos);
        const size_t first = piece.find_first_not_of(" \t");
        if (first != std::string::npos) {
            piece = piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
            c.peers.push_back(piece);
        }
        pos = comma + 1;
    }
    link = c;
    return true;
}

CardChoice card_choice(const AppConfig& config) {
    CardChoice choice;
    const std::string card = config.get("game", "card");
    if (card.empty()) return choice;
    if (card == "none") return {false, "none"};
    // The legacy single card file named explicitly is still the per-access-code card.
    const std::string path = config.path("game", "card");
    if (absolute_normal(path) == absolute_normal(card_file_default())) return choice;
    return {false, path};
}

std::string drive_template_choice(const std::string& option, const AppConfig& config) {
    const std::string text = !option.empty() ? option : config.get("game", "drive_template");
    if (text.empty()) return {};
    if (text == "builtin") return ":builtin:";
    return !option.empty() ? option : config.path("game", "drive_template");
}

bool launcher_first(const StartOptions& options, const AppConfig& config, bool shift_held) {
    if (options.launcher == 1) return true;
    // --launcher was tested first, so it wins even in a developer run.
    if (options.launcher == 0 || options.developer) return false;
    return config.flag("launcher", "show", true) || shift_held;
}

}  // namespace vl
