/*
 * Checks the script machine's values: conversion to number, boolean and string, property storage,
 * comparison, and the release of linked objects. Most tests build values directly with three small
 * helpers and compare the result of a single call, often from a table whose failure message prints
 * the value. Clip conversion needs a RecordingHost to answer for the clip. Byte code runs only in
 * the test of cycles, because it is the end of the machine that frees them.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "as_script.h"
#include "ui/as_machine.h"
#include "ui/as_ops.h"

namespace {

using namespace vl::as;
using vl::test::RecordingHost;

Value arr(std::vector<Value> items) { return Value::object(make_array(std::move(items))); }
Value num(double x) { return Value::number(x); }
Value str(const char* s) { return Value(s); }

// A string must be a number as a whole: surrounding white space is skipped, but "12px" gives NaN,
// as do empty and blank strings. A bare "0x" is 0 while "0xZZ" is NaN. Hex digits beyond 64 bits
// saturate at the largest signed value. Undefined is NaN but null is 0.
TEST(AsValue, ToNumber) {
    struct Case {
        Value v;
        double want;  // NaN compares by isnan
    } cases[] = {
        {Value{}, NAN},          {Value::null(), 0},      {Value::boolean(true), 1}, {Value::boolean(false), 0},
        {num(-2.5), -2.5},       {str(""), NAN},          {str(" \t\r\n12 \n"), 12}, {str("0x1A"), 26},
        {str("0X"), 0},          {str("0x"), 0},          {str("0xZZ"), NAN},        {str("12px"), NAN},
        {str("1e3"), 1000},      {str("Infinity"), INFINITY}, {str("-inf"), -INFINITY}, {str("   "), NAN},
        {str(".5"), 0.5},        {str("-0x10"), -16},     {str("1,5"), NAN},         {str("0x7FFFFFFFFFFFFFFFFF"), 9223372036854775807.0},
        {arr({}), NAN},          {Value::object(make_object()), NAN},
    };
    for (const Case& c : cases) {
        const double got = to_number(c.v);
        // NaN is not equal to itself, so EXPECT_EQ could never pass for it.
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(got)) << to_string(c.v);
        else
            EXPECT_EQ(got, c.want) << to_string(c.v);
    }
}

TEST(AsValue, ToNumberIgnoresTheProcessLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = old ? old : "C";
    // A failed setlocale changes nothing, so the skip has no locale to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(to_number(str("2.5")), 2.5);
    EXPECT_EQ(to_string(num(2.5)), "2.5");
    // The locale belongs to the whole process. The checks above are EXPECT, not ASSERT, so a
    // failure still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(AsValue, ToBooleanAndToString) {
    // Only the length of a string counts, not what it spells.
    EXPECT_TRUE(to_bool(str("0")));
    EXPECT_TRUE(to_bool(str("false")));
    EXPECT_FALSE(to_bool(str("")));
    EXPECT_FALSE(to_bool(num(NAN)));
    EXPECT_FALSE(to_bool(num(-0.0)));
    EXPECT_TRUE(to_bool(arr({})));
    EXPECT_FALSE(to_bool(Value::null()));
    EXPECT_FALSE(to_bool(Value{}));

    // Numbers get at most 15 significant digits and switch to an exponent from 1e15 up, so 1e14 is
    // still written out. Nested arrays join into one flat list, and negative zero keeps its sign.
    struct Case {
        Value v;
        const char* want;
    } cases[] = {
        {Value{}, "undefined"},  {Value::null(), "null"},     {Value::boolean(true), "true"},
        {num(5), "5"},           {num(-0.0), "-0"},           {num(1e15), "1e+15"},
        {num(2.5), "2.5"},       {num(1.0 / 3), "0.333333333333333"}, {num(0.1), "0.1"},
        {num(1e14), "100000000000000"}, {num(-123456789012345), "-123456789012345"},
        {num(NAN), "NaN"},       {num(INFINITY), "Infinity"}, {num(-INFINITY), "-Infinity"},
        {num(1e-7), "1e-07"},    {num(123456.7), "123456.7"},
        {arr({num(1), arr({num(2), num(3)}), Value{}}), "1,2,3,undefined"},
        {arr({}), ""},
        {Value::object(make_native(nullptr)), "[type Function]"},
        {Value::object(make_object()), "[object Object]"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(c.v), c.want) << c.want;
}

TEST(AsValue, ClipsConvertThroughTheirTarget) {
    RecordingHost host;
    auto clip = host.clip();
    EXPECT_EQ(to_string(Value::object(clip)), "[object Object]");  // the host does not answer
    host.props["_target"] = str("/menu/btn");
    EXPECT_EQ(to_string(Value::object(clip)), "/menu/btn");
    // A clip without a host must fall back to the plain object text, not ask through the null
    // pointer.
    clip->host = nullptr;
    EXPECT_EQ(to_string(Value::object(clip)), "[object Object]");
}

TEST(AsValue, PropertiesKeepTheirPlace) {
    auto o = make_object();
    o->put("a", num(1));
    o->put("b", num(2));
    o->put("a", num(3));
    ASSERT_EQ(o->props.size(), 2u);
    EXPECT_EQ(o->props[0].first, "a");
    EXPECT_EQ(o->props[0].second.num, 3);
    EXPECT_EQ(o->props[1].first, "b");
    auto proto = make_object();
    proto->put("c", num(4));
    o->proto = proto;
    EXPECT_EQ(o->find("c"), nullptr);  // own properties only
    EXPECT_NE(o->find("b"), nullptr);
    // A null pointer becomes the null value, so no value of object type is made from it.
    EXPECT_EQ(Value::object(nullptr).type, kNull);
    EXPECT_EQ(Value("x").type, kString);
}

// A self-containing array would convert forever, and a deeply nested one would exhaust the stack.
TEST(AsValue, CyclicAndDeepArraysConvert) {
    auto a = make_array({num(1)});
    // The inner reference to the array being converted yields empty text, which leaves the two
    // commas side by side.
    a->items.push_back(Value::object(a));
    a->items.push_back(num(2));
    EXPECT_EQ(to_string(Value::object(a)), "1,,2");
    a->items.clear();  // break the cycle

    Value deep = num(7);
    // Too deep a nesting gives empty text for the whole value, not a partial result. The two loops
    // place the bound somewhere between 100 and 5000 levels.
    for (int i = 0; i < 5000; ++i) deep = arr({deep});
    EXPECT_EQ(to_string(deep), "");  // beyond the nesting bound
    Value shallow = num(7);
    for (int i = 0; i < 100; ++i) shallow = arr({shallow});
    EXPECT_EQ(to_string(shallow), "7");
}

TEST(AsValue, LongChainsAreReleasedWithoutRecursion) {
    // A chain of 200,000 objects, linked alternately through an array element and a prototype: freeing
    // it must not recurse once per link.
    std::shared_ptr<Object> chain = make_object();
    for (int i = 0; i < 200000; ++i) {
        std::shared_ptr<Object> next = i % 2 ? make_array({Value::object(chain)}) : make_object();
        if (i % 2 == 0) next->proto = chain;
        chain = std::move(next);
    }
    std::weak_ptr<Object> watch = chain;
    // Drops the only strong reference to the head, so the whole chain goes here. A release that
    // recursed per link could overflow the stack and crash, not just fail the check below.
    chain.reset();
    EXPECT_TRUE(watch.expired());
}

// A function and its prototype, a scope object and the closure made in it, an object that holds itself:
// cycles that reference counting alone never frees (the leak checker reports what is left).
TEST(AsValue, MachineReleasesTheCyclesItMade) {
    using namespace vl::test;
    std::weak_ptr<Object> f, g;
    {
        AsAsm a;
        // The cycle comes from the call, not the definition: running f makes a scope that holds
        // inner, and inner holds that scope. So the program must call f below.
        a.push("f").function("", {}, [](AsAsm& b) {
            b.push("inner").function("", {}, [](AsAsm&) {}).op(op::kDefineLocal);
        });
        a.op(op::kSetVariable);
        a.push(0).push("f").op(op::kCallFunction).op(op::kPop);
        a.get("f").push("prototype").op(op::kGetMember).op(op::kPop);
        a.push("g").push(0).push("Object").op(op::kNewObject).op(op::kSetVariable);
        a.get("g").push("me").get("g").op(op::kSetMember);
        const Program p(a);
        Vm vm;
        p.run(vm);
        // Must stop the test here: after a failed run the lookups below could return null and be
        // dereferenced.
        ASSERT_TRUE(vm.error.empty()) << vm.error;
        f = vm.global->find("f")->obj;
        g = vm.global->find("g")->obj;
        ASSERT_NE(f.lock()->find("prototype"), nullptr);
    }
    EXPECT_TRUE(f.expired());
    EXPECT_TRUE(g.expired());

    // A function a host kept beyond its machine is emptied: calling it later runs nothing.
    Value kept;
    {
        AsAsm a;
        a.function("", {}, [](AsAsm& b) { b.push("ran").op(op::kReturn); }).op(op::kReturn);
        const Program p(a);
        Vm vm;
        // The value outlives both the machine and the program whose strings its code refers to, so
        // running it later would read released memory.
        kept = p.run(vm);
        EXPECT_EQ(to_string(vm.call(kept, Value{}, {})), "ran");
    }
    Vm other;
    EXPECT_EQ(other.call(kept, Value{}, {}).type, kUndefined);
}

TEST(AsOps, LessAndLooseEquality) {
    auto o1 = Value::object(make_object()), o2 = Value::object(make_object());
    // Two strings compare as text, so "10" comes before "9". With a number on either side both
    // become numbers, and if one is NaN the answer is undefined, not false.
    EXPECT_TRUE(less(str("10"), str("9")).b);
    EXPECT_FALSE(less(num(10), str("9")).b);
    EXPECT_EQ(less(str("x"), num(1)).type, kUndefined);
    EXPECT_EQ(less(Value{}, num(1)).type, kUndefined);
    EXPECT_TRUE(less(str("ab"), str("abc")).b);
    EXPECT_FALSE(less(str("abc"), str("abc")).b);
    EXPECT_TRUE(less(str("a"), str("\xC3\xA9")).b);  // bytes compare unsigned

    // Null equals undefined but not 0, and an empty string is not 0 because it converts to NaN.
    // Objects compare by identity and are not turned into text to match a string.
    struct Case {
        Value a, b;
        bool eq;
    } cases[] = {
        {Value{}, Value::null(), true},  {Value::null(), num(0), false}, {str("1"), num(1), true},
        {Value::boolean(true), num(1), true}, {o1, o2, false},           {o1, o1, true},
        {o1, str("[object Object]"), false}, {num(NAN), num(NAN), false}, {num(0), num(-0.0), true},
        {Value{}, Value{}, true},       {str(""), num(0), false},         {Value::boolean(false), str("0"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(loose_eq(c.a, c.b), c.eq) << to_string(c.a) << " == " << to_string(c.b);
    EXPECT_FALSE(strict_eq(num(1), str("1")));
    EXPECT_TRUE(strict_eq(str("1"), str("1")));

    // The value is cut toward zero to 64 bits and the low 32 bits are kept: 4294967296 is 2^32,
    // which leaves 0, and 2^31 wraps to the lowest int. Infinity gives 0 and does not saturate.
    EXPECT_EQ(to_int32(4294967296.0), 0);
    EXPECT_EQ(to_int32(-1), -1);
    EXPECT_EQ(to_int32(INFINITY), 0);
    EXPECT_EQ(to_int32(2147483648.0), -2147483647 - 1);
    EXPECT_EQ(to_int32(1e300), -1);  // saturates at the 64-bit limit, whose low 32 bits are all ones
    EXPECT_EQ(to_int32(-3.9), -3);
}

}  // namespace
