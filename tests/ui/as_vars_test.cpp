#include <gtest/gtest.h>

#include "as_script.h"

namespace {

using namespace vl::test;
using vl::as::Value;
using vl::as::Vm;
namespace as = vl::as;

// Runs the program on the machine with the clip, capturing standard error.
Value run(Vm& vm, const AsAsm& a, const std::shared_ptr<as::Object>& clip = nullptr, std::string* err = nullptr) {
    static std::vector<std::unique_ptr<Program>> keep;
    keep.push_back(std::make_unique<Program>(a));
    testing::internal::CaptureStderr();
    Value v = keep.back()->run(vm, clip);
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return v;
}

TEST(AsVariables, SpecialNamesWithoutAMovie) {
    Vm vm;
    EXPECT_EQ(run(vm, AsAsm().get("_root").op(op::kReturn)).type, as::kNull);
    EXPECT_EQ(run(vm, AsAsm().get("this").op(op::kReturn)).type, as::kNull);
    EXPECT_EQ(run(vm, AsAsm().get("_global").op(op::kReturn)).obj, vm.global);
    EXPECT_EQ(run(vm, AsAsm().get("nothing").op(op::kReturn)).type, as::kUndefined);
    vm.root = as::make_object();
    EXPECT_EQ(run(vm, AsAsm().get("_root").op(op::kReturn)).obj, vm.root);
    // A path is one name.
    vm.global->put("a.b", Value("dotted"));
    EXPECT_EQ(text(run(vm, AsAsm().get("a.b").op(op::kReturn))), "dotted");
}

// Lookup order: the scope chain, the clip's host, the clip's own properties, its prototypes, the globals.
TEST(AsVariables, LookupOrder) {
    RecordingHost host;
    auto clip = host.clip();
    auto proto = as::make_object();
    clip->proto = proto;
    Vm vm;
    vm.global->put("_parent", Value("global parent"));
    vm.global->put("v", Value("global"));
    host.props["_parent"] = Value("host parent");
    EXPECT_EQ(text(run(vm, AsAsm().get("_parent").op(op::kReturn), clip)), "host parent");
    EXPECT_EQ(text(run(vm, AsAsm().get("v").op(op::kReturn), clip)), "global");
    proto->put("v", Value("proto"));
    EXPECT_EQ(text(run(vm, AsAsm().get("v").op(op::kReturn), clip)), "proto");
    clip->put("v", Value("own"));
    EXPECT_EQ(text(run(vm, AsAsm().get("v").op(op::kReturn), clip)), "own");
    host.props["v"] = Value("host");
    EXPECT_EQ(text(run(vm, AsAsm().get("v").op(op::kReturn), clip)), "host");

    // A local of the enclosing function hides the global from a nested function.
    AsAsm a;
    a.push("outer").function("", {}, [](AsAsm& b) {
        b.push("g").push("local").op(op::kDefineLocal);
        b.push("inner").function("", {}, [](AsAsm& c) { c.get("g").op(op::kReturn); }).op(op::kDefineLocal);
        b.push(0).push("inner").op(op::kCallFunction).op(op::kReturn);
    });
    a.op(op::kSetVariable);
    a.push(0).push("outer").op(op::kCallFunction).op(op::kReturn);
    vm.global->put("g", Value("global g"));
    EXPECT_EQ(text(run(vm, a)), "local");
}

TEST(AsVariables, SetVariableAndLocals) {
    RecordingHost host;
    auto clip = host.clip();
    Vm vm;
    // At the top level without a clip: a global.
    run(vm, AsAsm().push("a").push(1).op(op::kSetVariable));
    EXPECT_EQ(vm.global->find("a")->num, 1);
    // With a clip: a member of the clip (names with "_" go to the host first).
    run(vm, AsAsm().push("b").push(2).op(op::kSetVariable).push("_x").push(3).op(op::kSetVariable), clip);
    EXPECT_EQ(clip->find("b")->num, 2);
    EXPECT_EQ(host.props["_x"].num, 3);
    EXPECT_EQ(clip->find("_x"), nullptr);

    // Inside a function: an existing local changes in place; a new name goes to the clip, not a local;
    // DefineLocal2 keeps an existing local and adds a missing one as undefined.
    AsAsm f;
    f.push("fn").function("", {"p"}, [](AsAsm& b) {
        b.push("p").push(10).op(op::kSetVariable);
        b.push("fresh").push(11).op(op::kSetVariable);
        b.push("p").op(op::kDefineLocal2);
        b.push("q").op(op::kDefineLocal2);
        b.get("p").get("q").op(op::kTypeOf).op(op::kAdd2).op(op::kReturn);
    });
    f.op(op::kSetVariable);
    f.push(5).push(1).push("fn").op(op::kCallFunction).op(op::kReturn);
    EXPECT_EQ(text(run(vm, f, clip)), "10undefined");
    EXPECT_EQ(clip->find("fresh")->num, 11);
    EXPECT_EQ(clip->find("p"), nullptr);

    // DefineLocal at the top level sets a member of the clip; DefineLocal2 there does nothing.
    run(vm, AsAsm().push("c").push(4).op(op::kDefineLocal).push("d").op(op::kDefineLocal2), clip);
    EXPECT_EQ(clip->find("c")->num, 4);
    EXPECT_EQ(clip->find("d"), nullptr);
    run(vm, AsAsm().push("e").push(4).op(op::kDefineLocal));
    EXPECT_EQ(vm.global->find("e"), nullptr);
}

TEST(AsVariables, Delete) {
    Vm vm;
    AsAsm a;
    a.push("o").push("x").push(1).push("y").push(2).push(2).op(op::kInitObject).op(op::kSetVariable);
    a.get("o").push("x").op(op::kDelete);                       // true, removes x
    a.push(5).push("x").op(op::kDelete);                        // on a number: true, nothing
    a.op(op::kAnd).op(op::kReturn);
    EXPECT_TRUE(run(vm, a).b);
    const auto& props = vm.global->find("o")->obj->props;
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].first, "y");

    // Delete2 removes the variable the name reads: here the global.
    vm.global->put("gone", Value("x"));
    EXPECT_TRUE(run(vm, AsAsm().push("gone").op(op::kDelete2).op(op::kReturn)).b);
    EXPECT_EQ(vm.global->find("gone"), nullptr);
    EXPECT_TRUE(run(vm, AsAsm().push("never").op(op::kDelete2).op(op::kReturn)).b);
}

