// Helpers for runs of two or more programs on one machine that meet over the LAN link on loopback.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "fixtures/udp_port.h"
#include "race_runs.h"

namespace vl::test {

// Waits until a running program's log (its user folder's vorlyn.log) holds the line, or the program ended.
inline bool log_reaches(const std::string& home, const std::string& line, std::future<RaceRun>& run) {
    while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (const std::optional<std::string> log = read_text(home + "/.vorlyn/vorlyn.log");
            log && log->find(line) != std::string::npos)
            return true;
    return false;
}

}  // namespace vl::test
