// The server client's and the LAN link's settings records. The client and the link themselves come with
// the rest of the network subsystem.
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
    double timeout = 0;       // seconds
    int32_t retries = 0;
    bool insecure = false;    // accept any server certificate
    int32_t async = -1;       // -1 automatic, 0 off, 1 on
};

struct LinkConfig {
    int32_t node = -1;        // -1 none
    int32_t group = 0;
    int32_t port = 0;
    bool multicast = false;
    std::vector<std::string> peers;
    std::string interface;
    std::string relay;
    std::string room;
};

}  // namespace vl::net
