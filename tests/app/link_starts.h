// Starts of three or four programs on one machine that meet by multicast on loopback, each wanting two players,
// and what their logs tell of the matches they made.
#pragma once

#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vl::test {

// The link arguments of cabinet `node` on multicast at `port` (loopback only); the group, from the port, keeps
// runs beside it on other ports apart twice over.
inline void add_multicast_args(std::vector<std::string>& args, int node, int port) {
    args.insert(args.end(), {"--versus-node", std::to_string(node), "--versus-port", std::to_string(port),
                             "--versus-multicast", "on", "--versus-iface", "127.0.0.1", "--versus-group",
                             std::to_string(2 + port % 120)});
}

// What a cabinet's log tells of its match: its order and seed, its rivals, and its place of how many.
struct CabinetMatch {
    bool matched = false;
    std::string order;
    std::string seed;
    int rivals = -1;
    int place = -1, of = -1;
};

inline CabinetMatch read_cabinet_match(const std::string& log, int node) {
    CabinetMatch c;
    std::smatch m;
    const std::regex made("versus: node " + std::to_string(node) +
                          R"re( matched in [^\n]*, seed (0x[0-9a-f]+), order "([0-3]*)"[^\n]*, (\d+) rival\(s\))re");
    if (std::regex_search(log, m, made)) {
        c.matched = true;
        c.seed = m[1];
        c.order = m[2];
        c.rivals = std::stoi(m[3]);
    }
    if (std::regex_search(log, m, std::regex(R"(flow: versus result: place (\d) of (\d))"))) {
        c.place = std::stoi(m[1]);
        c.of = std::stoi(m[2]);
    }
    return c;
}

// Whether the cabinets (logs by node) made one match, or matches apart, each racing only its own members: every
// cabinet matched, those of one match agree on its order and seed and the order names exactly them, each has
// the others as its rivals and a place of its own "of" the match's size. Empty, or what went wrong.
inline std::string judge_matches(const std::vector<std::string>& logs) {
    std::map<std::pair<std::string, std::string>, std::vector<int>> matches;
    std::vector<CabinetMatch> cabinets;
    for (size_t node = 0; node < logs.size(); ++node) {
        cabinets.push_back(read_cabinet_match(logs[node], int(node)));
        const CabinetMatch& c = cabinets.back();
        if (!c.matched) return "node " + std::to_string(node) + " made no match";
        matches[{c.seed, c.order}].push_back(int(node));
    }
    for (const auto& [key, members] : matches) {
        const std::string& order = key.second;
        std::string named;
        for (int n : members) named += char('0' + n);
        if (std::set<char>(order.begin(), order.end()) != std::set<char>(named.begin(), named.end()))
            return "the match of seed " + key.first + " and order \"" + order + "\" is raced by nodes " + named;
        std::set<int> places;
        for (int n : members) {
            const CabinetMatch& c = cabinets[size_t(n)];
            const std::string who = "node " + std::to_string(n);
            if (c.rivals != int(members.size()) - 1)
                return who + " has " + std::to_string(c.rivals) + " rival(s) in a match of " +
                       std::to_string(members.size());
            if (c.of != int(members.size()) || c.place < 1 || c.place > c.of)
                return who + " placed " + std::to_string(c.place) + " of " + std::to_string(c.of) + " in a match of " +
                       std::to_string(members.size());
            if (!places.insert(c.place).second) return who + " shares place " + std::to_string(c.place);
        }
    }
    return {};
}

}  // namespace vl::test
