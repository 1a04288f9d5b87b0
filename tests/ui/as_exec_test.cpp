#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "as_script.h"

namespace {

using namespace vl::test;
using vl::as::Value;
using vl::as::Vm;
namespace as = vl::as;

// Runs the program on a fresh machine (or the given one) and answers its result.
Value eval(const AsAsm& a, Vm* machine = nullptr, const std::shared_ptr<as::Object>& clip = nullptr) {
    static std::vector<std::unique_ptr<Program>> keep;  // functions may outlive the call
    keep.push_back(std::make_unique<Program>(a));
    if (machine) return keep.back()->run(*machine, clip);
    Vm vm;
    return keep.back()->run(vm, clip);
}

Bytes f64(double x) {
    Bytes b(8);
    std::memcpy(b.data(), &x, 8);
    return b;
}

TEST(AsExec, EmptyBlocksAndReturn) {
    Vm vm;
    EXPECT_EQ(eval(AsAsm{}, &vm).type, as::kUndefined);
    EXPECT_EQ(vm.exec_depth, 0u);
    EXPECT_EQ(vm.actions, 0u);
    EXPECT_EQ(eval(AsAsm().op(op::kEnd).push(1).op(op::kReturn), &vm).type, as::kUndefined);
    EXPECT_EQ(eval(AsAsm().op(op::kReturn), &vm).type, as::kUndefined);
    EXPECT_EQ(eval(AsAsm().push(7).push(8).op(op::kReturn).push(9), &vm).num, 8);
    // exec over a stretch: start == end runs nothing.
    Program p(AsAsm().push(1).op(op::kReturn));
    Vm::Frame frame;
    EXPECT_EQ(vm.exec(p.code, 3, 3, frame).type, as::kUndefined);
    EXPECT_TRUE(frame.stack.empty());
    EXPECT_EQ(vm.exec_depth, 0u);
    EXPECT_TRUE(vm.error.empty());
}

TEST(AsExec, RefusedActions) {
    struct Case {
        AsAsm code;
        const char* message;
    } cases[] = {
        {AsAsm().op(op::kConstantPool, {1, 0, 0, 0}).push(1).op(op::kReturn), "opcode 0x88 at 0 not implemented"},
        {AsAsm().push(1).op(op::kPop).op(op::kPop).op(op::kPop).op(op::kPop).op(op::kRandomNumber),
         "opcode 0x30 at 12 not implemented"},
        {AsAsm().op(op::kWith, {0, 0}), "opcode 0x94 at 0 not implemented"},
        {AsAsm().op(0xA0, {}), "opcode 0xa0 at 0 not implemented"},
        {AsAsm().push(5).push_raw({10, 1}), "push type 10"},
    };
    for (Case& c : cases) {
        Vm vm;
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval(c.code, &vm).type, as::kUndefined);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(vm.error, c.message);
        EXPECT_EQ(err, std::string("avm1: ") + c.message + "\n");
        EXPECT_EQ(vm.exec_depth, 0u);
    }
    // Actions before a refused one took effect; entries pushed before a bad Push entry stay.
    Vm vm;
    testing::internal::CaptureStderr();
    eval(AsAsm().push("x").push(3).op(op::kSetVariable).op(0x30).push("y").push(1).op(op::kSetVariable), &vm);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vm.global->find("x")->num, 3);
    EXPECT_EQ(vm.global->find("y"), nullptr);
}

