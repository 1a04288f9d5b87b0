// The server session of the menus: what a card touch learns of the user and each card car (user id, car
// ids, what the server already knows of each car, tickets, per-car event states, announcements), the card
// touch itself, and the small queries of the entry screens. Menu thread only, except the cabinet's place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "flow/server/card_server.h"
#include "net/pb.h"

namespace vl {

struct FlowContext;
struct FlowCar;
class Flow;

// What the server already has of one car, so that saves send only what is new.
struct NetKnown {
    std::vector<std::pair<int32_t, int32_t>> items;
    std::vector<std::string> titles;
};

struct ServerSession {
    uint32_t user_id = 0;
    std::vector<uint32_t> car_ids;  // indexed like the card's cars
    std::map<uint32_t, NetKnown> known;
    std::vector<uint32_t> ticket_items, ticket600_items;
    uint32_t copied_car_id = 0;
    int copied_car_plays = 99;
    int transfer_state = 0;
    uint32_t kitocard_id = 0;
    bool transfer_notice = false;
    std::vector<BingoPrize> prev_bingo_prize;
    std::map<uint32_t, int> koshien_state, expedition_state;
    std::string koshien_regist_place;
    std::map<uint32_t, pb::Message> opponent, challenger;
    std::map<uint32_t, int> challenger_returns, stamp_targets;
    uint32_t targets_car = 0;  // the car whose target table is current (0: none; the card touch clears it)
    std::array<bool, 8> announce{};
};

// The card touch's result: written by its background step, read by its answer step.
struct TouchResult {
    bool ok = false;
    uint64_t error = 0;
    pb::Message user;
    std::vector<std::pair<uint32_t, pb::Message>> cars;
    std::map<uint32_t, pb::Message> histories;
    bool drive_ok = false;
    pb::Message drive;
};

// The cabinet's place at the server (read once per run by the first card touch).
struct NetPlace {
    bool known = false;
    std::string id = "JPN01234";
    std::string name;
    uint32_t region_id = 0;
};

// A car list longer than this is read only this far (each car costs two server calls).
constexpr size_t kMaxServerCars = 64;

// The process-wide session (menu thread).
ServerSession& server_session();
// Back to a fresh session and an unread place (tests).
void server_session_reset();
// A copy of the cabinet's place (any thread).
NetPlace net_place();

// Hooks of neighbouring services (empty: left out): the operator's test event mode, and reading the
// server's file list at once when the drive information announces it.
struct ServerSessionHooks {
    std::function<bool()> test_event_mode;
    std::function<void()> file_list_now;
};
ServerSessionHooks& server_session_hooks();

// The "load_user" request of the configured card.
pb::Writer load_user_request();
// The card touch's background step (also the data transfer's).
void read_card(const pb::Writer& request, TouchResult& result);
// Its answer step: the card of the session and the session records from the answers.
void apply_touch(FlowContext& ctx, const TouchResult& result);
// Keeps the car's items and titles as what the server knows of the car id.
void remember(uint32_t car_id, const FlowCar& car);

// Queues the card touch; false at once (nothing changes) when the server is off.
bool net_card_touch(FlowContext& ctx);
bool net_user_registered();
int net_transfer_state();
// One-shot: the flag is cleared by every call.
bool net_transfer_notice();
// Hands the previous bingo event's prizes over once.
bool net_previous_bingo_prize(std::vector<BingoPrize>& out);
// Points the card-in chain's server answers (card_server.h) and the flow's answer wait at the server
// operations, takes the operator's event mode from the flow's hook, and checks the trails that come in against
// the game's course (trail_course.h). Called once the flow's hooks are set.
void net_install_flow(Flow& flow);

}  // namespace vl
