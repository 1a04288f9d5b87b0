/*
 * Each reader makes one std::getenv lookup and tests the pointer for null first, so an unset
 * variable never reaches a comparison or a conversion.
 */
#include "base/switches.h"

#include <cstdlib>

#include "base/text.h"

namespace vl {

bool switch_set(const char* name) { return std::getenv(name) != nullptr; }

bool switch_is(const char* name, std::string_view value) {
    const char* v = std::getenv(name);
    return v && value == v;
}

bool switch_starts_with(const char* name, char first) {
    const char* v = std::getenv(name);
    // A set but empty value holds just its terminating zero, so '0' or 'o' does not match it.
    return v && v[0] == first;
}

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::optional<std::string> switch_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<int32_t> switch_int(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return saturated_atoi(v);
}

}  // namespace vl
