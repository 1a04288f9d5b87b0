// Net-level steps of the data transfer, the car entry and the race start: the transfer's start and its
// polling until the server has moved the player's data, the car entry's outcome code, and bounded readers
// of the time-attack ranking and ghost-battle information answers. Background steps call these on a task
// thread; the menu side applies what they return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "net/pb.h"
#include "net/ta_record.h"

namespace vl::net {

// The transfer waits for the server's data at most this long in total (seconds).
constexpr int64_t kTransferWaitLimit = 10;
// Longest ranking list kept from a time-attack answer, and most challengers kept from a battle answer.
constexpr size_t kRankingLimit = 10000;
constexpr size_t kChallengerLimit = 1000;
// Stamps a sheet holds, and the largest sheet count kept.
constexpr size_t kStampLimit = 25;
constexpr int32_t kSheetCountLimit = 9999;

struct TransferPoll {
    int32_t error = 0;   // 0; the server's code; -1 no answer or no code; -2 not ready in time
    uint32_t user = 0;   // the user id that "start_transfer" gave
    bool ready = false;  // the data is on the server: the card can now be read as at a card touch
};

// "start_transfer" for the card system's account id, then "load_user" polls {6 user, 7 1, 8 200} every
// interval (answer field 3, 3 s when absent) while the answer is error 12 and the accumulated wait is at
// most kTransferWaitLimit. An interval of 0 is waited as 1 s and one above the limit as the limit, so the
// wait stays bounded whatever the server says. `sleep` (milliseconds) defaults to a real sleep.
TransferPoll run_transfer(uint32_t kitocard_id, const std::function<void(int64_t ms)>& sleep = {});

// The car entry's code: 3 when "create_car" was not answered, 0 when its field 1 is present and 0, else 13.
int32_t create_car_error(bool answered, const pb::Message& answer);

// The "load_time_attack_record" answer into the record (course left to the caller): the two ranking lists
// (at most kRankingLimit each) and the best run (field 4) with its sections (5 to 11), each time held at the
// int range. False, with the record cleared, when a list is longer than the limit.
bool decode_ta_record(const pb::Message& answer, NetTaRecord& out);

struct BattleInfo {
    std::vector<std::pair<uint32_t, uint64_t>> challengers;  // (car id, the entry's field 3), non-zero ids
    bool has_sheets = false;          // field 7 present
    int32_t sheets = 0;               // min(field 7, kSheetCountLimit)
    std::vector<int32_t> stamps;      // field 8, the first kStampLimit
};

// The "load_ghost_battle_info" answer's challengers and stamps; false when the challenger list is longer
// than kChallengerLimit (nothing kept).
bool decode_battle_info(const pb::Message& answer, BattleInfo& out);

}  // namespace vl::net
