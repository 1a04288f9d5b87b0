/*
 * Gets the expedition's targets from the server and hands them on in showing order, with a trail
 * file where one could be had. The step asks for the targets, then for the lock list, and decodes
 * both into a local result, so a refused answer leaves the caller's output as it was. It then
 * fetches trails one by one by trail id and turns to load_drive_data for targets that had no id or
 * no usable trail. Sorting comes last because it depends on which targets ended up with a file.
 */
#include "net/exchange_expedition.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/paths.h"
#include "net/answer_values.h"
#include "net/client.h"
#include "net/exchange_results.h"
#include "net/trail_bytes.h"

namespace vl::net {

namespace {

// Leaves out id 0, ids from kFirstServerOwnCar upwards and the player's own car.
bool listable(uint32_t id, uint32_t own) { return id != 0 && id < kFirstServerOwnCar && id != own; }

WantedRecord wanted_of(const pb::Message& w) {
    WantedRecord r;
    r.wanted_id = uint32_t(w.u(2, 0));
    // The bonus score and moves are counts; the third value is a car id.
    r.values[0] = uint32_t(answer_count(w.u(3, 0)));
    r.values[1] = uint32_t(answer_count(w.u(6, 0)));
    r.values[2] = uint32_t(w.u(4, 0));
    // The poster is optional; has_poster tells a missing one from one whose values are all 0.
    if (w.has(5)) {
        const pb::Message poster = w.m(5);
        r.has_poster = true;
        r.poster_name = answer_text(poster, 1);
        // A poster that is present never has an empty name: a single space stands in for it.
        if (r.poster_name.empty()) r.poster_name = " ";
        r.poster_title = answer_text(poster, 3);
        r.poster_values[0] = uint32_t(answer_level(poster.u(2, 0)));
        r.poster_values[1] = uint32_t(poster.u(4, 0));
        r.poster_values[2] = uint32_t(poster.u(5, 0));
        r.poster_values[3] = uint32_t(poster.u(6, 0));
    }
    return r;
}

// One target entry: the ghost with its ramp and trail id, or nothing when it is dropped.
bool target_of(const GhostSearchInput& in, const pb::Message& entry, const pb::Message* wanted,
               const std::map<uint32_t, uint64_t>& locks, uint64_t now, WireGhost& g) {
    const pb::Message car = entry.m(1);
    g = WireGhost{};
    g.car = car;
    g.car_id = uint32_t(car.u(1, 0));
    g.tune_power = answer_tune(car.u(31, 0));
    g.tune_handling = answer_tune(car.u(32, 0));
    // On a refusal g is left partly filled, so callers may use it only after true.
    if (!listable(g.car_id, in.own_car_id)) return false;
    if (wanted) {
        g.wanted = wanted_of(*wanted);
        auto lock = locks.find(g.wanted.wanted_id);
        // A lock that ends exactly at `now` no longer holds the car back. Candidates come without
        // a wanted record and skip this test.
        if (lock != locks.end() && lock->second > now) {
            std::fprintf(stderr, "flow: net: expedition: wanted %u is locked until %llu\n", g.wanted.wanted_id,
                         static_cast<unsigned long long>(lock->second));
            return false;
        }
    }
    // The ramp comes from the first source that has one: the entry's own field 3, the ramp holding
    // the searched path, then the first ramp of the area. A field 3 that is negative as a signed
    // number counts as absent.
    int64_t r = -1;
    if (entry.has(3) && int64_t(entry.u(3, 0)) >= 0) r = int64_t(entry.u(3, 0));
    if (r < 0) r = ramp_of_path(in.ramps, in.path);
    if (r < 0) r = first_ramp_of_area(in.ramps, in.area);
    g.ramp = ramp_name(in.ramps, r);  // ramp 0 for none or an index past the list
    g.trail_id = entry.u(7, 0);
    return true;
}

bool too_long(size_t n, const char* what) {
    if (n <= kListLimit) return false;
    std::fprintf(stderr, "flow: net: %s: %zu entries, more than %zu: the answer is refused\n", what, n, kListLimit);
    return true;
}

}  // namespace

bool decode_locks(const pb::Message& answer, std::map<uint32_t, uint64_t>& locks) {
    const std::vector<pb::Message> entries = answer.ms(1);
    // The check comes before the first write, so a refused list adds nothing to `locks`.
    if (too_long(entries.size(), "lock_wanted_list")) return false;
    for (const pb::Message& e : entries) locks[uint32_t(e.u(1, 0))] = e.u(3, 0);
    return true;
}

bool decode_expedition(const GhostSearchInput& in, const pb::Message& answer, const std::map<uint32_t, uint64_t>& locks,
                       uint64_t now, GhostSearchOutput& out) {
    const std::vector<pb::Message> wanted = answer.ms(3), candidates = answer.ms(2), winners = answer.ms(5);
    // Wanted cars and candidates share one limit because they end up in one list; the winners are
    // measured on their own.
    if (too_long(wanted.size() + candidates.size(), "load_ghost_expedition_targets") ||
        too_long(winners.size(), "load_ghost_expedition_targets"))
        return false;
    out.shop_score = answer_count(answer.u(4, 0));
    out.winners.clear();
    for (const pb::Message& w : winners) {
        WireWinner x;
        x.name = answer_text(w, 1);
        x.title = answer_text(w, 3);
        x.level = uint32_t(answer_level(w.u(2, 0)));
        x.model = uint32_t(w.u(4, 0));
        x.variant = uint32_t(w.u(5, 0));
        x.shoot_count = uint32_t(answer_count(w.u(7, 0)));
        out.winners.push_back(std::move(x));
    }
    // One object serves both loops although it is moved from, because target_of resets it at its
    // start.
    WireGhost g;
    for (const pb::Message& w : wanted) {
        // Counts the entry before target_of may drop it, so cars can be larger than the number of
        // ghosts.
        ++out.cars;
        // The target entry lies in field 1 of the wanted message, while a candidate is the target
        // entry itself.
        if (target_of(in, w.m(1), &w, locks, now, g)) out.ghosts.push_back(std::move(g));
    }
    for (const pb::Message& c : candidates) {
        ++out.cars;
        if (target_of(in, c, nullptr, locks, now, g)) out.ghosts.push_back(std::move(g));
    }
    return true;
}

void expedition_step(const GhostSearchInput& in, GhostSearchOutput& out) {
    pb::Message answer;
    // Without an answer, or with an error code, `out` stays untouched and ok is not set.
    if (!rpc("load_ghost_expedition_targets", ghost_search_request(in), answer, nullptr) || answer.u(1, 0) != 0) return;
    std::map<uint32_t, uint64_t> locks;
    pb::Message lock_list;
    // The lock list is optional: if it cannot be read or is too long, the step goes on with no car
    // locked.
    if (resource("lock_wanted_list", "", lock_list, nullptr) && !decode_locks(lock_list, locks)) locks.clear();
    // A `now` of 0 means the system clock; any other value replaces it.
    const uint64_t now = in.now ? in.now : uint64_t(std::time(nullptr));
    GhostSearchOutput decoded;
    if (!decode_expedition(in, answer, locks, now, decoded)) return;
    out.shop_score = decoded.shop_score;
    out.winners = std::move(decoded.winners);
    out.ghosts = std::move(decoded.ghosts);
    const size_t seen = decoded.cars;

    std::error_code ec;
    std::filesystem::create_directories(in.dir, ec);
    bool fallback = false;
    size_t requested = 0;
    for (WireGhost& t : out.ghosts) {
        // No trail id means nothing to ask for by id, so this target waits for the path download.
        if (t.trail_id == 0) {
            fallback = true;
            continue;
        }
        ++requested;
        pb::Message trail_answer;
        const std::string query = "car_id=" + std::to_string(t.car_id) + "&trail_id=" + std::to_string(t.trail_id);
        const bool read = resource("ghost_trail", query, trail_answer, nullptr);
        const std::string trail = read ? unpack_trail(trail_answer.s(6)) : std::string();
        std::string ramp = t.ramp;
        // The trail answer may name the ramp the trail belongs to, and the trail is then checked
        // against that one. An index outside the list keeps the target's ramp.
        if (trail_answer.has(3)) {
            const int64_t r = int64_t(trail_answer.u(3, 0));
            if (r >= 0 && r < int64_t(in.ramps.names.size())) ramp = in.ramps.names[size_t(r)];
        }
        // A refused trail leaves the target's own ramp and empty file as they were, and is logged
        // only when there were bytes to refuse.
        if (const char* why = trail_refusal(trail, ramp)) {
            if (!trail.empty())
                std::fprintf(stderr, "flow: net: expedition car %u: trail %llu refused (%s)\n", t.car_id,
                             static_cast<unsigned long long>(t.trail_id), why);
            fallback = true;
            continue;
        }
        // Car id and trail id are both in the name, so two trails of one car do not overwrite each
        // other: car 12 with trail 34 gives net_expedition_car12_trail34.sampling.
        const std::string path = (std::filesystem::path(in.dir) / ("net_expedition_car" + std::to_string(t.car_id) +
                                                                   "_trail" + std::to_string(t.trail_id) + ".sampling"))
                                     .string();
        std::string why;
        if (!write_whole(path, trail, &why)) {
            std::fprintf(stderr, "flow: net: expedition car %u: trail %llu not written (%s)\n", t.car_id,
                         static_cast<unsigned long long>(t.trail_id), why.c_str());
            // A failed write does not by itself ask for the path download, but if another target
            // does, this one is included since its file is still empty.
            continue;
        }
        // Ramp and file are set together, and only once the trail is on the disk.
        t.ramp = ramp;
        t.file = path;
        std::fprintf(stderr, "flow: net: expedition car %u: trail %llu (%s), %zu bytes\n", t.car_id,
                     static_cast<unsigned long long>(t.trail_id), t.ramp.c_str(), trail.size());
    }
    // Goes through the searched path first and then the area's paths, and leaves alone the targets
    // that already have a file.
    if (fallback) load_drive_data(in.dir, in.ramps, out.ghosts, in.path, in.area);

    // Wanted cars go first, then within each group those with a file, and the server's order holds
    // otherwise. Wanted A without and B with a file, then candidates C without and D with one,
    // come out as B, A, D, C.
    auto wanted_end = std::stable_partition(out.ghosts.begin(), out.ghosts.end(),
                                            [](const WireGhost& x) { return x.wanted.wanted_id != 0; });
    auto has_file = [](const WireGhost& x) { return !x.file.empty(); };
    const size_t wanted_n = size_t(wanted_end - out.ghosts.begin());
    std::stable_partition(out.ghosts.begin(), wanted_end, has_file);
    std::stable_partition(out.ghosts.begin() + std::ptrdiff_t(wanted_n), out.ghosts.end(), has_file);

    std::fprintf(stderr,
                 "flow: net: expedition targets (path %d): %zu wanted, %zu candidates, shop score %d, %zu recent "
                 "winners\n",
                 in.path, wanted_n, out.ghosts.size() - wanted_n, out.shop_score, out.winners.size());
    out.cars = seen;
    // Counts the trails asked for by id, including those that were refused or could not be
    // written.
    out.with_trail = requested;
    out.ok = true;
}

}  // namespace vl::net
