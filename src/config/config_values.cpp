#include "config/config_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "config/config.h"

namespace vl {

double config_number_checked(const AppConfig& config, const std::string& section, const std::string& key,
                             double def, bool& non_finite) {
    non_finite = false;
    const std::string v = config.get(section, key);
    if (!v.empty()) {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        non_finite = end == v.c_str() + v.size() && !std::isfinite(d);
    }
    return config.number(section, key, def);
}

std::vector<std::string> config_split(const std::string& value) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= value.size()) {
        size_t comma = value.find(',', from);
        if (comma == std::string::npos) comma = value.size();
        std::string piece = config_trim(value.substr(from, comma - from));
        if (!piece.empty()) out.push_back(std::move(piece));
        from = comma + 1;
    }
    return out;
}

long leading_int(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<long>(v * 10 + (s[i] - '0'), 1L << 40);
    return neg ? -v : v;
}

}  // namespace vl
