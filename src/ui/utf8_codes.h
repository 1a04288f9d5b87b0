// The code points of a UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

// Each code point in order; a byte that starts no valid character gives U+FFFD.
std::vector<uint32_t> utf8_codes(const std::string& text);

}  // namespace vl
