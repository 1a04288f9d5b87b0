/*
 * Sends the outcome of a play to the server and holds the rules that turn the menu context into
 * request fields. net_save_result writes the common fields, adds one block for the mode played
 * and, for a ghost battle, may attach the trail for registration; net_update_car sends the car
 * alone. Both build the whole request on the menu thread before queuing it, so the background step
 * works on copies and does not touch the context. What the server already has is kept per car in
 * the session and moves forward only after a successful answer, so a failed request leaves its
 * items to be sent again. Other modules take part through the hooks, which may be unset.
 */
#include "flow/server/server_results.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "data/files.h"
#include "flow/server/crown_queries.h"
#include "flow/card/ghost_files.h"
#include "flow/results/ghost_ramps.h"
#include "flow/driver/flow_race.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_ghosts.h"
#include "flow/server/server_cars.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_session.h"
#include "models/dressup_levels.h"
#include "net/client.h"
#include "net/exchange_results.h"
#include "net/trail_bytes.h"
#include "sim/files/trail_check.h"

namespace vl {

namespace {

constexpr int kStory = 1, kTimeAttack = 2, kGhost = 3, kVersus = 4;
constexpr int kCompetitionMode = 4, kKoshienMode = 6, kExpeditionMode = 7, kBingoMode = 5;
constexpr int kCrownKind = 3;

// Unset values in the context can be negative, and a plain cast would turn -1 into a huge unsigned
// number; here it is sent as 0.
uint64_t non_negative(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }
uint64_t now_seconds() { return static_cast<uint64_t>(std::time(nullptr)); }

// The selected card car and its server id; null when there is none or it has no id.
FlowCar* saved_car(FlowContext& ctx, uint32_t& id) {
    id = static_cast<uint32_t>(net_selected_car_id(ctx));
    // The id alone is not enough: the index is checked too, since it is used on the card's list
    // right after.
    if (id == 0 || ctx.car_index < 0 || ctx.car_index >= static_cast<int>(ctx.card.cars.size())) return nullptr;
    return &ctx.card.cars[ctx.car_index];
}

std::string driver_of(const FlowContext& ctx, const FlowCar& car) {
    return car.driver.empty() ? ctx.card.driver : car.driver;
}

// The car's items the server does not have yet, as repeated field `number`.
void new_items(pb::Writer& w, int32_t number, const FlowCar& car, uint32_t id) {
    // A car the session has no entry for sends all its items. The entry changes only in the answer
    // steps, so an unanswered item is offered again next time.
    const auto known = server_session().known.find(id);
    for (const auto& item : car.items) {
        if (known != server_session().known.end() &&
            std::find(known->second.items.begin(), known->second.items.end(), item) != known->second.items.end())
            continue;
        pb::Writer m;
        m.u(1, static_cast<uint32_t>(item.first)).u(2, static_cast<uint32_t>(item.second)).u(3, 1);
        w.s(number, m.bytes);
    }
}

// Works like new_items, with the titles written directly as field 15. Only net_save_result sends
// titles.
void new_titles(pb::Writer& w, const FlowCar& car, uint32_t id) {
    const auto known = server_session().known.find(id);
    for (const std::string& title : car.titles) {
        if (known != server_session().known.end() &&
            std::find(known->second.titles.begin(), known->second.titles.end(), title) != known->second.titles.end())
            continue;
        w.s(15, title);
    }
}

std::string settings_message(const FlowCar& car) {
    pb::Writer s;
    // Any view other than 0 is sent as 1.
    s.u(2, car.setting.view != 0 ? 1 : 0).u(3, car.gearbox_mt).u(4, car.setting.retire);
    s.u(5, non_negative(car.setting.meter)).u(6, car.setting.navigation_map).u(7, non_negative(car.setting.volume));
    s.u(8, non_negative(car.setting.bgm)).u(9, 0).u(10, 0).u(13, 0);
    return s.bytes;
}

std::string story_block(const FlowContext& ctx, const FlowCar& car) {
    pb::Writer b;
    // Mixes the car's running totals with two values of the race just finished, the episode number
    // and the insurance flag.
    b.u(1, non_negative(car.st_play_count)).u(9, non_negative(ctx.result.story_episode_no));
    b.u(2, non_negative(car.story.tuning_point)).u(3, car.story.st_clear_bits);
    b.u(4, non_negative(car.story.st_clear_div_count)).u(5, non_negative(car.story.st_clear_count));
    b.u(6, car.story.st_lose_bits).u(8, non_negative(car.story.st_consecutive_wins));
    b.u(10, car.story.st_completed_100_episodes).u(11, ctx.result.story_insurance_used);
    return b.bytes;
}

bool ta_block(const FlowContext& ctx, pb::Writer& b) {
    const int course = ta_course_id(ctx.ta_course);
    // Without a known course, a goal or a positive time there is no record to send. The caller
    // then leaves out the whole block but still saves the rest of the result.
    if (course < 0 || !ctx.race_goal || ctx.race_time_ms < 1) return false;
    b.u(1, static_cast<uint64_t>(ctx.race_time_ms)).u(2, static_cast<uint64_t>(course)).u(12, ctx.night == 0);
    // Section i goes to field 3 + i, so section 0 is field 3 and section 6 is field 9. The first
    // four are sent even when 0, the last three only when they hold a time.
    for (int i = 0; i < 4; ++i) b.u(3 + i, non_negative(ctx.race_sections[i]));
    for (int i = 4; i < 7; ++i)
        if (ctx.race_sections[i] != 0) b.u(3 + i, non_negative(ctx.race_sections[i]));
    return true;
}

std::string versus_block(const FlowContext& ctx, const FlowCar& car) {
    const ServerResultHooks& hooks = server_result_hooks();
    pb::Writer b;
    // The rank goes out as it stands; without a hook the winner-stays value is 0.
    b.u(1, non_negative(ctx.race_rank)).u(2, hooks.versus_winner_stays ? non_negative(hooks.versus_winner_stays(ctx)) : 0);
    // Repeats field 3 for each opponent and skips the empty places.
    for (uint32_t id : ctx.race_records_b)
        if (id != 0) b.u(3, id);
    b.u(5, non_negative(ctx.result.vs_players)).u(6, non_negative(car.vs.play_count));
    b.u(7, non_negative(car.vs.burst_count)).u(8, non_negative(car.vs.star_count));
    b.si(9, car.vs.cool_or_wild).si(10, car.vs.smooth_or_rough);
    for (int i = 0; i < 4; ++i) b.u(11 + i, non_negative(car.vs.medals[i]));
    b.u(15, non_negative(car.vs.star_count_max));
    // The ramp actually raced decides the area; the chosen course stands in when none was
    // recorded.
    const std::string& ramp = ctx.race_ramp.empty() ? ctx.versus_course : ctx.race_ramp;
    b.u(17, non_negative(ghost_ramp_run_area(ramp))).u(18, ctx.night == 0);
    return b.bytes;
}

// Mode, competition and opponent must all be set. The battle kind, the path, the ghost block and
// the ranking request share this test, so they agree on what a competition race is.
bool competition_race(const FlowContext& ctx) {
    return ctx.ghost_mode == kCompetitionMode && ctx.competition_id != 0 && ctx.pick.car_id != 0;
}

// The opponents of a ghost battle: the picks of a phantom race, else the pick.
std::vector<const FlowGhostPick*> opponents(const FlowContext& ctx) {
    std::vector<const FlowGhostPick*> list;
    // A single entry in `picks` does not make a phantom race, so `pick` is used then. The pointers
    // refer into the context and hold only while its picks stay unchanged.
    if (ctx.picks.size() >= 2)
        for (const FlowGhostPick& p : ctx.picks) list.push_back(&p);
    else
        list.push_back(&ctx.pick);
    return list;
}

float lead_of(const FlowContext& ctx, size_t i, size_t count) {
    // A lone opponent's lead has its own field. With several, `leads` covers at most three: with a
    // lead_count of 2 the third opponent gets 0.
    if (count == 1) return ctx.lead_first;
    return i < 3 && static_cast<int>(i) < ctx.lead_count ? ctx.leads[i] : 0.0f;
}

std::string ghost_block(FlowContext& ctx, const FlowCar& car) {
    const ServerResultHooks& hooks = server_result_hooks();
    const int kind = ghost_battle_kind(ctx);
    pb::Writer b;
    const auto list = opponents(ctx);
    const bool expedition_race = ctx.ghost_mode == kExpeditionMode && ctx.expedition_id != 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const FlowGhostPick& p = *list[i];
        // Skipped without closing the gap, so i still matches the index of the leads.
        if (p.car_id == 0) continue;
        const float lead = lead_of(ctx, i, list.size());
        pb::Writer o;
        // The cast drops the fraction toward zero: 12.9 is sent as 12 and -12.9 as -12.
        o.si(1, static_cast<int64_t>(lead)).u(2, p.car_id).u(3, non_negative(p.tune_power));
        // The stamp flag is set if this car sent a stamp or is the play's stamp target. A target
        // of 0 means none and matches no car.
        const bool stamp_received =
            std::find(ctx.stamp_senders.begin(), ctx.stamp_senders.end(), p.car_id) != ctx.stamp_senders.end();
        o.u(4, non_negative(p.tune_handling))
            .u(5, stamp_received || (ctx.stamp_targets != 0 && ctx.stamp_targets == p.car_id));
        // The bingo number is sent only for a win: goal reached, not retired and a lead above
        // zero. A draw at exactly 0 does not count.
        if (p.bingo_number > 0 && ctx.race_goal && !ctx.race_retired && lead > 0) {
            o.u(6, static_cast<uint64_t>(p.bingo_number));
            std::fprintf(stderr, "flow: net: bingo: beat car %u, number %d\n", p.car_id, p.bingo_number);
        }
        b.s(1, o.bytes);
    }
    // A competition's own path comes first, then the first path of the pick's ramp. The path stays
    // 0 when the ramp is unknown.
    int path = 0;
    if (competition_race(ctx) && ctx.competition_path >= 0)
        path = ctx.competition_path;
    else if (const int r = ramp_id(ctx.pick.ramp); r >= 0)
        path = ghost_ramp_first_path(r);
    b.u(3, static_cast<uint64_t>(path)).u(25, ctx.night == 0).u(4, static_cast<uint64_t>(kind));
    b.u(8, non_negative(car.rg_play_count)).u(10, non_negative(dressup_level_of(car.dressup_point)));
    b.u(11, non_negative(car.dressup_point)).u(27, non_negative(car.rg_trophy));
    // The sheet is left out when this play added no stamp. The current sheet goes out as repeated
    // field 6, one per stamp.
    if (ctx.stamps_added > 0) {
        b.u(5, non_negative(car.stamp_sheet_count));
        for (int32_t s : car.stamp_sheet) b.u(6, non_negative(s));
        std::fprintf(stderr, "flow: net: stamp sheet: %d completed, %zu on the current one (%d added)\n",
                     car.stamp_sheet_count, car.stamp_sheet.size(), ctx.stamps_added);
    }
    if (ctx.rg_stamp_earned) {
        b.u(23, non_negative(car.rg_stamp));
        std::fprintf(stderr, "flow: net: rg_stamp %d (B071_26)\n", car.rg_stamp);
    }
    if (kind == kCrownKind) {
        const bool won = net_crown_acquired(ctx);
        b.u(20, won);
        // Asked only after a win, so field 21 appears only together with a won crown.
        if (won && net_crown_all(ctx)) {
            b.u(21, 1);
            std::fprintf(stderr, "flow: net: crown: every area's crown (acquire_all_crowns)\n");
        }
        std::fprintf(stderr, "flow: net: crown match in area %d against car %u: %s\n", ctx.pick.crown, ctx.pick.car_id,
                     won ? "won, acquire_crown" : "lost");
    }
    // The same test gives kind 27 in ghost_battle_kind, so the kind and these fields appear
    // together unless the crown case takes precedence there.
    if (ctx.ghost_mode == kKoshienMode && ctx.koshien_id != 0 && ctx.pick.car_id != 0) {
        b.u(30, non_negative(ctx.koshien_id)).u(31, non_negative(ctx.koshien_period));
        std::fprintf(stderr, "flow: net: koshien %u round %d period %u against car %u: lead %.0f mm%s\n",
                     static_cast<unsigned>(ctx.koshien_id), ctx.koshien_round, static_cast<unsigned>(ctx.koshien_period),
                     ctx.pick.car_id, ctx.lead_first, ctx.race_goal ? "" : " (no goal)");
    }
    if (expedition_race) {
        // Runs before the expedition fields are read, so what it changes in the context is part of
        // this message.
        if (hooks.expedition_race) hooks.expedition_race(ctx);
        pb::Writer e;
        e.u(1, non_negative(ctx.expedition_id)).u(2, non_negative(ctx.expedition_sugoroku));
        e.u(3, non_negative(ctx.expedition_earned)).u(4, non_negative(ctx.expedition_score));
        if (ctx.pick.wanted != 0) e.u(5, ctx.pick.wanted);
        // The carry-over's and the board's items of this play: the server hands them out.
        for (const auto& [category, id] : ctx.expedition_items)
            e.s(6, pb::Writer().u(1, non_negative(category)).u(2, non_negative(id)).bytes);
        b.s(26, e.bytes);
        std::fprintf(stderr, "flow: net: expedition %u result: earned %d, score %d, sugoroku %d%s%s\n",
                     static_cast<unsigned>(ctx.expedition_id), ctx.expedition_earned, ctx.expedition_score,
                     ctx.expedition_sugoroku, ctx.pick.wanted ? ", wanted " : "",
                     ctx.pick.wanted ? std::to_string(ctx.pick.wanted).c_str() : "");
    } else if (ctx.expedition_id != 0 && hooks.expedition_phase && hooks.expedition_phase() == 3) {
        // Outside an expedition race, phase 3 sends one bonus flag per opponent. Both loops skip
        // car id 0, so the flags line up with the opponents in field 1. Three opponents of which
        // only the second earns it give 0, 1, 0.
        pb::Writer e;
        e.u(1, non_negative(ctx.expedition_id));
        std::string digits;
        for (const FlowGhostPick* p : list) {
            if (p->car_id == 0) continue;
            const bool bonus = hooks.afterevent_target && hooks.afterevent_target(p->car_id) && ctx.race_goal &&
                               !ctx.race_retired && ctx.lead_first > 0;
            e.u(7, bonus);
            digits += bonus ? '1' : '0';
        }
        b.s(26, e.bytes);
        std::fprintf(stderr, "flow: net: expedition %u after-event bonus [%s]\n",
                     static_cast<unsigned>(ctx.expedition_id), digits.c_str());
    }
    if (competition_race(ctx)) {
        b.u(16, non_negative(ctx.competition_id)).u(17, non_negative(ctx.competition_period));
        // A negative brake point means none, so the field is left out instead of being sent as 0.
        if (ctx.competition_brake_point >= 0) b.u(18, static_cast<uint64_t>(ctx.competition_brake_point));
        std::fprintf(stderr, "flow: net: competition %u period %u against car %u: lead %.0f mm%s\n",
                     static_cast<unsigned>(ctx.competition_id), static_cast<unsigned>(ctx.competition_period),
                     ctx.pick.car_id, ctx.lead_first, ctx.race_goal ? "" : " (no goal)");
    }
    if (ctx.ghost_mode == kBingoMode && hooks.bingo_race) hooks.bingo_race(ctx);
    return b.bytes;
}

// The registration's request tail (every field after field 1) of the run kept for the pick's ramp.
bool trail_registration(const FlowContext& ctx, const FlowCar& car, uint32_t id, pb::Writer& tail,
                        std::string& text) {
    // A run counts only if this play kept one; an older run of the same ramp on the car is not
    // registered again.
    const FlowGhostRun* run = ctx.result.ghost_run_kept ? car.ghost_run(ctx.pick.ramp) : nullptr;
    const int r = ramp_id(ctx.pick.ramp);
    if (!run || r < 0) {
        std::fprintf(stderr, "flow: net: no trail to register (the run did not reach the goal)\n");
        return false;
    }
    const std::string path_name = ghost_path(ctx, *run);
    const std::vector<uint8_t> sampling = load(path_name);
    // A non-null answer is the reason for refusal. Checked before anything is built, so a missing
    // or damaged file costs the trail but not the result.
    if (const char* why = sampling_refusal(sampling, ctx.pick.ramp)) {
        std::fprintf(stderr, "flow: net: %s is not a sampling (%s): no trail registered\n", path_name.c_str(), why);
        return false;
    }
    const int area = ghost_ramp_area(r);
    int path = ghost_ramp_first_path(r);
    // The competition's path is used only if it lies on the pick's ramp. Otherwise the ramp's
    // first path stays, so path and ramp in the message agree.
    if (competition_race(ctx) && ctx.competition_path >= 0 && ghost_ramp_of_path(ctx.competition_path) == r)
        path = ctx.competition_path;
    pb::Writer message;
    // Starts from the encoded car message and appends field 45 to the same bytes, which makes it
    // part of the car.
    message.bytes = net_car_message(car, driver_of(ctx, car), id);
    message.u(45, now_seconds());
    pb::Writer ghost;
    ghost.s(1, message.bytes).u(2, static_cast<uint64_t>(area)).u(3, static_cast<uint64_t>(r));
    ghost.u(8, static_cast<uint64_t>(path)).u(4, 0).u(6, 1);
    // The trail travels twice: packed in field 3 and as the unpacked sampling in field 5.
    const std::vector<uint8_t> packed = pack_trail(sampling);
    pb::Writer raw;
    raw.s(1, sampling.data(), sampling.size()).si(2, 0);
    tail.s(2, ghost.bytes).s(3, packed.data(), packed.size()).u(4, non_negative(run->time_ms)).s(5, raw.bytes);
    const bool crown = ghost_battle_kind(ctx) == kCrownKind;
    // A crown's trail is sent without field 6.
    if (!crown) {
        pb::Writer empty;
        empty.s(1, std::string()).si(2, 0);
        tail.s(6, empty.bytes);
    }
    // snprintf cuts an overlong text at the buffer's end; it is used only for the log.
    char line[512];
    std::snprintf(line, sizeof line, "%s (area %d, ramp %d, path %d), %zu bytes, %d ms%s", ctx.pick.ramp.c_str(), area,
                  r, path, sampling.size(), run->time_ms, crown ? ", the crown's trail" : "");
    text = line;
    return true;
}

// Only logs the ranking that came with the save. A missing or unreadable one does not affect the
// saved result.
void log_ranking(uint32_t competition, const net::SaveOutcome& r) {
    net::CompetitionRanking ranking;
    if (!r.ranking_ok || !net::decode_competition_ranking(r.ranking, ranking)) {
        std::fprintf(stderr, "flow: net: load_ghost_competition_ranking failed\n");
        return;
    }
    std::fprintf(stderr, "flow: net: competition %u ranking (period %llu): %llu participants, own rank %llu (%lld mm)\n",
                 competition, static_cast<unsigned long long>(ranking.period),
                 static_cast<unsigned long long>(ranking.participants), static_cast<unsigned long long>(ranking.own.rank),
                 static_cast<long long>(ranking.own.distance_mm));
    for (const net::CompetitionRow& e : ranking.rows)
        std::fprintf(stderr, "flow: net:   %llu. car %llu \"%s\" %lld mm (%s)\n", static_cast<unsigned long long>(e.rank),
                     static_cast<unsigned long long>(e.car_id), e.name.c_str(), static_cast<long long>(e.distance_mm),
                     e.text.c_str());
}

int wire_mode(int mode) {
    // Story and time attack keep their numbers, while ghost (3) is sent as 4 and versus (4) as 3.
    // The index is not checked, so callers must pass 0 to 4; net_save_result returns earlier for
    // modes outside 1 to 4.
    static constexpr int kWire[5] = {0, 1, 2, 4, 3};
    return kWire[mode];
}

}  // namespace

