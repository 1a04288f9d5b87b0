#include "app/network_choice.h"

#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "service/keychip.h"
#include "flow/card/card_identity.h"
#include "service/presence.h"
#include "net/client.h"

namespace vl {

net::Config net_config_for(const LaunchChoice& choice, const AppConfig& config, const std::string& keychip) {
    net::Config c;
    c.access_code = default_access_code();
    c.chip_id = default_chip_id();
    c.timeout = 60;
    if (!choice.online) return c;
    c.server = choice.server;
    c.access_code = choice.access_code;
    c.chip_id = choice.chip_id;
    c.timeout = config.number("network", "timeout", 60);
    // Truncated toward zero; kept inside the 32-bit range so that a huge value cannot overflow.
    const double retries = std::trunc(config.number("network", "retries", 0));
    c.retries = retries >= 2147483647.0 ? 2147483647 : retries <= -2147483648.0 ? -2147483647 - 1 : int32_t(retries);
    if (config.get("network", "async", "auto") != "auto") c.async = config.flag("network", "async", false) ? 1 : 0;
    // Certificates are checked unless the user turns this on for a server of their own.
    c.insecure = config.flag("network", "insecure", false);
    c.keychip = keychip;
    return c;
}

void apply_network(const LaunchChoice& choice) {
    if (!choice.online) {
        net::configure(net_config_for(choice, G.config, ""));
        heartbeat_server("", false, "", "");
        if (!choice.server.empty())
            std::fprintf(stderr, "vorlyn: network: off ([network] enabled = off; server %s kept)\n",
                         choice.server.c_str());
        return;
    }
    const net::Config c = net_config_for(choice, G.config, keychip(G.config));
    net::configure(c);
    machine_hello(G.config, c.server, c.insecure, c.access_code);
    heartbeat_server(c.server, c.insecure, c.keychip, c.access_code);
    std::fprintf(stderr, "vorlyn: network: server %s, card %s / %s, keychip %s\n", c.server.c_str(),
                 id_tail(c.access_code).c_str(), id_tail(c.chip_id).c_str(), id_tail(c.keychip).c_str());
}

}  // namespace vl
