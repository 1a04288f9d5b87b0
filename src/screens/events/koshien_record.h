// The Koshien round record as the result screen reads it: the race just run applied to a copy of the
// shop's record, the place of a car among the shop's cars by one of the three counts, and the texts of the
// record's rows. The record itself (vl::FlowKoshienRecord) is the menu session's; nothing here writes it
// back. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "flow/card/menu_session.h"

namespace vl {

// The count a car is placed by.
enum class KoshienCount { best, challenges, updates };

// The record with one race applied for car `car_id`: nothing changes unless the race counts (finished
// and not retired); then one more challenge, the lead (truncated to whole millimetres) as the new best
// when there was none or it beats the old one (one more update), and the car's entry (appended with
// zeros when missing) takes the record's best, challenges and updates.
FlowKoshienRecord koshien_record_after(const FlowKoshienRecord& before, bool raced, float lead_mm, uint32_t car_id);

// 1 + the number of entries of other cars whose count is greater than the car's (its last entry's);
// 0 when the record has no entry for the car.
int koshien_place(const FlowKoshienRecord& record, KoshienCount count, uint32_t car_id);

// A best lead in metres with two decimals, cut to whole centimetres and signed: 12345 mm "+12.34m",
// -500 "-0.50m", 0 "0.00m".
std::string koshien_best_text(int best_mm);

// The place as the record screen writes it: the "no place" message for 0 or less, else the place message
// with the number.
std::string koshien_place_text(int place);

}  // namespace vl
