// Helpers for runs of two or more programs on one machine that meet over the LAN link on loopback.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fixtures/udp_port.h"
#include "net/local_link.h"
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

// A log text that shows a linked cabinet off its test's road; with `after`, only once the log has held that.
struct OffRoad {
    std::string text;
    std::string after;
};

// The screens that the linked tests' roads do not pass before their race: the story, time attack and ghost
// battle (where a mode select that timed out leads), the return to the title, the game's end, the attract
// once a card was touched, the event's title once entered; and a match given up.
inline const std::vector<OffRoad> kOffTheRoad = {
    {": screen story_", ""},          {": screen ta_", ""},          {": screen ghost_", ""},
    {": screen title_return\n", ""}, {": screen game_over\n", ""}, {": screen attract\n", ": screen card\n"},
    {": screen event_attract\n", ": screen event_entry\n"},       {": abort (25)\n", ""}};

// Watches the cabinets of one linked run. A cabinet that leaves its road would wait for the others, or they
// for it, until the last-resort limit; the watch stops every cabinet at once when one reaches a text of `off`
// before the line `until` (its race's end: after it the roads part, to the title for a loser) and keeps where
// each was in `report`. A cabinet the test starts after that is stopped as soon as the watch sees it run. The
// tests wait on the watch, never on a run alone.
class LinkWatch {
public:
    struct Cabinet {
        std::string home;
        std::future<RaceRun>* run;
        std::atomic<int>* pid;
        std::vector<OffRoad> off = {};  // this cabinet's own, beside the common ones
    };

    explicit LinkWatch(std::vector<Cabinet> cabinets, std::vector<OffRoad> off = kOffTheRoad,
                       std::string until = ": screen post_race\n")
        : cabinets_(std::move(cabinets)), off_(std::move(off)), until_(std::move(until)), seen_(cabinets_.size()) {}

    // Two cabinets at their winner's wait at once took the win of one race, and each waits there for the
    // other's choice: the wait's first line, and the lines of its ends.
    static constexpr const char* kWinnerWaits = "versus winner: WaitContinueSelect";
    static constexpr const char* kWinnerGoesOn[2] = {"versus winner: RESULT_WIN_TO_ENTRY", "versus winner: a member continues"};

    // Waits until cabinet `node`'s log holds `line` `times` times (true), or its run ended or a cabinet left its
    // road (false).
    bool reaches(size_t node, const std::string& line, int times = 1) {
        const std::string log_file = cabinets_[node].home + "/.vorlyn/vorlyn.log";
        for (;;) {
            if (off_the_road()) return false;
            const bool ended =
                cabinets_[node].run->wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
            const std::string log = read_text(log_file).value_or("");
            int found = 0;
            for (size_t at = log.find(line); at != std::string::npos && found < times; at = log.find(line, at + 1))
                ++found;
            if (found == times) return true;
            if (ended) return false;
        }
    }

    // True once a cabinet left its road (the watch stopped them all); reads the logs' new lines.
    bool stopped() { return off_the_road(); }

    // Waits until every cabinet's run has ended; false when the watch stopped them.
    bool finish() {
        for (const Cabinet& c : cabinets_)
            while (c.run->wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) off_the_road();
        return report.empty();
    }

    // Empty, or which cabinet left its road and where each one was then.
    std::string report;

private:
    struct Seen {
        size_t scanned = 0;  // bytes of the log read so far (whole lines)
        bool raced = false;  // `until` seen: no more checks of the road
        bool winner = false;  // at its winner's wait, not yet on
        int stopped = 0;  // the run's id the watch stopped
        std::vector<bool> after;
    };

    // Stops every cabinet running now that was not stopped before: once the watch fired, also those the test
    // starts later, each once (a run's id is only seen while it runs).
    void stop_all() {
        for (size_t i = 0; i < cabinets_.size(); ++i)
            if (const int p = cabinets_[i].pid ? cabinets_[i].pid->load() : 0; p > 0 && p != seen_[i].stopped) {
                ::kill(p, SIGKILL);
                seen_[i].stopped = p;
            }
    }

