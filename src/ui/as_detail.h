// Pieces the script machine's source files share; not for use outside them.
#pragma once

#include <cstdint>
#include <string>

#include "ui/as_machine.h"

namespace vl::as {

// Makes the machine the one that records the objects made on this thread while the scope lasts.
struct Active {
    explicit Active(Vm& vm) : prev(detail::active_tracker()) { detail::active_tracker() = &vm.tracker_; }
    ~Active() { detail::active_tracker() = prev; }
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;
    detail::Tracker* prev;
};

// Fills the global object: Math, Array, Object (with registerClass), ASSetPropFlags, MovieClip, Number,
// String, Boolean, int, isNaN, parseInt, parseFloat.
void install_globals(Vm& vm);

// An array index: a string of 1 to 9 decimal digits, or an integral number in [0, 1e9).
bool array_index(const Value& key, uint64_t& index);

// ToNumber of an optional argument, NaN when absent.
inline double arg_number(const std::vector<Value>& args, size_t i) {
    return i < args.size() ? to_number(args[i]) : __builtin_nan("");
}

}  // namespace vl::as
