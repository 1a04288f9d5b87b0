// Helpers for runs of two or more programs on one machine that meet over the LAN link on loopback.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/udp_port.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"

namespace vl::test {

// Cabinets on the link wait for each other on log lines and link messages, not on the clock; this limit only
// ends a run that hangs, far above what a loaded machine needs (three linked cabinets racing a stage under the
// sanitizers took nine minutes with the machine loaded; 480 s was reached by a healthy run), and below the
// test driver's own limit for a case, so that a run that hangs fails with its log.
constexpr int kLinkRunLimit = 1800;

// The flow steps of a cabinet's batch (--flow-frames): more than any run takes, so that only the screen of its
// --flow-until (or the test) ends it. A cabinet that waits for another steps on as fast as it can (its waits
// cost steps, not time), and what it waits for takes the other's time, or a time of the link's own (a cabinet
// counts as gone after 3 s unheard): no number of steps outlasts that on every machine. A run that hangs is
// ended by the time limit above, and fails.
inline constexpr const char kLinkFlowFrames[] = "2000000000";

// A run of one cabinet among several: run_vorlyn with the last-resort limit above.
inline RaceRun run_linked(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          const std::string& home, std::atomic<int>* pid = nullptr) {
    return run_vorlyn(args, env, home, "340x192", pid, kLinkRunLimit);
}

// Waits until a running program's log (its user folder's vorlyn.log) holds the line, or the program ended.
inline bool log_reaches(const std::string& home, const std::string& line, std::future<RaceRun>& run) {
    while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (const std::optional<std::string> log = read_text(home + "/.vorlyn/vorlyn.log");
            log && log->find(line) != std::string::npos)
            return true;
    return false;
}

// Adds the link arguments of cabinet `node` among cabinets listening on `ports` (one each): its node and
// port, a unicast peer at every other port, no multicast.
inline void add_link_args(std::vector<std::string>& args, int node, const std::vector<int>& ports) {
    args.insert(args.end(), {"--versus-node", std::to_string(node), "--versus-port",
                             std::to_string(ports[size_t(node)]), "--versus-multicast", "off"});
    for (size_t other = 0; other < ports.size(); ++other)
        if (int(other) != node) args.insert(args.end(), {"--versus-peer", "127.0.0.1:" + std::to_string(ports[other])});
}

// A run's log holds no sanitizer report.
inline void expect_no_sanitizer_report(const std::string& err) {
    EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

// A cabinet's card in its home folder (card.json): the driver's one car at the tune given; its path.
inline std::string write_cabinet_card(const TempDir& home, const char* driver, int power = 0, int handling = 0) {
    FlowCard c = FlowCard::new_card(3, 0);
    c.driver = driver;
    c.cars.resize(1);
    c.cars[0].player_car = "PLC_CP9A6_GSR";
    c.cars[0].tune_power = power;
    c.cars[0].tune_handling = handling;
    const std::string path = home.file("card.json");
    write_text(path, card_to_json(c));
    return path;
}

}  // namespace vl::test