std::vector<uint8_t> pack_trail(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> packed = gzip_bytes(bytes);
    // An empty result means that packing failed, and the trail then goes out as it is.
    return packed.empty() ? bytes : packed;
}

std::vector<uint8_t> unpack_trail(const std::vector<uint8_t>& bytes) {
    const std::string out = net::unpack_trail(std::string(bytes.begin(), bytes.end()));
    return std::vector<uint8_t>(out.begin(), out.end());
}

const char* sampling_refusal(const std::vector<uint8_t>& bytes, const std::string& ramp) {
    return sim::trail_file_fault(bytes.data(), bytes.size(), ramp);
}

int ramp_id(const std::string& name) { return ghost_ramp_index(name); }

ServerResultHooks& server_result_hooks() {
    // Created on first use and shared by the whole process. Each hook may be empty, so it is
    // tested before every call.
    static ServerResultHooks g_hooks;
    return g_hooks;
}

int ghost_battle_kind(const FlowContext& ctx) {
    // The order decides when several cases hold: a crown race is kind 3 whatever the ghost mode. A
    // competition mode without an id or opponent is not a competition race, matches no case below
    // and ends as kind 2.
    if (ctx.crown_race) return kCrownKind;
    if (competition_race(ctx)) return 11;
    if (ctx.ghost_mode == kKoshienMode && ctx.koshien_id != 0 && ctx.pick.car_id != 0) return 27;
    if (ctx.ghost_mode == kExpeditionMode && ctx.expedition_id != 0) return 13;
    switch (ctx.ghost_mode) {
        case 1: return 1;
        case 2: return 4;
        case 5: return 26;
        case 8: return 9;
        case 9: return 8;
        case 10: return 6;
        case 11: return 5;
        case 12: return 12;
        case 13: return 7;
        default: return 2;
    }
}

