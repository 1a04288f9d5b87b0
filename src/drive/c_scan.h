// Number reading with the C library's rules, as the drive options and the game's text files are read:
// "%d", "%d,%d" and atoi, saturating where the C functions would be undefined.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"

namespace vl {

inline bool c_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One decimal integer as "%d" reads it: blanks, an optional sign, at least one digit. `p` moves past it.
inline bool c_scan_int(const char*& p, int32_t& out) {
    const char* s = p;
    while (c_blank(*s)) ++s;
    const char* digits = s + (*s == '+' || *s == '-');
    if (*digits < '0' || *digits > '9') return false;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    out = static_cast<int32_t>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    p = end;
    return true;
}

// "%d,%d": how many of the two numbers were read (0, 1 or 2).
inline int c_scan_pair(const std::string& text, int32_t& a, int32_t& b) {
    const char* p = text.c_str();
    if (!c_scan_int(p, a)) return 0;
    if (*p != ',') return 1;
    ++p;
    return c_scan_int(p, b) ? 2 : 1;
}

// atoi: blanks, sign, digits; anything else gives 0.
inline int32_t c_atoi(const char* text) { return saturated_atoi(text); }
inline int32_t c_atoi(const std::string& text) { return saturated_atoi(text); }

// atof, as a float.
inline float c_atof(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

}  // namespace vl
