/*
 * Runs single operators through small assembled programs and compares the tagged result, so both
 * value and type are pinned. A table row names an opcode and its operands, each operand being a
 * function that emits the code pushing it; apply puts them together and runs them on a new
 * machine. The last test loops in bytecode instead, to reach the limit on string length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "as_script.h"

namespace {

using namespace vl::test;
using vl::as::Value;
using vl::as::Vm;

// An operand is whatever pushes it.
using Operand = std::function<void(AsAsm&)>;
Operand N(double x) {
    return [x](AsAsm& a) { a.push(x); };
}
Operand S(const char* s) {
    return [s](AsAsm& a) { a.push(s); };
}
const Operand U = [](AsAsm& a) { a.push_undef(); };
const Operand L = [](AsAsm& a) { a.push_null(); };
const Operand T = [](AsAsm& a) { a.push(true); };
// Pushes the argument count 0 and the class name, then creates the object. Each use emits its own
// creation, so comparing O with O compares two different objects and gives false.
const Operand O = [](AsAsm& a) { a.push(0).push("Object").op(op::kNewObject); };
// The first element is pushed last, just below the count, because the array is filled from the top
// of the stack.
const Operand A12 = [](AsAsm& a) { a.push(2).push(1).push(2).op(op::kInitArray); };  // [1, 2]

std::string apply(uint8_t code, const Operand& x, const Operand& y) {
    AsAsm a;
    x(a);
    // Unary operators pass nullptr, which makes an empty function; calling that would throw. The
    // first operand is pushed first and is the left one: 5 and "2" under kSubtract give 3.
    if (y) y(a);
    a.op(code).op(op::kReturn);
    const Program p(a);
    Vm vm;
    return tagged(p.run(vm));
}

TEST(AsOperators, BinaryTable) {
    const double inf = INFINITY;
    // The older and newer forms of an operator differ: kAdd turns "1" and "2" into 3, while kAdd2
    // joins them to "12". Likewise kLess answers false for an undefined operand, where kLess2
    // answers undefined for text that is no number.
    struct Case {
        uint8_t code;
        // Two strings compare as text, so "10" is less than "9", but with a number on one side the
        // comparison is numeric. Null adds as 0 and yet does not equal 0.
        Operand a, b;
        // Bit operators work on 32 bits: 4294967296 wraps to 0 and a shift by 33 acts as a shift
        // by 1. For the unsigned shift, -16 is read as 4294967280, and two places right give
        // 1073741820. The remainder takes the sign of the left operand.
        const char* want;
    } cases[] = {
        {op::kAdd, S("1"), S("2"), "n:3"},            {op::kAdd2, S("1"), S("2"), "s:12"},
        {op::kAdd2, N(1), T, "n:2"},                  {op::kAdd2, O, N(1), "s:[object Object]1"},
        {op::kAdd2, A12, S("x"), "s:1,2x"},           {op::kAdd2, U, N(1), "n:NaN"},
        {op::kAdd2, L, N(1), "n:1"},                  {op::kSubtract, N(5), S("2"), "n:3"},
        {op::kMultiply, N(2), S("0x10"), "n:32"},     {op::kDivide, N(1), N(0), "n:Infinity"},
        {op::kDivide, N(-1), N(0), "n:-Infinity"},    {op::kDivide, N(0), N(0), "n:NaN"},
        {op::kModulo, N(-7), N(3), "n:-1"},           {op::kModulo, N(7), N(-3), "n:1"},
        {op::kModulo, N(5), N(0), "n:NaN"},           {op::kModulo, N(inf), N(2), "n:NaN"},
        {op::kModulo, N(5.5), N(inf), "n:5.5"},       {op::kModulo, N(5.5), N(2), "n:1.5"},
        {op::kLess2, S("10"), S("9"), "b:true"},      {op::kLess2, N(10), S("9"), "b:false"},
        {op::kLess2, S("x"), N(1), "u:undefined"},    {op::kGreater, S("x"), N(1), "u:undefined"},
        {op::kGreater, N(2), N(1), "b:true"},         {op::kGreater, S("a"), S("b"), "b:false"},
        {op::kLess, U, N(1), "b:false"},              {op::kLess, S("1"), N(2), "b:true"},
        {op::kEquals, U, U, "b:false"},               {op::kEquals2, U, U, "b:true"},
        {op::kEquals2, U, L, "b:true"},               {op::kEquals2, L, N(0), "b:false"},
        {op::kEquals2, S("1"), N(1), "b:true"},       {op::kEquals2, T, N(1), "b:true"},
        {op::kEquals2, O, O, "b:false"},              {op::kEquals2, O, S("[object Object]"), "b:false"},
        {op::kEquals, S("1"), N(1), "b:true"},        {op::kStrictEquals, N(1), S("1"), "b:false"},
        {op::kStrictEquals, N(NAN), N(NAN), "b:false"}, {op::kStrictEquals, S("a"), S("a"), "b:true"},
        {op::kStringEquals, N(1), S("1"), "b:true"},  {op::kStringEquals, U, S("undefined"), "b:true"},
        {op::kStringAdd, N(1), N(2), "s:12"},         {op::kAnd, S("0"), N(1), "b:true"},
        {op::kAnd, N(2), N(0), "b:false"},            {op::kOr, N(0), S(""), "b:false"},
        {op::kOr, N(0), O, "b:true"},
        {op::kBitOr, N(4294967296.0), N(0), "n:0"},  {op::kBitURShift, N(-1), N(0), "n:4294967295"},
        {op::kBitRShift, N(-8), N(1), "n:-4"},       {op::kBitLShift, N(1), N(33), "n:2"},
        {op::kBitLShift, N(1), N(31), "n:-2147483648"}, {op::kBitAnd, N(inf), N(-1), "n:0"},
        {op::kBitXor, N(5), N(-1), "n:-6"},          {op::kBitOr, N(-2.9), S("1"), "n:-1"},
        {op::kBitURShift, N(-16), N(2), "n:1073741820"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apply(c.code, c.a, c.b), c.want) << "opcode 0x" << std::hex << int(c.code);
}

TEST(AsOperators, UnaryTable) {
    // Lengths are in bytes, and a number is measured by its text, so 123 gives 3. Any non-empty
    // string is true, hence kNot of "false" is false.
    struct Case {
        uint8_t code;
        Operand a;
        const char* want;
    } cases[] = {
        {op::kStringLength, S("\xC3\xA9"), "n:2"}, {op::kStringLength, N(123), "n:3"},
        {op::kToInteger, N(-2.7), "n:-2"},         {op::kToInteger, N(NAN), "n:0"},
        {op::kToInteger, N(-INFINITY), "n:-Infinity"}, {op::kToNumber, S(" 7 "), "n:7"},
        {op::kToString, N(-0.0), "s:-0"},          {op::kNot, S("false"), "b:false"},
        {op::kNot, N(0), "b:true"},                {op::kIncrement, S("1"), "n:2"},
        {op::kDecrement, U, "n:NaN"},              {op::kTypeOf, L, "s:null"},
        {op::kTypeOf, U, "s:undefined"},           {op::kTypeOf, A12, "s:object"},
        {op::kTypeOf, T, "s:boolean"},             {op::kTypeOf, S(""), "s:string"},
        {op::kTypeOf, [](AsAsm& a) { a.get("Math").push("floor").op(op::kGetMember); }, "s:function"},
        {op::kTypeOf, [](AsAsm& a) { a.function("", {}, [](AsAsm&) {}); }, "s:function"},
    };
    for (const Case& c : cases) EXPECT_EQ(apply(c.code, c.a, nullptr), c.want) << "opcode 0x" << std::hex << int(c.code);
    // On an empty stack: TypeOf gives "undefined".
    EXPECT_EQ(apply(op::kTypeOf, [](AsAsm&) {}, nullptr), "s:undefined");

    RecordingHost host;
    Vm vm;
    // A clip passed to run becomes this, and kTypeOf tells it apart from other objects, which
    // answer "object".
    const Program p(AsAsm().get("this").op(op::kTypeOf).op(op::kReturn));
    EXPECT_EQ(text(p.run(vm, host.clip())), "movieclip");
}

TEST(AsOperators, ConcatenationIsBounded) {
    // s = "x"; loop: s = s + s; a doubling string meets the size bound instead of exhausting memory.
    AsAsm a;
    a.push("s").push("x").op(op::kSetVariable);
    // The name pushed first waits under the two copies of s until kSetVariable takes it together
    // with their sum. The length doubles on each pass: 1, 2, 4, 8.
    a.label("top").push("s").get("s").get("s").op(op::kAdd2).op(op::kSetVariable);
    // The loop has no counter and repeats as long as s is a string, so without the bound it would
    // never leave.
    a.get("s").op(op::kTypeOf).push("string").op(op::kStringEquals).jump_if("top");
    a.get("s").op(op::kReturn);
    const Program p(a);
    Vm vm;
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.run(vm).type, vl::as::kUndefined);
    // Exactly one line is expected, so reaching the bound must not be followed by further
    // messages.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "avm1: string too long\n");
}

}  // namespace