TEST(AsExec, PushEntries) {
    AsAsm a;
    a.str("s0");
    a.str("s1");
    a.str("s2");
    a.str("fourth");
    // i32 42, string 3, string 3 by a u8 index, string 2, null, undefined, true, false
    Bytes e{7, 42, 0, 0, 0, 0, 3, 0, 8, 3, 9, 2, 0, 2, 3, 5, 7, 5, 0};
    a.push_raw(e);
    Bytes more{6};
    const Bytes x = f64(1.5);
    more.insert(more.end(), x.begin(), x.end());
    more.insert(more.end(), {1, 0, 0, 0xC0, 0x3F, 0, 4, 0, 9, 4, 0});  // f32 1.5, string 4 (the table's size) twice
    a.push_raw(more);
    a.push_reg(200);
    a.push(3).op(op::kInitArray).op(op::kReturn);
    Vm vm;
    // The array holds the last three pushed; look at them, then at the rest of the stack by a second run.
    const Value last = eval(a, &vm);
    ASSERT_TRUE(last.is(as::kArray));
    ASSERT_EQ(last.obj->items.size(), 3u);
    EXPECT_EQ(last.obj->items[0].type, as::kUndefined);  // register 200 of 4
    EXPECT_EQ(tagged(last.obj->items[1]), "s:");         // index equal to the table's size
    EXPECT_EQ(tagged(last.obj->items[2]), "s:");

    AsAsm b;
    b.str("s0");
    b.str("s1");
    b.str("s2");
    b.str("fourth");
    b.push_raw(e).push_raw(more);
    b.push(20).op(op::kInitArray).op(op::kReturn);
    const Value all = eval(b, &vm);
    std::vector<std::string> got;
    for (const Value& v : all.obj->items) got.push_back(tagged(v));
    // Popped order: the last pushed first.
    EXPECT_EQ(got, (std::vector<std::string>{"s:", "s:", "n:1.5", "n:1.5", "b:false", "b:true", "u:undefined",
                                             "l:null", "s:s2", "s:fourth", "s:fourth", "n:42"}));
}

TEST(AsExec, RegistersAndStack) {
    Vm vm;
    // StoreRegister 10 on 4 registers grows the file and keeps the stack.
    EXPECT_EQ(eval(AsAsm().push(5).store(10).op(op::kPop).push_reg(10).op(op::kReturn), &vm).num, 5);
    EXPECT_EQ(eval(AsAsm().push(6).store(1).op(op::kReturn), &vm).num, 6);
    EXPECT_EQ(eval(AsAsm().store(2).push_reg(2).op(op::kReturn), &vm).type, as::kUndefined);
    EXPECT_EQ(eval(AsAsm().push(1).push(2).op(op::kStackSwap).op(op::kReturn), &vm).num, 1);
    EXPECT_EQ(eval(AsAsm().push(1).op(op::kStackSwap).op(op::kReturn), &vm).num, 1);
    EXPECT_EQ(eval(AsAsm().push(3).op(op::kPushDuplicate).op(op::kAdd2).op(op::kReturn), &vm).num, 6);
    EXPECT_EQ(eval(AsAsm().op(op::kPushDuplicate).op(op::kReturn), &vm).type, as::kUndefined);
    EXPECT_EQ(eval(AsAsm().op(op::kPop).op(op::kPop).push(4).op(op::kReturn), &vm).num, 4);
    // Operators on an empty stack see undefined: undefined + undefined as numbers.
    EXPECT_TRUE(std::isnan(eval(AsAsm().op(op::kAdd).op(op::kReturn), &vm).num));
    EXPECT_TRUE(vm.error.empty());
}

