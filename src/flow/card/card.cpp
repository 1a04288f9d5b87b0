/*
 * Builds the default and the empty player card, works out which story episodes are locked, and
 * answers lookups on a car's records, ghosts, items and plate. The lookups scan their lists from
 * the front, so the first match wins.
 */
#include "flow/card/card.h"

#include "data/region.h"

namespace vl {

namespace {

// Both ends are included, and from > to gives 0; to must stay below 32.
constexpr uint32_t bits(int from, int to) {
    uint32_t m = 0;
    for (int i = from; i <= to; ++i) m |= 1u << i;
    return m;
}

FlowCar builtin_card_car(const char* player_car, const char* name) {
    FlowCar car;
    car.player_car = player_car;
    car.name = name;
    // Fixed text that must agree with the tunes below: power 17 is 740 in car_horsepower.
    car.status = "\xEF\xBC\x97\xEF\xBC\x94\xEF\xBC\x90\xEF\xBC\xA8\xEF\xBC\xB0\xEF\xBC\x8F\xEF\xBC\xA2";  // ７４０ＨＰ／Ｂ
    car.tune_power = car.tune_handling = 17;
    car.odometer = 27;
    car.story.st_clear_count = 80;
    car.story.st_consecutive_wins_max = 80;
    car.titles = {car.title};
    for (int id = 1; id <= 41; ++id) car.items.emplace_back(15, id);
    for (int id : {6, 5, 1, 2, 3, 4}) car.items.emplace_back(16, id);
    for (int id = 1; id <= 32; ++id) car.items.emplace_back(14, id);
    for (int id = 1; id <= 168; ++id) car.items.emplace_back(27, id);
    return car;
}

}  // namespace

// A set bit means locked. The completed flag is tested first, then any division but 0 opens
// episodes one by one, and division 0 opens them in groups of five.
uint32_t FlowStory::secret_bits() const {
    const uint32_t s = st_clear_bits;
    auto all = [s](uint32_t m) { return (s & m) == m; };
    uint32_t m = 0;
    if (st_completed_100_episodes) {
        m = all(bits(0, 3)) ? bits(9, 9) | bits(14, 14) | bits(19, 19) : bits(4, 4) | bits(9, 9) | bits(14, 14) | bits(19, 19);
        if (all(bits(5, 8))) m &= ~bits(9, 9);
        if (all(bits(10, 13))) m &= ~bits(14, 14);
        // Here the last episode needs all nineteen others, not just its own group.
        if (all(bits(0, 18))) m &= ~(bits(19, 19) | bits(0, 3));
        return m;
    }
    if (st_clear_div_count != 0) {
        for (int i = 0; i <= 17; ++i)
            if (!(s & (1u << i))) return bits(i + 1, 19);
        return (s & (1u << 18)) ? 0 : bits(19, 19);
    }
    // Clearing a group's fifth episode opens the next group's first four, and clearing those four
    // opens its fifth: clear bits 0x1F leave 9 to 19 locked.
    m = (s & (1u << 4)) ? bits(4, 4) | bits(9, 19) : bits(4, 19);
    if (s & (1u << 9)) m &= ~bits(10, 13);
    if (s & (1u << 14)) m &= ~bits(15, 18);
    if (all(bits(0, 3))) m &= ~bits(0, 4);
    if (all(bits(5, 8))) m &= ~bits(9, 9);
    if (all(bits(10, 13))) m &= ~(bits(0, 3) | bits(14, 14));
    if (all(bits(15, 18))) m &= ~bits(19, 19);
    return m;
}

// The result points into time_attack, so adding or removing records can invalidate it.
const FlowTaRecord* FlowCar::ta_record(const std::string& course) const {
    for (const auto& [key, record] : time_attack)
        if (key == course) return &record;
    return nullptr;
}

FlowTaRecord* FlowCar::ta_record(const std::string& course) {
    // Casting const away is allowed because this overload is only called on a non-const car.
    return const_cast<FlowTaRecord*>(static_cast<const FlowCar*>(this)->ta_record(course));
}

const FlowGhostRun* FlowCar::ghost_run(const std::string& ramp) const {
    for (const FlowGhostRun& g : ghosts)
        if (g.ramp == ramp) return &g;
    return nullptr;
}

bool FlowCar::has_item(int kind, int id) const {
    for (const auto& [k, i] : items)
        if (k == kind && i == id) return true;
    return false;
}

FlowCard::FlowCard()
    : driver("\xE3\x82\xA2"),
      cars{builtin_card_car("PLC_CP9A6_GSR", "Evo VI CP9A"), builtin_card_car("PLC_SE3P", "RX-8")},
      confirmed_tutorials{0, 1, 8, 26} {}

FlowCard FlowCard::new_card(int tickets, int tickets_600) {
    FlowCard card;
    card.driver.clear();
    card.cars.clear();
    card.confirmed_tutorials.clear();
    card.tickets = tickets;
    card.tickets_600 = tickets_600;
    return card;
}

std::string region_text(const FlowCar& car) { return region_text(car.region_id, car.country); }

std::string car_plate(const FlowCar& car) {
    const std::string place = region_plate_place(car.region_id, car.country);
    if (car.plate.empty()) return place;
    if (car.plate[0] == ',') return place + car.plate;
    return car.plate;
}

}  // namespace vl
