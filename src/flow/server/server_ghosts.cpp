/*
 * Turns game server answers into ghosts the menus can list or race. A search copies what it needs
 * from the flow context into an input block, runs its exchange as a background step, and an answer
 * step then fills the shared result and marks it done. Battle info, whether from a search or from
 * the check of the search ways, also refills one file-wide target table, which counts only while
 * its car matches the session's. The opponent and challenger paths instead start from records
 * already held in the session, build a single pick and try to fetch its trail.
 */
#include "flow/server/server_ghosts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include "base/switches.h"
#include "flow/card/ghost_files.h"
#include "flow/results/ghost_ramps.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_session.h"
#include "net/answer_values.h"
#include "net/client.h"
#include "net/exchange_expedition.h"
#include "net/trail_bytes.h"

namespace vl {

namespace {

// The target table; it answers only while its car is the session's targets car (a card touch clears that).
std::map<uint32_t, NetTargetRecord> g_targets;
// The car the table was loaded for, 0 before the first load. It is written together with the
// session's targets_car, and the two agreeing is what makes the table valid.
uint32_t g_targets_car = 0;
int g_history_n = 0;
int g_bookmarks_n = 0;

// The test against 0 matters: with nothing loaded both ids can be 0, and equality alone would pass
// an empty table off as current.
bool table_current() { return g_targets_car != 0 && g_targets_car == server_session().targets_car; }

// The server id of the selected card car; 0 when there is none.
uint32_t own_car_id(const FlowContext& ctx) {
    const std::vector<uint32_t>& ids = server_session().car_ids;
    // The sign is tested before the cast, since a negative index turned into size_t would become a
    // huge number.
    if (ctx.car_index < 0 || size_t(ctx.car_index) >= ids.size()) return 0;
    return ids[size_t(ctx.car_index)];
}

// Builds the common car part first, then lays the run, the wanted entry and the poster over it.
NetGhost ghost_of(const net::WireGhost& w) {
    NetGhost g = net_ghost_from_car(w.car);
    g.car_id = w.car_id;
    g.run.ramp = w.ramp;
    g.run.file = w.file;
    // The run's tunes as every search reads them: held to the tune levels.
    g.run.tune_power = std::clamp(w.tune_power, 0, net::kTuneLevels);
    g.run.tune_handling = std::clamp(w.tune_handling, 0, net::kTuneLevels);
    // A wanted id of 0 means no wanted entry, so those fields keep their defaults. The values are
    // read by position: score, moves, then the wanted car's id.
    if (w.wanted.wanted_id != 0) {
        g.wanted = int(w.wanted.wanted_id);
        g.wanted_score = net::answer_count(w.wanted.values[0]);
        g.wanted_moves = net::answer_count(w.wanted.values[1]);
        g.wanted_car.car_id = int32_t(w.wanted.values[2]);
    }
    // Tested apart from the wanted id, so poster details are taken over even when the id is 0.
    if (w.wanted.has_poster) {
        g.wanted_car.driver = w.wanted.poster_name;
        g.wanted_car.title = w.wanted.poster_title;
        g.wanted_car.level = net::answer_level(w.wanted.poster_values[0]);
        g.wanted_car.player_car = net_player_car(int(w.wanted.poster_values[1]), int(w.wanted.poster_values[2]));
    }
    return g;
}

size_t count_files(const std::vector<NetGhost>& ghosts) {
    return size_t(std::count_if(ghosts.begin(), ghosts.end(), [](const NetGhost& g) { return !g.run.file.empty(); }));
}

const char* info_list_name(int kind) {
    switch (kind) {
        case 11: return "rival list";
        case 12: return "registered list";
        case 13: return "name search";
        default: return "revenge list: the card's ghosts";
    }
}

// Answer step for the list kinds that come with battle info. A failure still ends as done with no
// ghosts, so a screen waiting on the result does not wait forever.
void apply_battle_info(FlowContext&, const net::GhostSearchInput& in, const net::GhostSearchOutput& out,
                       NetGhostSearch& result) {
    result.done = true;
    // Done before the failure check, so battle info that did arrive refreshes the table even when
    // the search itself failed. An answer with none of these fields leaves the old table alone.
    if (out.has_info && (out.info.has(1) || out.info.has(3) || out.info.has(4))) fill_target_table(in.own_car_id, out.info);
    if (!out.ok) {
        std::fprintf(stderr, "flow: net: %s failed\n", info_list_name(in.kind));
        return;
    }
    for (const net::WireGhost& w : out.ghosts) result.ghosts.push_back(ghost_of(w));
    // Each heading holds exactly one %u, because the chosen text is used as the format string
    // below with the car id as its only argument.
    const char* heading = in.kind == 11   ? "rival list (car %u's history)"
                          : in.kind == 12 ? "registered list (car %u's bookmarks)"
                          : in.kind == 13 ? "name search (car %u)"
                                          : "revenge list (car %u's stamp targets)";
    char text[96];
    std::snprintf(text, sizeof text, heading, in.own_car_id);
    std::fprintf(stderr, "flow: net: %s: %zu cars, %zu with the port's drive data\n", text, result.ghosts.size(),
                 count_files(result.ghosts));
}

// Fits the found ghosts to the bingo card: the unopened squares decide how many ghosts stay, then
// each dealt ball gives its number and kind to the ghost at the same index.
void deal_bingo(FlowContext& ctx, NetGhostSearch& result) {
    const std::vector<std::pair<int, int>> closed = bingo_closed(ctx);
    const size_t kept = net::bingo_targets_kept(ctx.bingo_chance_kind, closed.size());
    // Cut before the deal, since the deal is given the number of ghosts that remain.
    if (result.ghosts.size() > kept) result.ghosts.resize(kept);
    const std::vector<net::BingoBall> balls =
        net::deal_bingo_balls(closed, ctx.bingo_chance_balls, result.ghosts.size(), bingo_rand);
    // Ghosts are indexed by ball, so this depends on the deal returning no more balls than the
    // ghost count passed to it.
    for (size_t i = 0; i < balls.size(); ++i) {
        result.ghosts[i].bingo_number = balls[i].number;
        result.ghosts[i].bingo_kind = balls[i].kind;
    }
    std::fprintf(stderr, "flow: net: bingo targets: %zu cars, balls %s\n", result.ghosts.size(),
                 net::bingo_balls_text(balls).c_str());
}

// Answer step for the other kinds. On failure it returns before touching the context, so the
// expedition's shop base and winners from an earlier search stay as they were.
void apply_search(FlowContext& ctx, const net::GhostSearchInput& in, const net::GhostSearchOutput& out,
                  NetGhostSearch& result) {
    result.done = true;
    if (!out.ok) {
        std::fprintf(stderr, "flow: net: ghost search failed: the card's ghosts\n");
        return;
    }
    for (const net::WireGhost& w : out.ghosts) result.ghosts.push_back(ghost_of(w));
    if (in.kind == 5) deal_bingo(ctx, result);
    if (in.kind == 7) {
        ctx.expedition_shop_base = std::max(out.shop_score, 0);
        // Emptied first so that a repeated search replaces the winners instead of adding to them.
        ctx.expedition_winners.clear();
        for (const net::WireWinner& w : out.winners) {
            FlowExpeditionWinner x;
            x.driver = w.name;
            x.title = w.title;
            x.level = net::answer_level(w.level);
            x.visual_model = int(w.variant);
            x.shoot = net::answer_count(w.shoot_count);
            x.player_car = net_player_car(int(w.model), int(w.variant));
            ctx.expedition_winners.push_back(std::move(x));
        }
    }
    // The first count is what the exchange reported; the listed count is taken after the bingo
    // cut, so the two can differ.
    std::fprintf(stderr,
                 "flow: net: ghost search (%s, area %d): %zu cars, %zu listed, %zu with a trail, %zu with the port's "
                 "drive data\n",
                 net::ghost_search_log_name(in.kind), in.area, out.cars, result.ghosts.size(), out.with_trail,
                 count_files(result.ghosts));
}

// Reads a trail resource; sets the pick's ramp from the answer and its ghost_path when stored. The note
// for the log line.
std::string fetch_trail(const FlowContext& ctx, const std::string& query, const std::string& file, FlowGhostPick& pick) {
    // Goes from request to unpacking, check and storing, and stops at the first step that fails.
    // Without a stored file the pick's ghost_path is left untouched.
    pb::Message answer;
    if (!net::resource("ghost_trail", query, answer, nullptr)) return "no sampling (the DLL's target)";
    const std::string trail = net::unpack_trail(answer.s(6));
    const std::vector<std::string>& ramps = flow_ghost_ramps();
    // The answer's ramp index is used only when it is present and inside the ramp table; otherwise
    // the pick's own ramp stands.
    const std::string ramp = answer.has(3) && answer.u(3, 0) < ramps.size() ? ramps[size_t(answer.u(3, 0))] : pick.ramp;
    // The trail is checked against the ramp it will be driven on, so the ramp has to be settled
    // first. A null reason means accepted. An empty trail is not logged as refused.
    if (const char* why = net::trail_refusal(trail, ramp)) {
        if (!trail.empty()) std::fprintf(stderr, "flow: net: %s: trail refused (%s)\n", file.c_str(), why);
        return "no sampling (the DLL's target)";
    }
    // Set before storing, so the ramp from the answer holds even if the file cannot be written.
    pick.ramp = ramp;
    const std::string path = store_ghost_trail(ctx, file, trail);
    if (path.empty()) return "no sampling (the DLL's target)";
    pick.ghost_path = path;
    return std::to_string(trail.size()) + " bytes";
}

}  // namespace

// Three parallel lists: index i is the same ramp in names, areas and first paths, so one entry
// must be added to each per pass.
net::GhostRamps net_ghost_ramps() {
    net::GhostRamps r;
    r.names = flow_ghost_ramps();
    for (size_t i = 0; i < r.names.size(); ++i) {
        r.areas.push_back(ghost_ramp_area(int(i)));
        r.first_paths.push_back(ghost_ramp_first_path(int(i)));
    }
    return r;
}

int ghost_ramp_run_area(const std::string& ramp) {
    const int i = ghost_ramp_index(ramp);
    return ghost_ramp_area(i < 0 ? 0 : i);
}

// Everything the exchange needs is read from the context here, on the caller's side, because the
// background step is given only the shared blocks and not the context.
std::shared_ptr<NetGhostSearch> net_ghost_search(FlowContext& ctx, int kind) {
    if (!net::enabled() || !ctx.card_in) return nullptr;
    const uint32_t own = own_car_id(ctx);
    if (own == 0) return nullptr;

    auto in = std::make_shared<net::GhostSearchInput>();
    in->kind = kind;
    in->own_car_id = own;
    // A chosen level wins and is capped at 11; without one the card car's level is used, or 1 with
    // no car. So a choice of 14 searches at 11, and a choice of 0 with a level 6 car searches at
    // 6.
    if (ctx.search_level >= 1) {
        in->level = std::min(ctx.search_level, 11);
    } else {
        const FlowCar* car = ctx.card_car();
        in->level = std::clamp(car ? car->level : 1, 1, 11);
    }
    // Only these three kinds search by area, with a negative choice read as 0; the rest send 0
    // whatever was chosen on the screen.
    in->area = (kind == 0 || kind == 5 || kind == 7) ? std::max(ctx.search_choice, 0) : 0;
    in->path = ctx.search_path;
    in->expedition_id = ctx.expedition_id;
    in->place_id = net_place().id;
    in->name = ctx.search_name;
    in->ramps = net_ghost_ramps();
    in->dir = ghost_download_dir(ctx);

    auto result = std::make_shared<NetGhostSearch>();
    auto out = std::make_shared<net::GhostSearchOutput>();
    const bool info = net::is_battle_info_kind(kind);
    // Both steps hold shared pointers, so the blocks outlive this call and even a screen that
    // drops its result early. The first step writes the output and `ok`; only the second touches
    // the context, the ghosts and `done`.
    net_submit(
        net::ghost_search_call(kind),
        [in, out, result, info] {
            if (info) net::battle_info_step(*in, *out);
            else if (in->kind == 7) net::expedition_step(*in, *out);
            else net::search_step(*in, *out);
            result->ok = out->ok;
        },
        [in, out, result, info](FlowContext& c) {
            if (info) apply_battle_info(c, *in, *out, *result);
            else apply_search(c, *in, *out, *result);
        });
    return result;
}

// Ramp, stage and ghost_path are not set here; the callers fill them in once the ramp is known.
FlowGhostPick ghost_pick_of(const NetGhost& g) {
    FlowGhostPick pick;
    pick.player_car = g.car.player_car;
    pick.title = g.car.title;
    pick.status = g.car.status;
    pick.level = g.car.level;
    pick.aura = g.car.aura;
    pick.region_id = g.car.region_id;
    pick.country = g.car.country;
    pick.tune_power = g.run.tune_power;
    pick.tune_handling = g.run.tune_handling;
    pick.driver = g.driver;
    pick.car_id = g.car_id;
    return pick;
}

bool net_ghost_search_open(FlowContext& ctx, int way) {
    if (!net::enabled() || !ctx.card_in) return false;
    // Answered before the car id is looked up, so this way is open even for a car without a server
    // id.
    if (way == 3) return true;
    const uint32_t own = own_car_id(ctx);
    if (own == 0) return false;
    // Way 4 skips this shortcut and asks the server again on every call, while way 5 is answered
    // from a table that already belongs to the car.
    if (way != 4 && table_current() && g_targets_car == own) return way == 5 && g_bookmarks_n > 0;
    net_wait(ctx, true);
    pb::Writer request;
    request.u(1, own);
    pb::Message answer;
    if (!net_call_ok("load_ghost_battle_info", request, answer)) return false;
    fill_target_table(own, answer);
    std::fprintf(stderr, "flow: net: load_ghost_battle_info (B072_1_1): %d in the history, %d bookmarked\n",
                 g_history_n, g_bookmarks_n);
    return way == 4 ? g_history_n > 0 : way == 5 && g_bookmarks_n > 0;
}

void fill_target_table(uint32_t car_id, const pb::Message& answer) {
    g_history_n = 0;
    g_bookmarks_n = 0;
    // Counts the entries without decoding them: wire type 2 is protobuf's length-delimited form,
    // so a field of the same number in another form is not counted.
    for (const pb::Field& f : answer.fields) {
        if (f.wire != 2) continue;
        if (f.number == 5) ++g_history_n;
        if (f.number == 11) ++g_bookmarks_n;
    }
    g_targets.clear();
    g_targets_car = car_id;
    // Marks the new table as current; without this line every reader would treat it as stale.
    server_session().targets_car = car_id;
    for (const pb::Message& e : answer.ms(3)) {
        const uint32_t c = uint32_t(e.m(1).u(1, 0));
        // The first entry for a car wins, and id 0 is skipped as no car.
        if (c == 0 || g_targets.count(c)) continue;
        NetTargetRecord& r = g_targets[c];
        r.challenger = true;
        r.challenge_value = uint32_t(e.u(3, 0));
        r.lead = net::answer_signed(e.si(4, 0));
        r.present = true;
    }
    for (const pb::Message& e : answer.ms(4)) {
        const uint32_t c = uint32_t(e.m(1).u(1, 0));
        if (c == 0) continue;
        // A car already entered as a challenger keeps that data and gains the revenge fields, so
        // one record can carry both. Within this list a repeated car takes its last entry.
        NetTargetRecord& r = g_targets[c];  // a new record starts cleared
        r.revenge_count = uint32_t(e.u(2, 0));
        r.revenge_flag = e.u(3, 0) != 0;
        r.present = true;
    }
}

int net_history_count() { return table_current() ? g_history_n : 0; }
int net_bookmark_count() { return table_current() ? g_bookmarks_n : 0; }

// `out` is cleared first, so a false return leaves a blank record and not old data.
bool net_target_record(const FlowContext& ctx, uint32_t car, NetTargetRecord& out) {
    out = NetTargetRecord{};
    if (car == 0 || !net::enabled()) return false;
    const std::vector<uint32_t>& ids = server_session().car_ids;
    const bool valid = ctx.car_index >= 0 && size_t(ctx.car_index) < ids.size();
    const uint32_t owner = table_current() ? g_targets_car : 0;
    // With a valid selection the table must belong to that car; without one it must belong to no
    // car, a case that still ends in false below.
    if (valid ? ids[size_t(ctx.car_index)] != owner : owner != 0) return false;
    // The card's own cars are not opponents, even if the table lists them.
    if (std::find(ids.begin(), ids.end(), car) != ids.end()) return false;
    if (owner == 0) return false;  // a table of no car holds nothing
    auto it = g_targets.find(car);
    if (it == g_targets.end()) return false;
    out = it->second;
    return true;
}

int net_revenge_mark(const NetTargetRecord& r) {
    // Shifted up by one so that 1 stays free for the case below: a count of 1 gives 2, 999 gives
    // 1000, and 5000 is held to 1000 as well.
    if (r.revenge_count >= 1) return int(std::min<uint32_t>(r.revenge_count, 999)) + 1;
    if (r.present) return r.challenger ? 0 : 1;
    return 0;
}

bool net_has_opponent_ghost(const FlowContext& ctx) {
    return net::enabled() && server_session().opponent.count(own_car_id(ctx)) > 0;
}

bool net_has_challenger(const FlowContext& ctx) {
    return net::enabled() && server_session().challenger.count(own_car_id(ctx)) > 0;
}

bool net_opponent_ghost(FlowContext& ctx) {
    if (!net::enabled()) return false;
    const uint32_t own = own_car_id(ctx);
    auto it = server_session().opponent.find(own);
    if (it == server_session().opponent.end()) return false;
    // A copy, so that nothing below depends on the session's map entry still being there after the
    // wait.
    const pb::Message record = it->second;
    net_wait(ctx, true);
    // The car sits one message deeper here than in a challenger record, where field 1 is the car
    // itself.
    const NetGhost g = net_ghost_from_car(record.m(1).m(1));
    FlowGhostPick pick = ghost_pick_of(g);
    const std::vector<std::string>& ramps = flow_ghost_ramps();
    if (record.has(3) && record.u(3, 0) < ramps.size()) pick.ramp = ramps[size_t(record.u(3, 0))];
    std::string note = "no sampling (the DLL's target)";
    // The trail is requested only if the record carries its id in field 7 and field 4 is 0;
    // otherwise the pick keeps the record's ramp and has no ghost_path.
    if (record.has(7) && record.u(4, 0) == 0) {
        const uint64_t trail = record.u(7, 0);
        note = fetch_trail(ctx, "car_id=" + std::to_string(g.car_id) + "&trail_id=" + std::to_string(trail),
                           "net_opponent" + std::to_string(g.car_id) + "_trail" + std::to_string(trail) + ".sampling",
                           pick);
    }
    // Worked out after the fetch, which may have replaced the ramp.
    pick.stage = flow_ghost_target_stage(pick.ramp);
    ctx.pick = pick;
    // Drops an earlier list of picks, so only this single one remains.
    ctx.picks.clear();
    std::fprintf(stderr, "flow: net: opponent ghost: car %u %s \"%s\" P%d H%d from %s, trail: %s\n", pick.car_id,
                 pick.player_car.c_str(), pick.driver.c_str(), pick.tune_power, pick.tune_handling, pick.ramp.c_str(),
                 note.c_str());
    return true;
}

// Reads the session's record without a server call. `out` is left unchanged when there is no
// challenger.
bool net_challenger(const FlowContext& ctx, NetChallenger& out) {
    if (!net::enabled()) return false;
    const uint32_t own = own_car_id(ctx);
    const ServerSession& s = server_session();
    auto it = s.challenger.find(own);
    if (it == s.challenger.end()) return false;
    const pb::Message& r = it->second;
    const pb::Message c = r.m(1);
    out.car_id = uint32_t(c.u(1, 0));
    out.name = net_text(c, 4);
    out.region_id = uint32_t(c.u(3, 0));
    out.stamp = uint32_t(r.u(3, 0));
    out.lead = net::answer_signed(r.si(4, 0));
    out.area = uint32_t(r.u(5, 0));
    out.car = net_ghost_from_car(c).car;
    out.aura = uint32_t(c.u(47, 0));
    auto ret = s.challenger_returns.find(own);
    // The counts live in separate maps keyed by the selected car; a missing entry means 0 and does
    // not fail the call.
    out.returns = ret == s.challenger_returns.end() ? 0 : uint32_t(ret->second);
    auto st = s.stamp_targets.find(own);
    out.stamp_targets = st == s.stamp_targets.end() ? 0 : uint32_t(st->second);
    return true;
}

bool net_challenger_ghost(FlowContext& ctx) {
    if (!net::enabled()) return false;
    const uint32_t own = own_car_id(ctx);
    auto it = server_session().challenger.find(own);
    if (it == server_session().challenger.end()) return false;
    const pb::Message record = it->second;
    net_wait(ctx, true);
    const NetGhost g = net_ghost_from_car(record.m(1));
    FlowGhostPick pick = ghost_pick_of(g);
    const int area = int(int32_t(record.u(5, 0)));
    const std::vector<std::string>& ramps = flow_ghost_ramps();
    // The record names an area, not a ramp, so the first ramp of that area in table order is
    // taken. If none matches, the pick's ramp stays as it was.
    for (size_t i = 0; i < ramps.size(); ++i) {
        if (ghost_ramp_area(int(i)) != area) continue;
        pick.ramp = ramps[i];
        break;
    }
    // Asked by car and area, as no trail id is read from this record; the answer may still name
    // another ramp.
    const std::string note =
        fetch_trail(ctx, "car_id=" + std::to_string(g.car_id) + "&area=" + std::to_string(area),
                    "net_challenger" + std::to_string(g.car_id) + "_area" + std::to_string(area) + ".sampling", pick);
    pick.stage = flow_ghost_target_stage(pick.ramp);
    ctx.pick = pick;
    ctx.picks.clear();
    std::fprintf(stderr, "flow: net: challenger: car %u %s \"%s\" P%d H%d area %d from %s, trail: %s\n", pick.car_id,
                 pick.player_car.c_str(), pick.driver.c_str(), pick.tune_power, pick.tune_handling, area,
                 pick.ramp.c_str(), note.c_str());
    return true;
}

std::vector<std::pair<int, int>> bingo_closed(const FlowContext& ctx) {
    std::vector<std::pair<int, int>> closed;
    // Reads at most the 25 squares of a 5 by 5 card; a shorter card is read to its end.
    const size_t n = std::min<size_t>(ctx.bingo_card.size(), 25);
    for (size_t i = 0; i < n; ++i) {
        const int number = ctx.bingo_card[i];
        // Squares without a positive number are left out, as there is nothing to open on them.
        if (number <= 0) continue;
        if (std::find(ctx.bingo_numbers.begin(), ctx.bingo_numbers.end(), number) != ctx.bingo_numbers.end()) continue;
        const size_t row = i / 5, col = i % 5;
        // Row and column come from the index: 9 is row 1, column 4, on the edge, so kind 1; 7 is
        // row 1, column 2, so kind 2.
        closed.emplace_back(row == 0 || row == 4 || col == 0 || col == 4 ? 1 : 2, number);
    }
    return closed;
}

uint32_t bingo_rand() {
    static std::mutex mu;
    // Seeded once, on the first call, so later changes to the variable have no effect. A fixed
    // seed repeats the same numbers as long as the calls come in the same order. Text that is not
    // a number seeds with 0.
    static std::mt19937 rng = [] {
        if (!switch_set("VL_BINGO_SEED")) return std::mt19937(uint32_t(std::time(nullptr)));
        return std::mt19937(uint32_t(std::strtoll(env_text("VL_BINGO_SEED").c_str(), nullptr, 10)));
    }();
    // Each draw advances the one shared generator state, so draws from different threads must take
    // turns.
    std::lock_guard<std::mutex> lock(mu);
    return uint32_t(rng());
}

}  // namespace vl
