// Helpers for runs of two or more programs on one machine that meet over the LAN link on loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "race_runs.h"

namespace vl::test {

// A UDP port on loopback that was free a moment ago (the kernel picks it).
inline int free_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Waits until a running program's log (its user folder's vorlyn.log) holds the line, or the program ended.
inline bool log_reaches(const std::string& home, const std::string& line, std::future<RaceRun>& run) {
    while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (const std::optional<std::string> log = read_text(home + "/.vorlyn/vorlyn.log");
            log && log->find(line) != std::string::npos)
            return true;
    return false;
}

}  // namespace vl::test
