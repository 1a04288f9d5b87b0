// The card's local time-attack ranking: per course, rows fastest first, one row per car, at most 100.
#pragma once

#include <string>
#include <vector>

#include "flow/card/card.h"

namespace vl {

constexpr size_t kTaRankingRows = 100;

// The course's row list; an empty one is appended when the card has none.
std::vector<FlowTaRankEntry>& ranking_of(FlowCard& card, const std::string& course);
// Stable sort by time, then cut to kTaRankingRows.
void ranking_sort(std::vector<FlowTaRankEntry>& rows);
// Stores the car's time for the course, overwriting its row (the caller puts only a new best).
// `car` must index the card's cars.
void ranking_put(FlowCard& card, const std::string& course, int car, const FlowTaRecord& record);

}  // namespace vl
