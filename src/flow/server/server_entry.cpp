/*
 * Runs the two server operations as jobs on the request queue, each split in two steps. The first
 * step talks to the server and writes only into holders it shares with the second; the second
 * receives the flow context and applies the answer to the card and the server session. The caller
 * gets a status record at once and polls it. Requests are built from the session before they are
 * queued, so the first step works on its own copies.
 */
#include "flow/server/server_entry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "data/region.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_cars.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_session.h"
#include "net/answer_values.h"
#include "net/client.h"
#include "net/exchange_entry.h"

namespace vl {

namespace {

// Also reported when an answer did come but the car it belongs to is no longer in the card's list.
constexpr int kNoAnswer = 3;
constexpr int kFullTune = 1, kHp600 = 2;

void real_sleep(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// Read by the transfer's task: set it before a transfer starts.
void (*g_sleep)(int64_t) = real_sleep;

// Shared by both steps of the car entry: the request fills it, then apply_entry reads it.
struct EntryReply {
    int error = 0;
    pb::Message answer;
};

// A failed entry takes the card out of the session. Only the no-answer case opens the failure
// window; a refusal reaches the screen through the record alone.
void entry_failed(FlowContext& ctx, NetCarEntry& record, int error) {
    record.error = error;
    ctx.card_in = false;
    std::fprintf(stderr, "flow: net: create_car failed (EntryWait error %d%s)\n", error, "");
    if (error == kNoAnswer) net_fail_window(ctx, "create_car", 1);
}

// `index` and `copied` are the values from when the request was built, so the index is checked
// again here: the card's car list may have become shorter meanwhile.
void apply_entry(FlowContext& ctx, NetCarEntry& record, const EntryReply& reply, int index, int paid,
                 uint32_t copied) {
    record.done = true;
    if (reply.error != 0 || index >= static_cast<int>(ctx.card.cars.size())) {
        entry_failed(ctx, record, reply.error != 0 ? reply.error : kNoAnswer);
        return;
    }
    ServerSession& s = server_session();
    // A ticket is used up only after a successful entry. The request named the last item of the
    // list, so the last one is removed.
    if (paid == kFullTune && !s.ticket_items.empty()) s.ticket_items.pop_back();
    if (paid == kHp600 && !s.ticket600_items.empty()) s.ticket600_items.pop_back();
    const pb::Message& a = reply.answer;
    if (a.has(5)) s.user_id = static_cast<uint32_t>(a.u(5, 0));
    const uint32_t id = static_cast<uint32_t>(a.u(6, 0));
    FlowCar& car = ctx.card.cars[index];
    // The story the server carries over to the new car, held as a card holds it: counts at the int range.
    if (a.has(8)) car.story.st_clear_bits = static_cast<uint32_t>(a.u(8, 0) & 0xFFFFF);
    // A field the answer lacks leaves the car's present value as it is.
    if (a.has(9)) car.story.st_clear_div_count = net::answer_count(a.u(9, 0));
    if (a.has(10)) car.story.st_clear_count = net::answer_count(a.u(10, 0));
    if (a.has(11)) car.story.st_lose_bits = a.u(11, 0);
    if (a.has(13)) car.story.st_consecutive_wins = net::answer_count(a.u(13, 0));
    if (a.has(14)) car.story.st_consecutive_wins_max = net::answer_count(a.u(14, 0));
    if (a.has(17)) ctx.copy_car_period = net::answer_count(a.u(17, 0));
    // Ranks name their car by its position in the list, so they must be renumbered whenever
    // car_ids loses or gains an entry.
    auto& ranks = ctx.card.server_ranks;
    // The copied car leaves before the new one is put in. With ids {7, 8, 9}, copied 8 and index
    // 2, the ids become {7, 9}, the ranks of car 1 are dropped and those of car 2 move to 1; the
    // new id then goes in at position 2.
    if (copied != 0) {
        const auto at = std::find(s.car_ids.begin(), s.car_ids.end(), copied);
        if (at != s.car_ids.end()) {
            const int removed = static_cast<int>(at - s.car_ids.begin());
            s.car_ids.erase(at);
            ranks.erase(std::remove_if(ranks.begin(), ranks.end(), [&](const auto& r) { return r.car == removed; }),
                        ranks.end());
            for (auto& r : ranks)
                if (r.car > removed) --r.car;
        }
        // Cleared even when the id was not in the list, so a later entry does not name the same
        // car again.
        s.copied_car_id = 0;
        std::fprintf(stderr, "flow: net: create_car deleted the copied car %u\n", copied);
    }
    // Makes room for the new car: with index 1, ranks of cars 1 and 2 become 2 and 3, and car 0
    // keeps its own.
    for (auto& r : ranks)
        if (r.car >= index) ++r.car;
    // The position is limited to the list's size, since an iterator past the end would be invalid.
    s.car_ids.insert(s.car_ids.begin() + std::min<size_t>(index, s.car_ids.size()), id);
    remember(id, car);
    std::fprintf(stderr, "flow: net: created car %u (%s) for user %u%s\n", id, car.player_car.c_str(), s.user_id,
                 paid == kFullTune ? " with a full-tune ticket" : paid == kHp600 ? " with a 600 HP ticket" : "");
}

// The caller must have filled record.ok first: it decides whether the card data read is applied. A
// failed transfer leaves card and session as they were.
void apply_transfer(FlowContext& ctx, NetTransfer& record, const TouchResult& touch) {
    record.done = true;
    if (record.ok) apply_touch(ctx, touch);
    std::fprintf(stderr, "flow: net: start transfer: %s (user %u, error %d)\n", record.ok ? "transferred" : "failed",
                 record.user, record.error);
}

}  // namespace

void set_transfer_sleep(void (*sleep_ms)(int64_t)) { g_sleep = sleep_ms ? sleep_ms : real_sleep; }

std::shared_ptr<NetCarEntry> net_car_entry(FlowContext& ctx) {
    if (!net::enabled() || !ctx.card_in || ctx.car_index < 0 ||
        ctx.car_index >= static_cast<int>(ctx.card.cars.size()))
        return nullptr;
    const FlowCar& car = ctx.card.cars[ctx.car_index];
    ServerSession& s = server_session();
    const net::Config config = net::config();
    pb::Writer car_message;
    car_message.bytes = net_car_message(car, car.driver.empty() ? ctx.card.driver : car.driver, 0);
    car_message.u(3, static_cast<uint32_t>(cabinet_region_id())).s(50, cabinet_country());
    pb::Writer w;
    // Without a user id the field is left out; the answer's field 5 then supplies the id.
    if (s.user_id != 0) w.u(1, s.user_id);
    w.s(3, config.chip_id).s(4, config.access_code).s(8, car_message.bytes).u(9, car.gearbox_mt ? 1 : 0);
    w.u(11, static_cast<uint64_t>(std::time(nullptr)));
    const uint32_t copied = ctx.new_car_entry[2] ? s.copied_car_id : 0;
    int paid = 0;
    // The tune decides which ticket pays: 17/17 takes a full-tune ticket, 10/10 a 600 HP one.
    // Without a matching ticket the entry goes out with no field 12. An entry that replaces a
    // copied car never uses a ticket.
    if (copied == 0 && car.tune_power == 17 && car.tune_handling == 17 && !s.ticket_items.empty()) {
        paid = kFullTune;
        w.u(12, s.ticket_items.back());
    } else if (copied == 0 && car.tune_power == 10 && car.tune_handling == 10) {
        if (!s.ticket600_items.empty()) {
            paid = kHp600;
            w.u(12, s.ticket600_items.back());
        }
    } else if (copied != 0) {
        w.u(12, 0).u(13, copied);
    }
    auto record = std::make_shared<NetCarEntry>();
    auto reply = std::make_shared<EntryReply>();
    const int index = ctx.car_index;
    net_submit(
        "create_car",
        [w, reply] {
            const bool answered = net::rpc("create_car", w, reply->answer, nullptr);
            reply->error = net::create_car_error(answered, reply->answer);
        },
        [record, reply, index, paid, copied](FlowContext& c) { apply_entry(c, *record, *reply, index, paid, copied); });
    return record;
}

std::shared_ptr<NetTransfer> net_start_transfer(FlowContext& ctx) {
    (void)ctx;
    auto record = std::make_shared<NetTransfer>();
    const uint32_t kitocard = server_session().kitocard_id;
    if (!net::enabled() || kitocard == 0) {
        record->done = true;
        std::fprintf(stderr, "flow: net: start transfer: is new card (no kitocardport_am_id)\n");
        return record;
    }
    const pb::Writer request = load_user_request();
    auto touch = std::make_shared<TouchResult>();
    // The task writes here and not into the returned record, which changes only when the answer is
    // applied.
    auto bg = std::make_shared<NetTransfer>();
    net_submit(
        "start_transfer",
        [kitocard, request, bg, touch] {
            const net::TransferPoll poll = net::run_transfer(kitocard, [](int64_t ms) { g_sleep(ms); });
            bg->error = poll.error;
            // The card is read only once the user is ready; otherwise ok stays false and the
            // poll's error is kept.
            if (!poll.ready) return;
            read_card(request, *touch);
            bg->ok = touch->ok;
            bg->user = poll.user;
        },
        [record, bg, touch](FlowContext& c) {
            // All results are copied before apply_transfer, which tests ok and sets done.
            record->ok = bg->ok;
            record->error = bg->error;
            record->user = bg->user;
            apply_transfer(c, *record, *touch);
        });
    return record;
}

}  // namespace vl
