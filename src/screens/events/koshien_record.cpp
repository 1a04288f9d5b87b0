/*
 * Works out what one race does to a copied record, ranks a car against the record's other entries,
 * and words distances and places for display. The updated copy can go straight into the ranking,
 * which reads the chosen count of each entry through one shared switch. The text functions take
 * plain integers, so the caller carries the results from one to the other.
 */
#include "screens/events/koshien_record.h"

#include <cstdio>
#include <cstdlib>

#include "data/msgdb.h"

namespace vl {

namespace {

int64_t count_of(const FlowKoshienRecord::Entry& e, KoshienCount count) {
    switch (count) {
    case KoshienCount::best: return e.distance;
    case KoshienCount::challenges: return int64_t(e.challenges);
    case KoshienCount::updates: return int64_t(e.updates);
    }
    return 0;
}

}  // namespace

FlowKoshienRecord koshien_record_after(const FlowKoshienRecord& before, bool raced, float lead_mm, uint32_t car_id) {
    FlowKoshienRecord after = before;
    if (!raced) return after;
    // A lead far outside any race (a broken record) is held at the int range, never undefined.
    const float clamped = lead_mm < -2147483648.0f ? -2147483648.0f : lead_mm > 2147483520.0f ? 2147483520.0f : lead_mm;
    const int lead = int(clamped);
    ++after.challenges;
    // The comparison is strict, so an equal lead counts as a challenge but not as an update. A
    // first lead of -500 is still stored, because has_distance is false.
    if (!after.has_distance || after.distance < lead) {
        after.distance = lead;
        ++after.updates;
    }
    after.has_distance = true;
    FlowKoshienRecord::Entry* own = nullptr;
    for (FlowKoshienRecord::Entry& e : after.entries)
        if (e.car_id == car_id) own = &e;
    if (!own) {
        after.entries.push_back({car_id, 0, 0, 0});
        // The pointer is taken after push_back, which may move the entries.
        own = &after.entries.back();
    }
    own->distance = after.distance;
    own->challenges = after.challenges;
    own->updates = after.updates;
    return after;
}

int koshien_place(const FlowKoshienRecord& record, KoshienCount count, uint32_t car_id) {
    const FlowKoshienRecord::Entry* own = nullptr;
    for (const FlowKoshienRecord::Entry& e : record.entries)
        if (e.car_id == car_id) own = &e;
    if (!own) return 0;
    const int64_t v = count_of(*own, count);
    int place = 1;
    // Ties share a place: counts 5, 3, 3, 1 give places 1, 2, 2, 4.
    for (const FlowKoshienRecord::Entry& e : record.entries)
        if (e.car_id != car_id && count_of(e, count) > v) ++place;
    return place;
}

std::string koshien_best_text(int best_mm) {
    // Widened before the absolute value, since the lowest int has no positive int counterpart.
    const long long cm = std::llabs(static_cast<long long>(best_mm)) / 10;
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%02lldm", best_mm < 0 ? "-" : best_mm > 0 ? "+" : "", cm / 100, cm % 100);
    return text;
}

std::string koshien_place_text(int place) {
    if (place <= 0) return msgdb("C175_3_1");
    return msgdb("B175_4_0", {std::to_string(place)});
}

}  // namespace vl
