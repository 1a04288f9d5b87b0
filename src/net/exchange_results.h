// Net-level steps of the result save and the car update: the save's calls in their order (the result, the
// trail registration under the id the save answered, the competition ranking) and a bounded reader of the
// competition ranking. The menu side builds the requests and applies the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/pb.h"

namespace vl::net {

// Most ranking rows read from a competition answer, and the longest name or text kept of one.
constexpr size_t kCompetitionRowLimit = 1000;
constexpr size_t kAnswerTextLimit = 256;

struct SaveOutcome {
    bool saved = false;          // "save_game_result" answered with error 0
    pb::Message answer;          // its answer
    int32_t trail = -1;          // -1 no registration tried, 0 failed, 1 registered
    bool ranking_ok = false;     // "load_ghost_competition_ranking" answered with error 0
    pb::Message ranking;
};

// Posts the save; when it succeeded, `register_trail` is set and the answer has field 2, posts
// "register_ghost_trail" with field 1 = that value and `trail_tail` (every later field) appended; when it
// succeeded and `competition_id` is not 0, posts "load_ghost_competition_ranking" {1 car id, 2 competition}.
SaveOutcome save_result_calls(const std::string& save_request, bool register_trail, const std::string& trail_tail,
                              uint32_t car_id, uint32_t competition_id);

// Posts "update_car"; true when answered with error 0.
bool update_car_call(const std::string& request, pb::Message& answer);

struct CompetitionRow {
    uint64_t rank = 0;
    int64_t distance_mm = 0;  // signed (zigzag on the wire)
    uint64_t car_id = 0;
    std::string name;         // cut to kAnswerTextLimit bytes
    std::string text;         // field 13, likewise
};

struct CompetitionRanking {
    uint64_t period = 0;
    uint64_t participants = 0;
    CompetitionRow own;
    std::vector<CompetitionRow> rows;
};

// False (and nothing kept) when the answer holds more than kCompetitionRowLimit rows.
bool decode_competition_ranking(const pb::Message& answer, CompetitionRanking& out);

// A text field cut to kAnswerTextLimit bytes (never in the middle of a UTF-8 sequence).
std::string answer_text(const pb::Message& message, int32_t number);

}  // namespace vl::net
