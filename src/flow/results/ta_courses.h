// The time-attack course list: 25 courses, each variant of a route a course of its own, walked by the menus
// in their own order (Hiroshima sits between Kobe and Fukuoka there); and the time-attack record page that
// the entry's data check shows for the selected car.
#pragma once

#include <string_view>

namespace vl {

class MenuLayer;
struct FlowContext;

constexpr int kTaCourseCount = 25;
constexpr int kTaConfirmRows = 12;  // rows of one record page

struct TaCourse {
    const char* id;         // what the context, the race options, the records and the rankings carry
    const char* name_key;   // message key of the display name
    const char* start_key;  // message key of the start point; "" for the mountain courses
    float length_mm;
};

// The row 0..24, else null.
const TaCourse* ta_course(int row);
// The course id text of row 0..24, else null.
const char* ta_course_id(int row);
// The row 0..24 whose id equals the text exactly (case matters), else -1.
int honor_ta_course_id(std::string_view id);
// The menu position of a row and the row at a menu position (both 0..24; -1 outside).
int ta_course_position(int row);
int ta_course_at(int position);
// The menu position of a course id; 0 when the id is not in the list.
int ta_course_position_of(std::string_view id);
// The record page's "course_select" frame of a row (1..17; 0 outside).
int ta_course_select_frame(int row);
// The loading picture's suffix of a menu position ("00_00" outside 0..24).
const char* ta_loading_suffix(int position);
// The course length as the course select shows it: kilometres to the nearest 100 m, "%.1f".
float ta_course_km(const TaCourse& course);

// The record list's length for the selected car: 25 with a record on any course, else 50.
int ta_confirm_count(const FlowContext& ctx);
// Writes the 12 rows of the record page starting at list entry `first` (0 when out of range).
void fill_ta_confirm_page(MenuLayer& layer, const FlowContext& ctx, int first);

}  // namespace vl
