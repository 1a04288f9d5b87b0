// Member access: array elements, clip properties through the host, transform objects and their colour
// transform, own properties, __proto__, prototype and the prototype chain.
#include <cmath>

#include "ui/as_detail.h"

namespace vl::as {

namespace {

// Clip properties the system does not provide, reported once each when a script reads one that neither
// the host nor the clip object answers.
bool unhandled_builtin(const std::string& name) {
    static const char* const kNames[] = {
        "_width",  "_height",     "_xmouse",   "_ymouse",   "_droptarget",   "_framesloaded", "_url",
        "_highquality", "_focusrect", "_soundbuftime", "_quality", "blendMode", "enabled", "htmlText",
        "textColor", "autoSize", "background", "backgroundColor", "border", "borderColor", "variable",
    };
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// The order fixes which slot of the multiplier and addition arrays a colour uses, for reading and
// writing alike.
const char* const kColours[] = {"red", "green", "blue", "alpha"};

// The multiplier or addition written through colorTransform: a 32-bit float, scaled, truncated toward
// zero when it fits 32 bits (else 0), then its low 16 bits.
int16_t cx_field(double x, double scale) {
    const double f = static_cast<double>(static_cast<float>(x)) * scale;
    const double t = std::trunc(f);
    // The range test has to precede the cast, which is undefined for values that don't fit; NaN
    // fails it too and gives 0. With scale 256, 1.5 becomes 384, while 128 becomes 32768 and wraps
    // to -32768.
    const int32_t i = (t >= -2147483648.0 && t < 2147483648.0) ? static_cast<int32_t>(t) : 0;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i) & 0xFFFFu));
}

}  // namespace

// Accepts whole numbers from 0 to 999,999,999, as a number or as a string of one to nine digits,
// so "007" means element 7. "-1", "1.5" and the empty string are refused and end up as ordinary
// property names. index is written only on success.
bool array_index(const Value& key, uint64_t& index) {
    if (key.type == kString) {
        const std::string& s = key.str;
        if (s.empty() || s.size() > 9) return false;
        uint64_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + uint64_t(c - '0');
        }
        index = v;
        return true;
    }
    if (key.type == kNumber) {
        const double x = key.num;
        // Written as a negated range so that NaN is refused as well.
        if (!(x >= 0 && x < 1e9) || x != std::trunc(x)) return false;
        index = static_cast<uint64_t>(x);
        return true;
    }
    return false;
}

Value Vm::get_member(const Value& object, const Value& key) {
    if (object.type == kString) return to_string(key) == "length" ? Value::number(double(object.str.size())) : Value{};
    if (!object.is_object()) return {};
    Active active(*this);
    Object& o = *object.obj;
    if (o.kind == kArray) {
        uint64_t i;
        // An index past the end gives undefined at once, without a look at the prototype chain.
        if (array_index(key, i)) return i < o.items.size() ? o.items[i] : Value{};
        if (key.type == kString && key.str == "length") return Value::number(double(o.items.size()));
    }
    const std::string name = to_string(key);
    if (o.kind == kClip && o.host) {
        Value out;
        // The host is asked first, so a property it answers hides one of the same name stored on
        // the clip object.
        if (o.host->clip_get(object.obj, name, out)) return out;
        if (name == "transform") {
            // Made anew on each read, so two reads give different objects that act on the same
            // clip. A property a script adds to one is not seen through the other.
            auto t = make_object();
            t->kind = kTransform;
            t->clip = object.obj;
            return Value::object(t);
        }
    }
    if (o.kind == kTransform) return transform_get(o, name);
    if (const Value* v = o.find(name)) return *v;
    if (name == "__proto__") return o.proto ? Value::object(o.proto) : Value{};
    if (name == "prototype" && (o.kind == kFunction || o.kind == kNative)) return Value::object(prototype_of(object));
    const Object* p = o.proto.get();
    // The bound ends the walk even when scripts have linked prototypes into a loop, which
    // set_member does not prevent.
    for (int n = 0; p && n < kProtoWalk; ++n, p = p->proto.get())
        if (const Value* v = p->find(name)) return *v;
    if (o.kind == kClip && unhandled_builtin(name)) missing("MovieClip." + name);
    return {};
}

