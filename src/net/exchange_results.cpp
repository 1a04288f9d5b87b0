/*
 * Posts the result save and then the calls that depend on it, and turns a ranking answer into
 * plain rows. A failed save ends the sequence, while a failed trail or ranking call leaves the
 * save's own outcome standing. Names and texts of the rows pass through one length bound.
 */
#include "net/exchange_results.h"

#include "net/client.h"

namespace vl::net {

namespace {

CompetitionRow row_of(const pb::Message& entry) {
    CompetitionRow row;
    row.rank = entry.u(1, 0);
    row.distance_mm = entry.si(2, 0);
    row.car_id = entry.u(3, 0);
    row.name = answer_text(entry, 4);
    row.text = answer_text(entry, 13);
    return row;
}

}  // namespace

SaveOutcome save_result_calls(const std::string& save_request, bool register_trail, const std::string& trail_tail,
                              uint32_t car_id, uint32_t competition_id) {
    SaveOutcome out;
    pb::Writer save;
    save.bytes = save_request;
    out.saved = rpc("save_game_result", save, out.answer, nullptr) && out.answer.u(1, 0) == 0;
    if (!out.saved) return out;
    if (register_trail && out.answer.has(2)) {
        pb::Writer trail;
        trail.u(1, out.answer.u(2, 0));
        // Encoded protobuf fields can simply be joined, so the ready-made bytes follow field 1
        // unparsed.
        trail.bytes += trail_tail;
        pb::Message answer;
        out.trail = rpc("register_ghost_trail", trail, answer, nullptr) && answer.u(1, 0) == 0 ? 1 : 0;
    }
    // Does not depend on how the trail registration went.
    if (competition_id != 0)
        out.ranking_ok = rpc("load_ghost_competition_ranking", pb::Writer().u(1, car_id).u(2, competition_id),
                             out.ranking, nullptr) &&
                         out.ranking.u(1, 0) == 0;
    return out;
}

bool update_car_call(const std::string& request, pb::Message& answer) {
    pb::Writer body;
    body.bytes = request;
    return rpc("update_car", body, answer, nullptr) && answer.u(1, 0) == 0;
}

bool decode_competition_ranking(const pb::Message& answer, CompetitionRanking& out) {
    out = CompetitionRanking{};
    size_t rows = 0;
    // Counted before any row is decoded: 1000 rows pass, the 1001st returns with `out` already
    // reset.
    for (const pb::Field& field : answer.fields)
        if (field.number == 6 && field.wire == 2 && ++rows > kCompetitionRowLimit) return false;
    out.period = answer.u(2, 0);
    out.participants = answer.u(3, 0);
    out.own = row_of(answer.m(5));
    for (const pb::Message& entry : answer.ms(6)) out.rows.push_back(row_of(entry));
    return true;
}

std::string answer_text(const pb::Message& message, int32_t number) {
    std::string text = message.s(number);
    if (text.size() <= kAnswerTextLimit) return text;
    // text[256] exists here and is the first byte dropped. With a three-byte character at 255 to
    // 257 it is a continuation byte, so the cut moves back to 255.
    size_t end = kAnswerTextLimit;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;  // back to the start of a character
    text.resize(end);
    return text;
}

}  // namespace vl::net
