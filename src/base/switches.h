// Reading the program's environment switches. Each reader looks the variable up when called: callers that
// read a switch on every frame keep the answer in a function-local static.
// Switches differ in how they are turned off ("off", "0" exactly, or any value starting with '0'): the caller
// names the form it takes, so that each switch keeps the one it has always had.
// Every switch the program reads is listed, with what it does, in known_switches().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vl {

// Whether the variable is set, to any value (the empty text too).
bool switch_set(const char* name);

// Whether the variable is set to exactly `value`.
bool switch_is(const char* name, std::string_view value);

// Whether the variable is set and its value begins with `first`.
bool switch_starts_with(const char* name, char first);

// The variable's value; empty when it is not set.
std::string env_text(const char* name);

// The variable's value; nothing when it is not set (the empty value is set).
std::optional<std::string> switch_value(const char* name);

// The number at the start of the variable's value as C's atoi reads it (0 without digits, saturated to the
// int32 range); nothing when the variable is not set. `.value_or(fallback)` gives a default.
std::optional<int32_t> switch_int(const char* name);

// One switch the program reads: its name and one line of what it does.
struct KnownSwitch {
    std::string_view name;
    std::string_view what;
};

// Every switch the program reads, grouped by the subsystem that reads it.
std::span<const KnownSwitch> known_switches();

}  // namespace vl
