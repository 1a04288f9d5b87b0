// Turning a launch choice (online or offline, server, card) into the server client's settings with the
// [network] tuning keys; shared by the start-up and the launcher's hand-over.
#pragma once

#include <string>

#include "config/config.h"
#include "launcher/launcher.h"
#include "net/link_config.h"

namespace vl {

// Offline: no server, the built-in card, 60 s, no retries, certificates checked, automatic async.
// Online: the choice's server, access code and chip id, [network] timeout (60), retries (0, truncated),
// async ("auto" or missing: automatic, else a flag), insecure (off) and the keychip.
net::Config net_config_for(const LaunchChoice& choice, const AppConfig& config, const std::string& keychip);

// Configures the server client from the choice and G.config; online it also announces the machine and
// points the heartbeat at the server. Logs one line (identities only by their last four characters).
void apply_network(const LaunchChoice& choice);

}  // namespace vl
