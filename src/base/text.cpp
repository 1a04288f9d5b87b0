/*
 * Works on text byte by byte, with no locale lookup for case; the whole-string forms build on the
 * single-character and C-text ones.
 */
#include "base/text.h"

#include <cstdio>
#include <cstdlib>

namespace vl {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lower(std::string s) {
    for (char& c : s) c = ascii_lower(c);
    return s;
}

std::string ascii_upper(std::string s) {
    for (char& c : s) c = ascii_upper(c);
    return s;
}

bool ascii_equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int32_t saturated_atoi(const char* text) {
    // strtoll saturates where atoi's overflow is undefined; both read the same leading number.
    const long long v = std::strtoll(text, nullptr, 10);
    // "3000000000" fits in a long long and is cut to 2147483647 here; the cast sees only values
    // already in range.
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

int32_t saturated_atoi(const std::string& text) { return saturated_atoi(text.c_str()); }

std::vector<std::string> split_fields(std::string_view text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    // "a,,b" gives "a", "" and "b": start moves one past each separator, and the rest is added
    // after the loop, so "a," ends with an empty field.
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        fields.emplace_back(text.substr(start, at - start));
    fields.emplace_back(text.substr(start));
    return fields;
}

std::string two_digits(int n) {
    // Room for the longest 32-bit value, "-2147483648", and its terminator; a sign counts towards
    // the width, so -5 gives "-5".
    char s[16];
    std::snprintf(s, sizeof s, "%02d", n);
    return s;
}

}  // namespace vl
