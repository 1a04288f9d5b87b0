/*
 * Assembles small ActionScript bytecode programs with AsAsm, runs them on a Vm and checks the
 * returned Value, the objects left behind and the text on stderr. A test usually goes through
 * run(), and some then enter the machine directly through vm.call, vm.construct or vm.set_member.
 * Programs run without a clip leave their variables in vm.global, so later programs on the same Vm
 * build on earlier ones and their order matters. Where a clip is needed, a RecordingHost supplies
 * it, answers its properties and methods, and logs the calls it receives.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "as_script.h"

namespace {

using namespace vl::test;
using vl::as::Value;
using vl::as::Vm;
namespace as = vl::as;

Value run(Vm& vm, const AsAsm& a, const std::shared_ptr<as::Object>& clip = nullptr, std::string* err = nullptr) {
    // Programs stay here until the process ends, because a function value returned or stored by
    // one run may be called long after it, when its bytecode must still exist.
    static std::vector<std::unique_ptr<Program>> keep;
    keep.push_back(std::make_unique<Program>(a));
    // gtest allows one stderr capture at a time, so run() must not be called between a test's own
    // CaptureStderr and GetCapturedStderr.
    testing::internal::CaptureStderr();
    Value v = keep.back()->run(vm, clip);
    const std::string e = testing::internal::GetCapturedStderr();
    // Overwritten on every run that passes err, even with an empty text, so a check for "" speaks
    // of the latest run and not of an earlier message. Without err the output is dropped.
    if (err) *err = e;
    return v;
}

Value num(double x) { return Value::number(x); }

// A named definition becomes a member of the clip, or a local when it runs inside a call. One with
// an empty name is left on the stack as a value, which is how the final Return hands out anon.
TEST(AsFunctions, DefinitionsLandWhereTheyAre) {
    RecordingHost host;
    auto clip = host.clip();
    Vm vm;
    AsAsm a;
    a.function("top", {"p1", "p2"}, [](AsAsm& b) {
        b.function("local", {}, [](AsAsm& c) { c.push(1).op(op::kReturn); });
        b.get("local").op(op::kTypeOf).op(op::kReturn);
    });
    a.function2("", 3, 0, {{1, "x"}, {2, "y"}}, [](AsAsm& b) { b.push("body ran").op(op::kReturn); });
    a.op(op::kReturn);
    const Value anon = run(vm, a, clip);
    ASSERT_TRUE(anon.is(as::kFunction));
    EXPECT_TRUE(anon.obj->is_function2);
    EXPECT_EQ(anon.obj->registers, 3);
    ASSERT_EQ(anon.obj->params.size(), 2u);
    EXPECT_EQ(anon.obj->params[1].reg, 2);
    EXPECT_EQ(anon.obj->params[1].name, "y");
    EXPECT_EQ(anon.obj->clip, clip);
    // A new function has no properties of its own, not even a stored prototype.
    EXPECT_TRUE(anon.obj->props.empty());
    EXPECT_EQ(anon.obj->proto, nullptr);

    const as::Value* top = clip->find("top");
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(top->is(as::kFunction));
    EXPECT_FALSE(top->obj->is_function2);
    ASSERT_EQ(top->obj->params.size(), 2u);
    // Register 0 means the parameter is not kept in a register; the body reaches it by name.
    EXPECT_EQ(top->obj->params[0].reg, 0);
    EXPECT_EQ(top->obj->params[0].name, "p1");
    // The nested definition became a local of the call, not a member of the clip.
    EXPECT_EQ(text(vm.call(*top, Value{}, {})), "function");
    EXPECT_EQ(clip->find("local"), nullptr);
    EXPECT_EQ(text(vm.call(anon, Value{}, {})), "body ran");
    // Without scope or clip a named function is dropped.
    run(vm, AsAsm().function("dropped", {}, [](AsAsm&) {}));
    EXPECT_EQ(vm.global->find("dropped"), nullptr);
}

TEST(AsFunctions, ClosuresOutliveTheirCall) {
    Vm vm;
    // make = function(n) { var k = n * 2; return function() { return k; }; }
    AsAsm a;
    // SetVariable takes the value from the top and the name from beneath it, so "make" is pushed
    // before the function that becomes its value.
    a.push("make").function("", {"n"}, [](AsAsm& b) {
        b.push("k").get("n").push(2).op(op::kMultiply).op(op::kDefineLocal);
        b.function("", {}, [](AsAsm& c) { c.get("k").op(op::kReturn); }).op(op::kReturn);
    });
    a.op(op::kSetVariable);
    // CallFunction pops the name, then the count, then the arguments. "f" lies below all of these
    // and is still there as the name for SetVariable once make(21) has returned.
    a.push("f").push(21).push(1).push("make").op(op::kCallFunction).op(op::kSetVariable);
    a.push(0).push("f").op(op::kCallFunction).op(op::kReturn);
    // k was set to 21 * 2 = 42 inside make. Reading it after make has returned shows that the
    // inner function keeps that call's scope alive.
    EXPECT_EQ(run(vm, a).num, 42);
}

TEST(AsFunctions, CallFunctionArgumentsAndThis) {
    RecordingHost host;
    auto clip = host.clip();
    Vm vm;
    // f returns arguments.length + ":" + (this == clip)
    AsAsm a;
    a.push("f").function("", {}, [](AsAsm& b) {
        b.get("arguments").push("length").op(op::kGetMember).push(":").op(op::kAdd2);
        // Appends this._target, which the host answers, so the resulting text shows which object
        // the call bound to this.
        b.get("this").push("_target").op(op::kGetMember).op(op::kAdd2).op(op::kReturn);
    });
    a.op(op::kSetVariable);
    a.push("two").push("one").push(3).push("f").op(op::kCallFunction).op(op::kReturn);  // count 3, 2 values
    host.props["_target"] = Value("/clip");
    // The call takes the two values that are there and does not pad up to the stated count with
    // undefined, so arguments.length is 2.
    EXPECT_EQ(text(run(vm, a, clip)), "2:/clip");
}

TEST(AsFunctions, UndefinedNames) {
    RecordingHost host;
    host.methods = {"stop"};
    host.call_result = Value("stopped");
    auto clip = host.clip();
    Vm vm;
    std::string err;
    // With no script function of that name, the call goes to the clip's host, which lists stop as
    // a method; its result becomes the result of the call.
    EXPECT_EQ(text(run(vm, AsAsm().push(0).push("stop").op(op::kCallFunction).op(op::kReturn), clip, &err)), "stopped");
    EXPECT_EQ(err, "");
    EXPECT_EQ(host.log.back(), "call stop()");
    // control is not in host.methods either, yet it gives undefined without the message that the
    // unknown name nothing draws below.
    EXPECT_EQ(run(vm, AsAsm().push(0).push("control").op(op::kCallFunction).op(op::kReturn), clip, &err).type,
              as::kUndefined);
    EXPECT_EQ(err, "");
    run(vm, AsAsm().push(0).push("nothing").op(op::kCallFunction), clip, &err);
    EXPECT_EQ(err, "avm1: function nothing not defined\n");
    // A value that is no function gives undefined quietly.
    vm.global->put("n", num(3));
    EXPECT_EQ(run(vm, AsAsm().push(0).push("n").op(op::kCallFunction).op(op::kReturn), clip, &err).type, as::kUndefined);
    EXPECT_EQ(err, "");

    // LogMes: printed only with the trace switch on; a script's own LogMes is called instead.
    const AsAsm log = AsAsm().push("msg").push(1).push("LogMes").op(op::kCallFunction).op(op::kReturn);
    EXPECT_EQ(run(vm, log, nullptr, &err).type, as::kUndefined);
    EXPECT_EQ(err, "");
    vm.trace = true;
    run(vm, log, nullptr, &err);
    EXPECT_EQ(err, "LogMes: msg\n");
    // The trace switch is still on here, so the empty err afterwards shows that the script's
    // function replaces the printing and does not merely run beside it.
    vm.global->put("LogMes", Value::object(as::make_native(
                                 [](Vm&, const Value&, const std::vector<Value>& a) { return Value::string("own " + text(a.at(0))); })));
    EXPECT_EQ(text(run(vm, log, nullptr, &err)), "own msg");
    EXPECT_EQ(err, "");
}

TEST(AsFunctions, RecursionStopsAtTheCallDepthLimit) {
    Vm vm;
    // f() { depth += 1; f(); } with a counter in a global.
    AsAsm a;
    a.push("f").function("", {}, [](AsAsm& b) {
        // The increment comes before the nested call, so n counts the bodies that were entered,
        // not those that finished.
        b.push("n").get("n").op(op::kIncrement).op(op::kSetVariable);
        b.push(0).push("f").op(op::kCallFunction).op(op::kPop);
    });
    a.op(op::kSetVariable).push("n").push(0).op(op::kSetVariable);
    a.push(0).push("f").op(op::kCallFunction).op(op::kPop).push("after").op(op::kReturn);
    std::string err;
    // The refused call ends alone: the callers above it unwind normally and the script goes on to
    // its last push.
    EXPECT_EQ(text(run(vm, a, nullptr, &err)), "after");
    EXPECT_EQ(err, "avm1: call depth limit\n");
    // 65 bodies ran and the 66th call was refused. Both depth counters must be back at zero, or
    // later runs on this Vm would have less room.
    EXPECT_EQ(vm.global->find("n")->num, 65);
    EXPECT_EQ(vm.depth, 0);
    EXPECT_EQ(vm.exec_depth, 0u);
}

TEST(AsFunctions, Function2RegistersAndPreloads) {
    RecordingHost host;
    host.props["_parent"] = Value("the parent");
    auto self = host.clip();
    auto proto = as::make_object();
    // super is looked up as __constructor__ through the proto of this. A plain string stands there
    // so that its register can be recognised in the result.
    proto->put("__constructor__", Value("super ctor"));
    self->proto = proto;
    Vm vm;
    vm.root = as::make_object();
    // Preload this, arguments, super, _root, _parent, _global into r1..r6; the parameter goes to r7.
    AsAsm a;
    // One register is declared although r1 to r7 are filled, so the register file has to grow to
    // hold the preloads and p. Parameter q has register 0 and becomes a named local.
    a.function2("", 1, 0x1 | 0x4 | 0x10 | 0x40 | 0x80 | 0x100, {{7, "p"}, {0, "q"}}, [](AsAsm& b) {
        for (uint8_t r = 1; r <= 7; ++r) b.push_reg(r);
        b.get("q").get("arguments").op(op::kTypeOf).push(9).op(op::kInitArray).op(op::kReturn);
    });
    a.op(op::kReturn);
    const Value fn = run(vm, a);
    const Value r = vm.call(fn, Value::object(self), {Value("P"), Value("Q")});
    ASSERT_TRUE(r.is(as::kArray));
    // Nine values are pushed: r1 to r7, q, then the type of arguments. From v[2] on, v[i]
    // therefore holds register 9 - i; v[6], for example, is r3, the super value.
    const auto& v = r.obj->items;  // popped order: the last pushed first
    EXPECT_EQ(text(v[0]), "object");  // "arguments" is a local
    EXPECT_EQ(text(v[1]), "Q");
    EXPECT_EQ(text(v[2]), "P");
    EXPECT_EQ(v[3].obj, vm.global);
    EXPECT_EQ(text(v[4]), "the parent");
    EXPECT_EQ(v[5].obj, vm.root);
    EXPECT_EQ(text(v[6]), "super ctor");
    EXPECT_TRUE(v[7].is(as::kArray));
    EXPECT_EQ(v[7].obj->items.size(), 2u);
    EXPECT_EQ(v[8].obj, self);

    // Suppressing arguments leaves no local; _root before the movie started is null.
    vm.root = nullptr;
    AsAsm b;
    // Preloads fill registers from r1 without gaps, so _root, the only one asked for, lands in r1
    // and not in r4 as above.
    b.function2("", 0, 0x8 | 0x40, {}, [](AsAsm& c) {
        c.get("arguments").op(op::kTypeOf).push_reg(1).op(op::kTypeOf).op(op::kAdd2).op(op::kReturn);
    });
    b.op(op::kReturn);
    EXPECT_EQ(text(vm.call(run(vm, b), Value{}, {})), "undefinednull");

    // A plain function's parameter named "arguments" replaces the local.
    AsAsm c;
    c.function("", {"arguments"}, [](AsAsm& d) { d.get("arguments").op(op::kReturn); }).op(op::kReturn);
    EXPECT_EQ(text(vm.call(run(vm, c), Value{}, {Value("given")})), "given");
}

TEST(AsObjects, NewObjectAndArrays) {
    Vm vm;
    // Answers a value that is no array as a single descriptive string, so the comparison fails
    // with readable text and never looks at items.
    auto items = [&](const AsAsm& a) {
        std::vector<std::string> out;
        const Value v = run(vm, a);
        if (!v.is(as::kArray)) return std::vector<std::string>{"not an array: " + tagged(v)};
        for (const Value& x : v.obj->items) out.push_back(tagged(x));
        return out;
    };
    // A single numeric argument is a length. The string "3" below is an element instead, two
    // arguments are elements in popped order, and a negative length gives an empty array.
    EXPECT_EQ(items(AsAsm().push(3).push(1).push("Array").op(op::kNewObject).op(op::kReturn)),
              (std::vector<std::string>{"u:undefined", "u:undefined", "u:undefined"}));
    EXPECT_EQ(items(AsAsm().push("3").push(1).push("Array").op(op::kNewObject).op(op::kReturn)),
              (std::vector<std::string>{"s:3"}));
    EXPECT_EQ(items(AsAsm().push(2).push(1).push(2).push("Array").op(op::kNewObject).op(op::kReturn)),
              (std::vector<std::string>{"n:1", "n:2"}));
    EXPECT_EQ(items(AsAsm().push(-4).push(1).push("Array").op(op::kNewObject).op(op::kReturn)),
              (std::vector<std::string>{}));
    EXPECT_EQ(items(AsAsm().push(2).push(1).push(2).op(op::kInitArray).op(op::kReturn)),
              (std::vector<std::string>{"n:1", "n:2"}));

    const Value o = run(vm, AsAsm().push(1).push(1).push("Object").op(op::kNewObject).op(op::kReturn));
    ASSERT_TRUE(o.is(as::kPlain));
    EXPECT_TRUE(o.obj->props.empty());
    // NewObject on the built-in String gives a bare object without a proto, whereas vm.construct
    // on the same native, tested further down, links one.
    const Value s = run(vm, AsAsm().push("x").push(1).push("String").op(op::kNewObject).op(op::kReturn));
    ASSERT_TRUE(s.is(as::kPlain));
    EXPECT_TRUE(s.obj->props.empty());
    EXPECT_EQ(s.obj->proto, nullptr);

    // InitObject: the first pair popped is the first property; a repeated name keeps its place.
    const Value io = run(vm, AsAsm().push("a").push(1).push("b").push(2).push("a").push(3).push(3)
                                 .op(op::kInitObject).op(op::kReturn));
    // The pairs pop as a=3, b=2, a=1. The second a overwrites the value at the first one's place,
    // which leaves a=1 ahead of b=2.
    ASSERT_EQ(io.obj->props.size(), 2u);
    EXPECT_EQ(io.obj->props[0].first, "a");
    EXPECT_EQ(io.obj->props[0].second.num, 1);
    EXPECT_EQ(io.obj->props[1].first, "b");
    // A count beyond the stack ends at the bottom with the property "undefined".
    const Value big = run(vm, AsAsm().push("k").push(1).push(1e15).op(op::kInitObject).op(op::kReturn));
    // After k=1 the stack is empty, so the next pair reads undefined for both name and value, and
    // building stops there instead of running 1e15 rounds.
    ASSERT_EQ(big.obj->props.size(), 2u);
    EXPECT_EQ(big.obj->props[1].first, "undefined");
    EXPECT_EQ(big.obj->props[1].second.type, as::kUndefined);
}

TEST(AsObjects, HugeArraysAreRefused) {
    Vm vm;
    std::string err;
    const Value v = run(vm, AsAsm().push(1e9).push(1).push("Array").op(op::kNewObject).op(op::kReturn), nullptr, &err);
    ASSERT_TRUE(v.is(as::kArray));
    EXPECT_TRUE(v.obj->items.empty());
    EXPECT_EQ(err, "avm1: array length too large\n");
    auto a = as::make_array({});
    testing::internal::CaptureStderr();
    // A refused index leaves the array untouched; it is neither grown nor cut to a limit.
    vm.set_member(Value::object(a), num(999999999), num(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "avm1: array index 999999999 too large\n");
    EXPECT_TRUE(a->items.empty());
    // A numeric string counts as an index too. Writing element 1000 of an empty array fills the
    // gap below it, hence 1001 items.
    vm.set_member(Value::object(a), Value("1000"), num(1));
    EXPECT_EQ(a->items.size(), 1001u);
}

TEST(AsObjects, InstanceOfAndExtends) {
    RecordingHost host;
    auto clip = host.clip();
    Vm vm;
    vm.global->put("c", Value::object(clip));
    // Runs without a clip, so both names are resolved in vm.global; that is why the clip was
    // stored there as "c".
    auto check = [&](const char* obj, const char* ctor) {
        AsAsm a;
        a.get(obj).get(ctor).op(op::kInstanceOf).op(op::kReturn);
        return run(vm, a, nullptr).b;
    };
    run(vm, AsAsm().push("arr").push(0).op(op::kInitArray).op(op::kSetVariable)
                .push("obj").push(0).push("Object").op(op::kNewObject).op(op::kSetVariable));
    EXPECT_TRUE(check("arr", "Array"));
    EXPECT_FALSE(check("obj", "Array"));
    EXPECT_TRUE(check("obj", "Object"));
    EXPECT_TRUE(check("arr", "Object"));
    EXPECT_TRUE(check("c", "MovieClip"));
    EXPECT_FALSE(check("arr", "MovieClip"));

    // Base, Derived extends Base; new Derived reaches Base.prototype.
    AsAsm a;
    a.push("Base").function("", {}, [](AsAsm&) {}).op(op::kSetVariable);
    a.push("Derived").function("", {}, [](AsAsm&) {}).op(op::kSetVariable);
    a.get("Base").push("prototype").op(op::kGetMember).push("hello").push("from base").op(op::kSetMember);
    // Extends expects the derived constructor below the base one. It must run before d is created,
    // so that hello is found along d, Derived.prototype, Base.prototype.
    a.get("Derived").get("Base").op(op::kExtends);
    a.push("d").push(0).push("Derived").op(op::kNewObject).op(op::kSetVariable);
    a.get("d").push("hello").op(op::kGetMember).op(op::kReturn);
    EXPECT_EQ(text(run(vm, a)), "from base");
    EXPECT_TRUE(check("d", "Derived"));
    EXPECT_TRUE(check("d", "Base"));
    EXPECT_FALSE(check("obj", "Base"));
}

TEST(AsObjects, ConstructAndPrototypes) {
    Vm vm;
    const Value string_native = *vm.global->find("String");
    const Value o = vm.construct(string_native, {Value("x")});
    ASSERT_TRUE(o.is(as::kPlain));
    // construct ties the new object to its constructor twice: through the proto link and through a
    // __constructor__ member.
    EXPECT_EQ(o.obj->proto, vm.prototype_of(string_native));
    EXPECT_EQ(o.obj->find("__constructor__")->obj, string_native.obj);

    AsAsm a;
    a.function("", {}, [](AsAsm& b) { b.push(0).op(op::kInitArray).op(op::kReturn); });
    a.function("", {}, [](AsAsm& b) { b.push(5).op(op::kReturn); });
    a.push(2).op(op::kInitArray).op(op::kReturn);
    const Value fns = run(vm, a);
    // InitArray pops the last function first, so item 0 is the one returning 5 and item 1 the one
    // returning an array.
    const Value returns_number = fns.obj->items[0], returns_array = fns.obj->items[1];
    // An array returned by the constructor replaces the newly made object, while a returned number
    // is ignored and the new object stays.
    EXPECT_TRUE(vm.construct(returns_array, {}).is(as::kArray));
    const Value made = vm.construct(returns_number, {});
    EXPECT_TRUE(made.is(as::kPlain));
    EXPECT_EQ(made.obj->proto, vm.prototype_of(returns_number));
    EXPECT_TRUE(vm.construct(num(1), {}).is(as::kPlain));

    auto p = vm.prototype_of(returns_number);
    // The prototype is made once and then kept; asking again must give the same object, or
    // instances of one constructor would not share members.
    EXPECT_EQ(vm.prototype_of(returns_number), p);
    EXPECT_EQ(p->find("constructor")->obj, returns_number.obj);
    // A script may overwrite prototype with a non-object, and reading gives back the 5. The next
    // prototype_of cannot use a number, so it makes a new object and stores it over the 5.
    vm.set_member(returns_number, Value("prototype"), num(5));
    EXPECT_EQ(vm.get_member(returns_number, Value("prototype")).num, 5);
    auto fresh = vm.prototype_of(returns_number);
    EXPECT_NE(fresh, p);
    EXPECT_EQ(vm.get_member(returns_number, Value("prototype")).obj, fresh);
    EXPECT_EQ(vm.prototype_of(num(1)), nullptr);
    EXPECT_EQ(vm.call(num(1), Value{}, {}).type, as::kUndefined);
}

TEST(AsObjects, NewMethod) {
    Vm vm;
    AsAsm a;
    a.push("lib").push(0).push("Object").op(op::kNewObject).op(op::kSetVariable);
    a.get("lib").push("Point").function("", {"x"}, [](AsAsm& b) {
        b.get("this").push("x").get("x").op(op::kSetMember);
    }).op(op::kSetMember);
    // NewMethod pops the method name, the object, the count and then the arguments, so 7 reaches
    // Point as x and is stored on the new object through this.
    a.push(7).push(1).get("lib").push("Point").op(op::kNewMethod);
    a.push("x").op(op::kGetMember).op(op::kReturn);
    EXPECT_EQ(run(vm, a).num, 7);
    // A name that is no function gives a plain object; an empty name constructs the object itself.
    EXPECT_TRUE(run(vm, AsAsm().push(0).get("lib").push("nope").op(op::kNewMethod).op(op::kReturn)).is(as::kPlain));
    // lib is still in vm.global from the first program, so Point can be fetched here and
    // constructed as the object itself.
    AsAsm b;
    b.push(0).get("lib").push("Point").op(op::kGetMember).push("").op(op::kNewMethod).op(op::kReturn);
    EXPECT_TRUE(run(vm, b).is(as::kPlain));
}

}  // namespace
