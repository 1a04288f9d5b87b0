// libFuzzer target: the readers of the game server's answers of card touch, crowns, entry and results. The
// input is one answer's bytes; every reader runs on it, and what they keep must stay within their limits.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "net/exchange_card_touch.h"
#include "net/exchange_crowns.h"
#include "net/exchange_entry.h"
#include "net/exchange_results.h"

namespace {

// The tag is the same for every reader, so the short text in `what` is all that tells which limit
// broke.
void check(bool ok, const char* what) {
    if (!ok) vl::test::fuzz_broken("net_answers", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vl::net;
    vl::pb::Message m;
    // Bytes that the codec refuses end the run as a normal outcome; the readers below only ever
    // get a message that parsed.
    if (!m.parse(data, size)) return 0;
    check(m.fields.size() <= vl::pb::kFieldLimit, "more fields than the codec keeps");

    std::vector<Place> places;
    // Limits are judged only when a reader accepts the message. What a refusing reader leaves in
    // its output is not checked, here and in the calls below.
    if (decode_places(m, places)) check(places.size() <= kAnswerListLimit, "places beyond the limit");
    UserItems items;
    // Both lists of items share one limit, so it is their sum that must stay within it, not each
    // size.
    if (decode_user_items(m, items))
        check(items.full_tune.size() + items.hp600.size() <= kAnswerListLimit, "items beyond the limit");
    History history;
    if (decode_history(m, history)) {
        check(history.stamps.size() <= kStampLimit && history.sheets <= kSheetCountLimit, "stamps unbounded");
        // An accepted history may hold no records, but one that is kept needs both a course and a
        // time other than zero.
        for (const TaHistory& r : history.records) check(!r.course.empty() && r.time != 0, "a record kept wrongly");
    }
    vl::NetTaRecord ta;
    if (decode_ta_record(m, ta)) check(ta.national.size() <= kRankingLimit && ta.model.size() <= kRankingLimit, "ranking");
    BattleInfo info;
    if (decode_battle_info(m, info)) check(info.challengers.size() <= kChallengerLimit, "challengers");
    CompetitionRanking ranking;
    if (decode_competition_ranking(m, ranking)) {
        check(ranking.rows.size() <= kCompetitionRowLimit, "rows");
        for (const CompetitionRow& r : ranking.rows) check(r.name.size() <= kAnswerTextLimit, "a name uncut");
    }
    std::vector<std::pair<uint32_t, int32_t>> crowns;
    if (decode_crown_list(m, crowns)) check(crowns.size() <= kCrownLimit, "crowns");
    // This reader and the next return a value and cannot refuse, so their checks must hold for any
    // parsed message, even one without a single expected field.
    const KoshienPrize prize = koshien_prize_of(m);
    check(prize.kind[0] == 0 && prize.id[0] == 0 && prize.text.size() <= kAnswerTextLimit, "prize entry 0");
    const ExpeditionRankWire entry = expedition_rank_entry(m);
    check(entry.driver.size() <= kAnswerTextLimit && entry.title.size() <= kAnswerTextLimit, "entry texts");
    // The result is dropped: the call is here only to run the reader on the input.
    create_car_error(true, m);
    return 0;
}