    // Reads the new lines of each log; on a text off the road stops every cabinet and fills `report`.
    bool off_the_road() {
        if (!report.empty()) {
            stop_all();
            return true;
        }
        std::string why;
        for (size_t i = 0; i < cabinets_.size() && why.empty(); ++i) why = scan(i);
        const auto winners = std::count_if(seen_.begin(), seen_.end(), [](const Seen& s) { return s.winner; });
        if (why.empty() && winners >= 2) why = std::to_string(winners) + " cabinets took the win of one race";
        if (why.empty()) return false;
        stop_all();
        report = why + "; the test stopped every cabinet there.";
        for (size_t i = 0; i < cabinets_.size(); ++i) {
            const std::string log = read_text(cabinets_[i].home + "/.vorlyn/vorlyn.log").value_or("");
            const size_t screen = log.rfind(": screen ");
            const size_t last = log.rfind('\n', log.empty() ? 0 : log.size() - 2);
            report += "\nnode " + std::to_string(i) + " was on" +
                      (screen == std::string::npos ? std::string(" no screen")
                                                   : log.substr(screen + 1, log.find('\n', screen) - screen - 1)) +
                      ", its last line: " + (last == std::string::npos ? log : log.substr(last + 1));
        }
        return true;
    }

    std::string scan(size_t i) {
        Seen& seen = seen_[i];
        std::vector<OffRoad> off = off_;
        off.insert(off.end(), cabinets_[i].off.begin(), cabinets_[i].off.end());
        seen.after.resize(off.size());
        std::FILE* f = std::fopen((cabinets_[i].home + "/.vorlyn/vorlyn.log").c_str(), "rb");
        if (!f) return {};
        std::string text;
        if (std::fseek(f, long(seen.scanned), SEEK_SET) == 0) {
            char buffer[65536];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        }
        std::fclose(f);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = text.substr(at, end + 1 - at);
            seen.scanned += line.size();
            if (line.find(kWinnerWaits) != std::string::npos) seen.winner = true;
            for (const char* on : kWinnerGoesOn)
                if (line.find(on) != std::string::npos) seen.winner = false;
            if (seen.raced) continue;
            if (line.find(until_) != std::string::npos) {
                seen.raced = true;
                continue;
            }
            for (size_t k = 0; k < off.size(); ++k) {
                if (!off[k].after.empty() && !seen.after[k]) continue;
                if (line.find(off[k].text) != std::string::npos)
                    return "node " + std::to_string(i) + " left its road: " + line.substr(0, line.size() - 1);
            }
            for (size_t k = 0; k < off.size(); ++k)
                if (!off[k].after.empty() && line.find(off[k].after) != std::string::npos) seen.after[k] = true;
        }
        return {};
    }

    std::vector<Cabinet> cabinets_;
    std::vector<OffRoad> off_;
    std::string until_;
    std::vector<Seen> seen_;
};

// Adds the link arguments of cabinet `node` among cabinets listening on `ports` (one each): its node and
// port, a unicast peer at every other port, no multicast.
inline void add_link_args(std::vector<std::string>& args, int node, const std::vector<int>& ports) {
    args.insert(args.end(), {"--versus-node", std::to_string(node), "--versus-port",
                             std::to_string(ports[size_t(node)]), "--versus-multicast", "off"});
    for (size_t other = 0; other < ports.size(); ++other)
        if (int(other) != node) args.insert(args.end(), {"--versus-peer", "127.0.0.1:" + std::to_string(ports[other])});
}

// A script on the link between cabinets: it takes what they send to a port of its own and passes it on to the
// ports `to`, as the script says, as a cabinet gone wrong or a hostile one would: each datagram that unframes
// goes to the script, which returns what goes out for it (nothing: it is dropped), each datagram framed anew
// with a right CRC, at once or `after` seconds later. A datagram that does not unframe passes as it came.
class ScriptedPeer {
public:
    struct Datagram {
        int32_t group = 0, node = 0;
        bool race = false;
        std::vector<uint8_t> payload;
        double after = 0;      // seconds from its coming
        std::vector<int> to;   // ports; empty: every port of the peer's
    };
    using Script = std::function<std::vector<Datagram>(const Datagram& came)>;

