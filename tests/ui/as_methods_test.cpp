/*
 * Checks the built-in methods of strings, numbers, booleans and arrays, the order in which a
 * method call finds its target, and the global functions. Calls go through call_method or call,
 * and results are mostly compared as tagged text, where a prefix such as s:, n: or u: keeps the
 * string 255 apart from the number. Script functions are assembled with AsAsm and run once as a
 * Program; the value it returns is then used as a comparator or as a member. Arrays are shared
 * through their Value, so a test can call a mutating method and look at the same array afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "as_script.h"

namespace {

using namespace vl::test;
using vl::as::Value;
using vl::as::Vm;
namespace as = vl::as;

Value num(double x) { return Value::number(x); }
Value arr(std::vector<Value> v) { return Value::object(as::make_array(std::move(v))); }

// Joins the tagged elements with a bar. The tag keeps cases apart that plain text would merge: an
// empty array gives "", while an array holding one empty string gives "s:". Anything but an array
// yields a message, so a failed comparison shows what came back.
std::string items(const Value& v) {
    if (!v.is(as::kArray)) return "not an array: " + tagged(v);
    std::string out;
    for (const Value& x : v.obj->items) out += (out.empty() ? "" : "|") + tagged(x);
    return out;
}

TEST(AsMethods, Strings) {
    Vm vm;
    const Value hello("hello");
    // The second argument of substr is a length and that of substring an end. So substr(1, 3) and
    // substring(4, 1) both give "ell", the latter because its bounds are swapped into order. A
    // negative start counts as 0 here, not from the end: substr(-3) is the whole string.
    struct Case {
        const char* method;
        // Fractions are cut, so charAt(1.9) reads position 1. The start given to indexOf has no
        // effect: searching "l" from 3 still answers 2. An empty needle is found at 0 by indexOf
        // and at the length, 5, by lastIndexOf.
        std::vector<Value> args;
        const char* want;
    } cases[] = {
        {"substr", {num(1), num(3)}, "s:ell"},   {"substr", {num(-3)}, "s:hello"}, {"substr", {num(2)}, "s:llo"},
        {"substr", {}, "s:hello"},               {"substr", {num(1), num(-2)}, "s:"},
        {"substr", {num(1), num(99)}, "s:ello"}, {"charAt", {num(9)}, "s:"},       {"charAt", {num(1.9)}, "s:e"},
        {"charAt", {}, "s:h"},                   {"indexOf", {Value("l")}, "n:2"}, {"indexOf", {Value("l"), num(3)}, "n:2"},
        {"indexOf", {Value("z")}, "n:-1"},       {"indexOf", {Value("")}, "n:0"},  {"lastIndexOf", {Value("l")}, "n:3"},
        {"lastIndexOf", {Value("")}, "n:5"},     {"substring", {num(4), num(1)}, "s:ell"},
        {"substring", {num(-2), num(2)}, "s:he"}, {"substring", {num(2)}, "s:llo"},
        {"toUpperCase", {}, "s:HELLO"},          {"toString", {}, "s:hello"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tagged(vm.call_method(hello, Value(c.method), c.args)), c.want) << c.method;
    // A missing needle is searched for as the text "undefined", which this string begins with.
    EXPECT_EQ(tagged(vm.call_method(Value("undefined here"), Value("indexOf"), {})), "n:0");
    // Only ASCII letters change case; the two bytes of the accented letter must come through
    // untouched in both directions.
    EXPECT_EQ(text(vm.call_method(Value("Ab\xC3\xA9z"), Value("toUpperCase"), {})), "AB\xC3\xA9Z");
    EXPECT_EQ(text(vm.call_method(Value("Ab\xC3\x89z"), Value("toLowerCase"), {})), "ab\xC3\x89z");

    const Value csv("a,b,,c");
    EXPECT_EQ(items(vm.call_method(csv, Value("split"), {Value(",")})), "s:a|s:b|s:|s:c");
    EXPECT_EQ(items(vm.call_method(csv, Value("split"), {Value(","), num(2)})), "s:a|s:b");
    // Without a separator, or with undefined as one, the whole string becomes the single element.
    EXPECT_EQ(items(vm.call_method(csv, Value("split"), {})), "s:a,b,,c");
    EXPECT_EQ(items(vm.call_method(csv, Value("split"), {Value{}})), "s:a,b,,c");
    // An empty separator cuts between all characters, so the commas turn into elements themselves.
    // For an empty string this leaves no element at all.
    EXPECT_EQ(items(vm.call_method(csv, Value("split"), {Value("")})), "s:a|s:,|s:b|s:,|s:,|s:c");
    EXPECT_EQ(items(vm.call_method(Value(",x,"), Value("split"), {Value(",")})), "s:|s:x|s:");
    EXPECT_EQ(items(vm.call_method(Value(""), Value("split"), {Value("")})), "");
    // Empty pieces are kept: two separators with nothing around them make three empty strings.
    EXPECT_EQ(items(vm.call_method(Value("abab"), Value("split"), {Value("ab")})), "s:|s:|s:");

    testing::internal::CaptureStderr();
    EXPECT_EQ(vm.call_method(hello, Value("reverse"), {}).type, as::kUndefined);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "avm1: String.reverse not implemented\n");
}

TEST(AsMethods, NumbersBooleansAndNothing) {
    Vm vm;
    // The radix is not used: 255 with radix 16 stays "255" instead of becoming "ff".
    EXPECT_EQ(tagged(vm.call_method(num(255), Value("toString"), {num(16)})), "s:255");
    EXPECT_EQ(tagged(vm.call_method(Value::boolean(true), Value("toString"), {})), "s:true");
    testing::internal::CaptureStderr();
    EXPECT_EQ(vm.call_method(num(1), Value("foo"), {}).type, as::kUndefined);
    // Reports are kept by type and method name, so another number with the same method prints
    // nothing, while the boolean below gets its own line. Calls on undefined and null are silent.
    vm.call_method(num(2), Value("foo"), {});
    vm.call_method(Value::boolean(false), Value("foo"), {});
    EXPECT_EQ(vm.call_method(Value{}, Value("foo"), {}).type, as::kUndefined);
    EXPECT_EQ(vm.call_method(Value::null(), Value("foo"), {}).type, as::kUndefined);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "avm1: Number.foo not implemented\navm1: Boolean.foo not implemented\n");
    EXPECT_EQ(vm.fail_count, 0);
}

TEST(AsMethods, Arrays) {
    Vm vm;
    const Value a = arr({num(1), num(2)});
    // The result of push and unshift is the new length, and pushed arguments keep their order.
    EXPECT_EQ(vm.call_method(a, Value("push"), {num(3), num(4)}).num, 4);
    EXPECT_EQ(items(a), "n:1|n:2|n:3|n:4");
    EXPECT_EQ(vm.call_method(a, Value("unshift"), {num(0)}).num, 5);
    EXPECT_EQ(vm.call_method(a, Value("pop"), {}).num, 4);
    EXPECT_EQ(vm.call_method(a, Value("shift"), {}).num, 0);
    EXPECT_EQ(items(a), "n:1|n:2|n:3");
    const Value empty = arr({});
    EXPECT_EQ(vm.call_method(empty, Value("pop"), {}).type, as::kUndefined);
    EXPECT_EQ(vm.call_method(empty, Value("shift"), {}).type, as::kUndefined);
    EXPECT_EQ(tagged(vm.call_method(empty, Value("join"), {})), "s:");

    const Value mixed = arr({num(1), Value{}, Value::null()});
    // An undefined element joins as empty text, but null is written out.
    EXPECT_EQ(text(vm.call_method(mixed, Value("join"), {})), "1,,null");
    // An undefined separator that is passed explicitly is used as the text "undefined", unlike a
    // missing one, which means a comma. The string reads 1, undefined, the empty element,
    // undefined, null.
    EXPECT_EQ(text(vm.call_method(mixed, Value("join"), {Value{}})), "1undefinedundefinednull");
    EXPECT_EQ(text(vm.call_method(mixed, Value("join"), {Value(" - ")})), "1 -  - null");
    // Here undefined is spelled out, so toString cannot simply be replaced by join.
    EXPECT_EQ(text(vm.call_method(mixed, Value("toString"), {})), "1,undefined,null");

    const Value inner = arr({num(4)});
    // The array argument is opened up and the array inside it is not: the result holds 1, 2, 3 and
    // the very same inner object.
    const Value c = vm.call_method(arr({num(1)}), Value("concat"), {num(2), arr({num(3), inner})});
    ASSERT_EQ(c.obj->items.size(), 4u);
    EXPECT_EQ(c.obj->items[3].obj, inner.obj);  // one level only

    const Value five = arr({num(0), num(1), num(2), num(3), num(4)});
    EXPECT_EQ(items(vm.call_method(five, Value("slice"), {num(-2)})), "n:3|n:4");
    EXPECT_EQ(items(vm.call_method(five, Value("slice"), {num(3), num(1)})), "");
    // A NaN start selects nothing; it is not treated as 0, which would give all five elements.
    EXPECT_EQ(items(vm.call_method(five, Value("slice"), {num(NAN)})), "");
    EXPECT_EQ(items(vm.call_method(five, Value("slice"), {num(1), num(-1)})), "n:1|n:2|n:3");
    // A start before the beginning is clamped to 0 and the end 1.9 is cut to 1, leaving one
    // element.
    EXPECT_EQ(items(vm.call_method(five, Value("slice"), {num(-99), num(1.9)})), "n:0");
    EXPECT_EQ(items(vm.call_method(five, Value("slice"), {})), "n:0|n:1|n:2|n:3|n:4");

    testing::internal::CaptureStderr();
    // Unlike strings, numbers and clips, arrays and plain objects treat an unknown method as a
    // failure, which is why fail_count reaches 2.
    EXPECT_EQ(vm.call_method(five, Value("reverse"), {}).type, as::kUndefined);
    vm.call_method(Value::object(as::make_object()), Value("nothing"), {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "avm1: method reverse not found\navm1: method nothing not found\n");
    EXPECT_EQ(vm.fail_count, 2);
}

TEST(AsMethods, Sort) {
    Vm vm;
    auto sorted = [&](std::vector<Value> v, std::vector<Value> args) {
        const Value a = arr(std::move(v));
        const Value r = vm.call_method(a, Value("sort"), args);
        EXPECT_EQ(r.obj, a.obj);  // in place, giving the array
        return items(a);
    };
    EXPECT_EQ(sorted({Value("b"), Value("A"), Value("a")}, {}), "s:A|s:a|s:b");
    EXPECT_EQ(sorted({Value("b"), Value("A"), Value("a")}, {num(1)}), "s:A|s:a|s:b");
    EXPECT_EQ(sorted({Value("b"), Value("a"), Value("A")}, {num(1)}), "s:a|s:A|s:b");  // stable
    // Numbers are compared as text by default, which puts 10 before 9; the flag 16 on the next
    // line compares them as numbers.
    EXPECT_EQ(sorted({num(10), num(9), num(1)}, {}), "n:1|n:10|n:9");
    EXPECT_EQ(sorted({num(10), num(9), num(1)}, {num(16)}), "n:1|n:9|n:10");
    // The extra bits 2 and 4 must change nothing: the order stays ascending and the same array is
    // returned.
    EXPECT_EQ(sorted({num(10), num(9), num(1)}, {num(16 | 2 | 4)}), "n:1|n:9|n:10");
    EXPECT_EQ(sorted({Value{}, Value("u"), num(1)}, {}), "n:1|s:u|u:undefined");
    // NaN under numeric order is neither smaller nor greater: the sort still ends and keeps every element.
    const std::string nan_sorted = sorted({num(3), Value("x"), num(1), Value("y"), num(2)}, {num(16)});
    // Only the number of elements is checked, since comparisons with NaN leave no order to rely
    // on. Four bars mean five elements.
    EXPECT_EQ(std::count(nan_sorted.begin(), nan_sorted.end(), '|'), 4);

    // Script comparators: descending; always 0 (the order stays); and one that answers at random.
    AsAsm a;
    // Computes y - x, which is positive when y is larger and so moves larger values to the front.
    a.function("", {"x", "y"}, [](AsAsm& b) { b.get("y").get("x").op(op::kSubtract).op(op::kReturn); });
    a.function("", {"x", "y"}, [](AsAsm& b) { b.push(0).op(op::kReturn); });
    a.function("", {"x", "y"}, [](AsAsm& b) {
        // The answer depends on a global call counter and not on x and y, so the same pair can
        // compare differently each time.
        b.push("n").get("n").op(op::kIncrement).op(op::kSetVariable);
        b.get("n").push(3).op(op::kModulo).push(1).op(op::kSubtract).op(op::kReturn);  // -1, 0, 1, -1, ...
    });
    // Elements are taken from the top of the stack, so the function defined last becomes item 0.
    // The unpacking below relies on this reversed order.
    a.push(3).op(op::kInitArray).op(op::kReturn);
    const Program p(a);
    const Value fns = p.run(vm);
    const Value wobbly = fns.obj->items[0], zero = fns.obj->items[1], desc = fns.obj->items[2];
    EXPECT_EQ(sorted({num(1), num(3), num(2)}, {desc}), "n:3|n:2|n:1");
    // A comparator takes precedence over the flags: numeric order would give 1, 2, 3, but answers
    // of 0 keep the input order.
    EXPECT_EQ(sorted({num(2), num(1), num(3)}, {zero, num(16)}), "n:2|n:1|n:3");
    // The counter needs a number to start from; incrementing undefined would give NaN, and it
    // would stay NaN on every call.
    vm.global->put("n", num(0));
    std::vector<Value> many;
    // Many elements with plenty of repeats give contradictory answers room to do harm. An
    // algorithm that needs a consistent order, such as std::sort, may then run out of bounds, so
    // the sort must end with all 200 elements present.
    for (int i = 0; i < 200; ++i) many.push_back(num(i % 17));
    const std::string w = sorted(many, {wobbly});
    EXPECT_EQ(std::count(w.begin(), w.end(), '|'), 199);
}

TEST(AsMethods, Dispatch) {
    RecordingHost host;
    host.methods = {"gotoAndStop"};
    host.call_result = Value("host result");
    auto clip = host.clip();
    Vm vm;
    // A script function member is called with the object as this.
    AsAsm a;
    // Returns this.tag + x, so the text shows which object was bound: "T1" for o, and "undefined2"
    // when this is undefined.
    a.function("", {"x"}, [](AsAsm& b) { b.get("this").push("tag").op(op::kGetMember).get("x").op(op::kAdd2).op(op::kReturn); });
    a.op(op::kReturn);
    const Program p(a);
    const Value fn = p.run(vm);
    auto o = as::make_object();
    o->put("tag", Value("T"));
    o->put("f", fn);
    EXPECT_EQ(text(vm.call_method(Value::object(o), Value("f"), {Value("1")})), "T1");
    // The name undefined calls the object itself with this undefined.
    EXPECT_EQ(text(vm.call_method(fn, Value{}, {Value("2")})), "undefined2");
    EXPECT_EQ(text(vm.call_method(fn, Value(""), {Value("3")})), "undefined3");

    // Clips: the host's methods, then the unprovided ones are reported once, others are silent.
    EXPECT_EQ(text(vm.call_method(Value::object(clip), Value("gotoAndStop"), {num(2)})), "host result");
    testing::internal::CaptureStderr();
    EXPECT_EQ(vm.call_method(Value::object(clip), Value("hitTest"), {}).type, as::kUndefined);
    vm.call_method(Value::object(clip), Value("hitTest"), {});
    // Neither offered by the host nor on the list of known clip methods, so nothing is printed.
    vm.call_method(Value::object(clip), Value("somethingElse"), {});
    clip->host = nullptr;
    vm.call_method(Value::object(clip), Value("getBounds"), {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "avm1: MovieClip.hitTest not implemented\navm1: MovieClip.getBounds not implemented\n");
    EXPECT_EQ(vm.fail_count, 0);
    // A clip's own function member comes before the host.
    clip->host = &host;
    clip->put("gotoAndStop", fn);
    EXPECT_EQ(text(vm.call_method(Value::object(clip), Value("gotoAndStop"), {Value("4")})), "undefined4");
}

TEST(AsGlobals, MathAndConversions) {
    Vm vm;
    // Looks a name up in Math if it starts with "Math." and among the globals otherwise, then
    // calls it with undefined as this. The result of find is dereferenced unchecked, so each name
    // in the table must exist.
    auto call = [&](const char* path, std::vector<Value> args) {
        Value f;
        std::string name = path;
        if (name.rfind("Math.", 0) == 0)
            f = *vm.global->find("Math")->obj->find(name.substr(5));
        else
            f = *vm.global->find(name);
        return vm.call(f, Value{}, args);
    };
    // Math.min and Math.max look at two arguments at most, so max(1, 5, 9) is 5, and a NaN in
    // second place is passed over. Halves round upward, making -2.5 into -2. Math.random must give
    // a constant 0.5, which keeps runs repeatable.
    struct Case {
        const char* fn;
        // A missing argument differs from a NaN one: parseInt("010") is decimal 10, but with NaN
        // as radix the leading zero selects octal and gives 8.
        std::vector<Value> args;
        const char* want;
    } cases[] = {
        {"Math.min", {num(3)}, "n:3"},          {"Math.min", {}, "n:NaN"},          {"Math.min", {num(2), num(NAN)}, "n:2"},
        {"Math.max", {num(1), num(5), num(9)}, "n:5"}, {"Math.round", {num(-2.5)}, "n:-2"}, {"Math.round", {num(2.5)}, "n:3"},
        {"Math.random", {}, "n:0.5"},           {"Math.floor", {Value("2.7")}, "n:2"}, {"Math.abs", {num(-4)}, "n:4"},
        {"Math.pow", {num(2), num(10)}, "n:1024"}, {"Math.atan2", {num(0), num(-1)}, "n:3.14159265358979"},
        {"int", {Value("7.9")}, "n:7"},         {"int", {Value("x")}, "n:0"},        {"int", {num(-7.9)}, "n:-7"},
        {"int", {num(-INFINITY)}, "n:-Infinity"}, {"int", {}, "n:0"},
        {"parseInt", {Value("12px")}, "n:12"},  {"parseInt", {Value("px")}, "n:NaN"},
        {"parseInt", {Value("ff"), num(16)}, "n:255"}, {"parseInt", {Value("010")}, "n:10"},
        {"parseInt", {Value("010"), num(NAN)}, "n:8"}, {"parseInt", {Value("0x1f"), num(16)}, "n:31"},
        {"parseInt", {Value(" -42")}, "n:-42"}, {"parseInt", {Value("5"), num(99)}, "n:NaN"},
        {"parseInt", {}, "n:NaN"},
        {"parseFloat", {Value("3.5e2x")}, "n:350"}, {"parseFloat", {Value("")}, "n:NaN"},
        {"Array", {num(3)}, "o:3"},             {"Boolean", {Value("0")}, "b:true"}, {"Boolean", {}, "b:false"},
        {"String", {}, "s:"},                   {"String", {num(2)}, "s:2"},         {"Number", {}, "n:NaN"},
        {"Number", {Value("0x10")}, "n:16"},   {"isNaN", {}, "b:true"},             {"isNaN", {Value("1")}, "b:false"},
        {"ASSetPropFlags", {num(1)}, "u:undefined"}, {"MovieClip", {}, "u:undefined"}, {"Object", {}, "o:[object Object]"},
    };
    for (const Case& c : cases) EXPECT_EQ(tagged(call(c.fn, c.args)), c.want) << c.fn;
    EXPECT_EQ(vm.global->find("Math")->obj->find("PI")->num, M_PI);
    // The global object's own properties in their order.
    std::vector<std::string> names;
    for (const auto& [n, v] : vm.global->props) names.push_back(n);
    // Iteration follows the order of insertion, so adding, removing or moving a global means
    // changing this list too.
    EXPECT_EQ(names, (std::vector<std::string>{"Math", "Array", "Object", "ASSetPropFlags", "MovieClip", "Number",
                                               "String", "Boolean", "int", "isNaN", "parseInt", "parseFloat"}));
}

TEST(AsGlobals, RegisterClass) {
    Vm vm;
    const Value reg = *vm.global->find("Object")->obj->find("registerClass");
    EXPECT_FALSE(vm.call(reg, Value{}, {}).b);
    const Value f1 = Value::object(as::make_native(nullptr)), f2 = Value::object(as::make_native(nullptr));
    EXPECT_TRUE(vm.call(reg, Value{}, {Value("a"), f1}).b);
    EXPECT_TRUE(vm.call(reg, Value{}, {Value("b")}).b);
    // Registering a name again replaces its class in place: there are still two entries and "a"
    // stays first.
    EXPECT_TRUE(vm.call(reg, Value{}, {Value("a"), f2}).b);
    ASSERT_EQ(vm.classes.size(), 2u);
    EXPECT_EQ(vm.classes[0].first, "a");
    ASSERT_NE(vm.class_of("a"), nullptr);
    EXPECT_EQ(vm.class_of("a")->obj, f2.obj);
    // A name registered without a class has an entry holding undefined, whereas a name that was
    // never registered gives a null pointer.
    EXPECT_EQ(vm.class_of("b")->type, as::kUndefined);
    EXPECT_EQ(vm.class_of("c"), nullptr);
    EXPECT_EQ(vm.call(f1, Value{}, {}).type, as::kUndefined);  // a native without a callable
}

}  // namespace
