// Operators of the script machine: the relational comparison, loose equality, the 32-bit integer
// conversion of the bitwise actions and TypeOf. None calls a script: objects take part only through the
// conversions, and in the equalities only by identity.
#pragma once

#include <cstdint>
#include <string>

#include "ui/as_value.h"

namespace vl::as {

// Abstract relational comparison: true, false, or undefined when a number comparison meets NaN. Two
// strings compare bytewise (unsigned, a proper prefix first).
Value less(const Value& a, const Value& b);
// Loose equality: undefined equals null; objects only themselves; booleans, numbers and strings mixed
// compare as numbers.
bool loose_eq(const Value& a, const Value& b);
// Strict equality: the same type and loosely equal.
bool strict_eq(const Value& a, const Value& b);

// The operand of the bitwise actions: not finite gives 0; else truncated toward zero to a signed 64-bit
// integer (saturating), whose low 32 bits are the result.
int32_t to_int32(double x);

// "undefined", "null", "boolean", "number", "string", "movieclip", "function" or "object".
const char* type_of(const Value& v);

}  // namespace vl::as
