// Small text helpers every layer shares: case changes in the C locale and C's atoi without its undefined
// overflow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// Byte-wise case changes in the C locale: only A-Z and a-z change, every other byte stays.
char ascii_lower(char c);
char ascii_upper(char c);
std::string ascii_lower(std::string s);
std::string ascii_upper(std::string s);
// Whether the texts are equal but for the case of A-Z.
bool ascii_equal_nocase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit (either case); -1 for any other byte.
int hex_digit(char c);

// What C's atoi reads (white space, a sign, digits; 0 without digits), saturated to the int32 range
// instead of overflowing.
int32_t saturated_atoi(const char* text);
int32_t saturated_atoi(const std::string& text);

}  // namespace vl
