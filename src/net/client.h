// The game-server client's settings. So far the settings record and whether a server is set; the request
// queue, the transport and the calls come with the rest of the network subsystem.
#pragma once

#include "net/link_config.h"

namespace vl::net {

// Replaces the client's settings; an empty server means no server calls (offline).
void configure(const Config& config);
// True when the configured server is not empty.
bool enabled();
// A copy of the settings in force.
Config config();

}  // namespace vl::net
