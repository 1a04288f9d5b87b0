/*
 * Writes the selected car's story progress and the course's time-attack times as option texts for
 * the race HUD. Both time-attack functions ask server_record first and turn to the card's ranking
 * only when it gives null; the two sources are never mixed in one text. The context is only read,
 * and selected_car() must be non-null wherever it is dereferenced.
 */
#include "flow/driver/hud_args.h"

#include <vector>

#include "flow/card/menu_session.h"
#include "net/ta_record.h"

namespace vl {

namespace {

// The server's record is used only for this course and while a card is in.
const NetTaRecord* server_record(const FlowContext& ctx) {
    const NetTaRecord& ta = net_ta();
    return ta.loaded && ta.course == ctx.ta_course && ctx.card_in ? &ta : nullptr;
}

std::string join(const std::vector<int>& times) {
    std::string out;
    for (size_t i = 0; i < times.size(); ++i) out += (i ? "," : "") + std::to_string(times[i]);
    return out;
}

std::string records_text(int national, int car, int best, const int (&sections)[7]) {
    std::string out = std::to_string(national) + "," + std::to_string(car) + "," + std::to_string(best);
    for (const int s : sections) out += "," + std::to_string(s);
    return out;
}

}  // namespace

std::string story_card_arg(const FlowContext& ctx) {
    const FlowCar& car = *ctx.selected_car();
    const int e = episode_index(ctx.story_episode);
    // The clear bits repeat every 20 episodes: index 3 and index 23 both test bit 3.
    const bool cleared = (car.story.st_clear_bits >> (e % 20)) & 1u;
    return std::to_string(car.story.tuning_point) + "," + std::to_string(car.story.st_consecutive_wins) + "," +
           (cleared ? "1" : "0");
}

std::string ta_records_arg(const FlowContext& ctx) {
    if (const NetTaRecord* ta = server_record(ctx)) {
        const int national = ta->national.empty() ? 0 : ta->national.front();
        const int model = ta->model.empty() ? 0 : ta->model.front();
        // values[0] is the best time and values[1] to values[7] are its sections. Without a best
        // time the sections are sent as zeros.
        const int best = ta->values[0];
        if (national == 0 && best == 0) return "none";
        int sections[7] = {};
        if (best != 0)
            for (int i = 0; i < 7; ++i) sections[i] = ta->values[i + 1];
        return records_text(national, model, best, sections);
    }
    // The order matters: no card file gives an empty text, which leaves the option out, while a
    // card file whose card is not in gives "none".
    if (ctx.card_path.empty()) return {};
    if (!ctx.card_in) return "none";
    const FlowCar& car = *ctx.selected_car();
    int national = 0, model = 0;
    if (const auto* rows = ctx.card.ranking(ctx.ta_course)) {
        // The first row with a time is taken, not the smallest time, so the result relies on the
        // order of the table. The second loop does the same among rows of the car's own model.
        for (const FlowTaRankEntry& row : *rows)
            if (row.time != 0) {
                national = row.time;
                break;
            }
        for (const FlowTaRankEntry& row : *rows)
            if (row.time != 0 && row.player_car == car.player_car) {
                model = row.time;
                break;
            }
    }
    const FlowTaRecord* own = car.ta_record(ctx.ta_course);
    if (!own && national == 0) return "none";
    // Stands in when the car has no record on this course but the ranking has a time to show.
    const FlowTaRecord none;
    const FlowTaRecord& r = own ? *own : none;
    return records_text(national, model, r.time, r.sections);
}

std::string ta_ranking_arg(const FlowContext& ctx) {
    if (const NetTaRecord* ta = server_record(ctx)) {
        // An empty server list ends here too; the card's ranking is not used in its place.
        if (ta->national.empty()) return {};
        return join(ta->national) + ";" + (ta->model.empty() ? "0" : join(ta->model));
    }
    if (ctx.card_path.empty() || !ctx.card_in) return {};
    const auto* rows = ctx.card.ranking(ctx.ta_course);
    if (!rows || rows->empty()) return {};
    const std::string& model = ctx.selected_car()->player_car;
    std::vector<int> all, same;
    for (const FlowTaRankEntry& row : *rows) {
        all.push_back(row.time);
        if (row.player_car == model) same.push_back(row.time);
    }
    // Rows of 100, 120 and 130 where only the second is the car's model give "100,120,130;120".
    // Rows with time 0 are kept here, unlike in ta_records_arg.
    return join(all) + ";" + (same.empty() ? "0" : join(same));
}

}  // namespace vl