TEST(AsVariables, TargetPathsOfProperties) {
    RecordingHost host;
    auto clip = host.clip();
    auto a = host.clip(), b = host.clip(), root = host.clip();
    clip->put("a", Value::object(a));
    a->put("b", Value::object(b));
    Vm vm;
    vm.root = root;
    root->put("a", Value::object(a));

    // Each case reads a property of a target; the host records which clip object it was asked about by
    // answering every "_x" from `props` — so the target is told apart by a member set on it.
    struct Case {
        const char* target;
        double index;
        const char* want;  // the text of the result
    } cases[] = {
        {"", 0, "own"},  {"/", 0, "root"}, {"a/b", 0, "b"}, {"a.b", 0, "b"}, {"/a", 0, "a"},
        {"this", 0, "own"}, {"_root.a", 0, "a"}, {"a/", 0, "a"}, {"", 22, "undefined"}, {"", -1, "undefined"},
        {"missing/b", 0, "undefined"}, {"", 4.9, "frame"},
    };
    // The host cannot tell clips apart, so give each its own host.
    RecordingHost h_root, h_a, h_b;
    clip->host = &host;
    root->host = &h_root;
    a->host = &h_a;
    b->host = &h_b;
    host.props["_x"] = Value("own");
    host.props["_currentframe"] = Value("frame");
    h_root.props["_x"] = Value("root");
    h_a.props["_x"] = Value("a");
    h_b.props["_x"] = Value("b");
    for (const Case& c : cases) {
        AsAsm s;
        s.push(c.target).push(c.index).op(op::kGetProperty).op(op::kReturn);
        EXPECT_EQ(text(run(vm, s, clip)), c.want) << c.target << " " << c.index;
    }
    // SetProperty goes the same way; a path that does not resolve drops the write.
    run(vm, AsAsm().push("a/b").push(6).push(50).op(op::kSetProperty), clip);
    EXPECT_EQ(h_b.props["_alpha"].num, 50);
    run(vm, AsAsm().push("zz").push(6).push(50).op(op::kSetProperty), clip);
    EXPECT_EQ(host.props.count("_alpha"), 0u);
}

TEST(AsVariables, ClipControl) {
    RecordingHost host;
    auto clip = host.clip();
    Vm vm;
    AsAsm a;
    a.op(op::kPlay).op(op::kStop).op(op::kNextFrame).op(op::kPrevFrame);
    a.goto_frame(0).goto_label("intro");
    a.push(5).goto_frame2(3, 10);
    a.push("lbl").goto_frame2(2, 10);
    a.push(7).goto_frame2(0);
    run(vm, a, clip);
    EXPECT_EQ(host.log, (std::vector<std::string>{"call play()", "call stop()", "call nextFrame()", "call prevFrame()",
                                                  "call gotoAndStop(n:1)", "call gotoAndStop(s:intro)",
                                                  "call gotoAndPlay(n:15)", "call gotoAndStop(s:lbl)",
                                                  "call gotoAndStop(n:7)"}));
    // Without a live clip nothing is called, and GotoFrame2 still pops its value.
    clip->host = nullptr;
    EXPECT_EQ(run(vm, AsAsm().push(1).push(2).goto_frame2(1).op(op::kReturn), clip).num, 1);
    EXPECT_EQ(host.log.size(), 9u);
}

TEST(AsVariables, TraceOutput) {
    Vm vm;
    std::string err;
    const AsAsm t = AsAsm().push(1).push("hello").op(op::kTrace).op(op::kReturn);
    EXPECT_EQ(run(vm, t, nullptr, &err).num, 1);  // the value is popped even when off
    EXPECT_EQ(err, "");
    vm.trace = true;
    run(vm, t, nullptr, &err);
    EXPECT_EQ(err, "trace: hello\n");
}

}  // namespace
