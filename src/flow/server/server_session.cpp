/*
 * Reads a player's card from the server and turns the answers into the flow's card and the shared
 * session state. The work is split in two: read_card makes the network calls in the queued
 * background step and gathers the raw answers in a TouchResult, then apply_touch decodes them into
 * ctx.card and server_session(). net_card_touch queues that pair, and net_install_flow connects it
 * to the card screens. The cabinet's place is the exception to the split, because the background
 * step writes it directly under a mutex. The small net_ functions at the end answer questions from
 * the session that the last successful touch left behind.
 */
#include "flow/server/server_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "base/switches.h"
#include "flow/card/card.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/net_wait.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_attract.h"
#include "flow/server/server_cars.h"
#include "flow/server/server_events.h"
#include "flow/server/server_queue.h"
#include "flow/server/trail_course.h"
#include "net/answer_values.h"
#include "net/client.h"
#include "net/exchange_card_touch.h"

namespace vl {

namespace {

std::mutex g_place_mutex;
NetPlace g_place;  // guarded by g_place_mutex: the background step writes it

constexpr int kCustomColourKind = 5;  // the dress-up item kind of custom colours

// Keeps the low 32 bits and reads them as signed, so a negative number sent as a 64-bit value
// survives: 0xFFFFFFFFFFFFFFFF becomes -1.
int32_t i32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Once per run until it has succeeded: the cabinet's place from the server's place list.
void read_place() {
    {
        // The lock covers only this check and is released before the request below, so net_place()
        // does not have to wait for the network.
        const std::lock_guard<std::mutex> lock(g_place_mutex);
        if (g_place.known) return;
    }
    pb::Message list;
    std::vector<net::Place> places;
    // A failed request or decode leaves known false, so the next card touch asks again.
    if (!net::resource("place_list", "", list, nullptr) || !net::decode_places(list, places)) return;
    for (const net::Place& p : places) std::fprintf(stderr, "flow: net: place %s \"%s\"\n", p.id.c_str(), p.name.c_str());
    const std::lock_guard<std::mutex> lock(g_place_mutex);
    // An empty list also counts as an answer: known is set, the place fields keep their defaults,
    // and the list is not requested again until server_session_reset.
    g_place.known = true;
    if (!places.empty()) {
        g_place.id = places[0].id;
        g_place.name = places[0].name;
        g_place.region_id = places[0].region;
    }
}

void apply_history(FlowCard& card, int index, FlowCar& car, uint32_t id, const net::History& h) {
    if (h.has_stamps) {
        car.stamp_sheet_count = h.sheets;
        car.stamp_sheet = h.stamps;
        if (car.stamp_sheet_count != 0 || !car.stamp_sheet.empty())
            std::fprintf(stderr, "flow: net:   car %u stamp sheet: %d completed, %zu stamp(s) on the current one\n",
                         id, car.stamp_sheet_count, car.stamp_sheet.size());
    }
    // Each record is stored twice: the time and tune go to the car, the ranking goes to the card's
    // list, where car index and course together identify it.
    for (const net::TaHistory& r : h.records) {
        FlowTaRecord rec;
        rec.time = r.time;
        rec.tune_power = r.tune_power;
        rec.tune_handling = r.tune_handling;
        rec.morning = true;
        car.time_attack.emplace_back(r.course, rec);
        FlowCard::ServerRank rank;
        rank.car = index;
        rank.course = r.course;
        rank.rank = r.rank;
        rank.rank_count = r.entries;
        rank.model_rank = r.model_rank;
        rank.model_count = r.model_entries;
        card.server_ranks.push_back(rank);
        std::fprintf(stderr, "flow: net:   car %u time attack %s: %d ms (P%d H%d), ranking %d / %d, model %d / %d\n",
                     id, r.course.c_str(), r.time, r.tune_power, r.tune_handling, r.rank, r.entries, r.model_rank,
                     r.model_entries);
    }
}

// ids must run parallel to card.cars; the loop stops at the shorter of the two.
void log_card(const FlowCard& card, const std::vector<uint32_t>& ids, uint32_t user) {
    std::fprintf(stderr, "flow: net: user %u (%s): %zu cars, %d full-tune tickets, %d 600 HP tickets\n", user,
                 card.driver.c_str(), card.cars.size(), card.tickets, card.tickets_600);
    for (size_t i = 0; i < card.cars.size() && i < ids.size(); ++i) {
        const FlowCar& c = card.cars[i];
        const uint32_t id = ids[i];
        int owned = 0;
        for (const auto& item : c.items) owned += item.first == kCustomColourKind ? 1 : 0;
        std::fprintf(stderr,
                     "flow: net:   car %u %s P%d H%d level %d story %d wins (set %d, bits 0x%x, lose 0x%llx) "
                     "odometer %d plays %d custom colour %d (%d owned)%s\n",
                     id, c.player_car.c_str(), c.tune_power, c.tune_handling, c.level, c.story.st_clear_count,
                     c.story.st_clear_div_count, c.story.st_clear_bits,
                     static_cast<unsigned long long>(c.story.st_lose_bits), c.odometer, c.play_count,
                     c.custom_color, owned, c.earned_custom_color ? ", earned one" : "");
        std::fprintf(stderr, "flow: net:   car %u driver: %s\n", id,
                     (c.driver.empty() ? card.driver : c.driver).c_str());
        const auto dash = [](const std::string& t) { return t.empty() ? std::string("-") : t; };
        std::fprintf(stderr,
                     "flow: net:   car %u setting: view %d meter %d bgm %d volume %d navi %d retire %d; plate %s, "
                     "sticker %s, title %s\n",
                     id, c.setting.view, c.setting.meter, c.setting.bgm, c.setting.volume,
                     c.setting.navigation_map ? 1 : 0, c.setting.retire ? 1 : 0, dash(c.plate).c_str(),
                     dash(c.window_sticker).c_str(), dash(c.title).c_str());
    }
}

// Ends a touch in one of two ways. A code from the table sets only ctx.card_error, so error 5
// gives card error 14 and no failure window. Any other value, such as 6, sets ctx.touch_failed and
// opens the general failure window.
void touch_failed(FlowContext& ctx, const TouchResult& r) {
    static constexpr std::pair<uint64_t, int> kCardErrors[] = {{4, 10}, {5, 14}, {11, 15}, {12, 16}};
    for (const auto& [code, card_error] : kCardErrors) {
        if (r.error != code) continue;
        ctx.card_error = card_error;
        std::fprintf(stderr, "flow: net: load_user error %llu -> card error %d\n",
                     static_cast<unsigned long long>(r.error), card_error);
        return;
    }
    ctx.touch_failed = true;
    net_fail_window(ctx, "load_user", 1);
}

}  // namespace

ServerSession& server_session() {
    static ServerSession g_session;
    return g_session;
}

// Assigns over the existing object, so references from server_session() stay valid but see empty
// contents. Clearing the place makes the next read_place ask the server again. The hooks are kept.
void server_session_reset() {
    server_session() = ServerSession{};
    const std::lock_guard<std::mutex> lock(g_place_mutex);
    g_place = NetPlace{};
}

// Returns a copy made under the lock, so the caller can use it while the background step writes.
NetPlace net_place() {
    const std::lock_guard<std::mutex> lock(g_place_mutex);
    return g_place;
}

// Either hook may be empty, and read_card tests each before calling it. They are used from the
// background step, so they have to be set before the first touch is queued.
ServerSessionHooks& server_session_hooks() {
    static ServerSessionHooks g_hooks;
    return g_hooks;
}

pb::Writer load_user_request() {
    const net::Config c = net::config();
    pb::Writer w;
    w.s(1, c.chip_id).s(2, c.access_code).u(7, 1).u(8, 200).u(9, 1);
    return w;
}

// Reports through result alone: ok becomes true only on the last line, so every early return
// leaves a touch that apply_touch turns into a failure. It must not write to the session or the
// FlowContext, which belong to the second half.
void read_card(const pb::Writer& request, TouchResult& result) {
    read_place();
    if (!net::rpc("load_user", request, result.user, nullptr)) return;
    // A non-zero field 1 is the server's refusal; it is kept because touch_failed chooses the card
    // error by it.
    if (const uint64_t code = result.user.u(1, 0)) {
        std::fprintf(stderr, "flow: net: load_user error %llu\n", static_cast<unsigned long long>(code));
        result.error = code;
        return;
    }
    if (!result.user.has(6)) {
        // The server has no user for the card yet: the second call registers it.
        if (!net_call_ok("load_user", request, result.user)) return;
    }
    const uint32_t user = static_cast<uint32_t>(result.user.u(6, 0));
    pb::Writer drive;
    drive.u(1, user);
    result.drive_ok = net_call_ok("load_drive_information", drive, result.drive);
    // The file list is fetched only when field 7 or 8 is non-zero, the same two fields that
    // apply_touch turns into announce[4] and announce[6].
    const ServerSessionHooks& hooks = server_session_hooks();
    if (result.drive_ok && (result.drive.u(7, 0) != 0 || result.drive.u(8, 0) != 0) && hooks.file_list_now)
        hooks.file_list_now();
    const std::vector<pb::Message> cars = result.user.ms(11);
    if (cars.size() > kMaxServerCars)
        std::fprintf(stderr, "flow: net: load_user lists %zu cars: only the first %zu are read\n", cars.size(),
                     kMaxServerCars);
    const bool test_events = hooks.test_event_mode && hooks.test_event_mode();
    const std::vector<pb::Message> states = result.user.ms(12);
    // cars and states are matched by position, and states may be shorter, hence the size check
    // before its entry is read.
    for (size_t i = 0; i < cars.size() && i < kMaxServerCars; ++i) {
        const uint32_t id = static_cast<uint32_t>(cars[i].u(1, 0));
        pb::Writer load;
        load.u(1, id);
        if (test_events) load.u(2, 1);
        pb::Message car;
        if (!net_call_ok("load_car", load, car)) {
            // A car the card holds but the server could not hand over fails the touch: a card shown without
            // it would lead the player to make a new car in its place. One about to be deleted is not shown.
            if (i < states.size() && states[i].u(4, 0) != 0) continue;
            std::fprintf(stderr, "flow: net: load_car of car %u failed: the card is not read\n", id);
            return;
        }
        result.cars.emplace_back(id, std::move(car));
        pb::Writer hist;
        hist.u(1, id);
        pb::Message history;
        // A missing history does not fail the touch; the car is then shown without time attack
        // records and stamps from the server.
        if (net_call_ok("load_game_history", hist, history)) result.histories[id] = std::move(history);
    }
    result.ok = true;
}

void remember(uint32_t car_id, const FlowCar& car) {
    NetKnown& k = server_session().known[car_id];
    k.items = car.items;
    k.titles = car.titles;
}

// Failures are sorted out first, before anything is written to the session or ctx.card, so a
// failed touch leaves the card and session of the previous one in place.
void apply_touch(FlowContext& ctx, const TouchResult& r) {
    net::UserItems items;
    const bool hostile = r.ok && !net::decode_user_items(r.user, items);
    if (hostile) std::fprintf(stderr, "flow: net: load_user answer holds more entries than a card can: refused\n");
    if (!r.ok || hostile) {
        touch_failed(ctx, r);
        return;
    }
    ServerSession& s = server_session();
    const pb::Message& u = r.user;
    s.user_id = static_cast<uint32_t>(u.u(6, 0));
    if (!items.bingo_prizes.empty()) {
        s.prev_bingo_prize.clear();
        for (const auto& values : items.bingo_prizes) {
            BingoPrize prize;
            for (int i = 0; i < 3; ++i) prize.values[i] = static_cast<uint32_t>(values[i]);
            s.prev_bingo_prize.push_back(prize);
        }
        std::fprintf(stderr, "flow: net: previous_acquired_bingo_prize: %zu prizes\n", s.prev_bingo_prize.size());
    }
    ctx.bingo_plays = net::answer_count(u.u(44, 0));
    // When set, the switch replaces the server's count.
    if (const auto played = switch_int("VL_BINGO_PLAYED")) ctx.bingo_plays = *played;
    // Three states are kept apart: -1 when the server did not send the field, 0 when it sent zero,
    // 1 for any other value. Field 34 holding 7 gives unlock_states[1] = 1.
    for (int i = 0; i < 3; ++i)
        ctx.unlock_states[i] = u.has(33 + i) ? (u.u(33 + i, 0) != 0 ? 1 : 0) : -1;
    ctx.bingo_chance_rolled = false;
    ctx.bingo_chance_seen = false;
    ctx.bingo_chance_kind = -1;
    ctx.bingo_chance_balls.clear();
    s.koshien_regist_place = net_text(u, 43);
    const pb::Message copied = u.m(27);
    // Without field 27 the id is 0. The play count, 99 when not sent, is then still stored but
    // reaches no car with a non-zero id in the loop below.
    s.copied_car_id = u.has(27) ? static_cast<uint32_t>(copied.m(1).u(1, 0)) : 0;
    s.copied_car_plays = net::answer_count(copied.u(2, 99));
    s.transfer_state = i32(u.u(22, 0));
    s.kitocard_id = static_cast<uint32_t>(u.u(4, 0));
    // Only ever raised here; net_transfer_notice lowers it when it is read.
    if (r.drive_ok && r.drive.m(4).u(1, 0) != 0) s.transfer_notice = true;

    s.ticket_items = items.full_tune;
    s.ticket600_items = items.hp600;
    // The card starts with as many tickets as there are ticket items in the session.
    FlowCard card = FlowCard::new_card(static_cast<int>(s.ticket_items.size()), static_cast<int>(s.ticket600_items.size()));
    card.confirmed_tutorials = items.tutorials;

    if (r.drive_ok) {
        s.announce[4] = r.drive.u(7, 0) != 0;
        s.announce[6] = r.drive.u(8, 0) != 0;
        const std::vector<std::string> notices = net_texts(r.drive, 3);
        for (const std::string& notice : notices) std::fprintf(stderr, "flow: net: notice \"%s\"\n", notice.c_str());
        NewsBanner::set_notices(notices);
    } else {
        // Cleared so that announcements from an earlier touch do not carry over when the drive
        // information could not be read.
        s.announce[4] = s.announce[6] = false;
    }
    card.server_card = true;
    s.car_ids.clear();
    s.known.clear();

    const std::vector<pb::Message> list = u.ms(11), states = u.ms(12);
    std::set<uint32_t> deleted;
    s.koshien_state.clear();
    // A car with no matching state entry is not treated as deleted and gets no koshien_state; a
    // state without field 8 counts as 1.
    for (size_t i = 0; i < list.size() && i < states.size() && i < kNetListMax; ++i) {
        const uint32_t id = static_cast<uint32_t>(list[i].u(1, 0));
        if (states[i].u(4, 0) != 0) deleted.insert(id);
        s.koshien_state[id] = i32(states[i].u(8, 1));
    }
    s.opponent.clear();
    s.challenger.clear();
    s.challenger_returns.clear();
    s.stamp_targets.clear();
    s.targets_car = 0;
    s.expedition_state.clear();
    // This pass covers every car that was read, including those the next pass leaves off the card.
    // The maps are keyed by car id, so they do not depend on positions on the card.
    for (const auto& [id, record] : r.cars) {
        if (record.has(44)) s.opponent[id] = record.m(44);
        if (record.has(42)) {
            s.challenger[id] = record.m(42);
            s.challenger_returns[id] = net::answer_count(record.u(43, 0));
            s.stamp_targets[id] = i32(record.u(72, 0));
        }
        s.expedition_state[id] = i32(record.u(65, 1));
    }
    // Builds the card, keeping card.cars and s.car_ids parallel: a skipped car enters neither.
    // With cars 11, 12 and 13 and 12 deleted, 13 ends up at index 1 in both, and its ranks carry
    // index 1.
    for (const auto& [id, record] : r.cars) {
        if (deleted.count(id)) {
            std::fprintf(stderr, "flow: net: car %u is to be deleted: not on the card\n", id);
            continue;
        }
        FlowCar car = net_car_from(record);
        std::string driver;
        // A car listed twice takes the driver of its last entry.
        for (const pb::Message& entry : list)
            if (static_cast<uint32_t>(entry.u(1, 0)) == id) driver = net_text(entry, 4);
        // The name in the user's car list has priority over the one in the car record; the first
        // non-empty name also becomes the card's driver.
        if (driver.empty()) driver = net_text(record.m(2), 4);
        car.driver = driver;
        if (card.driver.empty()) card.driver = driver;
        const int index = static_cast<int>(card.cars.size());
        const auto history = r.histories.find(id);
        net::History h;
        if (history != r.histories.end() && net::decode_history(history->second, h)) apply_history(card, index, car, id, h);
        // Has to come before the move below, which empties car.
        remember(id, car);
        if (id == s.copied_car_id) car.copied_car_plays = s.copied_car_plays;
        card.cars.push_back(std::move(car));
        s.car_ids.push_back(id);
    }
    ctx.card = std::move(card);
    ctx.card_unsaved = false;
    // An index beyond the new card goes back to the first car: 3 with two cars becomes 0. On a
    // card without cars it is 0 as well, so the index alone does not prove that a car exists.
    if (ctx.car_index >= static_cast<int>(ctx.card.cars.size())) ctx.car_index = 0;
    log_card(ctx.card, s.car_ids, s.user_id);
}

// The return value says that the request was queued, not that the card was read; the outcome
// arrives later through apply_touch.
bool net_card_touch(FlowContext& ctx) {
    if (!net::enabled()) return false;
    ctx.touch_failed = false;
    const pb::Writer request = load_user_request();
    // Both functions hold the result, so it outlives this call; the first fills it and the second
    // reads it afterwards.
    auto result = std::make_shared<TouchResult>();
    net_submit(
        "load_user", [request, result] { read_card(request, *result); },
        [result](FlowContext& c) { apply_touch(c, *result); });
    return true;
}

// With the network off everyone counts as registered; otherwise a touch must have brought a
// non-zero user id.
bool net_user_registered() { return server_session().user_id != 0 || !net::enabled(); }

int net_transfer_state() { return net::enabled() ? server_session().transfer_state : 0; }

// Reading takes the notice: a second call returns false until another touch raises it. The flag is
// dropped even when the network is off.
bool net_transfer_notice() {
    ServerSession& s = server_session();
    const bool notice = net::enabled() && s.transfer_notice;
    s.transfer_notice = false;
    return notice;
}

// out is emptied in every case, so false always comes with an empty list.
bool net_previous_bingo_prize(std::vector<BingoPrize>& out) {
    out.clear();
    ServerSession& s = server_session();
    if (!net::enabled() || s.user_id == 0 || s.prev_bingo_prize.empty()) return false;
    // The swap hands the prizes over and leaves the session's list empty, so they are delivered
    // once per touch that brought some.
    out.swap(s.prev_bingo_prize);
    return true;
}

void net_install_flow(Flow& flow) {
    install_trail_course();
    flow.net_answered_hook = [](FlowContext& ctx) { return net_wait(ctx, false); };
    // Takes the hook as it is at this moment, so flow.event_mode_hook must be set before this
    // function is called.
    server_session_hooks().test_event_mode = flow.event_mode_hook;
    server_session_hooks().file_list_now = file_list_now;  // the touch reads announced news at once
    CardServer& server = card_server();
    server.card_touch = [](FlowContext& ctx) { net_card_touch(ctx); };
    server.transfer_notice = net_transfer_notice;
    server.previous_bingo_prize = net_previous_bingo_prize;
    server.answered = [](FlowContext& ctx) { return net_wait(ctx, false); };
    net_install_events(flow.context);
}

}  // namespace vl
