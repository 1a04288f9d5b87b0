// The code points of a UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

// Each code point in order: a lead byte's payload followed by the low six bits of the bytes after it (these
// are not checked). A sequence cut off by the end, a stray continuation byte and a byte 0xF8 or above are
// skipped a byte at a time and give nothing.
std::vector<uint32_t> utf8_codes(const std::string& text);

// Appends a code point as UTF-8 (one to four bytes; values above 0x10FFFF are not refused).
void utf8_append(std::string& out, uint32_t c);

}  // namespace vl
