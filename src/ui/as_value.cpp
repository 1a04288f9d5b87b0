/*
 * Makes, releases and converts script objects. The factories go through tracked, which records
 * each new object with the thread's active tracker if there is one. The destructor hands held
 * objects to a per-thread list instead of recursing. to_string can nest through arrays and clips,
 * and a per-thread stack bounds that depth, so its pushes and pops must stay paired.
 */
#include "ui/as_value.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vl::as {

bool Value::is(uint8_t kind) const { return type == kObject && obj && obj->kind == kind; }

// --- objects ---

namespace {
// Points to the list of the outermost teardown in progress on this thread; null when there is
// none.
thread_local std::vector<std::shared_ptr<Object>>* t_doomed = nullptr;
}

Object::~Object() {
    std::vector<std::shared_ptr<Object>> local;
    std::vector<std::shared_ptr<Object>>* sink = t_doomed ? t_doomed : &local;
    auto take = [&](std::shared_ptr<Object>& p) {
        if (p) sink->push_back(std::move(p));
    };
    for (auto& [name, v] : props) take(v.obj);
    for (Value& v : items) take(v.obj);
    take(clip);
    take(scope);
    take(proto);
    // A nested destructor has handed its objects to the outer list and is done; one that holds
    // nothing needs no loop.
    if (sink != &local || local.empty()) return;
    // The outermost teardown: release the held objects one by one; their own children land in `local`.
    t_doomed = &local;
    while (!local.empty()) {
        // Moved out before the reset, because the reset may run a destructor that pushes onto
        // local and reallocates it. In a chain a, b, c with no other owners, the destructor of a
        // releases b here, b's adds c to local, and the loop then releases c, so no more than two
        // destructors are nested.
        std::shared_ptr<Object> p = std::move(local.back());
        local.pop_back();
        p.reset();
    }
    t_doomed = nullptr;
}

Value* Object::find(const std::string& name) {
    for (auto& [n, v] : props)
        if (n == name) return &v;
    return nullptr;
}

const Value* Object::find(const std::string& name) const {
    for (const auto& [n, v] : props)
        if (n == name) return &v;
    return nullptr;
}

void Object::put(const std::string& name, Value v) {
    if (Value* at = find(name))
        *at = std::move(v);
    else
        props.emplace_back(name, std::move(v));
}

bool ClipHost::clip_get(const std::shared_ptr<Object>&, const std::string&, Value&) { return false; }
bool ClipHost::clip_set(const std::shared_ptr<Object>&, const std::string&, const Value&) { return false; }
bool ClipHost::clip_call(const std::shared_ptr<Object>&, const std::string&, const std::vector<Value>&, Value&) {
    return false;
}
bool ClipHost::clip_cxform(const std::shared_ptr<Object>&, std::array<int16_t, 4>&, std::array<int16_t, 4>&) {
    return false;
}
bool ClipHost::clip_set_cxform(const std::shared_ptr<Object>&, const std::array<int16_t, 4>&,
                               const std::array<int16_t, 4>&) {
    return false;
}

// --- factories ---

namespace detail {

Tracker*& active_tracker() {
    thread_local Tracker* t = nullptr;
    return t;
}

void Tracker::add(const std::shared_ptr<Object>& o) {
    // Sweeps only after the list has at least doubled, so the cost spreads over the additions: the
    // first sweep comes at 1024 entries, and with 600 left alive the next comes at 2224.
    if (made.size() >= 2 * kept + 1024) {
        std::erase_if(made, [](const std::weak_ptr<Object>& w) { return w.expired(); });
        kept = made.size();
    }
    made.push_back(o);
}

}  // namespace detail

namespace {
std::shared_ptr<Object> tracked(uint8_t kind) {
    auto o = std::make_shared<Object>();
    o->kind = kind;
    if (detail::Tracker* t = detail::active_tracker()) t->add(o);
    return o;
}
}  // namespace

std::shared_ptr<const Code> make_code(const std::vector<uint8_t>& bytes, const std::vector<std::string>& strings) {
    auto c = std::make_shared<Code>();
    c->bytes = bytes;
    c->strings = &strings;
    return c;
}

