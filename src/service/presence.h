// The machine's presence on the community server: the machine report (printed by --machine-info, sent
// once per server and run as the machine hello) and the heartbeat's settings (its thread: heartbeat.h).
#pragma once

#include <cstdint>
#include <string>

#include "config/config.h"

namespace vl {

// The machine report as one compact JSON object: "keychip", "server", "access_code", then "program" (build,
// folders, game data state), "system" (host, model, arch, "gpu", screens, locale, "os", "cpu", "memory",
// clock) and "settings" (every configuration section but the input bindings, each key as a text).
std::string machine_info_json(const AppConfig& config, const std::string& server, const std::string& access_code);
// The program's version text that the report names ("git"); the crash reporter's installation gives it,
// since the version is known above this layer. Kept with the heartbeat (heartbeat.cpp), which names it in
// every beat.
void set_machine_program_version(const std::string& version);
std::string machine_program_version();
// Sends the machine report to <server>/vorlyn/hello once per server text and run, from a thread of its
// own; returns at once. Nothing is sent before heartbeat_init (the start-up's presence step) has run, so
// that runs and tests without a start-up never reach out.
void machine_hello(const AppConfig& config, const std::string& server, bool insecure, const std::string& access_code);
// Hellos whose request has come back and been logged in this run.
uint64_t machine_hellos_done();
// The hello's lines: where it goes and the log line of its outcome (the keychip by its last four only).
std::string machine_hello_url(const std::string& server);
std::string machine_hello_log(const std::string& base, const std::string& error, int status, size_t bytes,
                              const std::string& keychip);

// Whether the heartbeat may run: [network] heartbeat (default on) and not a quiet run; VL_HEARTBEAT
// "off"/"0" or "on"/"1" decides over both; VL_HEARTBEAT_SECONDS (positive) sets the period.
void heartbeat_init(const AppConfig& config, bool quiet);
// Where and as whom the heartbeat reports; an empty server stops its reports. Starts the heartbeat's
// thread on the first server while the heartbeat is allowed.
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
