/*
 * Lists the crown holders by area, and prepares a crown race by asking the server to lock the
 * crown and by fetching the holder's recorded run. List entries without a real car are filled from
 * fixed-size records in a game data file. Preparation resets the flags in FlowContext and submits
 * a job; its callback then goes through apply_lock and, for a real holder, apply_trail, which
 * points the pick at the downloaded run. When the trail cannot be used, the pick keeps the ramp it
 * already had.
 */
#include "flow/server/server_crowns.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <memory>

#include "base/paths.h"
#include "base/switches.h"
#include "data/files.h"
#include "data/folders.h"
#include "flow/server/crown_queries.h"
#include "flow/driver/flow_race.h"
#include "flow/card/ghost_files.h"
#include "flow/results/ghost_ramps.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_results.h"
#include "net/client.h"
#include "net/exchange_crowns.h"

namespace vl {

namespace {

// Bytes per record of the crown file; the furthest read in default_crown_of ends at byte 131.
constexpr size_t kRecord = 136;
// Holder ids from 1 to this value can be real cars in net_crown_list; 0 and anything above mean a
// built-in holder.
constexpr uint64_t kRealCarLast = 999998999;
// Equal values for different members: the first is compared with ctx.ghost_mode, the second with
// ctx.mode.
constexpr int kCrownBattle = 3, kGhostBattle = 3;
constexpr uint64_t kNotHolder = 2;

// Record order departs from area order after 10: area 11 reads record 12, while area 18 reads
// record 11. Areas without a record, such as 14, give -1.
int record_of_area(int area) {
    if (area >= 0 && area <= 10) return area;
    switch (area) {
        case 11: return 12;
        case 12: return 13;
        case 13: return 14;
        case 18: return 11;
        default: return -1;
    }
}

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 01 02 00 00
// gives 513.
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// A text may fill its field with no terminator; then exactly size bytes are taken.
std::string text_at(const uint8_t* p, size_t size) {
    const void* nul = std::memchr(p, 0, size);
    return std::string(reinterpret_cast<const char*>(p), nul ? static_cast<const uint8_t*>(nul) - p : size);
}

// Read once on first use and kept, so a later change on disk is not seen.
const std::vector<uint8_t>& crown_file() {
    static const std::vector<uint8_t> kFile = read_file(game_root() + "/data/ghost/default_ghost_jp_crown.bin");
    return kFile;
}

// The last ramp index of an area, -1 when it has none.
int last_ramp_of(int area) {
    int h = -1;
    for (int i = 0; i < kGhostRamps; ++i)
        if (ghost_ramp_area(i) == area) h = i;
    return h;
}

uint64_t g_random = 0;
bool g_random_set = false;

// The list must not be empty, since its size is the divisor below; default_holder_ramp checks that
// first. The clock seeds the generator on the first call only.
int random_path(const std::vector<int>& paths) {
    constexpr uint64_t kA = 0x5851F42D4C957F2Dull, kC = 0x14057B7EF767814Full;
    if (!g_random_set) {
        g_random = static_cast<uint64_t>(std::time(nullptr)) * kA + kC;
        g_random_set = true;
    }
    g_random = g_random * kA + kC;
    // Taken from the upper bits because the low bits of a power-of-two congruential generator
    // repeat after short periods.
    return paths[(g_random >> 33) % paths.size()];
}

// The ramp of a built-in holder: the chosen path's ramp when it lies in the area, else the area's last.
int default_holder_ramp(int area, int h) {
    std::string choice = env_text("VL_CROWN_DEFAULT_PATH");
    // With no choice given, the mode decides: a random path when net::async() is true, otherwise
    // the area's last ramp.
    if (choice.empty()) choice = net::async() ? "random" : "last";
    if (choice == "last") return h;
    const std::vector<int> paths = ghost_area_paths(area);
    if (paths.empty()) return h;
    int p = -1;
    if (choice == "random") {
        p = random_path(paths);
    } else {
        char* end = nullptr;
        const long v = std::strtol(choice.c_str(), &end, 10);
        // The whole text has to be a number: "12x" stops at the 'x' and falls back to h. A valid
        // number still counts only if it is one of the area's paths.
        if (end == choice.c_str() || *end) return h;
        for (int q : paths)
            if (q == v) p = q;
        if (p < 0) return h;
    }
    const int g = ghost_ramp_of_path(p);
    // The ramp found for the path is checked against the area again, so a missing ramp or one
    // lying elsewhere falls back to h.
    if (g >= 0 && ghost_ramp_area(g) == area) {
        std::fprintf(stderr, "flow: net: crown: area %d default holder on path %d (%s)\n", area, p,
                     flow_ghost_ramps()[g].c_str());
        return g;
    }
    return h;
}

void apply_trail(FlowContext& ctx, const net::CrownCalls& a) {
    const std::vector<uint8_t> packed = [&] {
        const std::string s = a.trail.s(6);
        return std::vector<uint8_t>(s.begin(), s.end());
    }();
    const std::vector<uint8_t> trail = unpack_trail(packed);
    const uint64_t r = a.trail.u(3, 0);
    // Checked on the 64-bit value before it is narrowed or used as an index into the ramp list.
    const bool known = r < static_cast<uint64_t>(kGhostRamps);
    // A crown is raced in its own area: a run from another area's ramp is no run of its holder there.
    const char* why = nullptr;
    if (known && ghost_ramp_area(static_cast<int>(r)) != ctx.pick.crown) why = "its ramp lies in another area";
    else if (known) why = sampling_refusal(trail, flow_ghost_ramps()[r]);
    if (why && !trail.empty())
        std::fprintf(stderr, "flow: net: crown trail of car %u refused (%s)\n", ctx.pick.car_id, why);
    // Each failure from here on returns before ctx.pick is touched, so its ramp, stage and path
    // still belong together.
    if (!a.trail_ok || why || !known) {
        std::fprintf(stderr, "flow: net: crown: can't get crown trail (%zu bytes): the DLL's target from %s\n",
                     trail.size(), ctx.pick.ramp.c_str());
        return;
    }
    const std::string dir = ghost_download_dir(ctx);
    std::error_code ec;
    // The error code is not examined; a folder that could not be made shows up as a failed write
    // below.
    std::filesystem::create_directories(dir, ec);
    // Car and area are both in the name, so the trails of one car holding two crowns do not
    // overwrite each other.
    const std::string path = dir + "/net_crown_car" + std::to_string(ctx.pick.car_id) + "_area" +
                             std::to_string(ctx.pick.crown) + ".sampling";
    std::string unwritten;
    if (!write_whole(path, std::string_view(reinterpret_cast<const char*>(trail.data()), trail.size()), &unwritten)) {
        std::fprintf(stderr, "flow: net: crown: crown trail not written (%s): the DLL's target from %s\n",
                     unwritten.c_str(), ctx.pick.ramp.c_str());
        return;
    }
    const std::string& ramp = flow_ghost_ramps()[r];
    // These three change together, and only once the whole trail is on disk.
    ctx.pick.ramp = ramp;
    ctx.pick.stage = flow_ghost_target_stage(ramp);
    ctx.pick.ghost_path = path;
    std::fprintf(stderr, "flow: net: crown trail of car %u: area %d, ramp %d (%s), path %d, %zu bytes\n",
                 ctx.pick.car_id, ctx.pick.crown, static_cast<int>(r), ramp.c_str(),
                 static_cast<int>(a.trail.u(7, 0)), trail.size());
}

void apply_lock(FlowContext& ctx, const net::CrownCalls& a, uint32_t own_id, bool default_holder) {
    // Done before the lock is looked at, because the already-locked case returns early and the
    // held areas should be current there too.
    if (a.list_ok) ctx.crowns_held = crown_areas_of(a.crowns, own_id);
    if (a.lock_ok) {
        // Only this answer sets crown_lock_failed and stops here. Another error, or no response at
        // all, leaves both lock flags false and still goes on to the trail.
        if (a.lock_error == net::kCrownLocked) {
            ctx.crown_lock_failed = true;
            std::fprintf(stderr, "flow: net: crown: already locked (error 5): B071_7, no race\n");
            return;
        }
        if (a.lock_error != 0) {
            std::fprintf(stderr, "flow: net: crown: %s (error %llu)\n",
                         a.lock_error == kNotHolder ? "not have crown" : "illegal request",
                         static_cast<unsigned long long>(a.lock_error));
        } else {
            ctx.crown_locked = true;
            std::fprintf(stderr, "flow: net: crown locked (area %d)\n", ctx.pick.crown);
        }
    } else {
        std::fprintf(stderr, "flow: net: crown: LockCrown: response error\n");
    }
    // Comes after the lock handling because a built-in holder's crown is locked as well; only the
    // trail step is skipped.
    if (default_holder) {
        std::fprintf(stderr, "flow: net: crown: no trail (default ghost car): the DLL's target from %s\n",
                     ctx.pick.ramp.c_str());
        return;
    }
    apply_trail(ctx, a);
}

// Gives a built-in holder the same shape as a ghost from the server, so the list can mix both. The
// caller still has to fill in car id, area, crown value and ramp.
NetGhost default_holder_ghost(const DefaultCrown& d) {
    NetGhost g;
    g.car.player_car = net_player_car(d.model, d.visual_model);
    g.car.name = g.car.player_car;
    g.car.color = d.color;
    g.car.title = d.title;
    g.car.level = d.level;
    g.car.tune_power = g.run.tune_power = d.tune_power;
    g.car.tune_handling = g.run.tune_handling = d.tune_handling;
    g.car.status = car_status_text(g.car);
    g.driver = d.driver;
    g.default_holder = 1;
    return g;
}

}  // namespace

bool default_crown_of(const std::vector<uint8_t>& file, int area, DefaultCrown& out) {
    const int index = record_of_area(area);
    // The whole record must fit: area 18 is record 11 and needs a file of at least 12 * 136 = 1632
    // bytes. On failure out is left untouched.
    if (index < 0 || file.size() < (static_cast<size_t>(index) + 1) * kRecord) return false;
    const uint8_t* r = file.data() + static_cast<size_t>(index) * kRecord;
    out.driver = text_at(r + 8, 16);
    out.model = le32(r + 28);
    out.visual_model = le32(r + 32);
    out.color = le32(r + 36);
    out.tune_power = le32(r + 84);
    out.tune_handling = le32(r + 88);
    out.title = text_at(r + 96, 24);
    out.level = le32(r + 124);
    out.aura = le32(r + 128);
    out.car_id = uint32_t(le32(r));
    return true;
}

bool default_crown(int area, DefaultCrown& out) { return default_crown_of(crown_file(), area, out); }

uint32_t crown_areas_of(const pb::Message& list, uint32_t car_id) {
    // 0 means no car is selected, and it must not match entries whose holder is 0.
    if (car_id == 0) return 0;
    std::vector<std::pair<uint32_t, int32_t>> crowns;
    net::decode_crown_list(list, crowns);
    uint32_t mask = 0;
    // The area bounds are tested before the shifts, since shifting a 32-bit value by 32 or more is
    // undefined. Holding areas 0 and 3, both in kCrownAreas, gives 0x9.
    for (const auto& [holder, area] : crowns)
        if (holder == car_id && area >= 0 && area < 32 && (kCrownAreas >> area & 1)) mask |= 1u << area;
    return mask;
}

bool net_crown_list(FlowContext& ctx, std::vector<NetGhost>& out) {
    // Cleared before the first check, so a false return never leaves old entries behind.
    out.clear();
    if (!net::enabled() || !ctx.card_in) return false;
    net_wait(ctx, true);
    pb::Message list;
    std::vector<std::pair<uint32_t, int32_t>> holders;
    // The decoded pairs are not used further here; decoding serves to reject a bad list. The loop
    // reads the raw entries because it also needs the car message in field 4.
    if (!net::resource("crown_list", "", list, nullptr) || !net::decode_crown_list(list, holders)) return false;
    size_t real = 0;
    for (const pb::Field& f : list.fields) {
        if (f.number != 1 || f.wire != 2) continue;
        pb::Message entry;
        entry.parse(f.bytes);
        // A missing area defaults to 64 and so becomes -1 instead of passing for area 0; a missing
        // holder becomes 0, a built-in one.
        const uint64_t a64 = entry.u(2, 64), u = entry.u(1, 0);
        const int area = a64 < 64 ? static_cast<int>(a64) : -1;
        int h = last_ramp_of(area);
        if (h < 0) continue;
        NetGhost g;
        // An id in range is not enough: without a car message the entry is shown with the area's
        // built-in holder.
        if (u >= 1 && u <= kRealCarLast && entry.has(4)) {
            g = net_ghost_from_car(entry.m(4));
            ++real;
        } else {
            DefaultCrown d;
            if (!default_crown(area, d)) continue;
            g = default_holder_ghost(d);
            // Only a built-in holder gets a chosen ramp. A real car is listed on the area's last
            // ramp until apply_trail learns the true one.
            h = default_holder_ramp(area, h);
        }
        // Set after both branches, so the id of the list entry replaces the one read from the car
        // message.
        g.car_id = static_cast<uint32_t>(u);
        g.area = area;
        g.crown_value = static_cast<uint32_t>(entry.u(3, 0));
        g.run.ramp = flow_ghost_ramps()[h];
        out.push_back(std::move(g));
    }
    ctx.crowns_held = crown_areas_of(list, static_cast<uint32_t>(net_selected_car_id(ctx)));
    std::fprintf(stderr, "flow: net: crown list: %zu areas, %zu held by cars (the car holds 0x%x)\n", out.size(), real,
                 ctx.crowns_held);
    return true;
}

void net_crown_prepare_for(FlowContext& ctx, uint32_t own_id) {
    // Reset ahead of the early returns, so nothing from an earlier race carries over when no crown
    // race follows.
    ctx.crown_race = ctx.crown_locked = ctx.crown_lock_failed = false;
    if (ctx.ghost_mode != kCrownBattle || ctx.pick.crown < 0 || !ctx.picks.empty()) return;
    if (ctx.pick.car_id == own_id) {
        std::fprintf(stderr, "flow: net: crown: the rival is mine, no crown competition (selection method 2)\n");
        return;
    }
    // Set before the server has answered; until apply_lock runs, both lock flags are still false.
    ctx.crown_race = true;
    pb::Writer w;
    w.u(1, ctx.pick.car_id).u(2, static_cast<uint32_t>(ctx.pick.crown)).u(3, 36000);
    // A built-in holder (as the crown list marked the pick) has no trail at the server.
    const bool default_holder = ctx.pick.default_holder;
    const std::string query = default_holder ? std::string() : net::crown_trail_query(ctx.pick.car_id, ctx.pick.crown);
    // Shared by both lambdas: the job fills it and the callback reads it, so it lives as long as
    // either does. The job captures copies and does not touch ctx, which the callback receives as
    // its own parameter.
    auto a = std::make_shared<net::CrownCalls>();
    net_submit(
        "lock_crown", [w, query, a] { *a = net::crown_calls(w, query); },
        [a, own_id, default_holder](FlowContext& c) { apply_lock(c, *a, own_id, default_holder); });
}

bool net_crown_prepare(FlowContext& ctx) {
    // Stays false when a condition below fails. True means the preparation step ran, not that the
    // lock was won: it is also set when the rival turns out to be the player's own car.
    ctx.crown_prepared = false;
    const uint32_t id = static_cast<uint32_t>(net_selected_car_id(ctx));
    if (!net::enabled() || !ctx.card_in || ctx.mode != kGhostBattle || ctx.ghost_mode != kCrownBattle ||
        !ctx.card_car() || id == 0)
        return false;
    net_crown_prepare_for(ctx, id);
    ctx.crown_prepared = true;
    return true;
}

}  // namespace vl
