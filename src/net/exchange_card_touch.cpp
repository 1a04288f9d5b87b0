/*
 * Turns answers that have already arrived into plain records; it makes no calls and keeps no
 * state, so the readers can run in any order. Each reader empties its output first, then measures
 * the repeated lists it holds to kAnswerListLimit, and a longer one gives false with the output
 * still empty. Single entries that cannot be used are skipped without failing the rest of the
 * answer.
 */
#include "net/exchange_card_touch.h"

#include <algorithm>

#include "net/answer_values.h"
#include "net/exchange_entry.h"
#include "net/exchange_results.h"

namespace vl::net {

const std::array<const char*, kTaCourseCount> kTaCourseKeys = {
    "C1In",       "C1Out",      "RingLeft",    "RingRight", "L3L4In",    "L4L5In",     "TesvarEast",
    "TesvarWest", "K1_Down",    "K1_Up",       "YaesuIn",   "YaesuOut",  "YokohamaIn", "YokohamaOut",
    "Nagoya",     "Osaka",      "Kobe",        "Fukuoka",   "HakoneFor", "HakoneBack", "TurnPikeUp",
    "TurnPikeDown", "TokyoAll", "KanagawaAll", "Hiroshima"};

namespace {

// Keeps the low 32 bits: 0xFFFFFFFF gives -1 and 2^32 + 5 gives 5. A value that needs a ceiling
// must get it before this cast.
int32_t i32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Occurrences of a field, counted without parsing them.
size_t occurrences(const pb::Message& m, int32_t number) {
    return size_t(std::count_if(m.fields.begin(), m.fields.end(),
                                [&](const pb::Field& f) { return f.number == number; }));
}

}  // namespace

bool decode_places(const pb::Message& answer, std::vector<Place>& out) {
    out.clear();
    // Counted on the raw fields, so an oversized list is refused before ms() builds a message for
    // each entry.
    if (occurrences(answer, 1) > kAnswerListLimit) return false;
    for (const pb::Message& entry : answer.ms(1))
        out.push_back(Place{answer_text(entry, 1), answer_text(entry, 2), uint32_t(entry.u(3, 0))});
    return true;
}

bool decode_user_items(const pb::Message& user, UserItems& out) {
    out = UserItems{};
    if (occurrences(user, 13) > kAnswerListLimit || occurrences(user, 39) > kAnswerListLimit) return false;
    const std::vector<uint64_t> tutorials = user.us(15);
    // Measured by its values, not by its fields as the two lists above are.
    if (tutorials.size() > kAnswerListLimit) return false;
    for (const pb::Message& item : user.ms(13)) {
        if (item.u(1, 0) != 203) continue;
        const uint64_t kind = item.u(2, 0);
        if (kind == 4 || kind == 5) out.full_tune.push_back(uint32_t(item.u(3, 0)));
        else if (kind >= 1 && kind <= 3) out.hp600.push_back(uint32_t(item.u(3, 0)));
    }
    // The position is the tutorial's number, so the values 0, 1, 0, 1 give 1 and 3.
    for (size_t i = 0; i < tutorials.size(); ++i)
        if (tutorials[i] != 0) out.tutorials.push_back(int32_t(i));
    for (const pb::Message& prize : user.ms(39))
        out.bingo_prizes.push_back({i32(prize.u(1, 0)), i32(prize.u(2, 0)), i32(prize.u(3, 0))});
    return true;
}

bool decode_history(const pb::Message& answer, History& out) {
    out = History{};
    if (occurrences(answer, 2) > kAnswerListLimit) return false;
    const std::vector<uint64_t> stamps = answer.us(8);
    out.has_stamps = answer.has(7) || !stamps.empty();
    // The ceiling is applied at 64 bits; narrowing first would let 2^32 + 5 pass as 5 sheets.
    out.sheets = i32(std::min<uint64_t>(answer.u(7, 0), uint64_t(kSheetCountLimit)));
    for (size_t i = 0; i < stamps.size() && i < kStampLimit; ++i) out.stamps.push_back(i32(stamps[i]));
    for (const pb::Message& entry : answer.ms(2)) {
        const uint64_t course = entry.u(1, 0), time = entry.u(2, 0);
        // The course is compared at its full width before it indexes kTaCourseKeys, so neither 25
        // nor 2^32 reaches the table.
        if (course >= kTaCourseCount || time == 0) continue;
        TaHistory r;
        r.course = kTaCourseKeys[course];
        r.time = answer_count(time);
        r.tune_power = answer_tune(entry.u(3, 0));
        r.tune_handling = answer_tune(entry.u(4, 0));
        r.rank = answer_count(entry.u(5, 0));
        r.entries = answer_count(entry.u(6, 0));
        r.model_rank = answer_count(entry.u(7, 0));
        r.model_entries = answer_count(entry.u(8, 0));
        out.records.push_back(std::move(r));
    }
    return true;
}

}  // namespace vl::net