void net_save_result(FlowContext& ctx) {
    if (!net::enabled() || !ctx.card_in) return;
    uint32_t id = 0;
    FlowCar* car = saved_car(ctx, id);
    if (!car) {
        std::fprintf(stderr, "flow: net: save_game_result skipped (the car has no server id)\n");
        return;
    }
    // Modes without a result block end here, which also keeps the index in wire_mode within its
    // table.
    if (ctx.mode < kStory || ctx.mode > kVersus) return;
    pb::Writer w;
    w.u(1, id).u(2, static_cast<uint64_t>(wire_mode(ctx.mode))).u(3, now_seconds());
    w.u(4, non_negative(car->play_count)).u(5, ctx.race_retired).u(6, ctx.race_time_up);
    w.s(7, net_car_message(*car, driver_of(ctx, *car), id)).s(8, settings_message(*car));
    w.u(9, non_negative(car->odometer));
    if (car->earned_custom_color) w.u(11, 1);
    // Sends the whole list each time, not just what is new.
    for (int32_t t : ctx.card.confirmed_tutorials) w.u(12, non_negative(t));
    new_items(w, 13, *car, id);
    new_titles(w, *car, id);
    pb::Writer tail;
    std::string trail_text;
    bool trail = false;
    if (ctx.mode == kStory) {
        w.s(22, story_block(ctx, *car));
    } else if (ctx.mode == kTimeAttack) {
        pb::Writer b;
        // An empty block is not sent, so the server sees no time-attack field for a race without a
        // valid time.
        if (ta_block(ctx, b)) w.s(23, b.bytes);
    } else if (ctx.mode == kVersus) {
        if (ctx.result.versus) w.s(24, versus_block(ctx, *car));
    } else {
        w.s(25, ghost_block(ctx, *car));
        // When there is no trail to register, `tail` is not used and the result is sent alone.
        trail = trail_registration(ctx, *car, id, tail, trail_text);
    }
    // 0 means no competition and leaves the ranking out of the log. Captured here because the
    // context may have moved on when the answer arrives.
    const uint32_t competition =
        ctx.mode == kGhost && competition_race(ctx) ? static_cast<uint32_t>(ctx.competition_id) : 0;
    const int mode = wire_mode(ctx.mode);  // the number the result was sent with
    // A copy of the car as it was sent. Recording the live car in the answer step could mark items
    // as known that it gained in the meantime.
    const FlowCar saved = *car;
    // Like the car's items, the expedition's items count as handed over only once the save is answered, so
    // a failed save sends them again and a later one does not repeat them.
    const size_t items_sent =
        ctx.mode == kGhost && ctx.ghost_mode == kExpeditionMode && ctx.expedition_id != 0 ? ctx.expedition_items.size() : 0;
    auto reply = std::make_shared<net::SaveOutcome>();
    net_submit(
        "save_game_result",
        [w, tail, trail, id, competition, reply] {
            *reply = net::save_result_calls(w.bytes, trail, tail.bytes, id, competition);
        },
        [reply, id, mode, saved, trail_text, competition, items_sent](FlowContext& c) {
            // Returning before `remember` keeps the session's picture of the car unchanged, so the
            // next save offers the same items and titles again.
            if (!reply->saved) {
                net_fail_window(c, "save_game_result", 0);
                return;
            }
            remember(id, saved);
            // Removes only as many items from the front as were sent: with 3 sent and 1 added
            // since, the last one stays. The minimum covers a list that has become shorter
            // meanwhile.
            c.expedition_items.erase(c.expedition_items.begin(),
                                     c.expedition_items.begin() + std::min(items_sent, c.expedition_items.size()));
            std::fprintf(stderr, "flow: net: saved car %u: mode %d, story %d wins (bits 0x%x, lose 0x%llx), P%d H%d, odometer %d\n",
                         id, mode, saved.story.st_clear_count, saved.story.st_clear_bits,
                         static_cast<unsigned long long>(saved.story.st_lose_bits), saved.tune_power,
                         saved.tune_handling, saved.odometer);
            // 0 is a failed registration and 1 a successful one; any other value logs nothing.
            if (reply->trail == 0) std::fprintf(stderr, "flow: net: register_ghost_trail failed\n");
            if (reply->trail == 1)
                std::fprintf(stderr, "flow: net: registered the trail of car %u: %s\n", id, trail_text.c_str());
            if (competition != 0) log_ranking(competition, *reply);
        });
}