    ScriptedPeer(std::vector<int> to, Script script) : to_(std::move(to)), script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "bind " << port;
        thread_ = std::thread([this] { pass_on(); });
    }
    ~ScriptedPeer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    const int port = free_port();
    std::atomic<int> changed{0};  // datagrams the script sent otherwise than once, at once, as they came

    // A race block's check made anew, after the script changed it (`payload` of a race datagram).
    static void seal(std::vector<uint8_t>& payload) {
        uint8_t* block = payload.data() + 12;
        uint32_t check = 0;
        for (size_t i = 4; i < 652; ++i) check += uint32_t(int32_t(int8_t(block[i])));
        std::memcpy(block, &check, 4);
    }
    // The link frame of a race datagram's block.
    static int32_t block_frame(const Datagram& d) {
        int32_t f = 0;
        if (d.payload.size() >= net::kRacePayloadBytes) std::memcpy(&f, d.payload.data() + 12 + 0x34, 4);
        return f;
    }

private:
    void send(const std::string& bytes, const std::vector<int>& ports) {
        for (int p : ports.empty() ? to_ : ports) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(uint16_t(p));
            ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
    void pass_on() {
        using Clock = std::chrono::steady_clock;
        std::multimap<Clock::time_point, std::pair<std::string, std::vector<int>>> later;
        std::vector<uint8_t> in(net::kDatagramMax + 64);
        while (!stop_) {
            for (auto it = later.begin(); it != later.end() && it->first <= Clock::now(); it = later.erase(it))
                send(it->second.first, it->second.second);
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = ::recv(fd_, in.data(), in.size(), 0);
            if (n <= 0) continue;
            const std::string came_bytes(reinterpret_cast<const char*>(in.data()), size_t(n));
            Datagram came;
            const uint8_t* payload = nullptr;
            size_t length = 0;
            if (!net::link_unframe(in.data(), size_t(n), &came.group, &came.node, &came.race, &payload, &length)) {
                send(came_bytes, {});
                continue;
            }
            came.payload.assign(payload, payload + length);
            const std::vector<Datagram> out = script_(came);
            if (out.size() != 1) ++changed;
            for (const Datagram& d : out) {
                const bool as_came = d.node == came.node && d.race == came.race && d.payload == came.payload;
                const std::string bytes =
                    as_came ? came_bytes : net::link_frame(d.group, d.node, d.race, d.payload.data(), d.payload.size());
                if (out.size() == 1 && (!as_came || d.after > 0)) ++changed;
                if (d.after <= 0)
                    send(bytes, d.to);
                else
                    later.emplace(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(d.after)),
                                  std::make_pair(bytes, d.to));
            }
        }
    }
    int fd_ = -1;
    const std::vector<int> to_;
    const Script script_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The most memory a running program has held (VmHWM of /proc/<pid>/status, in kB), read until its run ends.
class PeakMemory {
public:
    explicit PeakMemory(std::atomic<int>& pid) : pid_(pid), thread_([this] { watch(); }) {}
    ~PeakMemory() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    long kb() const { return kb_.load(); }

private:
    void watch() {
        while (!stop_) {
            if (const int p = pid_.load(); p > 0) {
                std::ifstream f("/proc/" + std::to_string(p) + "/status");
                for (std::string line; std::getline(f, line);)
                    if (line.rfind("VmHWM:", 0) == 0) kb_ = std::max(kb_.load(), std::atol(line.c_str() + 6));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::atomic<int>& pid_;
    std::atomic<bool> stop_{false};
    std::atomic<long> kb_{0};
    std::thread thread_;
};

// A run's log holds no sanitizer report.
inline void expect_no_sanitizer_report(const std::string& err) {
    EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

// A cabinet's card in its home folder (card.json): the driver's one car at the tune given; its path.
inline std::string write_cabinet_card(const TempDir& home, const char* driver, int power = 0, int handling = 0,
                                      const char* car = "PLC_CP9A6_GSR") {
    FlowCard c = FlowCard::new_card(3, 0);
    c.driver = driver;
    c.cars.resize(1);
    c.cars[0].player_car = car;
    c.cars[0].tune_power = power;
    c.cars[0].tune_handling = handling;
    const std::string path = home.file("card.json");
    write_text(path, card_to_json(c));
    return path;
}

}  // namespace vl::test
