// Counts that only ever grow (a card's plays and distances, the operator's books): a file may hold one at the
// limit of its type, and one more stops there instead of wrapping round.
#pragma once

#include <limits>

namespace vl {

// a + b in a's type, held at the type's largest value (or, for a negative b, its smallest) where the sum
// would leave the type's range.
template <class T, class U>
constexpr T saturated_add(T a, U b) {
    T sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

// count += step, stopping at the count's largest (or smallest) value.
template <class T, class U>
constexpr void count_add(T& count, U step) {
    count = saturated_add(count, step);
}

}  // namespace vl
