// The race logic's car types (ECarType) by name.
#pragma once

#include <cstdint>

namespace vl {

inline constexpr int kCarTypeCount = 147;  // ECarType 0..146

// The ECarType name for 0..146 ("NONE" for 0), the empty text for any other number. Static text.
const char* ecartype_name(int type);

}  // namespace vl
