/*
 * Finds ghost cars for the different kinds of search and downloads their trails to files. A search
 * kind gets its cars and ramps in one answer, whereas a battle information kind gets bare cars and
 * needs a second call for the path and tuning of each. Both then use load_drive_data, which goes
 * path by path and fills in ramp and file; a ghost left without a file stays in the list, behind
 * those that have one. Ramps, areas and paths are resolved through the parallel lists in
 * GhostRamps. The bingo helpers at the end work on their arguments alone.
 */
#include "net/exchange_ghosts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/paths.h"
#include "net/client.h"
#include "net/trail_bytes.h"

namespace vl::net {

namespace {

constexpr int kPathEnd = 66;  // one past the last path of the ramp with the largest first path

// The call must have been answered and its field 1 must be 0; a missing field 1 reads as 0 and
// passes.
bool call_ok(bool ok, const pb::Message& answer) { return ok && answer.u(1, 0) == 0; }

// A list over kListLimit ends the exchange: one log line, and the caller gives up.
bool within_limit(const std::vector<pb::Message>& list, const char* what) {
    if (list.size() <= kListLimit) return true;
    std::fprintf(stderr, "flow: net: %s: %zu entries, more than %zu: the answer is refused\n", what, list.size(),
                 kListLimit);
    return false;
}

// Leaves out id 0, ids from kFirstServerOwnCar upwards and the player's own car.
bool listable(uint32_t id, uint32_t own) { return id != 0 && id < kFirstServerOwnCar && id != own; }

// The tunes are taken as they come and may turn out negative, so load_drive_data raises them to 0
// when it sends them. The ramp is left for the caller to fill.
WireGhost ghost_of_car(const pb::Message& car) {
    WireGhost g;
    g.car = car;
    g.car_id = static_cast<uint32_t>(car.u(1, 0));
    g.tune_power = static_cast<int32_t>(car.u(31, 0));
    g.tune_handling = static_cast<int32_t>(car.u(32, 0));
    return g;
}

}  // namespace

// Picks the ramp with the largest first path that is not above `path`, whatever the order of the
// list. With first paths 0, 10 and 30, path 12 gives index 1 and path 35 gives index 2. A negative
// path, or one below all first paths, gives -1; of equal first paths the earlier index wins.
int ramp_of_path(const GhostRamps& ramps, int path) {
    if (path < 0) return -1;
    int best = -1;
    for (size_t i = 0; i < ramps.first_paths.size(); ++i) {
        const int first = ramps.first_paths[i];
        if (first <= path && (best < 0 || first > ramps.first_paths[size_t(best)])) best = int(i);
    }
    return best;
}

// A ramp's paths run from its first path up to the next larger first path of any ramp, in this
// area or another. With first paths 0, 10, 30 and areas 1, 2, 1, area 1 gives 0 to 9 and then 30
// to 65.
std::vector<int> area_paths(const GhostRamps& ramps, int area) {
    std::vector<int> paths;
    // The two lists are read in parallel, so a longer one is used only as far as the shorter
    // reaches.
    const size_t n = std::min(ramps.areas.size(), ramps.first_paths.size());
    for (size_t i = 0; i < n; ++i) {
        if (ramps.areas[i] != area) continue;
        const int first = ramps.first_paths[i];
        int end = kPathEnd;
        for (size_t j = 0; j < n; ++j)
            if (ramps.first_paths[j] > first) end = std::min(end, int(ramps.first_paths[j]));
        for (int p = first; p < end; ++p) paths.push_back(p);
    }
    return paths;
}

int first_ramp_of_area(const GhostRamps& ramps, int area) {
    for (size_t i = 0; i < ramps.areas.size(); ++i)
        if (ramps.areas[i] == area) return int(i);
    return -1;
}

// An index outside the list, such as the -1 of a failed lookup, falls back to the first name; the
// result is empty only when there are no names or that entry is itself empty.
std::string ramp_name(const GhostRamps& ramps, int64_t index) {
    if (ramps.names.empty()) return {};
    if (index < 0 || index >= int64_t(ramps.names.size())) index = 0;
    return ramps.names[size_t(index)];
}

bool is_battle_info_kind(int32_t kind) { return kind == 2 || kind == 11 || kind == 12 || kind == 13; }

// The name also labels the refusal lines of within_limit. For kind 13 it is a resource that
// battle_info_step reads, not a call.
const char* ghost_search_call(int32_t kind) {
    switch (kind) {
        case 0: return "search_cars_by_level";
        case 2: case 11: case 12: return "load_ghost_battle_info";
        case 5: return "load_ghost_bingo_targets";
        case 7: return "load_ghost_expedition_targets";
        case 13: return "car_summary";
        default: return "search_cars";
    }
}

const char* ghost_search_log_name(int32_t kind) {
    switch (kind) {
        case 0: return "level";
        case 5: return "bingo";
        case 7: return "expedition";
        case 10: return "shop";
        default: return "recommend";
    }
}

// Field numbers differ from kind to kind, so a value that appears in several cases need not have
// the same number. The battle information kinds do not come through here: battle_info_step builds
// their request itself.
pb::Writer ghost_search_request(const GhostSearchInput& in) {
    pb::Writer w;
    // An area below 0 is sent as 0; cast directly it would become a huge unsigned number.
    const uint64_t area = uint64_t(std::max(in.area, 0));
    switch (in.kind) {
        case 7:
            w.u(1, uint64_t(uint32_t(in.expedition_id))).u(2, in.own_car_id).u(3, uint64_t(std::max(in.path, 0)));
            break;
        case 5: w.u(1, in.own_car_id).u(3, area); break;
        // The level is held to 1 to 11, so 0 is sent as 1 and 15 as 11.
        case 0: w.u(1, in.own_car_id).u(2, uint64_t(std::clamp(in.level, 1, 11))).u(3, area); break;
        case 10: w.u(1, in.own_car_id).u(2, 6).u(3, 0).s(4, in.place_id).s(7, in.place_id); break;
        default: w.u(1, in.own_car_id).u(2, 1).u(3, 0).s(4, in.place_id); break;
    }
    return w;
}

// Percent-encodes all bytes but ASCII letters and digits, so a name holding '&' or '=' cannot
// split the query. It works byte by byte: a space gives %20, and the UTF-8 bytes C3 A9 give
// %C3%A9.
std::string encode_name(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned here: a negative char would index kHex out of range.
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void ghosts_with_files_first(std::vector<WireGhost>& ghosts) {
    std::stable_partition(ghosts.begin(), ghosts.end(), [](const WireGhost& g) { return !g.file.empty(); });
}

bool decode_battle_info(const GhostSearchInput& in, const pb::Message& answer, std::vector<WireGhost>& candidates) {
    std::vector<pb::Message> cars;
    // Kinds 13 and 11 list the cars directly, in fields 2 and 5. Kinds 12 and 2 list entries, in
    // fields 11 and 4, with the car in field 1 of each.
    if (in.kind == 13 || in.kind == 11) {
        cars = answer.ms(in.kind == 13 ? 2 : 5);
    } else {
        const std::vector<pb::Message> entries = answer.ms(in.kind == 12 ? 11 : 4);
        if (!within_limit(entries, ghost_search_call(in.kind))) return false;
        for (const pb::Message& e : entries) cars.push_back(e.m(1));
    }
    if (!within_limit(cars, ghost_search_call(in.kind))) return false;
    for (const pb::Message& car : cars) {
        WireGhost g = ghost_of_car(car);
        if (!listable(g.car_id, in.own_car_id)) continue;
        // A car that comes more than once is kept at its first place, since decode_tunings looks
        // candidates up by car id.
        if (std::any_of(candidates.begin(), candidates.end(), [&](const WireGhost& c) { return c.car_id == g.car_id; }))
            continue;
        candidates.push_back(std::move(g));
    }
    return true;
}

// Sorts the candidates into one group per path, with the tune and ramp each has there. A candidate
// goes into the first path that names it: a car 7 listed under paths 3 and 8 appears under 3
// alone. A candidate that no tuning names ends up in no group and so drops out of the result. The
// candidates must come in with an empty ramp, because a filled one marks them as taken.
bool decode_tunings(const GhostSearchInput& in, const pb::Message& answer, std::vector<WireGhost>& candidates,
                    std::vector<TuningGroup>& groups) {
    const std::vector<pb::Message> entries = answer.ms(2);
    if (!within_limit(entries, "load_paths_and_tunings")) return false;
    for (const pb::Message& p : entries) {
        const std::vector<pb::Message> tunes = p.ms(4);
        if (!within_limit(tunes, "load_paths_and_tunings")) return false;
        TuningGroup group;
        group.area = int32_t(int64_t(p.u(1, 0)));
        group.path = int32_t(int64_t(p.u(3, 0)));
        for (const pb::Message& t : tunes) {
            for (WireGhost& c : candidates) {
                if (c.car_id != uint32_t(t.u(1, 0)) || !c.ramp.empty()) continue;
                // Copied before the candidate is marked, so the group's ghost gets the real ramp
                // and not the marker.
                WireGhost listed = c;
                listed.tune_power = int32_t(t.u(2, 0));
                listed.tune_handling = int32_t(t.u(3, 0));
                listed.ramp = ramp_name(in.ramps, int64_t(p.u(2, 0)));
                group.ghosts.push_back(std::move(listed));
                c.ramp = "-";  // taken: no later tuning or path names it again
            }
        }
        // A path without ghosts makes no group, which spares it a round of downloads.
        if (!group.ghosts.empty()) groups.push_back(std::move(group));
    }
    return true;
}

void battle_info_step(const GhostSearchInput& in, GhostSearchOutput& out) {
    pb::Message answer;
    if (in.kind == 13) {
        // The resource is judged by whether it was read, with no code in field 1 to test, and it
        // leaves has_info unset.
        if (!resource("car_summary", "limit=30&name=" + encode_name(in.name), answer, nullptr)) return;
    } else {
        pb::Writer request;
        request.u(1, in.own_car_id);
        if (!call_ok(rpc("load_ghost_battle_info", request, answer, nullptr), answer)) return;
        // The answer is kept before its cars are decoded, so the info is there even if the car
        // list is refused and ok stays unset.
        out.info = answer;
        out.has_info = true;
    }
    std::vector<WireGhost> candidates;
    if (!decode_battle_info(in, answer, candidates)) return;
    // Finding no candidates is a valid result, so ok is set before the early return.
    out.ok = true;
    if (candidates.empty()) return;

    pb::Writer request;
    request.u(1, in.own_car_id);
    // Field 2 is repeated, once per candidate, so one call fetches the tunings of all of them.
    for (const WireGhost& c : candidates) request.u(2, c.car_id);
    pb::Message tunings;
    std::vector<TuningGroup> groups;
    if (!call_ok(rpc("load_paths_and_tunings", request, tunings, nullptr), tunings) ||
        !decode_tunings(in, tunings, candidates, groups)) {
        // Takes back the ok set above: there were cars, but without their paths none can be
        // listed.
        out.ok = false;
        return;
    }
    for (TuningGroup& group : groups) {
        // Each group is asked for its own path first and then for the other paths of its area,
        // until its ghosts have files.
        load_drive_data(in.dir, in.ramps, group.ghosts, group.path, group.area);
        for (WireGhost& g : group.ghosts) out.ghosts.push_back(std::move(g));
    }
    ghosts_with_files_first(out.ghosts);
}

bool decode_search(const GhostSearchInput& in, const pb::Message& answer, GhostSearchOutput& out) {
    const bool bingo = in.kind == 5;
    // In a bingo answer field 2 is the list of entries, so it cannot be read as the default ramp;
    // -1 sends entries without a ramp to the area's first one.
    const int64_t default_ramp = bingo ? -1 : int64_t(answer.u(2, 0));
    const std::vector<pb::Message> entries = answer.ms(bingo ? 2 : 4);
    if (!within_limit(entries, ghost_search_call(in.kind))) return false;
    for (const pb::Message& e : entries) {
        // Counted before the listable test, so cars that are left out are included.
        ++out.cars;
        WireGhost g = ghost_of_car(e.m(1));
        if (!listable(g.car_id, in.own_car_id)) continue;
        // An entry's own ramp goes before the answer's default. If the chosen one is negative, the
        // area's first ramp is used, and if the area has none, the first name of all.
        const int64_t r = e.has(3) ? int64_t(e.u(3, 0)) : default_ramp;
        g.ramp = r >= 0 ? ramp_name(in.ramps, r) : ramp_name(in.ramps, first_ramp_of_area(in.ramps, in.area));
        // Bingo entries all count as having a trail; the others must carry field 7.
        if (bingo || e.has(7)) ++out.with_trail;
        out.ghosts.push_back(std::move(g));
    }
    return true;
}

void search_step(const GhostSearchInput& in, GhostSearchOutput& out) {
    pb::Message answer;
    if (!call_ok(rpc(ghost_search_call(in.kind), ghost_search_request(in), answer, nullptr), answer)) return;
    // Decoded into a local result, so a refused answer leaves `out` unchanged.
    GhostSearchOutput decoded;
    if (!decode_search(in, answer, decoded)) return;
    // If no entry promises a trail, the path by path calls are skipped altogether. Field 3 names
    // the path to try first, and -1 means just the area's paths.
    if (decoded.with_trail > 0)
        load_drive_data(in.dir, in.ramps, decoded.ghosts, answer.has(3) ? int(int64_t(answer.u(3, 0))) : -1, in.area);
    ghosts_with_files_first(decoded.ghosts);
    out.ghosts = std::move(decoded.ghosts);
    out.cars = decoded.cars;
    out.with_trail = decoded.with_trail;
    out.ok = true;
}

void load_drive_data(const std::string& dir, const GhostRamps& ramps, std::vector<WireGhost>& ghosts, int first_path,
                     int area) {
    std::vector<int> paths = area_paths(ramps, area);
    if (first_path >= 0) {
        // The first path is moved to the front and not asked for twice: area paths 10, 11, 12 with
        // first path 11 give 11, 10, 12. It is tried even when it lies outside the area.
        paths.erase(std::remove(paths.begin(), paths.end(), first_path), paths.end());
        paths.insert(paths.begin(), first_path);
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (int p : paths) {
        pb::Writer request;
        request.u(1, uint64_t(uint32_t(p)));
        bool wanted = false;
        for (const WireGhost& g : ghosts) {
            // Ghosts that already have a file are left out, so the requests shrink from path to
            // path and the loop ends once none is left.
            if (!g.file.empty()) continue;
            pb::Writer car;
            car.u(1, g.car_id).u(2, uint64_t(std::max(g.tune_power, 0))).u(3, uint64_t(std::max(g.tune_handling, 0)));
            request.s(2, car.bytes);
            wanted = true;
        }
        if (!wanted) return;
        pb::Message answer;
        // A failed call ends the whole download, and files from earlier paths stay with their
        // ghosts.
        if (!call_ok(rpc("load_ghost_drive_data", request, answer, nullptr), answer)) return;
        const std::vector<pb::Message> drives = answer.ms(2);
        if (!within_limit(drives, "load_ghost_drive_data")) return;
        const int r = ramp_of_path(ramps, p);
        for (const pb::Message& d : drives) {
            const uint32_t id = uint32_t(d.u(1, 0));
            // An empty file is part of the match, so when a car is listed twice a second drive
            // goes to its second ghost and does not replace the first.
            auto g = std::find_if(ghosts.begin(), ghosts.end(),
                                  [&](const WireGhost& x) { return x.car_id == id && x.file.empty(); });
            // Skips drives for cars that were not asked for, and paths that belong to no named
            // ramp. There is no fallback to the first name here, since the trail is checked
            // against this ramp.
            if (g == ghosts.end() || r < 0 || size_t(r) >= ramps.names.size()) continue;
            const std::string trail = unpack_trail(d.m(3).s(1));
            // A trail the race cannot take is dropped here: the ghost is raced against the logic's own target.
            if (const char* why = trail_refusal(trail, ramps.names[size_t(r)])) {
                if (!trail.empty())
                    std::fprintf(stderr, "flow: net: ghost car %u: path %d: trail refused (%s)\n", id, p, why);
                continue;
            }
            const std::string path =
                (std::filesystem::path(dir) / ("net_car" + std::to_string(id) + "_path" + std::to_string(p) + ".sampling"))
                    .string();
            // A trail that is not on the disk whole is never offered: the ghost races the logic's own target.
            std::string why;
            if (!write_whole(path, trail, &why)) {
                std::fprintf(stderr, "flow: net: ghost car %u: path %d: trail not written (%s)\n", id, p, why.c_str());
                continue;
            }
            // The ramp becomes that of the path the trail was driven on, replacing the one from
            // the search. The filled file also takes the ghost out of the later requests.
            g->ramp = ramps.names[size_t(r)];
            g->file = path;
            std::fprintf(stderr, "flow: net: ghost car %u: path %d (%s), %zu bytes of trail\n", id, p, g->ramp.c_str(),
                         trail.size());
        }
    }
}

// Returns the open count when it is small enough for the chance kind, else the full 9. Kind 0
// allows up to 5, kind 2 up to 8 and other kinds from 0 upwards up to 3: for kind 0, 5 open give 5
// and 6 give 9. A negative kind gives 9 whatever the count.
size_t bingo_targets_kept(int chance_kind, size_t open_count) {
    if (chance_kind < 0) return 9;
    const size_t limit = chance_kind == 0 ? 5 : chance_kind == 2 ? 9 : 3;
    return open_count <= limit && open_count <= 8 ? open_count : 9;
}

std::vector<BingoBall> deal_bingo_balls(const std::vector<std::pair<int, int>>& closed,
                                        const std::vector<std::pair<int, int>>& chance, size_t count,
                                        const std::function<uint32_t()>& rand) {
    // Closed squares that a chance ball already names are left out, so the counts show which kinds
    // the remaining balls can still be of.
    size_t edges = 0, inners = 0;
    for (const std::pair<int, int>& square : closed) {
        const int number = square.second;
        const bool chosen = std::any_of(chance.begin(), chance.end(), [&](const auto& c) { return c.second == number; });
        if (chosen) continue;
        (square.first == 1 ? edges : inners) += 1;
    }
    std::vector<int> kinds(std::min<size_t>(count, 9));
    for (size_t i = 0; i < kinds.size(); ++i) {
        // If the remaining squares are all of one kind, so are the balls. Otherwise, also when no
        // square remains, positions 0, 3 and 6 get kind 2, which makes three of kind 2 and six of
        // kind 1 among nine.
        if ((edges == 0) != (inners == 0)) kinds[i] = inners == 0 ? 1 : 2;
        else kinds[i] = i % 3 == 0 ? 2 : 1;
    }
    // An unbiased-order shuffle is not assumed by the code after it, but every position from 1 up
    // is swapped with one at or before it.
    for (size_t i = 1; i < kinds.size(); ++i) {
        // Scales a 32-bit random number to 0 to i without a division: 0x80000000 with i = 3 gives
        // 2. The product needs 64 bits.
        const uint64_t j = (uint64_t(rand()) * (i + 1)) >> 32;
        std::swap(kinds[i], kinds[size_t(j)]);
    }
    std::vector<BingoBall> balls(count);
    size_t queued = 0;
    for (BingoBall& b : balls) {
        // The chance balls come first, in their given order; if there are more of them than
        // `count`, the rest are not dealt.
        if (queued < chance.size()) {
            b.kind = chance[queued].first;
            b.number = chance[queued].second;
            ++queued;
            // A chance ball uses up one drawn ball of its kind, which keeps the mix as drawn. If
            // no ball of that kind was drawn, nothing is taken out.
            auto k = std::find(kinds.begin(), kinds.end(), b.kind);
            if (k != kinds.end()) kinds.erase(k);
        } else if (kinds.empty()) {
            b = BingoBall{0, 1};
        } else {
            b = BingoBall{0, kinds.front()};
            kinds.erase(kinds.begin());
        }
    }
    return balls;
}

// Writes kind 1 as e and any other kind as i, followed by the number unless it is 0: kind 1 with
// number 12 and then kind 2 with number 0 give "e12 i".
std::string bingo_balls_text(const std::vector<BingoBall>& balls) {
    std::string text;
    for (const BingoBall& b : balls) {
        if (!text.empty()) text += ' ';
        text += b.kind == 1 ? "e" : "i";
        if (b.number != 0) text += std::to_string(b.number);
    }
    return text;
}

}  // namespace vl::net