TEST(AsExec, JumpsAndConditions) {
    // r1 = 0; while (r1 < 5) r1 += 1; return r1
    AsAsm loop;
    loop.push(0).store(1).op(op::kPop);
    loop.label("top").push_reg(1).push(5).op(op::kLess2).op(op::kNot).jump_if("done");
    loop.push_reg(1).op(op::kIncrement).store(1).op(op::kPop).jump("top");
    loop.label("done").push_reg(1).op(op::kReturn);
    EXPECT_EQ(eval(loop).num, 5);

    struct Case {
        std::function<void(AsAsm&)> cond;
        bool jumps;
    } cases[] = {
        {[](AsAsm&) {}, false},                          // empty stack
        {[](AsAsm& a) { a.push("0"); }, true},           // a non-empty string
        {[](AsAsm& a) { a.push(0); }, false},
        {[](AsAsm& a) { a.push(std::nan("")); }, false},
        {[](AsAsm& a) { a.push_null(); }, false},
        {[](AsAsm& a) { a.push(0).push("Object").op(op::kNewObject); }, true},
    };
    for (const Case& c : cases) {
        AsAsm a;
        c.cond(a);
        a.jump_if("yes").push("no").op(op::kReturn).label("yes").push("yes").op(op::kReturn);
        EXPECT_EQ(text(eval(a)), c.jumps ? "yes" : "no");
    }
    // A jump below offset 0 or past the end ends the block; one into earlier bytes runs them.
    EXPECT_EQ(eval(AsAsm().op(op::kJump, {0xF0, 0xFF}).push(1).op(op::kReturn)).type, as::kUndefined);
    EXPECT_EQ(eval(AsAsm().op(op::kJump, {0x40, 0x00}).push(1).op(op::kReturn)).type, as::kUndefined);
}

// A Jump to itself runs until the budget of the run is spent: 49,999,999 actions, then "step limit".
TEST(AsExec, StepLimit) {
    Vm vm;
    testing::internal::CaptureStderr();
    EXPECT_EQ(eval(AsAsm().label("l").jump("l"), &vm).type, as::kUndefined);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "avm1: step limit\n");
    EXPECT_EQ(vm.actions, 50'000'000u);  // the refused action is counted, not executed
    EXPECT_EQ(vm.error, "step limit");
    // The next run has a fresh budget.
    EXPECT_EQ(eval(AsAsm().push(2).op(op::kReturn), &vm).num, 2);
}

TEST(AsExec, GetTimeCountsActions) {
    AsAsm a;
    a.op(op::kGetTime).store(1).op(op::kPop);
    a.push(0).store(2).op(op::kPop);
    // More than 1,000 actions between the two: a loop of 8 actions run 200 times.
    a.label("top").push_reg(2).op(op::kIncrement).store(2).op(op::kPop);
    a.push_reg(2).push(200).op(op::kLess2).jump_if("top");
    a.op(op::kGetTime).push_reg(1).op(op::kSubtract).op(op::kReturn);
    Vm vm;
    vm.actions = 999'000;
    const Value d = eval(a, &vm);
    EXPECT_EQ(d.num, 1);
}

TEST(AsExec, MalformedCodeEndsTheBlock) {
    // A long action whose header or operand runs past the code, Push entries cut short, a function
    // operand cut short: each ends the block silently, after what ran before.
    const Bytes bodies[] = {
        {0x96, 0x05},                 // header cut
        {0x96, 0x05, 0x00, 0x07, 1},  // operand longer than the code
        {0x96, 0x02, 0x00, 0x06, 1},  // f64 entry past the code
        {0x96, 0x01, 0x00, 0x09},     // string index past the code
        {0x87, 0x00, 0x00},           // StoreRegister without its byte at the end
        {0x99, 0x01, 0x00, 0x00},     // Jump with one operand byte at the end
        {0x9B, 0x03, 0x00, 0x00, 0x00, 0x05},
        {0x8E, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
        {0x9F, 0x01, 0x00, 0x02},
    };
    for (const Bytes& body : bodies) {
        AsAsm a;
        a.push("x").push(1).op(op::kSetVariable).raw(body);
        Vm vm;
        EXPECT_EQ(eval(a, &vm).type, as::kUndefined);
        EXPECT_EQ(vm.global->find("x")->num, 1);
        EXPECT_TRUE(vm.error.empty()) << vm.error;
        EXPECT_EQ(vm.exec_depth, 0u);
    }
}

TEST(AsExec, OperandStackIsBounded) {
    // push 1 forever: the stack stops the block before memory does.
    Vm vm;
    testing::internal::CaptureStderr();
    eval(AsAsm().label("l").push(1).jump("l"), &vm);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "avm1: stack overflow\n");
    EXPECT_LT(vm.actions, 2 * as::kMaxStack + 10);
}

}  // namespace
