/*
 * Answers the menus' questions about the store tournament: whether the selected car may race, how
 * the round's ranking stands, which item an award gives and what to announce after card-in. The
 * tournament phase comes from the event clock and is mapped to a round, and most choices below are
 * cases on these two numbers. The requests run directly on the calling thread, not through the
 * queue, so net_koshien_info first drains that queue to have the card and the car's id.
 * net_koshien_ranking depends on the id and round that net_koshien_info leaves in the context, so
 * it has to run after it. net_koshien_prompt prepares at most one notice per call, trying the
 * round notice, then the finished notice, then the store welcome.
 */
#include "flow/server/server_koshien.h"

#include <climits>
#include <cstdio>
#include <string>

#include "flow/card/card_in.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_cars.h"
#include "flow/server/server_events.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_session.h"
#include "net/answer_values.h"
#include "net/client.h"

namespace vl {

namespace {

// The prize slot of an award (column 1..4) in a round (row 0..5); 0: no item.
constexpr int kAwardSlot[6][5] = {
    {0, 11, 8, 9, 10}, {0, 1, 5, 0, 0}, {0, 2, 6, 0, 0}, {0, 3, 7, 0, 0}, {0, 4, 8, 9, 10}, {0, 11, 8, 9, 10},
};

// Phases 0 and 1 prefer the previous tournament's table and fall back to the current one when it
// is not present. The reference points into the event schedule, so the caller owns nothing.
const net::KoshienPrize& prize_table() {
    const EventSchedule& s = event_schedule();
    const int p = koshien_phase(event_now());
    return (p == 0 || p == 1) && s.prev_koshien_prize.present ? s.prev_koshien_prize : s.koshien_prize;
}

// A best distance (mm, ahead of the target or behind it) as the 32-bit value the server keeps.
int distance_of(uint64_t v) { return net::answer_within(v, INT_MIN, INT_MAX); }

// The open part of a round: the phases in which its target can be raced.
bool open_phase(int p) { return p == 2 || p == 4 || p == 6 || p == 9; }

// A car without an entry in the session's map counts as state 1, which may race only during
// reception. States 2, 3, 4, 5 and 9 pass without reception, any other state is refused, and
// nothing passes while the schedule is not qualified.
bool car_may_race(uint32_t car_id) {
    const KoshienSchedule& k = event_schedule().koshien;
    if (!k.qualified) return false;
    const std::map<uint32_t, int>& states = server_session().koshien_state;
    const auto it = states.find(car_id);
    const int state = it == states.end() ? 1 : it->second;
    if (state == 1) return k.reception;
    return state == 2 || state == 3 || state == 4 || state == 5 || state == 9;
}

// Builds the notice's steps: messages gather in a buffer that a flush turns into one step.
class NoticeBuilder {
public:
    explicit NoticeBuilder(KoshienNotice& notice) : notice_(notice) {}
    void add(int message, int value, bool shown = true, bool toppa = true) {
        buffer_.push_back({message, value, shown, toppa});
    }
    // An empty buffer is dropped for kind 0, so callers may flush without checking first. Any
    // other kind adds its step even without messages.
    void flush(int kind) {
        if (kind == 0 && buffer_.empty()) return;
        notice_.steps.push_back({kind, std::move(buffer_)});
        // A moved-from vector has no guaranteed content, so it is cleared before the next step
        // gathers in it.
        buffer_.clear();
    }
    // The MVP item of round q when the player is the MVP, as a step of its own.
    void mvp_item(bool mvp, int q) {
        if (!mvp) return;
        // Closes the step gathered so far, or its messages would end up in the item's step of kind
        // 2.
        flush(0);
        const auto [message, value] = koshien_item_msg(q, 2);
        add(message, value, false, true);
        flush(2);
    }

private:
    // A reference, so the notice has to outlive the builder.
    KoshienNotice& notice_;
    std::vector<KoshienNoticeMsg> buffer_;
};

// Resets the whole notice, shops and MVP entries included, so it has to run before load_round and
// load_mvp fill them.
void start_notice(KoshienNotice& notice, int tutorial, int phase, int round) {
    const EventSchedule& s = event_schedule();
    const NetPlace place = net_place();
    notice = KoshienNotice();
    notice.tutorial = tutorial;
    notice.phase = phase;
    notice.round = round;
    notice.place_name = place.name;
    notice.region = int(place.region_id);
    notice.final_from = s.koshien.t[9];
    notice.final_to = s.koshien.t[10];
    notice.prize_name = round == 0 && s.prev_koshien_prize.present ? s.prev_koshien_prize.text : s.koshien_prize.text;
}

// Drops the kind, so an award without an item and a missing prize table both read as 0.
int award_id(int round, int award) { return int(koshien_prize_item(round, award).second); }

// The defaults stand when a request fails: not qualified, no previous round, not the MVP.
struct RoundData {
    bool qualified = false, previous = false, mvp = false;
};

void load_round(uint32_t kid, int r, KoshienNotice& notice, RoundData& d) {
    pb::Writer w;
    // Rounds 2 to 4 ask about the round before them, rounds 0 and 5 about the last one: round 3
    // sends 2, round 0 sends 4.
    w.u(3, server_session().user_id).u(2, kid).u(4, uint64_t(r >= 2 && r <= 4 ? r - 1 : 4));
    pb::Message a;
    if (!net::rpc("load_ghost_koshien_round", w, a, nullptr)) return;
    d.qualified = a.u(2, 0) != 0;
    d.previous = a.u(3, 0) != 0;
    for (const pb::Message& entry : a.ms(4)) {
        // Bounds what an answer can add to the notice.
        if (notice.shops.size() >= kNetListMax) break;
        const pb::Message shop = entry.m(5);
        notice.shops.push_back({net_text(shop, 2), net::answer_count(shop.u(3, 0))});
    }
}

void load_mvp(uint32_t kid, int r, KoshienNotice& notice, RoundData& d) {
    const uint32_t user = server_session().user_id;
    pb::Writer w;
    // Names the same round as load_round but counted from 0: for round 3 that request sends 2 and
    // this one 1, for round 0 they send 4 and 3.
    w.u(3, user).u(2, kid).u(4, uint64_t(r >= 2 && r <= 4 ? r - 2 : 3));
    pb::Message a;
    if (!net::rpc("load_ghost_koshien_mvp", w, a, nullptr)) return;
    uint32_t users[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The three records are answer fields 2, 3 and 4. The third keeps its count in field 8,
        // the others in field 7.
        const pb::Message rec = a.m(i + 2), player = rec.m(9);
        KoshienMvp& m = notice.mvp[i];
        m.count = net::answer_count(rec.u(i == 2 ? 8 : 7, 0));
        // The first entry is present once its player is given, the other two only with a count
        // above zero.
        m.present = i == 0 ? player.has(1) : m.count != 0;
        m.name = net_text(player, 4);
        m.score = distance_of(rec.u(6, 0));
        users[i] = uint32_t(player.u(2, 0));
    }
    // The second and third places need a count as well as the matching user. A missing player
    // reads as user 0, which cannot match because net_koshien_prompt returns early when the
    // session has no user.
    d.mvp = users[0] == user || (notice.mvp[1].count != 0 && users[1] == user) ||
            (notice.mvp[2].count != 0 && users[2] == user);
}

// The own store among the final list's first two entries: 0 first, 1 second, -1 neither.
int own_final_place(const KoshienNotice& notice) {
    const std::string name = net_place().name;
    // Without this check an unnamed store would match a list entry that has no name.
    if (name.empty()) return -1;
    for (size_t i = 0; i < 2 && i < notice.shops.size(); ++i)
        if (notice.shops[i].name == name) return int(i);
    return -1;
}

// The round notice's messages; true when it has steps.
bool round_notice(FlowContext& ctx, KoshienNotice& notice, uint32_t kid, int p, int r, bool registered) {
    const KoshienSchedule& k = event_schedule().koshien;
    start_notice(notice, 56, p, r);
    // When reception is on outside phases 0 and 12, the past round is left out: rounds 2 to 4 skip
    // the request and `previous` stays false.
    const bool entered = k.reception && p != 0 && p != 12;
    RoundData d;
    if (r == 0 || r == 5 || (r >= 2 && r <= 4 && !entered)) load_round(kid, r, notice, d);
    const bool previous = d.previous && !entered;
    if (previous) load_mvp(kid, r, notice, d);
    NoticeBuilder b(notice);
    if (p == 2) {
        b.add(0, 0);
    } else if (p == 4 || p == 6 || p == 7) {
        // Phase 4 announces round 2 with message 1, phases 6 and 7 announce round 3 with message
        // 2. The value is the id of that round's award 1.
        const int q = p == 4 ? 2 : 3, message = q == 2 ? 1 : 2;
        if (entered) {
            b.add(message, award_id(q, 1));
        } else {
            if (previous) {
                // Messages 4 or 5 and 10 share one step, because mvp_item flushes them before it
                // adds its own. For a player who is not the MVP nothing is flushed here, and the
                // message for round q joins the same step.
                b.add(d.qualified ? 4 : 5, 0);
                b.add(10, 0);
                b.mvp_item(d.mvp, q - 1);
            }
            if (d.qualified) b.add(message, award_id(q, 1));
        }
    } else if (p == 9 || p == 10) {
        if (entered) {
            b.add(3, award_id(4, 1));
        } else {
            if (registered) {
                if (!d.qualified) b.add(5, 0);
                // Message 6 is always added for a registered player but marked as shown only when
                // qualified. Otherwise message 5 stands before it in the same step.
                b.add(6, 1, d.qualified, false);
                b.flush(0);
            }
            if (previous) {
                b.add(10, 0);
                b.mvp_item(d.mvp, 3);
            }
            if (d.qualified) b.add(3, award_id(4, 1));
        }
    } else if (p == 0 || p == 12) {
        b.add(7, 0);
        b.flush(0);
        // Message 100 has to be alone in its buffer, since flush(1) takes everything gathered.
        b.add(100, 0, false);
        b.flush(1);
        if (previous) {
            const int own = own_final_place(notice);
            if (own >= 0) {
                // First place takes award 3 of round 4 with message 103, second place award 4 with
                // message 104. In kAwardSlot these are slots 9 and 10.
                b.add(own == 0 ? 103 : 104, award_id(4, own == 0 ? 3 : 4), false);
                b.flush(2);
            }
            b.add(10, 0);
            b.mvp_item(d.mvp, 4);
        }
    }
    // Closes what the branches left in the buffer; with nothing left it adds no step.
    b.flush(0);
    std::fprintf(stderr,
                 "flow: net: koshien %u: round notice of phase %d (round %d, reception %d, qualified %d / previous %d, "
                 "mvp %d): %zu steps\n",
                 kid, p, r, int(k.reception), int(d.qualified), int(previous), int(d.mvp), notice.steps.size());
    if (!notice.steps.empty()) return true;
    // Reached for instance in phase 4 when the player has neither entered, qualified nor a
    // previous round. Tutorial 56 then goes on the card's confirmed list, which net_save_result
    // sends.
    ctx.card.confirmed_tutorials.push_back(56);
    return false;
}

// Whether the round notice applies; `refused` is set when the phase ends the prompt at once.
bool round_notice_due(const FlowContext& ctx, uint32_t kid, int p, bool registered, bool& refused) {
    const KoshienSchedule& k = event_schedule().koshien;
    // A player registered at another store gets no round notice here, but the prompt still goes on
    // to the later notices.
    const bool other_store = registered && server_session().koshien_regist_place != net_place().id;
    if (tutorial_confirmed(ctx, 56) || other_store || kid == 0) return false;
    switch (p) {
    case 2:
        // Phase 2 is the one case that sets `refused`: without reception the caller stops there
        // and tries no other notice.
        refused = !k.reception;
        return k.reception;
    case 4: case 6: case 7: case 9: case 10: return registered || k.reception;
    case 12: return registered;
    // Requires that no tournament is current, so the notice is then about the previous one.
    case 0: return k.id == 0 && registered;
    default: return false;
    }
}

}  // namespace

std::pair<uint32_t, uint32_t> koshien_prize_item(int round, int award) {
    // Keeps both indexes inside the 6 by 5 table.
    if (round < 0 || round > 5 || award < 1 || award > 4) return {0, 0};
    const int slot = kAwardSlot[round][award];
    // Tested before the prize table, so an empty cell gives kind 0 even when no table is loaded.
    // Round 2, award 2 reads slot 6, while round 2, award 3 ends here.
    if (slot == 0) return {0, 0};
    const net::KoshienPrize& table = prize_table();
    if (!table.present) return {1, 0};
    return {uint32_t(table.kind[slot]), uint32_t(table.id[slot])};
}

std::pair<int, int> koshien_item_msg(int round, int award) {
    const auto [kind, id] = koshien_prize_item(round, award);
    // Kinds without a message of their own, 0 and 1 included, fall to message 12. Without a prize
    // table the pair is {1, 0}, which gives message 12 with value 0.
    const int message = kind == 15 ? 104 : kind == 17 ? 102 : kind == 26 ? 105 : kind == 27 ? 101 : 12;
    return {message, int(id)};
}

bool net_koshien_race_prize(int& kind, int& id) {
    kind = 0;
    id = 0;
    if (!net::enabled() || !system_info() || event_schedule().koshien.id == 0) return false;
    // Takes award 1 of the current round. A round outside the table comes back as kind 0 and is
    // refused below.
    const auto item = koshien_prize_item(koshien_round(koshien_phase(event_now())), 1);
    if (item.first != 27 && item.first != 17) return false;
    kind = int(item.first);
    id = int(item.second);
    return true;
}

bool net_koshien_info(FlowContext& ctx) {
    // Cleared before the first check, so every early return leaves the tournament closed, and with
    // id 0 net_koshien_ranking refuses to run.
    ctx.koshien_open = false;
    ctx.koshien_id = 0;
    if (!net::enabled()) return false;
    // Pending answers (the card touch, a car entry) first: they bring the card and the car's server id.
    net_wait(ctx, true);
    const uint32_t car_id = net_car_id(ctx);
    if (!ctx.card_in || car_id == 0) return false;
    if (!system_info()) return false;
    const KoshienSchedule& k = event_schedule().koshien;
    if (k.id == 0) return false;
    ctx.koshien_id = int(k.id);
    const int p = koshien_phase(event_now());
    ctx.koshien_phase = p;
    const int r = koshien_round(p);
    ctx.koshien_round = r;
    // Indexes into the schedule's times by round: round 1 ends at t[2], round 4 at t[8]. Entry 0
    // is only filler, as rounds outside 1 to 4 return before the lookup.
    static constexpr int kRoundEnd[5] = {0, 2, 4, 6, 8};
    if (r < 1 || r > 4) {
        ctx.koshien_round_end = 0;
        std::fprintf(stderr, "flow: net: koshien %u: phase %d, no round (closed)\n", k.id, p);
        return false;
    }
    ctx.koshien_round_end = k.t[kRoundEnd[r]];
    pb::Writer w;
    w.u(1, car_id).u(2, k.id).s(3, net_place().id);
    pb::Message a;
    if (!net_call_ok("load_ghost_koshien_info", w, a)) {
        std::fprintf(stderr, "flow: net: load_ghost_koshien_info failed: Koshien closed\n");
        return false;
    }
    ctx.koshien_period = int(uint32_t(a.u(2, 0)));
    const bool closed = a.u(3, 0) != 0;
    // INT_MIN stands for an answer without a result, which keeps a real result of 0 distinct.
    ctx.koshien_result = a.has(5) ? int(int32_t(a.u(5, 0))) : INT_MIN;
    ctx.koshien_rank = net::answer_count(a.u(6, 0));
    const auto it = server_session().koshien_state.find(car_id);
    // Read here for the log line only, with the same default of 1 as in car_may_race.
    const int state = it == server_session().koshien_state.end() ? 1 : it->second;
    // All three must agree: the phase, the car's state and the server's own closed flag.
    ctx.koshien_open = open_phase(p) && car_may_race(car_id) && !closed;
    std::fprintf(stderr,
                 "flow: net: koshien %u: phase %d, round %d, period %u, %s, %s, car state %d, result %d, rank %d -> %s\n",
                 k.id, p, r, uint32_t(ctx.koshien_period), closed ? "closed" : "open",
                 k.qualified ? "qualified" : "not qualified", state, ctx.koshien_result, ctx.koshien_rank,
                 ctx.koshien_open ? "item 2 open" : "item 2 hidden");
    return ctx.koshien_open;
}

bool net_koshien_ranking(FlowContext& ctx, FlowKoshienRecord& record) {
    // Reset first, so a false return leaves an empty record instead of an older ranking.
    record = FlowKoshienRecord();
    const uint32_t car_id = net_car_id(ctx);
    if (!net::enabled() || ctx.koshien_id == 0 || car_id == 0 || ctx.koshien_round < 1) return false;
    const std::string place = net_place().id;
    pb::Writer w;
    // The server counts rounds from 0 here, so round 3 is sent as 2. The check above keeps the
    // subtraction from going below 0.
    w.u(1, car_id).u(2, uint32_t(ctx.koshien_id)).s(3, place).u(4, uint64_t(ctx.koshien_round - 1));
    pb::Message a;
    if (!net_call_ok("load_ghost_koshien_ranking", w, a)) {
        std::fprintf(stderr, "flow: net: load_ghost_koshien_ranking failed\n");
        return false;
    }
    if (a.has(6)) {
        const pb::Message own = a.m(6);
        // Counts held at the int range, so that the race's own challenge or update counts on from them.
        record.challenges = uint32_t(net::answer_count(own.u(1, 0)));
        record.updates = uint32_t(net::answer_count(own.u(2, 0)));
        // Kept apart from the distance, because 0 is also what a missing distance reads as.
        record.has_distance = own.has(3);
        record.distance = distance_of(own.u(3, 0));
    }
    const pb::Message cars = a.m(9);
    // Merges three lists into one entry per car id. A car with its distance in list 1 and its
    // challenges in list 2 ends as a single entry, since a field missing from a line leaves the
    // earlier value.
    for (int list = 1; list <= 3; ++list) {
        for (const pb::Message& car : cars.ms(list)) {
            const uint32_t id = uint32_t(car.u(1, 0));
            FlowKoshienRecord::Entry* entry = nullptr;
            for (FlowKoshienRecord::Entry& e : record.entries)
                if (e.car_id == id) entry = &e;
            if (!entry) {
                // Skips the line instead of ending the loop, because later lines may still
                // complete cars already listed.
                if (record.entries.size() >= kNetListMax) continue;
                record.entries.push_back({id, 0, 0, 0});
                // The pointer is used only within this pass; a later push_back may move the
                // entries.
                entry = &record.entries.back();
            }
            if (car.has(2)) entry->distance = distance_of(car.u(2, 0));
            if (car.has(3)) entry->challenges = uint64_t(net::answer_count(car.u(3, 0)));
            if (car.has(4)) entry->updates = uint64_t(net::answer_count(car.u(4, 0)));
        }
    }
    for (const pb::Message& s : a.ms(5)) {
        if (record.shops.size() >= kNetListMax) break;
        FlowKoshienRecord::Shop shop;
        shop.place_id = net_text(s, 4);
        shop.name = net_text(s, 6);
        shop.score = uint32_t(net::answer_count(s.u(3, 0)));
        shop.rank = uint32_t(net::answer_count(s.u(1, 0)));
        shop.own = shop.place_id == place;
        record.shops.push_back(std::move(shop));
    }
    const std::string distance = record.has_distance ? std::to_string(record.distance) : "no result";
    std::fprintf(stderr,
                 "flow: net: koshien %u round %d ranking: %s, %u challenges, %u updates, %zu cars of the shop, %zu shops ranked\n",
                 uint32_t(ctx.koshien_id), ctx.koshien_round, distance.c_str(), record.challenges, record.updates,
                 record.entries.size(), record.shops.size());
    return true;
}

bool net_koshien_prompt(FlowContext& ctx, KoshienNotice& notice) {
    notice = KoshienNotice();
    if (!net::enabled() || !ctx.card_in || server_session().user_id == 0 || !system_info()) return false;
    const EventSchedule& s = event_schedule();
    const KoshienSchedule& k = s.koshien;
    const uint64_t now = event_now();
    const int p = koshien_phase(now), r = koshien_round(p);
    // Between tournaments the current id is 0 and the previous one takes its place. With both at 0
    // no round notice is due.
    const uint32_t kid = k.id != 0 ? k.id : s.prev_koshien_id;
    const bool registered = !server_session().koshien_regist_place.empty();
    bool refused = false;
    if (round_notice_due(ctx, kid, p, registered, refused)) {
        // A round notice without steps does not end the prompt; the finished notice is tried next.
        if (round_notice(ctx, notice, kid, p, r, registered)) return true;
    } else if (refused) {
        return false;
    }
    bool finished = p == 12;
    if (p == 0) {
        // In phase 0 a tournament counts as finished when there was a previous one, or when the
        // current one is past t[10].
        finished = s.prev_koshien_id != 0 || (k.id != 0 && now >= k.t[10]);
        if (!finished) {
            notice = KoshienNotice();
            return false;
        }
    }
    if (finished && !tutorial_confirmed(ctx, 59)) {
        start_notice(notice, 59, p, r);
        if (p == 12) {
            notice.steps.push_back({0, {{8, 0, true, true}}});
            // Award 1 of round 5 is slot 11, shown as a step of kind 3 after message 8.
            const auto [message, value] = koshien_item_msg(5, 1);
            notice.steps.push_back({3, {{message, value, true, true}}});
        } else {
            notice.steps.push_back({0, {{9, 0, true, true}}});
        }
        std::fprintf(stderr, "flow: net: koshien %u: finished notice (phase %d, %zu steps)\n", kid, p,
                     notice.steps.size());
        return true;
    }
    // In phase 12 this is reached only once tutorial 59 is confirmed, so the welcome comes at a
    // later prompt than the finished notice.
    if (p == 12 && k.store_open && !tutorial_confirmed(ctx, 60)) {
        start_notice(notice, 60, p, r);
        notice.steps.push_back({0, {{11, 0, true, true}}});
        std::fprintf(stderr, "flow: net: koshien %u: welcome to the Koshien store\n", kid);
        return true;
    }
    // round_notice may have filled the header fields and shops before it found no steps, so they
    // are discarded.
    notice = KoshienNotice();
    return false;
}

}  // namespace vl
