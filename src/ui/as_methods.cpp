// Method calls: a script's member function, the host's clip methods, and the machine's own methods of
// strings, arrays, numbers and booleans. String positions and lengths count bytes.
#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "ui/as_detail.h"

namespace vl::as {

namespace {

using Args = const std::vector<Value>&;

// Consulted last for a clip, once a script member and the host have both declined the name. A
// listed name is reported through missing; an unlisted one gives undefined without a report.
const char* const kUnprovidedClipMethods[] = {
    "duplicateMovieClip", "createEmptyMovieClip", "loadMovie", "unloadMovie", "getBytesLoaded",
    "getBytesTotal", "getNextHighestDepth", "getInstanceAtDepth", "hitTest", "localToGlobal",
    "globalToLocal", "getBounds", "setMask", "startDrag", "stopDrag", "getURL", "attachSound",
};

// A position argument: ToNumber, truncated and limited to the length when 0 or more; negative or NaN is 0.
size_t clamped(const Value& v, size_t length) {
    const double x = to_number(v);
    // Written as a negated >= because every ordered comparison with NaN is false, so this one test
    // keeps NaN as well as the negatives away from the cast.
    if (!(x >= 0)) return 0;
    // The limit is applied while the value is still a double, so 1e300 or infinity never reaches
    // the cast. With length 5, 2.9 gives 2 and 1e300 gives 5.
    return static_cast<size_t>(std::min(std::trunc(x), double(length)));
}

// Answers false only for a name it does not know, leaving out untouched, so that call_method can
// report it.
bool string_method(const std::string& s, const std::string& m, Args a, Value& out) {
    const size_t n = s.size();
    if (m == "substr") {
        const size_t start = a.empty() ? 0 : clamped(a[0], n);
        const size_t count = a.size() > 1 ? clamped(a[1], n) : n;
        out = Value::string(s.substr(start, count));
    } else if (m == "charAt") {
        const size_t i = a.empty() ? 0 : clamped(a[0], n);
        out = Value::string(i < n ? s.substr(i, 1) : std::string());
    } else if (m == "indexOf" || m == "lastIndexOf") {
        const std::string t = a.empty() ? "undefined" : to_string(a[0]);
        const size_t at = m == "indexOf" ? s.find(t) : s.rfind(t);
        // npos is the largest size_t and would turn into a huge positive number, so it is mapped
        // to -1 first.
        out = Value::number(at == std::string::npos ? -1 : double(at));
    } else if (m == "substring") {
        const size_t x = a.empty() ? 0 : clamped(a[0], n);
        const size_t y = a.size() > 1 ? clamped(a[1], n) : n;
        // The two ends may come in either order: on "abcdef", 4 and 1 take 3 bytes from position
        // 1, "bcd".
        out = Value::string(s.substr(std::min(x, y), std::max(x, y) - std::min(x, y)));
    } else if (m == "split") {
        std::vector<Value> parts;
        if (a.empty() || a[0].type == kUndefined) {
            parts.push_back(Value::string(s));
        } else {
            const std::string sep = to_string(a[0]);
            if (sep.empty()) {
                for (size_t i = 0; i < n && parts.size() < kMaxArrayLength; ++i) parts.push_back(Value::string(s.substr(i, 1)));
            } else {
                size_t from = 0;
                for (;;) {
                    const size_t at = s.find(sep, from);
                    // The last piece takes all that remains, either because no separator follows
                    // or because one more split would pass the array limit. On "a,b," from ends
                    // equal to the length, and substr there yields the final empty piece.
                    if (at == std::string::npos || parts.size() + 1 >= kMaxArrayLength) {
                        parts.push_back(Value::string(s.substr(from)));
                        break;
                    }
                    parts.push_back(Value::string(s.substr(from, at - from)));
                    from = at + sep.size();
                }
            }
        }
        if (a.size() > 1) {
            const size_t limit = clamped(a[1], n);
            if (limit < parts.size()) parts.resize(limit);
        }
        out = Value::object(make_array(std::move(parts)));
    } else if (m == "toUpperCase" || m == "toLowerCase") {
        std::string r = s;
        for (char& c : r) c = m == "toUpperCase" ? ascii_upper(c) : ascii_lower(c);
        out = Value::string(std::move(r));
    } else if (m == "toString") {
        out = Value::string(s);
    } else {
        return false;
    }
    return true;
}

// A merge sort that stays within bounds and ends whatever the comparison answers (a script comparator
// need not be a consistent order); stable for a consistent one.
template <class Before>
void merge_sort(std::vector<size_t>& order, Before before) {
    // Works bottom up on indices: each pass merges neighbouring runs of width entries from order
    // into tmp, then the width doubles. The answers of before affect the order, not the number of
    // passes.
    std::vector<size_t> tmp(order.size());
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
            // Both bounds are cut at the end because the last run may be short or have no partner:
            // with 5 entries and width 2, lo 4 gives mid 5 and hi 5, and the lone entry is copied.
            const size_t mid = std::min(lo + width, order.size()), hi = std::min(lo + 2 * width, order.size());
            // The right run wins only when its entry is strictly before the left one; ties take
            // the left entry, which is what makes the sort stable.
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid) tmp[k++] = order[i++];
            while (j < hi) tmp[k++] = order[j++];
        }
        order.swap(tmp);
    }
}

}  // namespace

