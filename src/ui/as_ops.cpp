/*
 * Compares, converts and classifies script values without changing them. The comparisons deal with
 * strings and like types directly and fall back on to_number for mixed primitives. strict_eq is
 * loose_eq behind a type check, so a change to the same-type cases there alters both.
 */
#include "ui/as_ops.h"

#include <cmath>

namespace vl::as {

Value less(const Value& a, const Value& b) {
    if (a.type == kString && b.type == kString) return Value::boolean(a.str.compare(b.str) < 0);
    const double x = to_number(a), y = to_number(b);
    if (std::isnan(x) || std::isnan(y)) return {};
    return Value::boolean(x < y);
}

bool loose_eq(const Value& a, const Value& b) {
    if (a.type == b.type) {
        switch (a.type) {
        case kUndefined:
        case kNull: return true;
        case kBoolean: return a.b == b.b;
        case kNumber: return a.num == b.num;
        case kString: return a.str == b.str;
        default: return a.obj == b.obj;
        }
    }
    const bool a_none = a.type == kUndefined || a.type == kNull;
    const bool b_none = b.type == kUndefined || b.type == kNull;
    if (a_none || b_none) return a_none && b_none;
    // The types differ by now, so an object faces a primitive here.
    if (a.type == kObject || b.type == kObject) return false;
    return to_number(a) == to_number(b);
}

bool strict_eq(const Value& a, const Value& b) { return a.type == b.type && loose_eq(a, b); }

int32_t to_int32(double x) {
    if (!std::isfinite(x)) return 0;
    const double t = std::trunc(x);
    int64_t i;
    // The literal rounds to 2^63, the first double too large for int64_t, so >= keeps the cast
    // below in range.
    if (t >= 9223372036854775807.0)
        i = INT64_MAX;
    else if (t <= -9223372036854775808.0)
        i = INT64_MIN;
    else
        i = static_cast<int64_t>(t);
    // Unsigned casts keep the low 32 bits: 4294967297 gives 1 and 2147483648 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(i)));
}

const char* type_of(const Value& v) {
    switch (v.type) {
    case kUndefined: return "undefined";
    case kNull: return "null";
    case kBoolean: return "boolean";
    case kNumber: return "number";
    case kString: return "string";
    default: break;
    }
    switch (v.obj->kind) {
    case kClip: return "movieclip";
    case kFunction:
    case kNative: return "function";
    default: return "object";
    }
}

}  // namespace vl::as