void net_update_car(FlowContext& ctx, const char* reason) {
    if (!net::enabled() || !ctx.card_in) return;
    uint32_t id = 0;
    FlowCar* car = saved_car(ctx, id);
    if (!car) {
        std::fprintf(stderr, "flow: net: update_car skipped (the car has no server id)\n");
        return;
    }
    pb::Writer w;
    w.u(1, id).s(2, net_car_message(*car, driver_of(ctx, *car), id));
    // The new items are field 4 in this request, where the result uses field 13.
    new_items(w, 4, *car, id);
    w.u(13, now_seconds());
    const FlowCar sent = *car;
    // Copied into a string, since the answer step runs after the caller's text may be gone; a null
    // reason becomes an empty one.
    const std::string why = reason ? reason : "";
    struct Reply {
        bool ok = false;
        pb::Message answer;
    };
    auto reply = std::make_shared<Reply>();
    net_submit(
        "update_car", [w, reply] { reply->ok = net::update_car_call(w.bytes, reply->answer); },
        [reply, id, sent, why](FlowContext& c) {
            if (!reply->ok) {
                net_fail_window(c, "update_car", 0);
                return;
            }
            // Marks only the items as known. The titles were not part of this request, so a later
            // save still has to send them.
            server_session().known[id].items = sent.items;
            std::fprintf(stderr, "flow: net: updated car %u (%s): custom colour %d, %zu items\n", id, why.c_str(),
                         sent.custom_color, sent.items.size());
        });
}

}  // namespace vl