class Methods {
public:
    // found is separate from the result because undefined is also a proper answer, such as pop on
    // an empty array.
    static Value array(Vm& vm, Object& arr, const Value& self, const std::string& m, Args a, bool& found);
    static Value sort(Vm& vm, Object& arr, const Value& self, Args a);
};

// Sorts indices over a snapshot of the elements and writes the array back once at the end. The
// arguments pick the key: a comparator, numbers when flag bit 16 is set, else strings.
Value Methods::sort(Vm& vm, Object& arr, const Value& self, Args a) {
    const bool has_compare = !a.empty() && a[0].callable();
    const size_t flag_at = has_compare ? 1 : 0;
    const double fx = flag_at < a.size() ? to_number(a[flag_at]) : NAN;
    const int32_t flags = std::isnan(fx) ? 0 : static_cast<int32_t>(std::clamp(std::trunc(fx), -2147483648.0, 2147483647.0));
    // The comparator is script code and may change this array while the sort runs; the indices
    // stay valid because they refer to this copy.
    const std::vector<Value> items = arr.items;
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;

    if (has_compare) {
        const Value compare = a[0];
        merge_sort(order, [&](size_t x, size_t y) {
            if (vm.exec_depth > 0 && vm.steps >= vm.step_limit) return false;  // the run is over: no more calls
            return to_number(vm.call(compare, Value{}, {items[x], items[y]})) < 0;
        });
    } else if (flags & 16) {
        std::vector<double> keys(items.size());
        for (size_t i = 0; i < items.size(); ++i) keys[i] = to_number(items[i]);
        merge_sort(order, [&](size_t x, size_t y) { return keys[x] < keys[y]; });
    } else {
        std::vector<std::string> keys(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            keys[i] = to_string(items[i]);
            if (flags & 1) keys[i] = ascii_lower(keys[i]);
        }
        merge_sort(order, [&](size_t x, size_t y) { return keys[x].compare(keys[y]) < 0; });
    }
    std::vector<Value> sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(items[i]);
    arr.items = std::move(sorted);
    return self;
}

