/*
 * Maps course rows to id texts and back through one constant table, so both directions agree.
 */
#include "screens/ta_courses.h"

namespace vl {
namespace {

// Position is the row number, so reordering changes both lookups. A missing entry would be null,
// which the string comparison can't take.
constexpr const char* kCourseIds[kTaCourseCount] = {
    "C1In",       "C1Out",      "RingLeft",   "RingRight",  "L3L4In",       "L4L5In",   "TesvarEast",
    "TesvarWest", "K1_Down",    "K1_Up",      "YaesuIn",    "YaesuOut",     "YokohamaIn", "YokohamaOut",
    "Nagoya",     "Osaka",      "Kobe",       "Fukuoka",    "HakoneFor",    "HakoneBack", "TurnPikeUp",
    "TurnPikeDown", "TokyoAll", "KanagawaAll", "Hiroshima"};

}  // namespace

const char* ta_course_id(int row) { return row >= 0 && row < kTaCourseCount ? kCourseIds[row] : nullptr; }

int honor_ta_course_id(std::string_view id) {
    for (int row = 0; row < kTaCourseCount; ++row)
        if (id == kCourseIds[row]) return row;
    return -1;
}

}  // namespace vl
