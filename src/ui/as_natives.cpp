// The global object of a new machine: Math and the global native functions. Every native ignores its
// this value; a missing number argument is NaN.
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/as_detail.h"

namespace vl::as {

namespace {

locale_t c_locale() {
    // Made once on the first call and kept for the life of the process. Number parsing goes
    // through it so that the decimal point does not follow the process locale.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

using Args = const std::vector<Value>&;

Value num(double x) { return Value::number(x); }

template <class F>
void math1(Object& m, const char* name, F f) {
    // f is captured by value because the native outlives this call; a missing argument reaches it
    // as NaN.
    m.put(name, Value::object(make_native([f](Vm&, const Value&, Args a) { return num(f(arg_number(a, 0))); })));
}

Value parse_int(Args a) {
    const std::string text = a.empty() ? std::string() : to_string(a[0]);
    int radix = 10;
    if (a.size() > 1) {
        const double r = to_number(a[1]);
        // A NaN radix becomes 0, which lets strtoll_l read the base from the prefix: "0x1F" gives
        // 31, while the default radix 10 stops at the x and gives 0. The clamp keeps the cast to
        // int defined.
        radix = std::isnan(r) ? 0 : static_cast<int>(std::clamp(std::trunc(r), -2147483648.0, 2147483647.0));
    }
    // An unusable radix leaves the end pointer alone: nothing read.
    char* end = const_cast<char*>(text.c_str());
    const long long v = strtoll_l(text.c_str(), &end, radix, c_locale());
    // An end still at the start means no digits were read, as with an empty text. Trailing text is
    // ignored: "12px" gives 12.
    if (end == text.c_str()) return num(NAN);
    return num(static_cast<double>(v));
}

Value parse_float(Args a) {
    const std::string text = a.empty() ? std::string() : to_string(a[0]);
    char* end = nullptr;
    // Reads the longest number at the front, so "3.5em" gives 3.5, where string_to_number would
    // answer NaN for the trailing text.
    const double v = strtod_l(text.c_str(), &end, c_locale());
    return num(end == text.c_str() ? NAN : v);
}

}  // namespace

// Fills the global object that vm.global must already point to. Each entry is a native or a value
// put under its script name.
void install_globals(Vm& vm) {
    auto math = make_object();
    Object& m = *math;
    math1(m, "floor", [](double x) { return std::floor(x); });
    math1(m, "ceil", [](double x) { return std::ceil(x); });
    // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
    math1(m, "round", [](double x) { return std::floor(x + 0.5); });
    math1(m, "abs", [](double x) { return std::fabs(x); });
    math1(m, "sqrt", [](double x) { return std::sqrt(x); });
    math1(m, "sin", [](double x) { return std::sin(x); });
    math1(m, "cos", [](double x) { return std::cos(x); });
    math1(m, "tan", [](double x) { return std::tan(x); });
    math1(m, "atan", [](double x) { return std::atan(x); });
    // min and max look at two arguments and ignore a NaN one.
    m.put("min", Value::object(make_native(
                     [](Vm&, const Value&, Args a) { return num(std::fmin(arg_number(a, 0), arg_number(a, 1))); })));
    m.put("max", Value::object(make_native(
                     [](Vm&, const Value&, Args a) { return num(std::fmax(arg_number(a, 0), arg_number(a, 1))); })));
    m.put("atan2", Value::object(make_native(
                       [](Vm&, const Value&, Args a) { return num(std::atan2(arg_number(a, 0), arg_number(a, 1))); })));
    m.put("pow", Value::object(make_native(
                     [](Vm&, const Value&, Args a) { return num(std::pow(arg_number(a, 0), arg_number(a, 1))); })));
    // Deterministic, so that movies play the same every time.
    m.put("random", Value::object(make_native([](Vm&, const Value&, Args) { return num(0.5); })));
    m.put("PI", num(M_PI));

    Object& g = *vm.global;
    g.put("Math", Value::object(math));
    g.put("Array", Value::object(make_native([](Vm&, const Value&, Args a) { return Value::object(make_array(a)); })));
    // Kept in a variable so that registerClass can be put on the function object itself.
    auto object = make_native([](Vm&, const Value&, Args) { return Value::object(make_object()); });
    object->put("registerClass", Value::object(make_native([](Vm& vm, const Value&, Args a) {
                    if (a.empty()) return Value::boolean(false);
                    const std::string name = to_string(a[0]);
                    Value cls = a.size() > 1 ? a[1] : Value{};
                    // Registering a name again replaces its class in place, so this function adds
                    // a name only once. Without a second argument the class stored is undefined;
                    // the entry is not removed.
                    for (auto& [n, v] : vm.classes)
                        if (n == name) {
                            v = std::move(cls);
                            return Value::boolean(true);
                        }
                    vm.classes.emplace_back(name, std::move(cls));
                    return Value::boolean(true);
                })));
    g.put("Object", Value::object(object));
    // Does nothing but exist, so that a script's call finds a function and gets undefined.
    g.put("ASSetPropFlags", Value::object(make_native([](Vm&, const Value&, Args) { return Value{}; })));
    g.put("MovieClip", Value::object(make_native([](Vm&, const Value&, Args) { return Value{}; })));
    g.put("Number", Value::object(make_native([](Vm&, const Value&, Args a) { return num(arg_number(a, 0)); })));
    g.put("String", Value::object(make_native([](Vm&, const Value&, Args a) {
              return Value::string(a.empty() ? std::string() : to_string(a[0]));
          })));
    // The empty test comes first, so a[0] is read only when there is one.
    g.put("Boolean", Value::object(make_native(
                         [](Vm&, const Value&, Args a) { return Value::boolean(!a.empty() && to_bool(a[0])); })));
    g.put("int", Value::object(make_native([](Vm&, const Value&, Args a) {
              const double x = arg_number(a, 0);
              // Truncates toward zero, -2.7 to -2, without wrapping to 32 bits: 3e9 stays 3e9.
              return num(std::isnan(x) ? 0 : std::trunc(x));
          })));
    g.put("isNaN", Value::object(make_native(
                       [](Vm&, const Value&, Args a) { return Value::boolean(std::isnan(arg_number(a, 0))); })));
    g.put("parseInt", Value::object(make_native([](Vm&, const Value&, Args a) { return parse_int(a); })));
    g.put("parseFloat", Value::object(make_native([](Vm&, const Value&, Args a) { return parse_float(a); })));
}

}  // namespace vl::as