Value Methods::array(Vm& vm, Object& arr, const Value& self, const std::string& m, Args a, bool& found) {
    found = true;
    auto& items = arr.items;
    // Called before anything is inserted, so a refused push or unshift leaves the array as it was
    // and returns the old length.
    auto room = [&](size_t more) {
        if (items.size() + more <= kMaxArrayLength) return true;
        vm.fail("array length too large");
        return false;
    };
    if (m == "push") {
        if (room(a.size())) items.insert(items.end(), a.begin(), a.end());
        return Value::number(double(items.size()));
    }
    if (m == "pop" || m == "shift") {
        if (items.empty()) return {};
        Value v;
        if (m == "pop") {
            v = std::move(items.back());
            items.pop_back();
        } else {
            v = std::move(items.front());
            items.erase(items.begin());
        }
        return v;
    }
    if (m == "unshift") {
        if (room(a.size())) items.insert(items.begin(), a.begin(), a.end());
        return Value::number(double(items.size()));
    }
    if (m == "join") {
        const std::string sep = a.empty() ? "," : to_string(a[0]);
        std::string out;
        for (size_t i = 0; i < items.size(); ++i) {
            // An undefined element adds nothing but keeps its separators: 1, undefined, 3 joined
            // with "-" gives "1--3".
            std::string piece = items[i].type == kUndefined ? std::string() : to_string(items[i]);
            if (out.size() + sep.size() + piece.size() > kMaxStringBytes) {
                vm.fail("string too long");
                break;
            }
            if (i) out += sep;
            out += piece;
        }
        return Value::string(std::move(out));
    }
    if (m == "concat") {
        std::vector<Value> out = items;
        for (const Value& v : a) {
            // An array argument is spread one level only: [1] with the arguments [2, [3]] and 4
            // gives 1, 2, [3], 4. An argument that does not fit is left out whole.
            const size_t more = v.is(kArray) ? v.obj->items.size() : 1;
            if (out.size() + more > kMaxArrayLength) {
                vm.fail("array length too large");
                break;
            }
            if (v.is(kArray))
                out.insert(out.end(), v.obj->items.begin(), v.obj->items.end());
            else
                out.push_back(v);
        }
        return Value::object(make_array(std::move(out)));
    }
    if (m == "slice") {
        const double len = double(items.size());
        double s = a.empty() ? 0 : to_number(a[0]);
        double e = a.size() > 1 ? to_number(a[1]) : len;
        auto fix = [&](double x) {
            // Negative positions count from the end. With 5 elements, a lone argument of -2 gives
            // s 3 and e 5, the last two; -9 becomes -4 and is clamped to 0.
            if (x < 0) x += len;
            return std::trunc(std::clamp(x, 0.0, len));
        };
        s = fix(s);
        e = fix(e);
        std::vector<Value> out;
        if (s < e) out.assign(items.begin() + ptrdiff_t(s), items.begin() + ptrdiff_t(e));
        return Value::object(make_array(std::move(out)));
    }
    if (m == "toString") return Value::string(to_string(self));
    if (m == "sort") return sort(vm, arr, self, a);
    found = false;
    return {};
}

Value Vm::call_method(const Value& object, const Value& name, const std::vector<Value>& args) {
    // An undefined or empty name means that object itself is the function to call, with undefined
    // as its this value.
    if (name.type == kUndefined || (name.type == kString && name.str.empty())) return call(object, Value{}, args);
    const std::string method = to_string(name);
    switch (object.type) {
    case kBoolean:
    case kNumber:
        if (method == "toString") return Value::string(to_string(object));
        missing((object.type == kBoolean ? "Boolean." : "Number.") + method);
        return {};
    case kString: {
        Value out;
        if (string_method(object.str, method, args, out)) return out;
        fail("String." + method + " not implemented");
        return {};
    }
    case kObject: break;
    default: return {};
    }
    Active active(*this);
    // A callable member found here takes precedence over the host's clip methods and the built-in
    // array methods, which are tried only after it.
    const Value member = get_member(object, name);
    if (member.callable()) return call(member, object, args);
    Object& o = *object.obj;
    if (o.kind == kClip && o.host) {
        Value out;
        if (o.host->clip_call(object.obj, method, args, out)) return out;
    }
    if (o.kind == kArray) {
        bool found = false;
        Value r = Methods::array(*this, o, object, method, args, found);
        if (found) return r;
    } else if (o.kind == kClip) {
        for (const char* m : kUnprovidedClipMethods)
            if (method == m) {
                missing("MovieClip." + method);
                break;
            }
        // Unlike other objects, a clip with an unhandled method does not reach the failure below.
        return {};
    }
    fail("method " + method + " not found");
    return {};
}

}  // namespace vl::as