std::shared_ptr<Object> make_object() { return tracked(kPlain); }

std::shared_ptr<Object> make_array(std::vector<Value> items) {
    auto o = tracked(kArray);
    o->items = std::move(items);
    return o;
}

std::shared_ptr<Object> make_native(NativeFn f) {
    auto o = tracked(kNative);
    o->native = std::move(f);
    return o;
}

// --- conversions ---

namespace {

locale_t c_locale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

bool blank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Arrays being converted on this thread: a self-containing array gives the empty string where it recurs,
// and nesting deeper than kNest converts as empty too.
constexpr size_t kNest = 256;
thread_local std::vector<const Object*> t_joining;

void append_capped(std::string& out, const std::string& s) {
    if (out.size() >= kMaxStringBytes) return;
    out.append(s, 0, std::min(s.size(), kMaxStringBytes - out.size()));
}

}  // namespace

double string_to_number(const std::string& s) {
    const char* p = s.c_str();
    // Taken from the size, not the terminator, so a zero byte inside the string stops the parse
    // short of end and gives NaN.
    const char* end = p + s.size();
    while (p < end && blank(*p)) ++p;
    if (p == end) return NAN;
    char* stop = nullptr;
    double x;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        x = static_cast<double>(strtoll_l(p + 2, &stop, 16, c_locale()));
    } else {
        x = strtod_l(p, &stop, c_locale());
        if (stop == p) return NAN;
    }
    while (stop < end && blank(*stop)) ++stop;
    return stop == end ? x : NAN;
}

std::string number_to_string(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    std::to_chars_result r;
    // Below 1e15 an integral value has at most 15 digits, so it fits the buffer and prints without
    // an exponent. Other values get 15 significant digits, so 0.1 + 0.2 prints as 0.3.
    if (std::fabs(x) < 1e15 && x == std::trunc(x))
        r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0);
    else
        r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
    // to_chars writes no terminator, so the end comes from r.ptr.
    return std::string(buf, r.ptr);
}

double to_number(const Value& v) {
    switch (v.type) {
    case kNull: return 0;
    case kBoolean: return v.b ? 1 : 0;
    case kNumber: return v.num;
    case kString: return string_to_number(v.str);
    default: return NAN;  // undefined and every object
    }
}

bool to_bool(const Value& v) {
    switch (v.type) {
    case kBoolean: return v.b;
    case kNumber: return v.num != 0 && !std::isnan(v.num);
    // A non-empty string is true whatever it says, "0" and "false" included.
    case kString: return !v.str.empty();
    case kObject: return true;
    default: return false;
    }
}

std::string to_string(const Value& v) {
    switch (v.type) {
    case kUndefined: return "undefined";
    case kNull: return "null";
    case kBoolean: return v.b ? "true" : "false";
    case kNumber: return number_to_string(v.num);
    case kString: return v.str;
    default: break;
    }
    Object& o = *v.obj;
    if (o.kind == kClip && o.host) {
        if (t_joining.size() >= kNest) return "[object Object]";
        Value out;
        // The host's answer may itself be an object and is converted by another to_string call;
        // the entry pushed here makes that nesting count toward kNest.
        t_joining.push_back(&o);
        const bool answered = o.host->clip_get(v.obj, "_target", out);
        std::string text = answered ? to_string(out) : "[object Object]";
        t_joining.pop_back();
        return text;
    }
    if (o.kind == kArray) {
        // Both early returns come before the push, so pushes and pops stay paired. An array
        // holding 1 and itself gives "1,": the inner visit finds the array on the stack and
        // answers empty.
        if (t_joining.size() >= kNest) return "";
        for (const Object* j : t_joining)
            if (j == &o) return "";
        t_joining.push_back(&o);
        std::string out;
        for (size_t i = 0; i < o.items.size() && out.size() < kMaxStringBytes; ++i) {
            if (i) append_capped(out, ",");
            append_capped(out, to_string(o.items[i]));
        }
        t_joining.pop_back();
        return out;
    }
    if (o.kind == kFunction || o.kind == kNative) return "[type Function]";
    return "[object Object]";
}

}  // namespace vl::as
