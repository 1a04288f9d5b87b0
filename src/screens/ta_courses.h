// The time-attack course list as other subsystems look it up. The course screens and their companion
// tables come with the time-attack screens.
#pragma once

#include <string_view>

namespace vl {

constexpr int kTaCourseCount = 25;

// The course id text of row 0..24, else null.
const char* ta_course_id(int row);
// The row 0..24 whose id equals the text exactly (case matters), else -1.
int honor_ta_course_id(std::string_view id);

}  // namespace vl
