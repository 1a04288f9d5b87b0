// The server client's and the LAN link's settings records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl::net {

struct Config {
    std::string server;       // empty: no server calls (offline)
    std::string access_code;
    std::string chip_id;
    std::string keychip;
    double timeout = 60;      // seconds, one attempt
    int32_t retries = 0;      // further attempts after a failed one
    bool insecure = false;    // accept any server certificate (certificates are checked by default)
    int32_t async = -1;       // -1 automatic, 0 off, 1 on
};

struct LinkConfig {
    int32_t node = -1;        // 0 to 3; -1 none (in relay mode the relay's answer decides)
    int32_t group = 1;        // only the low 7 bits travel
    int32_t port = 50765;     // bound, and the multicast destination port
    bool multicast = true;    // join and send to 225.0.0.1
    std::vector<std::string> peers;  // unicast peers: "host" or "host:port" (port 50765 when absent)
    std::string interface;    // this machine's IPv4 address for multicast; empty: the system's choice
    std::string relay;        // "host" or "host:port" (port 50766 when absent); not empty: relay mode
    std::string room;         // the relay room's token
};

}  // namespace vl::net
