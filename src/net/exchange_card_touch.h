// Net-level readers of the card touch's answers, each bounded: the place list, the user's ticket items,
// confirmed tutorials and previous bingo prizes, and a car's game history (its time-attack records with
// their ranks, and its stamp sheet). The card touch's steps (menu side) read the answers through these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/pb.h"

namespace vl::net {

// The 25 time-attack course keys, indexed by the wire's course index.
constexpr size_t kTaCourseCount = 25;
extern const std::array<const char*, kTaCourseCount> kTaCourseKeys;

// Most entries read of one repeated answer field (items, tutorials, prizes, records, places).
constexpr size_t kAnswerListLimit = 4096;

struct Place {
    std::string id, name;
    uint32_t region = 0;
};
// The places of a "place_list" answer; false (nothing kept) beyond kAnswerListLimit.
bool decode_places(const pb::Message& answer, std::vector<Place>& out);

struct UserItems {
    std::vector<uint32_t> full_tune;   // item ids of category 203, kind 4 or 5
    std::vector<uint32_t> hp600;       // category 203, kind 1, 2 or 3
    std::vector<int32_t> tutorials;    // indices i of field 15 whose value is not 0
    std::vector<std::array<int32_t, 3>> bingo_prizes;  // field 39: fields 1, 2, 3
};
// The user answer's items (13), tutorials (15) and previous bingo prizes (39); false beyond the limit.
bool decode_user_items(const pb::Message& user, UserItems& out);

struct TaHistory {
    std::string course;     // kTaCourseKeys[index]
    int32_t time = 0, tune_power = 0, tune_handling = 0;
    int32_t rank = 0, entries = 0, model_rank = 0, model_entries = 0;
};

struct History {
    bool has_stamps = false;        // field 7 present or field 8 not empty
    int32_t sheets = 0;             // min(field 7, 9999)
    std::vector<int32_t> stamps;    // field 8, the first 25
    std::vector<TaHistory> records; // field 2 entries with a course index up to 24 and a time other than 0
};
// A "load_game_history" answer, its tunes held to their levels and its times and ranks to the int range
// (net/answer_values.h); false (nothing kept) beyond kAnswerListLimit records.
bool decode_history(const pb::Message& answer, History& out);

}  // namespace vl::net