void Vm::set_member(const Value& object, const Value& key, const Value& value) {
    if (!object.is_object()) return;
    Object& o = *object.obj;
    if (o.kind == kArray) {
        uint64_t i;
        if (array_index(key, i)) {
            Value v = value;  // may be an element of this array, which growing moves
            if (i >= o.items.size()) {
                // The highest index that can be written is 9,999,999. A permitted write beyond the
                // end grows the array: storing at 5 in an array of two leaves elements 2 to 4
                // undefined.
                if (i >= kMaxArrayLength) {
                    fail("array index " + std::to_string(i) + " too large");
                    return;
                }
                o.items.resize(i + 1);
            }
            o.items[i] = std::move(v);
            return;
        }
        if (key.type == kString && key.str == "length") {
            const double n = to_number(value);
            // A fraction is cut off, so 2.7 leaves two elements. NaN, negative numbers and values
            // from kMaxArrayLength up leave the array as it is.
            if (n >= 0 && n < double(kMaxArrayLength)) o.items.resize(static_cast<size_t>(n));
            return;
        }
    }
    const std::string name = to_string(key);
    if (o.kind == kClip && o.host && o.host->clip_set(object.obj, name, value)) return;
    if (o.kind == kTransform && transform_set(o, name, value)) return;
    // Assigning anything but an object removes the link.
    if (name == "__proto__") {
        o.proto = value.is_object() ? value.obj : nullptr;
        return;
    }
    // Writes land on the object itself and never on a prototype, so an inherited value is hidden
    // for this object and unchanged for others.
    o.put(name, value);
}

Value Vm::transform_get(Object& transform, const std::string& name) {
    if (name == "colorTransform") {
        const std::shared_ptr<Object>& clip = transform.clip;
        if (!clip || !clip->host || !clip->inst) return {};
        // Starts as the neutral transform: multipliers are kept in 256ths, so 256 reads as 1.0 and
        // 128 as 0.5.
        std::array<int16_t, 4> mul{256, 256, 256, 256}, add{0, 0, 0, 0};
        if (!clip->host->clip_cxform(clip, mul, add)) return {};
        // The result is a snapshot without a link to the clip. Changing its fields shows no effect
        // until a script assigns it back to colorTransform.
        auto o = make_object();
        for (int k = 0; k < 4; ++k) o->put(std::string(kColours[k]) + "Multiplier", Value::number(mul[k] / 256.0));
        for (int k = 0; k < 4; ++k) o->put(std::string(kColours[k]) + "Offset", Value::number(add[k]));
        return Value::object(o);
    }
    if (const Value* v = transform.find(name)) return *v;
    if (name == "matrix" || name == "pixelBounds" || name == "concatenatedMatrix" ||
        name == "concatenatedColorTransform")
        missing("Transform." + name);
    return {};
}

// True means the write is dealt with, even if nothing changed, as with a value that isn't an
// object or a clip without host or instance. False lets set_member store an ordinary property,
// which transform_get finds later.
bool Vm::transform_set(Object& transform, const std::string& name, const Value& value) {
    if (name != "colorTransform") return false;
    if (!value.is_object()) return true;
    const std::shared_ptr<Object> clip = transform.clip;
    if (!clip || !clip->host || !clip->inst) return true;
    std::array<int16_t, 4> mul{}, add{};
    for (int k = 0; k < 4; ++k) {
        const std::string c = kColours[k];
        // All eight fields are taken from the value and overwrite the clip's current ones; none is
        // merged. The host gets them in one call after the last has been read.
        const double m = to_number(get_member(value, Value::string(c + "Multiplier")));
        const double a = to_number(get_member(value, Value::string(c + "Offset")));
        mul[k] = cx_field(m, 256);
        add[k] = cx_field(a, 1);
    }
    clip->host->clip_set_cxform(clip, mul, add);
    return true;
}

}  // namespace vl::as
