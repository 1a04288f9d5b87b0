// Small text helpers every layer shares: case changes in the C locale and C's atoi without its undefined
// overflow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The fields between the separators; empty fields are kept, so an empty text is one empty field.
std::vector<std::string> split_fields(std::string_view text, char separator);
inline std::vector<std::string> split_commas(const std::string& text) { return split_fields(text, ','); }

// A number as at least two digits ("%02d": 07, 12, 123).
std::string two_digits(int n);

}  // namespace vl
