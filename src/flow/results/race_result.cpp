/*
 * Books a finished race into the card, the car and the session's result for the screens that
 * follow. apply_race_result is the entry: it writes the overrides into the car, adds the distance,
 * and for a completed race hands over to the story, time attack, ghost or versus step. Those steps
 * change the car's counters and fill one FlowResult, often taking the old value before changing it
 * so that the screens can show the difference. A ghost race also moves its recorded files into the
 * ghost folder or has them removed. Rival showcases and the pending title are settled afterwards,
 * also when no card car is present.
 */
#include "flow/results/race_result.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/counts.h"
#include "base/file_replace.h"
#include "base/paths.h"
#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/msgdb.h"
#include "flow/server/crown_queries.h"
#include "flow/driver/flow_race.h"
#include "flow/card/ghost_files.h"
#include "flow/results/honours.h"
#include "flow/server/ta_ranking.h"
#include "flow/results/titles.h"
#include "hud/story_points.h"
#include "models/dressup.h"
#include "models/dressup_levels.h"
#include "net/ta_record.h"

namespace vl {
namespace fs = std::filesystem;
namespace {

bool nonempty_file(const std::string& path) {
    // The final error test is needed: on failure file_size answers the largest possible number,
    // which would pass as a size above 0.
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// Moves a race file to its new name in the ghost folder, never over a file there.
bool move_file(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    // move_aside answers the name the file ended up under, or an empty one. Any name other than
    // the wanted one counts as a failure here, because the card would then point to the wrong
    // file.
    const std::string got = move_aside(from, to);
    if (got == to) {
        sync_folder_of(to);  // its name on the disk before the card that names it is written
        return true;
    }
    if (!got.empty()) move_aside(got, from);  // the name was taken meanwhile: back, to go with the race's files
    return false;
}

// The ghosts raced: every pick of a phantom race, else the single pick.
std::vector<const FlowGhostPick*> raced_ghosts(const FlowContext& ctx) {
    // The pointers lead into the session's picks, so the picks must not change while the list is
    // in use.
    std::vector<const FlowGhostPick*> raced;
    if (ctx.picks.size() >= 2)
        for (const FlowGhostPick& p : ctx.picks) raced.push_back(&p);
    else
        raced.push_back(&ctx.pick);
    return raced;
}

void apply_overrides(FlowContext& ctx, FlowCar& car) {
    // The old tune is kept for comparison, so the status text is rebuilt just when power or
    // handling really changed.
    const int power = car.tune_power, handling = car.tune_handling;
    if (ctx.tune_power_override >= 0) car.tune_power = ctx.tune_power_override;
    if (ctx.tune_handling_override >= 0) car.tune_handling = ctx.tune_handling_override;
    if (ctx.gearbox_override >= 0) car.gearbox_mt = ctx.gearbox_override != 0;
    if (car.tune_power != power || car.tune_handling != handling) car.status = car_status_text(car);
    // Back to -1, so that the next race starts from the car's own settings.
    ctx.tune_power_override = ctx.tune_handling_override = ctx.gearbox_override = -1;
}

void apply_story(FlowContext& ctx, FlowCar& car, FlowResult& r) {
    FlowStory& s = car.story;
    // The play and the "before" values are recorded ahead of the early return, so a retired race
    // still counts as a play and has figures to show.
    count_add(car.st_play_count, 1);
    const int index = story_episode_index(ctx);
    r.story_episode_no = index;
    r.tune_power = car.tune_power;
    r.tune_handling = car.tune_handling;
    r.story = true;
    r.story_sets_before = s.st_clear_div_count;
    r.story_wins = s.st_consecutive_wins;
    r.story_clear_bits = int(s.st_clear_bits);
    r.story_completed_100_before = s.st_completed_100_episodes;
    // A retired race or a rank outside 0 to 3 ends here: no tuning points, no loss and no
    // insurance spent. A time up goes on and is treated as a loss.
    if (ctx.race_retired || ctx.race_rank < 0 || ctx.race_rank > 3) return;

    const bool won = ctx.race_rank == 0 && !ctx.race_time_up;
    // Progress is kept per set of 20 episodes, and the index counts from 0: index 47 uses clear
    // bit 7.
    const int bit = index % 20;
    const bool cleared = (s.st_clear_bits >> bit) & 1u;
    if (!ctx.race_time_up) {
        const int total = s.tuning_point + story_tune_up_points(index, car.tune_power + car.tune_handling,
                                                                s.tuning_point, won, cleared);
        // Every 120 points make one level and the rest is carried over: 100 points held plus 50
        // gained give one level and leave 30.
        r.story_levels = total / 120;
        s.tuning_point = total % 120;
    }
    // The mask needs 64 bits, since the last episode of a set has its two-bit loss count at bits
    // 38 and 39.
    const uint64_t lose_mask = uint64_t(3) << (2 * bit);
    if (won) {
        // Winning an episode already cleared in this set leaves the streak and the clear count as
        // they were, so repeating it cannot raise them.
        if (!cleared) {
            r.story_first_clear = true;
            count_add(s.st_consecutive_wins, 1);
            count_add(s.st_clear_count, 1);
        }
        s.st_clear_bits |= 1u << bit;
        // A win also wipes the episode's loss count.
        s.st_lose_bits &= ~lose_mask;
    } else if (s.insurance > 0) {
        // Insurance takes the whole loss: the streak survives and the loss count does not grow.
        s.insurance -= 1;
        r.story_insurance_used = true;
    } else {
        s.st_consecutive_wins = 0;
        const uint64_t losses = (s.st_lose_bits >> (2 * bit)) & 3u;
        // The count stops at 3, the largest value two bits hold; one more would spill into the
        // next episode's bits.
        if (losses < 3) s.st_lose_bits = (s.st_lose_bits & ~lose_mask) | ((losses + 1) << (2 * bit));
    }
    s.st_consecutive_wins_max = std::max(s.st_consecutive_wins_max, s.st_consecutive_wins);
    r.story_won = won;
    r.story_wins = s.st_consecutive_wins;
    // Copied before a full set is cleared below, so the result still shows all 20 episodes marked
    // on the race that completes the set.
    r.story_clear_bits = int(s.st_clear_bits);
    // All 20 clear bits set means the set is complete: it is counted, and clears and losses start
    // again from zero. The mark for 100 episodes is given when index 99 is the one that closes a
    // set.
    if ((s.st_clear_bits & 0xFFFFFu) == 0xFFFFFu) {
        if (!s.st_completed_100_episodes && index == 99) s.st_completed_100_episodes = true;
        count_add(s.st_clear_div_count, 1);
        s.st_clear_bits = 0;
        s.st_lose_bits = 0;
    }
    std::fprintf(stderr, "flow: story %03d %s%s%s: tuning points %d, %d level(s), wins %d, cleared %d, set %d\n",
                 index + 1, won ? "won" : "lost", r.story_first_clear ? " (first clear)" : "",
                 r.story_insurance_used ? " (insurance used)" : "", s.tuning_point, r.story_levels,
                 s.st_consecutive_wins, s.st_clear_count, s.st_clear_div_count);
}

int rank_among(const std::vector<int>& times, int time) {
    // Equal times share a rank: 61000 among 60000, 61000 and 61000 is rank 2.
    return 1 + int(std::count_if(times.begin(), times.end(), [&](int t) { return t < time; }));
}

void apply_time_attack(FlowContext& ctx, FlowCar& car, FlowResult& r) {
    const std::string& course = ctx.ta_course;
    // Looked up before the new time is written, and also for a race that sets no record.
    r.ta_had_record = std::any_of(car.time_attack.begin(), car.time_attack.end(),
                                  [&](const auto& e) { return e.first == course && e.second.time > 0; });
    if (ctx.race_retired || ctx.race_time_up || !ctx.race_goal || ctx.race_time_ms < 1) return;
    FlowTaRecord* record = nullptr;
    for (auto& [key, rec] : car.time_attack)
        if (key == course) record = &rec;
    // A time must be strictly faster to replace a record; an equal one keeps the old sections and
    // tune. An entry with time 0 holds no record yet and is filled in.
    if (record && record->time >= 1 && record->time <= ctx.race_time_ms) return;
    if (!record) record = &car.time_attack.emplace_back(course, FlowTaRecord{}).second;
    record->time = ctx.race_time_ms;
    std::copy(std::begin(ctx.race_sections), std::end(ctx.race_sections), record->sections);
    record->tune_power = car.tune_power;
    record->tune_handling = car.tune_handling;
    record->morning = ctx.night == 0;
    r.ta_best_course = course;

    // With a server card the new time is just compared with the loaded rankings for the log.
    // Otherwise it goes into the card's own ranking.
    if (ctx.card.server_card) {
        const NetTaRecord& net = net_ta();
        if (net.loaded && net.course == course)
            std::fprintf(stderr, "flow: time attack %s: server ranking %d / %zu, model %d / %zu\n", course.c_str(),
                         rank_among(net.national, record->time), net.national.size(),
                         rank_among(net.model, record->time), net.model.size());
    } else if (ctx.card_in && ctx.car_index >= 0 && size_t(ctx.car_index) < ctx.card.cars.size()) {
        // The entry has to be in the ranking before its rank is asked for.
        ranking_put(ctx.card, course, ctx.car_index, *record);
        const FlowTaRank rank = ctx.card.rank_of(course, ctx.car_index);
        std::fprintf(stderr, "flow: time attack %s: ranking %d / %d, model %d / %d\n", course.c_str(), rank.rank,
                     rank.rank_count, rank.model_rank, rank.model_count);
    }
    std::fprintf(stderr, "flow: time attack %s: new best %d ms\n", course.c_str(), record->time);
}

// One raced ghost found on the card: the index of its car and a pointer into that car's ghost
// list, valid as long as the list is not changed.
struct HistoryEntry {
    size_t car;
    const FlowGhostRun* run;
};

// Signed distance gap of a user against a ghost, positive when the user placed before the ghost.
int gap_result(double factor, int ghost_time, int user_time, int user_place, int ghost_place) {
    // With factor 20000 and times 500 ms apart the gap is 10000000. The lower bound of 1 keeps a
    // sign even for equal times, as 0 is what the ghost's own entry gets, and the upper bound
    // keeps the value within an int.
    const double gap = std::round(factor * std::abs(double(ghost_time) - double(user_time)));
    const int magnitude = int(std::clamp(gap, 1.0, 2147483647.0));
    return user_place < ghost_place ? magnitude : -magnitude;
}

// The battle against the card's own ghosts, recorded on each raced ghost's car.
void ghost_history_add(FlowContext& ctx, const FlowCar& player) {
    std::vector<HistoryEntry> entries;
    for (const FlowGhostPick* pick : raced_ghosts(ctx)) {
        if (pick->ghost_path.empty()) continue;
        // A pick is matched to a stored run by its file path. Ghosts that are not on this card
        // find no match and get no record.
        for (size_t c = 0; c < ctx.card.cars.size(); ++c)
            for (const FlowGhostRun& run : ctx.card.cars[c].ghosts)
                if (run.time_ms >= 1 && ghost_path(ctx, run) == pick->ghost_path) entries.push_back({c, &run});
    }
    if (entries.empty()) return;
    // Fastest first, so the index is the place among the ghosts; equal times keep the order in
    // which they were found.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.run->time_ms < b.run->time_ms; });
    const int m = int(entries.size());
    const int p = std::clamp(ctx.race_rank, 0, m);
    // Converts a time difference into distance at the player's average speed. The caller lets
    // through just times of at least 1 ms, which keeps this division valid.
    const double factor = std::max(ctx.race_distance, 1) * 1000000.0 / ctx.race_time_ms;

    // Racers by place: the player at p, the entries around it.
    const auto racer_at = [&](int place) -> const HistoryEntry* {
        // A null answer stands for the player. With three ghosts and the player at place 1, place
        // 0 is entry 0, place 2 is entry 1 and place 3 is entry 2.
        if (place == p) return nullptr;
        return &entries[size_t(place < p ? place : place - 1)];
    };
    const auto user_of = [&](const FlowCar& car) {
        FlowCar::GhostRecordUser u;
        u.car = car.player_car;
        u.driver = car.driver.empty() ? ctx.card.driver : car.driver;
        u.region_id = car.region_id;
        u.country = car.country;
        u.status = car.status;
        return u;
    };
    std::vector<FlowCar::GhostRecord> records(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) {
        // The reverse of racer_at: ghosts from the player's place onward move down by one.
        const int ghost_place = k < p ? k : k + 1;
        const int ghost_time = entries[size_t(k)].run->time_ms;
        FlowCar::GhostRecord& record = records[size_t(k)];
        record.ramp = ctx.pick.ramp;
        record.played_at = ctx.date_text(0);
        // Each ghost gets a record listing the racers by place, at most four, with gaps measured
        // against that ghost.
        for (int place = 0; place <= m && record.users.size() < 4; ++place) {
            const HistoryEntry* racer = racer_at(place);
            FlowCar::GhostRecordUser u = user_of(racer ? ctx.card.cars[racer->car] : player);
            if (place == ghost_place) {
                u.result = 0;
            } else if (!racer && ctx.lead_first != 0) {
                // The lead reported by the race is preferred to an estimate from times. Against a
                // single ghost its own sign stands; against several, the sign follows the places.
                const int lead = int(ctx.lead_first);
                u.result = m == 1 ? lead : (place < ghost_place ? std::abs(lead) : -std::abs(lead));
            } else {
                const int user_time = racer ? racer->run->time_ms : ctx.race_time_ms;
                u.result = gap_result(factor, ghost_time, user_time, place, ghost_place);
            }
            record.users.push_back(u);
        }
    }
    // Changing the cars last: the entries point into their ghost lists.
    for (int k = 0; k < m; ++k) {
        FlowCar& car = ctx.card.cars[entries[size_t(k)].car];
        FlowCar::GhostHistory& h = car.ghost_history;
        count_add(h.battles, 1);
        // Entries before the player's place finished ahead, so the battle is a win for that ghost.
        if (k < p) count_add(h.wins, 1);
        // Newest first, and the oldest drops off once there are more than three.
        h.records.insert(h.records.begin(), std::move(records[size_t(k)]));
        if (h.records.size() > 3) h.records.resize(3);
        std::fprintf(stderr, "flow: ghost record: %s's ghost on %s: %d / %d battles won\n", car.player_car.c_str(),
                     ctx.pick.ramp.c_str(), h.wins, h.battles);
    }
}

// The race's sampling file (and its run and habit files) become the car's ghost of the ramp. They take new
// names: the files of the ghost they replace stay for the card file, which names them until the card is
// written, and go then (drop_replaced_ghost_files).
bool keep_ghost_run(FlowContext& ctx, FlowCar& car) {
    if (!nonempty_file(ctx.sampling_out) || !ctx.race_goal || ctx.race_retired || ctx.race_time_up) return false;
    FlowGhostRun record;
    record.ramp = ctx.pick.ramp;
    record.file = new_ghost_file_name(ctx, car.player_car, record.ramp);
    record.tune_power = car.tune_power;
    record.tune_handling = car.tune_handling;
    record.time_ms = ctx.race_time_ms;
    // Without a name or a successful move the car's ghosts stay as they were, and the caller has
    // the race's files removed.
    if (record.file.empty() || !move_file(ctx.sampling_out, ghost_path(ctx, record))) return false;
    for (const bool habit : {false, true}) {
        const std::string temp = ghost_temp_file(ctx, habit);
        // The run and habit files are optional: a missing, empty or unmovable one leaves its name
        // blank in the record, and the ghost is kept all the same.
        if (!nonempty_file(temp)) continue;
        const std::string name = fs::path(record.file).replace_extension(habit ? ".habit" : ".run").string();
        if (move_file(temp, ghost_file_path(ctx, name))) (habit ? record.habit : record.run) = name;
    }
    bool replaced = false;
    for (FlowGhostRun& run : car.ghosts) {
        if (run.ramp != record.ramp) continue;
        // The old names must be noted before the run is overwritten, as nothing else in the record
        // keeps them.
        for (const std::string* name : {&run.file, &run.run, &run.habit})
            if (!name->empty()) ctx.ghost_files_replaced.push_back(ghost_file_path(ctx, *name));
        run = record;
        replaced = true;
    }
    if (!replaced) car.ghosts.push_back(record);
    return true;
}

void apply_ghost_battle(FlowContext& ctx, FlowCar& car, FlowResult& r) {
    r.ghost = true;
    // The pick list may be empty in a race against one ghost, so the number of opponents is at
    // least 1.
    const int n = std::max<int>(1, int(ctx.picks.size()));
    const bool won = ctx.race_rank == 0;
    // The rank counts the ghosts ahead: rank 1 against three ghosts means two defeated. A negative
    // rank defeats none.
    const int defeated = ctx.race_rank < 0 ? 0 : std::max(0, n - ctx.race_rank);
    r.ghost_won = won;
    r.ghost_defeated = defeated;
    // Reads the win count as it was before this battle, so it has to stay above the additions.
    r.ghost_score = ghost_now_defeat_count(0, defeated, false, defeated, car.rg_win_count);
    count_add(car.rg_play_count, 1);
    if (won) count_add(car.rg_win_count, 1);
    count_add(car.ghost_defeated, defeated);

    if (defeated >= 1) {
        const bool crown = ctx.crown_race && net_crown_acquired(ctx);
        int gained = defeated;
        // The crown awards are flat and replace the count: 10 when all crowns are held, 3 for one
        // crown or for the competition case, otherwise one trophy per ghost defeated.
        if (crown && net_crown_all(ctx))
            gained = 10;
        else if (crown || (ctx.competition_id != 0 && ctx.competition_phase == 4 && ctx.ghost_mode == 4))
            gained = 3;
        count_add(car.rg_trophy, gained);
        r.trophies_gained = gained;
    }
    r.trophies = car.rg_trophy;

    if (!won) {
        const std::vector<const FlowGhostPick*> raced = raced_ghosts(ctx);
        // Walking backwards while inserting at the front leaves the first pick on top. Erasing the
        // same car and ramp first keeps each pair in the list once and moves it up instead.
        for (auto it = raced.rbegin(); it != raced.rend(); ++it) {
            const FlowGhostPick& pick = **it;
            if (ctx.picks.size() < 2 && pick.ghost_path.empty()) continue;
            const std::pair<std::string, std::string> mark{pick.player_car, pick.ramp};
            car.revenge.erase(std::remove(car.revenge.begin(), car.revenge.end(), mark), car.revenge.end());
            car.revenge.insert(car.revenge.begin(), mark);
        }
        if (car.revenge.size() > 10) car.revenge.resize(10);
    }

    int points = 0;
    // Each defeated ghost is worth 100 points and finishing at least 50: against three ghosts,
    // rank 1 gives 200 and rank 3 gives 50. A retired or timed-out race gives none.
    if (ctx.race_goal && !ctx.race_retired && !ctx.race_time_up && ctx.race_rank >= 0)
        points = std::max(50, 100 * std::max(0, n - ctx.race_rank));
    const int before = car.dressup_point;
    count_add(car.dressup_point, points);
    // The gain is in levels, not points. A car without dress-up parts still collects the points
    // but reports no level.
    ctx.dressup_gain = car_without_dressup(car_id_of(car.player_car))
                           ? 0
                           : std::max(0, dressup_level_of(car.dressup_point) - dressup_level_of(before));
    ctx.dressup_shown = false;

    // This must come before keep_ghost_run: if the player raced this car's own ghost of the ramp,
    // replacing it would change its file name and the pick would no longer match.
    if (ctx.card_in && ctx.race_goal && !ctx.race_retired && !ctx.race_time_up && ctx.race_time_ms >= 1)
        ghost_history_add(ctx, car);
    r.ghost_run_kept = keep_ghost_run(ctx, car);
    remove_race_files(ctx, r.ghost_run_kept);

    std::fprintf(stderr, "flow: ghost battle %s: %s, %d / %d wins, defeated %d, now %d, dress-up %d + %d%s\n",
                 ctx.pick.ramp.c_str(), won ? "won" : "lost", car.rg_win_count, car.rg_play_count,
                 car.ghost_defeated, r.ghost_score, before, points,
                 r.ghost_run_kept ? ", the run is the car's ghost now" : "");
}

void apply_versus(FlowContext& ctx, FlowCar& car, FlowResult& r) {
    if (ctx.race_rank < 0) return;
    FlowCar::Versus& vs = car.vs;
    const int players = std::clamp(ctx.versus_players, 2, 4);
    const int place = std::min(ctx.race_rank, players - 1);
    // In a race of four, place 1 gives two stars. Only last place can cost a star, and then just
    // with more than 2000 held; at 2000 or fewer it changes nothing.
    const int stars = players - 1 - place;  // the opponents beaten
    const int change = (place == players - 1 && vs.star_count > 2000) ? -1 : stars;
    // Rank and best star count are taken before the update, since the result reports both the old
    // rank and the gain.
    const int rank_before = vs_rank_level(vs.medals);
    const int max_before = vs.star_count_max;
    count_add(vs.star_count, change);
    vs.star_count_max = std::max(vs.star_count_max, vs.star_count);
    // The medal follows the opponents beaten, not the place: three beaten go to slot 0 and none to
    // slot 3, so winning a race of two counts in slot 2.
    count_add(vs.medals[3 - stars], 1);
    vs.wins_in_row = place == 0 ? saturated_add(vs.wins_in_row, 1) : 0;
    count_add(vs.play_count, 1);
    r.versus = true;
    r.vs_players = players;
    r.vs_star_change = change;
    r.vs_max_gain = vs.star_count_max - max_before;
    r.vs_rank_before = rank_before;
    r.vs_rank_after = vs_rank_level(vs.medals);
    r.vs_stars_changed = change != 0;
    std::fprintf(stderr,
                 "flow: versus result: place %d of %d, %+d star%s -> %d (max %d), medals %d/%d/%d/%d, %d win%s in a "
                 "row, rank %d -> %d\n",
                 place + 1, players, change, (change == 1 || change == -1) ? "" : "s", vs.star_count,
                 vs.star_count_max, vs.medals[0], vs.medals[1], vs.medals[2], vs.medals[3], vs.wins_in_row,
                 vs.wins_in_row == 1 ? "" : "s", r.vs_rank_before, r.vs_rank_after);
}

// The model key of a story rival's car: "PLC_" + the key without "CRC_", shortened at its last "_" until
// the game has a car data file (PLC_<name>_Specification.lua); empty when none has one.
std::string rival_player_car(const std::string& key) {
    std::string name = key.rfind("CRC_", 0) == 0 ? key.substr(4) : key;
    while (!name.empty()) {
        std::error_code ec;
        if (fs::is_regular_file(car_path("specification/PLC_" + name + "_Specification.lua"), ec))
            return "PLC_" + name;
        // For "CRC_AB_CD_01" the names tried are AB_CD_01, AB_CD and AB; with no underscore left
        // the search ends.
        const size_t cut = name.rfind('_');
        if (cut == std::string::npos) break;
        name.resize(cut);
    }
    return {};
}

std::vector<FlowRivalShow> ghost_rival_shows(const FlowContext& ctx) {
    std::vector<FlowRivalShow> shows;
    const FlowCar& selected = *ctx.selected_car();
    for (const FlowGhostPick* pick : raced_ghosts(ctx)) {
        // The showcase takes three rivals at most.
        if (shows.size() == 3) break;
        FlowRivalShow s;
        s.name = pick->driver;
        s.title = pick->title;
        s.status = pick->status;
        // What the pick leaves open is filled from the selected car, power and handling each on
        // their own, as in the race's options.
        s.player_car = pick->car.player_car.empty() ? selected.player_car : pick->car.player_car;
        s.tune_power = pick->tune_power < 0 ? selected.tune_power : pick->tune_power;
        s.tune_handling = pick->tune_handling < 0 ? selected.tune_handling : pick->tune_handling;
        s.level = pick->level;
        s.aura = pick->aura;
        shows.push_back(s);
    }
    return shows;
}

}  // namespace

std::vector<FlowRivalShow> story_rival_shows(int episode) {
    std::vector<FlowRivalShow> shows;
    for (int c = 0; c < 3; ++c) {
        const char* key = story_episode_rival_car(episode, c);
        // An empty rival slot is skipped, so the list can be shorter than three and later rivals
        // move up.
        if (!key) continue;
        FlowRivalShow s;
        s.rival_car = key;
        if (const char* name_id = story_episode_rival_name_id(episode, c)) s.name = msgdb(name_id);
        s.player_car = rival_player_car(s.rival_car);
        shows.push_back(s);
    }
    return shows;
}

void apply_race_result(FlowContext& ctx) {
    FlowResult r;
    // Read before the distance is added below, so the result has both ends of the count.
    r.odometer_before = ctx.selected_car()->odometer;
    if (FlowCar* car = ctx.card_car()) {
        // Has to run before the mode steps, which copy the car's tune into records and results.
        apply_overrides(ctx, *car);
        // Distance counts even for a race that was not completed; a negative one adds nothing.
        // Plays and results need race_done.
        count_add(car->odometer, std::max(ctx.race_distance, 0));
        if (ctx.race_done) {
            count_add(car->play_count, 1);
            if (car->play_count % 100 == 0) {
                car->earned_custom_color = true;
                std::fprintf(stderr, "flow: play %d of the car: a custom body colour earned\n", car->play_count);
            }
            count_add(ctx.card.play_count, 1);
            switch (ctx.mode) {
                case 1: apply_story(ctx, *car, r); break;
                case 2: apply_time_attack(ctx, *car, r); break;
                case 3: apply_ghost_battle(ctx, *car, r); break;
                case 4: apply_versus(ctx, *car, r); break;
                default: break;
            }
        }
    }

    if (ctx.race_done) {
        ctx.rival_shows_after.clear();
        if (ctx.mode == 1)
            ctx.rival_shows_after = story_rival_shows(int(std::clamp(std::strtol(ctx.story_episode.c_str(), nullptr, 10), -1L, 1000L)));
        else if (ctx.mode == 3)
            ctx.rival_shows_after = ghost_rival_shows(ctx);
    }
    // Covers ghost races that did not reach the ghost step, such as those without a card car or
    // not completed, so their files do not stay behind.
    if (ctx.mode == 3 && !r.ghost_run_kept) remove_race_files(ctx, false);
    // An empty name means no recording: the next race is asked for these files just when a new
    // name has been set.
    ctx.sampling_out.clear();

    // A completed race with a valid log drops the pending title. Otherwise it is given to the
    // card's car, unless the car already carries it; without a card car it stays pending.
    if (ctx.race_done && ctx.race_log_valid) {
        ctx.pending_title.clear();
    } else if (FlowCar* car = ctx.card_car(); car && !ctx.pending_title.empty()) {
        if (ctx.pending_title == car->title)
            ctx.pending_title.clear();
        else
            keep_title(*car, ctx.pending_title);
    }
    // Stored last, once every step has filled in its part, replacing the previous race's result as
    // a whole.
    ctx.result = r;
}

}  // namespace vl
