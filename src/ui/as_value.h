// The values and objects of the layout movies' script machine: vl::as::Value (undefined, null, boolean,
// number, string, object), vl::as::Object with its six kinds, the byte-code block vl::as::Code, their
// factories, the conversions ToNumber, ToBoolean and ToString, and vl::as::ClipHost, the one way the
// machine reaches movie clips.
//
// Script strings are byte strings (UTF-8 as stored); every length and position counts bytes. Objects
// are shared through reference counts only. A machine and everything it reaches are used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl::as {

class Vm;
struct Object;

// Value types.
enum : uint8_t { kUndefined = 0, kNull = 1, kBoolean = 2, kNumber = 3, kString = 4, kObject = 5 };
// Object kinds.
enum : uint8_t { kPlain = 0, kArray = 1, kFunction = 2, kNative = 3, kClip = 4, kTransform = 5 };

struct Value {
    uint8_t type = kUndefined;
    bool b = false;
    double num = 0;
    std::string str;
    std::shared_ptr<Object> obj;  // always set for type kObject

    Value() = default;
    explicit Value(const char* text) : type(kString), str(text ? text : "") {}
    // Copies and moves carry only the field the type uses (the others stay empty), which keeps the
    // interpreter's stack traffic of numbers cheap.
    Value(const Value& o) : type(o.type), b(o.b), num(o.num) {
        if (type == kString)
            str = o.str;
        else if (type == kObject)
            obj = o.obj;
    }
    Value(Value&& o) noexcept : type(o.type), b(o.b), num(o.num) {
        if (type == kString)
            str = std::move(o.str);
        else if (type == kObject)
            obj = std::move(o.obj);
    }
    // `o` may live inside the object this value releases: everything is taken from it first.
    Value& operator=(const Value& o) {
        if (this == &o) return *this;
        std::shared_ptr<Object> keep = o.type == kObject ? o.obj : nullptr;
        if (o.type == kString)
            str = o.str;
        else
            str.clear();
        type = o.type;
        b = o.b;
        num = o.num;
        obj = std::move(keep);
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this == &o) return *this;
        std::shared_ptr<Object> keep = o.type == kObject ? std::move(o.obj) : nullptr;
        if (o.type == kString)
            str = std::move(o.str);
        else
            str.clear();
        type = o.type;
        b = o.b;
        num = o.num;
        obj = std::move(keep);
        return *this;
    }
    ~Value() = default;

    static Value null() {
        Value v;
        v.type = kNull;
        return v;
    }
    static Value boolean(bool x) {
        Value v;
        v.type = kBoolean;
        v.b = x;
        return v;
    }
    static Value number(double x) {
        Value v;
        v.type = kNumber;
        v.num = x;
        return v;
    }
    static Value string(std::string s) {
        Value v;
        v.type = kString;
        v.str = std::move(s);
        return v;
    }
    // An empty pointer gives null.
    static Value object(std::shared_ptr<Object> o) {
        Value v;
        v.type = o ? kObject : kNull;
        v.obj = std::move(o);
        return v;
    }

    bool is_object() const { return type == kObject; }
    // True for an object of the kind.
    bool is(uint8_t kind) const;
    // A script or native function.
    bool callable() const { return is(kFunction) || is(kNative); }
};

// One parameter of a script function: a register (0 for none) or a local named `name`.
struct Param {
    uint8_t reg = 0;
    std::string name;
};

using NativeFn = std::function<Value(Vm&, const Value& this_value, const std::vector<Value>& args)>;

// One block of byte code with the string table of the movie it came from (not owned; the movie outlives
// every block made from it).
struct Code {
    std::vector<uint8_t> bytes;
    const std::vector<std::string>* strings = nullptr;
};

class ClipHost;

struct Object {
    uint8_t kind = kPlain;
    std::vector<std::pair<std::string, Value>> props;  // own properties in order of first assignment
    std::vector<Value> items;                          // array elements
    // Script functions.
    std::shared_ptr<const Code> code;
    uint64_t start = 0, end = 0;  // the body's bytes in `code`
    bool is_function2 = false;
    uint8_t registers = 0;
    uint16_t flags = 0;
    std::vector<Param> params;
    std::shared_ptr<Object> clip;   // function: the clip it was defined on; transform: the clip it edits
    std::shared_ptr<Object> scope;  // function: the scope in force where defined; scope object: the outer one
    NativeFn native;                // natives
    void* inst = nullptr;           // clips: the movie player's instance, not owned
    ClipHost* host = nullptr;       // clips: the player that owns the instance, not owned
    std::shared_ptr<Object> proto;  // the prototype (__proto__), empty when none

    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    // Releases what the object holds without recursing, so that long chains of objects (nested arrays,
    // prototype chains built by a script) cannot exhaust the stack when they go.
    ~Object();

    // The own property of that name, or null; prototypes are not searched.
    Value* find(const std::string& name);
    const Value* find(const std::string& name) const;
    // Replaces an own property in place, or appends it.
    void put(const std::string& name, Value v);
};

// The movie player's side of clips. Every operation answers false when it does not apply: the clip
// object is unbound (its instance is gone) or the name is not one the host handles. Colour transforms are
// four multipliers and four additions (red, green, blue, alpha; 256 is 1.0).
class ClipHost {
public:
    virtual ~ClipHost() = default;
    virtual bool clip_get(const std::shared_ptr<Object>& clip, const std::string& name, Value& out);
    virtual bool clip_set(const std::shared_ptr<Object>& clip, const std::string& name, const Value& value);
    virtual bool clip_call(const std::shared_ptr<Object>& clip, const std::string& name,
                           const std::vector<Value>& args, Value& result);
    virtual bool clip_cxform(const std::shared_ptr<Object>& clip, std::array<int16_t, 4>& mul,
                             std::array<int16_t, 4>& add);
    virtual bool clip_set_cxform(const std::shared_ptr<Object>& clip, const std::array<int16_t, 4>& mul,
                                 const std::array<int16_t, 4>& add);
};

std::shared_ptr<const Code> make_code(const std::vector<uint8_t>& bytes, const std::vector<std::string>& strings);
std::shared_ptr<Object> make_object();
std::shared_ptr<Object> make_array(std::vector<Value> items);
std::shared_ptr<Object> make_native(NativeFn f);

// Conversions (also reachable as the static members Vm::to_number, Vm::to_bool, Vm::to_string).
double to_number(const Value& v);
bool to_bool(const Value& v);
std::string to_string(const Value& v);
// ToNumber of a string: tab, line feed, carriage return and space around a number; "0x" hexadecimal
// integers; else a decimal number as the C library reads it in the POSIX locale; anything else is NaN.
double string_to_number(const std::string& s);
// ToString of a number: integral values below 1e15 in full, else 15 significant digits.
std::string number_to_string(double x);

// Strings a script builds (joins, concatenations, conversions of arrays) stop growing at this many bytes,
// so that a doubling loop in a movie cannot take the process down.
constexpr size_t kMaxStringBytes = size_t{1} << 24;

namespace detail {
// Every object made while a machine runs is recorded with that machine, which empties them when it is
// destroyed: reference cycles (closures and their scopes, functions and their prototypes) would otherwise
// outlive every movie.
struct Tracker {
    std::vector<std::weak_ptr<Object>> made;
    size_t kept = 0;  // live entries after the last sweep
    void add(const std::shared_ptr<Object>& o);
};
Tracker*& active_tracker();
}  // namespace detail

}  // namespace vl::as
