/*
 * Holds the one event schedule of the process and turns it, together with the clock, into phases,
 * rounds and menu states. system_info fetches the announcement once; the operations that need it
 * call it first and give up when it fails, while the two phase functions that take a time only
 * read what is already stored. net_competition_info joins the schedule with the selected car's own
 * status from the server and writes both into the session. net_install_events hands these
 * operations to the card, result and attract code as hooks.
 */
#include "flow/server/server_events.h"

#include <climits>
#include <cstdio>
#include <ctime>

#include "data/region.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_attract.h"
#include "flow/server/server_bingo.h"
#include "flow/server/server_cars.h"
#include "flow/server/server_expedition.h"
#include "flow/server/server_koshien.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_results.h"
#include "flow/server/server_session.h"
#include "net/answer_values.h"
#include "net/client.h"

namespace vl {

namespace {

// Empty records have id 0, which the phase functions read as no event, so asking for a phase
// before the fetch gives 0.
EventSchedule g_schedule;
uint64_t (*g_clock)() = nullptr;

uint64_t system_now() { return uint64_t(std::time(nullptr)); }

pb::Writer settings_message() {
    pb::Writer w;
    for (int f : {1, 2, 3, 4, 5, 6, 8}) w.u(f, 1);
    for (int f : {9, 12, 13, 14}) w.u(f, 0);
    for (int f = 15; f <= 23; ++f) w.u(f, 0);
    w.u(25, 10).u(26, 10);
    return w;
}

pb::Writer system_info_request() {
    const net::Config c = net::config();
    pb::Writer w;
    // Without a keychip id the field is built from the chip id, behind a fixed prefix.
    w.s(1, !c.keychip.empty() ? c.keychip : "VORLYN-" + c.chip_id);
    w.u(2, 0).u(3, 1).s(4, cabinet_country()).u(5, 0).s(6, "vorlyn").s(7, "vorlyn");
    w.s(12, net_place().id).s(13, "").s(14, "").s(15, "");
    w.si(16, 32400);
    w.s(17, settings_message().bytes);
    return w;
}

// An absent id reads as 0, which means no competition.
CompetitionSchedule competition_of(const pb::Message& m) {
    CompetitionSchedule s;
    s.id = uint32_t(m.u(1, 0));
    s.qualifying_from = net::answer_seconds(m.u(2, 0));
    s.qualifying_to = net::answer_seconds(m.u(3, 0));
    s.main_from = net::answer_seconds(m.u(4, 0));
    s.main_to = net::answer_seconds(m.u(5, 0));
    s.results_to = net::answer_seconds(m.u(6, 0));
    s.open_span = net::answer_seconds(m.u(7, 0));
    s.closed_span = net::answer_seconds(m.u(8, 0));
    s.area = m.u(9, 0);
    s.course = m.u(10, 0);
    return s;
}

KoshienSchedule koshien_of(const pb::Message& m) {
    // The time fields are not consecutive, so this table maps them to t[1]..t[10]. Entry 6, for
    // example, is field 9 and fills t[7].
    static constexpr int kTimeFields[10] = {2, 3, 4, 5, 6, 7, 9, 10, 15, 16};
    KoshienSchedule s;
    // The times are in a sub-message of their own, while the three flags further down are read
    // from the outer message.
    const pb::Message times = m.m(1);
    s.id = uint32_t(times.u(1, 0));
    for (int i = 0; i < 10; ++i) s.t[i + 1] = net::answer_seconds(times.u(kTimeFields[i], 0));
    s.open_span = net::answer_seconds(times.u(12, 0));
    s.closed_span = net::answer_seconds(times.u(13, 0));
    s.reception = m.u(3, 0) != 0;
    s.store_open = m.u(4, 0) != 0;
    s.qualified = m.u(5, 0) != 0;
    return s;
}

ExpeditionSchedule expedition_of(const pb::Message& m) {
    ExpeditionSchedule s;
    s.id = uint32_t(m.u(1, 0));
    s.from = net::answer_seconds(m.u(2, 0));
    s.to = net::answer_seconds(m.u(3, 0));
    s.after_to = net::answer_seconds(m.u(4, 0));
    s.against = net_text(m, 5);
    return s;
}

// Lists are emptied and cut at kNetListMax entries. The event records are replaced only when the
// answer has their field; otherwise they keep what they held, on a fresh schedule the empty
// record.
void read_announcement(const pb::Message& a) {
    EventSchedule& s = g_schedule;
    s.bingo_numbers.clear();
    for (uint64_t n : a.us(32)) {
        if (s.bingo_numbers.size() >= kNetListMax) break;
        // Takes the low 32 bits as a signed number, so a negative value sent as a 64-bit varint
        // comes out negative again.
        s.bingo_numbers.push_back(int(int32_t(n)));
    }
    s.bingo_prize.clear();
    for (const pb::Message& p : a.ms(33)) {
        if (s.bingo_prize.size() >= kNetListMax) break;
        s.bingo_prize.push_back({{uint32_t(p.u(1, 0)), uint32_t(p.u(2, 0)), uint32_t(p.u(3, 0))}});
    }
    if (a.has(37)) {
        const pb::Message k = a.m(37);
        s.koshien = koshien_of(k);
        s.koshien_prize = net::koshien_prize_of(k.m(2));
    }
    s.prev_koshien_id = uint32_t(a.u(40, 0));
    if (a.has(41)) s.prev_koshien_prize = net::koshien_prize_of(a.m(41));
    if (a.has(30)) s.expedition = expedition_of(a.m(30));
    if (a.has(12)) s.competition = competition_of(a.m(12));
}

void log_announcement(const pb::Message& a) {
    const EventSchedule& s = g_schedule;
    if (!s.bingo_numbers.empty())
        std::fprintf(stderr, "flow: net: register_system_info: bingo card of %zu numbers, %zu prizes\n",
                     s.bingo_numbers.size(), s.bingo_prize.size());
    if (a.has(37))
        std::fprintf(stderr, "flow: net: register_system_info: koshien %u (reception %d, qualified %d)\n",
                     s.koshien.id, int(s.koshien.reception), int(s.koshien.qualified));
    if (a.has(30))
        std::fprintf(stderr, "flow: net: register_system_info: expedition %u (%llu..%llu, after-event to %llu, against %s)\n",
                     s.expedition.id, (unsigned long long)s.expedition.from, (unsigned long long)s.expedition.to,
                     (unsigned long long)s.expedition.after_to, s.expedition.against.c_str());
    const CompetitionSchedule& c = s.competition;
    std::fprintf(stderr,
                 "flow: net: register_system_info: competition %u (qualifying %llu..%llu, main draw %llu..%llu, area %llu)\n",
                 c.id, (unsigned long long)c.qualifying_from, (unsigned long long)c.qualifying_to,
                 (unsigned long long)c.main_from, (unsigned long long)c.main_to, (unsigned long long)c.area);
}

// Seconds into the current main-draw cycle (0 when the cycle has no length).
uint64_t cycle_offset(const CompetitionSchedule& s, uint64_t now) {
    // `now` must not be before main_from, as the unsigned difference would wrap. With 3600 s open
    // and 1800 s closed, 6000 s after main_from gives 6000 % 5400 = 600.
    const uint64_t c = s.open_span + s.closed_span;
    return c == 0 ? 0 : (now - s.main_from) % c;
}

// Chooses the period the menu shows: the qualifying until the main draw begins, including the gap
// between them, then the main draw until the results end, then the time after that.
void competition_times(FlowContext& ctx, const CompetitionSchedule& s, uint64_t now) {
    if (now < s.main_from) {
        ctx.competition_from = int64_t(s.qualifying_from);
        ctx.competition_to = int64_t(s.qualifying_to);
        ctx.competition_cycle_start = int64_t(s.qualifying_from);
        return;
    }
    const bool results = now < s.results_to;
    ctx.competition_from = int64_t(results ? s.main_from : s.results_to);
    // After the results the shown period is the 604800 s, one week, that follow them.
    ctx.competition_to = int64_t(results ? s.main_to : s.results_to + 604800);
    // Without a cycle length the whole main draw is one cycle, begun at its start.
    const bool cycles = s.open_span + s.closed_span != 0;
    // Subtracting the offset gives the start of the running cycle: with main_from 1000, a cycle of
    // 5400 and now 7000, the offset is 600 and the start 6400.
    const uint64_t cycle_start = cycles ? now - cycle_offset(s, now) : s.main_from;
    // From the end of the main draw on there is no running cycle, so the end of the results is
    // given instead.
    ctx.competition_cycle_start = int64_t(now >= s.main_to ? s.results_to : cycle_start);
}

// high, low and blink are the second, fourth and fifth parts of the icon string. `open` tells only
// that the phase allows racing; the caller also checks the car's own status.
struct IconRow {
    int high, low, blink;
    bool open;
};

// Only phases 3, 4 and 5 depend on the car having qualified.
IconRow icon_row(int phase, bool qualified, const CompetitionSchedule& s, uint64_t now) {
    switch (phase) {
    case 0: return {2, 0, 0, false};
    case 1: return {1, 1, 0, false};
    case 2: return {0, 2, 0, true};
    case 4:
        if (qualified) {
            const uint64_t o = cycle_offset(s, now);
            // Blinks in the last ten minutes of the open part: with 3600 s open, offset 3000
            // leaves 600 and does not blink, 3001 leaves 599 and does. The first test keeps the
            // unsigned difference from wrapping, and without a cycle length (0 < 0) it turns
            // blinking off.
            return {0, 3, o < s.open_span && s.open_span - o < 600 ? 1 : 0, true};
        }
        return {1, 4, 0, false};
    case 3:
    case 5: return {1, qualified ? 6 : 4, 0, false};
    case 6: return {1, 7, 0, false};
    default: return {1, 5, 0, false};
    }
}

}  // namespace

EventSchedule& event_schedule() { return g_schedule; }

// This clears `done` too, so the next system_info asks the server again.
void event_schedule_reset() { g_schedule = EventSchedule(); }

uint64_t event_now() { return g_clock ? g_clock() : system_now(); }

void set_event_clock(uint64_t (*now)()) { g_clock = now; }

// A failed call leaves `done` false, so every later call tries again, blocking each time, until
// one succeeds. After that the stored records are used without a request.
bool system_info() {
    if (g_schedule.done) return true;
    pb::Message answer;
    if (!net::rpc("register_system_info", system_info_request(), answer, nullptr)) return false;
    g_schedule.done = true;
    read_announcement(answer);
    log_announcement(answer);
    return true;
}

// The tests run in time order and each relies on the ones before it. Ends are exclusive: at
// exactly qualifying_to the phase is already 3.
int competition_phase(uint64_t now) {
    const CompetitionSchedule& s = g_schedule.competition;
    if (s.id == 0) return 0;
    if (now < s.qualifying_from) return 1;
    if (now < s.qualifying_to) return 2;
    if (now < s.main_from) return 3;
    // A main draw without cycle lengths counts as open throughout. Otherwise the place within the
    // cycle decides between 4 and 5.
    if (now < s.main_to) return s.open_span + s.closed_span == 0 || cycle_offset(s, now) < s.open_span ? 4 : 5;
    return now < s.results_to ? 6 : 7;
}

// Phases 1 to 5 are the waits for t[1] to t[5]; a time between t[2] and t[3] gives 3. After t[5]
// and after t[7] come stretches that alternate between open and closed parts.
int koshien_phase(uint64_t now) {
    const KoshienSchedule& k = g_schedule.koshien;
    const uint64_t c = k.open_span + k.closed_span;
    // Each stretch counts its cycles from its own start, t[5] or t[7], and `now` must not be
    // before it. Without a cycle length the whole stretch is open.
    const auto open_part = [&](uint64_t start) { return c == 0 || (now - start) % c < k.open_span; };
    // From t[10] on the event counts as none, the same as id 0.
    if (k.id == 0 || now >= k.t[10]) return 0;
    for (int i = 1; i <= 5; ++i)
        if (now < k.t[i]) return i;
    if (now < k.t[6]) return open_part(k.t[5]) ? 6 : 7;
    if (now < k.t[7]) return 8;
    if (now < k.t[8]) return open_part(k.t[7]) ? 9 : 10;
    return now < k.t[9] ? 11 : 12;
}

// Phase 1, before the first round, gives round 0 just as phase 0 does. The closed part keeps its
// round: phase 7 is still round 3.
int koshien_round(int phase) {
    if (phase == 2 || phase == 3) return 1;
    if (phase == 4 || phase == 5) return 2;
    if (phase >= 6 && phase <= 8) return 3;
    if (phase >= 9 && phase <= 11) return 4;
    return phase == 12 ? 5 : 0;
}

// car_ids runs parallel to the card's cars. An index without an entry gives 0, which callers take
// as no car at the server.
uint32_t net_car_id(const FlowContext& ctx) {
    const std::vector<uint32_t>& ids = server_session().car_ids;
    if (ctx.car_index < 0 || size_t(ctx.car_index) >= ids.size()) return 0;
    return ids[size_t(ctx.car_index)];
}

std::string net_place_name() { return net_place().name; }

bool net_competition_info(FlowContext& ctx) {
    // Set before the first return, so every early exit leaves the mode closed with the icon of
    // phase 0. The other competition fields are not reset and keep their last values.
    ctx.competition_open = false;
    ctx.competition_icon = "0:2:0:0:0";
    if (!net::enabled()) return false;
    // The card touch or a car entry may still be queued: their answers bring the card and the car's server
    // id, so they are applied before the card is looked at.
    net_wait(ctx, true);
    if (!ctx.card_in || !ctx.card_car()) return false;
    const uint32_t car_id = net_car_id(ctx);
    if (car_id == 0) return false;
    if (!system_info()) return false;
    const CompetitionSchedule& s = g_schedule.competition;
    // Stored even when it is 0, so the session does not keep the id of an earlier competition.
    ctx.competition_id = int(s.id);
    if (s.id == 0) return false;
    pb::Writer w;
    w.u(1, car_id).u(2, s.id);
    pb::Message a;
    if (!net_call_ok("load_ghost_competition_info", w, a)) return false;
    ctx.competition_period = int(uint32_t(a.u(2, 0)));
    // INT_MIN marks an absent result, since the field is signed and 0 or -1 could be real values.
    ctx.competition_result = a.has(7) ? int(int32_t(a.u(7, 0))) : INT_MIN;
    ctx.competition_rank = net::answer_count(a.u(8, 0));
    ctx.competition_before_brake_point = a.has(4) ? int(int32_t(a.u(4, 0))) : -1;
    ctx.competition_course = int(s.course);
    ctx.competition_brake_point = -1;
    ctx.competition_area = int(s.area);
    const bool closed = a.u(3, 0) != 0, qualified = a.u(5, 0) != 0;
    // One clock reading serves phase, times and icon, so they cannot disagree when a boundary
    // passes in between.
    const uint64_t now = event_now();
    const int p = competition_phase(now);
    // True in phases 4, 5 and 6: main draw open, main draw closed and results.
    ctx.competition_running = p > 3 && p != 7;
    ctx.competition_phase = p;
    competition_times(ctx, s, now);
    const IconRow row = icon_row(p, qualified, s, now);
    ctx.competition_icon = "0:" + std::to_string(row.high) + ":0:" + std::to_string(row.low) + ":" +
                           std::to_string(row.blink);
    // All three must hold: a phase that allows racing, no closed mark from the server and a
    // qualified car. In phase 2 the icon row is open, yet a car that has not qualified still gets
    // false.
    ctx.competition_open = row.open && !closed && qualified;
    std::fprintf(stderr, "flow: net: competition %u: phase %d, period %u, %s%s, rank %llu, result %lld -> icon %s\n",
                 s.id, p, uint32_t(ctx.competition_period), closed ? "closed" : "open", qualified ? ", qualified" : "",
                 (unsigned long long)uint32_t(ctx.competition_rank), (long long)ctx.competition_result,
                 ctx.competition_icon.c_str());
    return ctx.competition_open;
}

// 0 also covers a server that is off and an announcement that could not be fetched. The first call
// may block on that fetch.
int net_expedition_phase() {
    if (!net::enabled() || !system_info()) return 0;
    const ExpeditionSchedule& e = g_schedule.expedition;
    if (e.id == 0) return 0;
    const uint64_t now = event_now();
    if (now < e.from) return 1;
    if (now < e.to) return 2;
    return now < e.after_to ? 3 : 4;
}

// Only the success of the call is used; the answer's content is not applied to the card.
bool net_load_car_again(FlowContext& ctx) {
    const uint32_t car_id = net_car_id(ctx);
    if (!net::enabled() || car_id == 0) return true;
    pb::Writer w;
    w.u(1, car_id);
    const ServerSessionHooks& hooks = server_session_hooks();
    // The hook may be unset, so it is tested before it is called. The field is sent only when the
    // mode is on.
    if (hooks.test_event_mode && hooks.test_event_mode()) w.u(2, 1);
    pb::Message a;
    const bool ok = net_call_ok("load_car", w, a);
    std::fprintf(stderr, "net: load_car %u again (B141_5 WaitNetwork): %s\n", car_id, ok ? "ok" : "failed");
    return ok;
}

void net_install_events(FlowContext& ctx) {
    CardServer& server = card_server();
    server.expedition_phase = net_expedition_phase;
    server.koshien_prompt = net_koshien_prompt;
    ServerResultHooks& results = server_result_hooks();
    results.expedition_race = net_expedition_race;
    results.bingo_race = net_bingo_race;
    results.expedition_phase = net_expedition_phase;
    // The result saving asks about the flow's own session (the only one), on the menu thread.
    results.afterevent_target = [session = &ctx](uint32_t car_id) {
        return net_expedition_afterevent_target(*session, car_id);
    };
    // Needs no session. When the server is off or the announcement fails, it returns the default
    // record.
    attract_schedule_hook() = [] {
        AttractSchedule a;
        if (!net::enabled() || !system_info()) return a;
        const EventSchedule& s = g_schedule;
        a.expedition_id = s.expedition.id;
        a.expedition_from = s.expedition.from;
        a.expedition_to = s.expedition.to;
        a.expedition_after_to = s.expedition.after_to;
        a.expedition_against = s.expedition.against;
        a.koshien_id = s.koshien.id;
        a.koshien_phase = koshien_phase(event_now());
        // Derived from the phase just stored, so both belong to the same clock reading.
        a.koshien_round = koshien_round(a.koshien_phase);
        return a;
    };
}

}  // namespace vl
