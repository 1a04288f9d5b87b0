// The machine's presence on the community server: the machine report (printed by --machine-info, sent
// once per start as the machine hello) and the heartbeat's plan. So far the report, the heartbeat's
// settings and where it would report; the HTTP calls and the heartbeat thread come with the server client.
#pragma once

#include <string>

#include "config/config.h"

namespace vl {

// The machine report as one compact JSON object: "keychip", "server", "access_code", then "program" (build,
// folders, game data state), "system" (host, model, arch, "gpu", screens, locale, "os", "cpu", "memory",
// clock) and "settings" (every configuration section but the input bindings, each key as a text).
std::string machine_info_json(const AppConfig& config, const std::string& server, const std::string& access_code);
// The program's version text that the report names ("git"); the crash reporter's installation gives it,
// since the version is known above this layer.
void set_machine_program_version(const std::string& version);
// Sends the machine report to the server once, in the background. Nothing is sent in this build: the
// server client has no transport yet.
void machine_hello(const AppConfig& config, const std::string& server, bool insecure, const std::string& access_code);

// Whether the heartbeat may run: [network] heartbeat (default on) and not a quiet run; VL_HEARTBEAT
// "off"/"0" or "on"/"1" decides over both; VL_HEARTBEAT_SECONDS (positive) sets the period.
void heartbeat_init(const AppConfig& config, bool quiet);
// Where and as whom the heartbeat reports; an empty server stops its reports.
void heartbeat_server(const std::string& server, bool insecure, const std::string& keychip,
                      const std::string& access_code);

struct HeartbeatPlan {
    bool allowed = false;
    double period = 60;  // seconds
    std::string server;
    bool insecure = false;
    std::string keychip;
    std::string access_code;
};
HeartbeatPlan heartbeat_plan();

}  // namespace vl
