/*
 * Maintains the local course lists and answers a car's position in them. ranking_put finds or
 * creates the course's list, fills the car's row and has ranking_sort order and cut the list.
 * rank_of counts rows from the front, so it relies on that order. For a server card it reads the
 * stored server ranks instead and leaves the local rows alone.
 */
#include "flow/server/ta_ranking.h"

#include <algorithm>

namespace vl {

std::vector<FlowTaRankEntry>& ranking_of(FlowCard& card, const std::string& course) {
    for (auto& [key, rows] : card.ta_ranking)
        if (key == course) return rows;
    return card.ta_ranking.emplace_back(course, std::vector<FlowTaRankEntry>{}).second;
}

void ranking_sort(std::vector<FlowTaRankEntry>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const FlowTaRankEntry& a, const FlowTaRankEntry& b) { return a.time < b.time; });
    if (rows.size() > kTaRankingRows) rows.resize(kTaRankingRows);
}

void ranking_put(FlowCard& card, const std::string& course, int car, const FlowTaRecord& record) {
    std::vector<FlowTaRankEntry>& rows = ranking_of(card, course);
    FlowTaRankEntry* row = nullptr;
    for (FlowTaRankEntry& r : rows)
        if (r.car == car) row = &r;
    if (!row) row = &rows.emplace_back();
    const FlowCar& c = card.cars.at(size_t(car));
    row->time = record.time;
    row->car = car;
    row->player_car = c.player_car;
    row->driver = c.driver.empty() ? card.driver : c.driver;
    row->tune_power = record.tune_power;
    row->tune_handling = record.tune_handling;
    // Sorting moves the rows, so row must not be used after this. A new car on a full list makes
    // row 101, and the cut drops the slowest, which may be the new one.
    ranking_sort(rows);
}

const std::vector<FlowTaRankEntry>* FlowCard::ranking(const std::string& course) const {
    for (const auto& [key, rows] : ta_ranking)
        if (key == course) return &rows;
    return nullptr;
}

FlowTaRank FlowCard::rank_of(const std::string& course, int car) const {
    FlowTaRank answer;
    if (server_card) {
        // Without a match the answer keeps its default values.
        for (const ServerRank& s : server_ranks)
            if (s.car == car && s.course == course) answer = {s.rank, s.rank_count, s.model_rank, s.model_count};
        return answer;
    }
    const std::vector<FlowTaRankEntry>* rows = ranking(course);
    if (!rows || rows->empty() || car < 0 || size_t(car) >= cars.size()) return answer;
    const std::string& model = cars[size_t(car)].player_car;
    int32_t position = 0, models = 0;
    for (const FlowTaRankEntry& r : *rows) {
        ++position;
        // Counted before the car test, so the car's own row is included: for models A, B, A the
        // third row gets rank 3 and model rank 2.
        if (r.player_car == model) ++models;
        if (r.car == car) {
            answer.rank = position;
            answer.model_rank = models;
        }
    }
    answer.rank_count = int32_t(rows->size());
    answer.model_count = models;
    return answer;
}

}  // namespace vl
