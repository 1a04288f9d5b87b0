/*
 * Exercises member reads and writes on the script machine by calling get_member and set_member
 * directly, without running any bytecode. Most tests inspect the objects behind the values
 * afterwards, so they see whether a write became an element, a named property, a prototype link or
 * a call to the host. Clip and transform tests use a RecordingHost, whose fields stand for what
 * the host knows. The list of names already reported and the failure count belong to a Vm, so
 * every test starts with a new one.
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
// Wraps the pointer without cloning the object, which lets a test write through the machine and
// then check items or props on its own pointer.
Value obj(std::shared_ptr<as::Object> o) { return Value::object(std::move(o)); }

TEST(AsMembers, StringsAndArrays) {
    Vm vm;
    EXPECT_EQ(vm.get_member(Value("abc"), Value("length")).num, 3);
    // Length counts bytes, not characters: this single accented letter is two bytes in UTF-8 and
    // gives 2.
    EXPECT_EQ(vm.get_member(Value("\xC3\xA9"), Value("length")).num, 2);
    EXPECT_EQ(vm.get_member(Value("abc"), Value("0")).type, as::kUndefined);
    EXPECT_EQ(vm.get_member(num(5), Value("length")).type, as::kUndefined);
    EXPECT_EQ(vm.get_member(Value::null(), Value("x")).type, as::kUndefined);

    auto a = as::make_array({Value("e0"), Value("e1"), Value("e2")});
    // Both names are put in directly, past the machine's handling of keys. Reading 1.5 must find
    // its property because it is no whole index, while reading 3 must give undefined: an index
    // past the end does not fall back to a property of the same name.
    a->put("1.5", Value("named"));
    a->put("3", Value("not an element"));
    struct Case {
        // Digit strings with leading zeros still count as indexes: "00" reaches e0, whereas "007"
        // and "0010" lie past the three elements.
        Value key;
        const char* want;
    } cases[] = {
        {Value("2"), "e2"},           {num(2), "e2"},          {Value("3"), "undefined"},
        {num(3), "undefined"},        {Value("0010"), "undefined"}, {Value("007"), "undefined"},
        {Value("00"), "e0"},          {num(1.5), "named"},     {Value("length"), "3"},
        {num(-1), "undefined"},       {Value("1234567890"), "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(vm.get_member(obj(a), c.key)), c.want) << text(c.key);

    auto b = as::make_array({});
    // Writing index 5 of an empty array grows it to six elements, with undefined in the five
    // skipped slots.
    vm.set_member(obj(b), num(5), Value("x"));
    ASSERT_EQ(b->items.size(), 6u);
    EXPECT_EQ(b->items[0].type, as::kUndefined);
    EXPECT_EQ(text(b->items[5]), "x");
    vm.set_member(obj(b), Value("length"), num(2));
    EXPECT_EQ(b->items.size(), 2u);
    // A negative, NaN, oversized or non-numeric length is ignored and leaves the array at its two
    // elements.
    for (Value bad : {num(-1), num(NAN), num(10000000), Value("x")}) {
        vm.set_member(obj(b), Value("length"), bad);
        EXPECT_EQ(b->items.size(), 2u);
    }
    // The fraction is dropped, so 3.7 becomes 3; a length above the current size extends the
    // array.
    vm.set_member(obj(b), Value("length"), num(3.7));
    EXPECT_EQ(b->items.size(), 3u);
    EXPECT_TRUE(b->props.empty());  // "length" is never stored
    // A fractional number is no index, so it is stored as a property under its text, "0.5".
    vm.set_member(obj(b), num(0.5), Value("half"));
    EXPECT_EQ(text(*b->find("0.5")), "half");
    // An element written from itself survives the array growing under it.
    vm.set_member(obj(b), num(100), b->items[0]);
    EXPECT_EQ(b->items.size(), 101u);
}

TEST(AsMembers, PrototypesAndSpecialNames) {
    Vm vm;
    auto o = as::make_object();
    EXPECT_EQ(vm.get_member(obj(o), Value("__proto__")).type, as::kUndefined);
    auto p = as::make_object();
    vm.set_member(obj(o), Value("__proto__"), obj(p));
    EXPECT_EQ(o->proto, p);
    EXPECT_TRUE(o->props.empty());
    EXPECT_EQ(vm.get_member(obj(o), Value("__proto__")).obj, p);
    // Writing something that is not an object clears the link instead of being ignored.
    vm.set_member(obj(o), Value("__proto__"), num(5));
    EXPECT_EQ(o->proto, nullptr);

    // The 64th object of the chain is looked at, the 65th is not.
    auto head = as::make_object();
    std::vector<std::shared_ptr<as::Object>> chain{head};
    // Links 66 objects in a row, numbered from head as 0, so chain[64] is 64 steps away and
    // chain[65] is one step too far.
    for (int i = 0; i < 65; ++i) {
        chain.push_back(as::make_object());
        chain[chain.size() - 2]->proto = chain.back();
    }
    chain[64]->put("at64", Value("found"));
    chain[65]->put("at65", Value("found"));
    EXPECT_EQ(text(vm.get_member(obj(head), Value("at64"))), "found");
    EXPECT_EQ(vm.get_member(obj(head), Value("at65")).type, as::kUndefined);
    // A circular chain ends too.
    chain[10]->proto = chain[1];
    // No object holds this name, so without a bound the lookup would circle through objects 1 to
    // 10 forever.
    EXPECT_EQ(vm.get_member(obj(head), Value("nowhere")).type, as::kUndefined);
    // Opens the ring again before the test ends, since objects that own each other in a circle are
    // never freed.
    chain[10]->proto = nullptr;

    // prototype of a native is made on first read and then is an own property.
    const Value number = *vm.global->find("Number");
    // This read has to come before the find below, which sees only properties that already exist.
    const Value proto = vm.get_member(number, Value("prototype"));
    ASSERT_TRUE(proto.is(as::kPlain));
    EXPECT_EQ(number.obj->find("prototype")->obj, proto.obj);
    EXPECT_EQ(vm.get_member(obj(o), Value("prototype")).type, as::kUndefined);  // not a function
}

TEST(AsMembers, ClipsAskTheirHostFirst) {
    RecordingHost host;
    auto clip = host.clip();
    Vm vm;
    host.props["_x"] = num(12);
    // Stored directly on the clip, so that the host's 12 and the clip's own 99 compete for the
    // same name.
    clip->put("_x", num(99));
    EXPECT_EQ(vm.get_member(obj(clip), Value("_x")).num, 12);
    vm.set_member(obj(clip), Value("_y"), num(3));
    EXPECT_EQ(host.props["_y"].num, 3);
    EXPECT_EQ(clip->find("_y"), nullptr);
    vm.set_member(obj(clip), Value("name"), Value("own"));  // the host declines: an own property
    EXPECT_EQ(text(*clip->find("name")), "own");

    // Properties the system does not provide: reported once per name and machine.
    testing::internal::CaptureStderr();
    EXPECT_EQ(vm.get_member(obj(clip), Value("_width")).type, as::kUndefined);
    vm.get_member(obj(clip), Value("_width"));
    vm.get_member(obj(clip), Value("border"));
    clip->host = nullptr;
    vm.get_member(obj(clip), Value("_height"));  // also for a clip without host
    vm.get_member(obj(as::make_object()), Value("_quality"));  // not for other objects
    // A second machine has its own list of reported names, so it prints _width again.
    Vm other;
    other.get_member(obj(clip), Value("_width"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "avm1: MovieClip._width not implemented\navm1: MovieClip.border not implemented\n"
              "avm1: MovieClip._height not implemented\navm1: MovieClip._width not implemented\n");
    EXPECT_TRUE(vm.error.empty());
    EXPECT_EQ(vm.fail_count, 0);
    // Names stay in the order of their first report. The _width read on the other machine adds
    // nothing here, and none of these reports counts as a failure.
    EXPECT_EQ(vm.missing_names, (std::vector<std::string>{"MovieClip._width", "MovieClip.border", "MovieClip._height"}));
}

TEST(AsMembers, TransformsAndColour) {
    RecordingHost host;
    auto clip = host.clip();
    Vm vm;
    const Value t1 = vm.get_member(obj(clip), Value("transform"));
    const Value t2 = vm.get_member(obj(clip), Value("transform"));
    ASSERT_TRUE(t1.is(as::kTransform));
    // Every read builds a new transform object for the same clip, so properties put on t1 are not
    // visible through t2.
    EXPECT_NE(t1.obj, t2.obj);
    EXPECT_EQ(t1.obj->clip, clip);

    // The host has no colour transform: undefined, also with an own property of that name.
    t1.obj->put("colorTransform", Value("own"));
    EXPECT_EQ(vm.get_member(t1, Value("colorTransform")).type, as::kUndefined);
    host.cxform = true;
    // A multiplier of 256 stands for 1, so 128 reads as 0.5 and -256 as -1; offsets pass through
    // unscaled.
    host.mul = {128, 256, 512, -256};
    host.add = {10, 0, -20, 255};
    const Value ct = vm.get_member(t1, Value("colorTransform"));
    ASSERT_TRUE(ct.is(as::kPlain));
    std::vector<std::string> names;
    for (const auto& [n, v] : ct.obj->props) names.push_back(n + "=" + text(v));
    EXPECT_EQ(names, (std::vector<std::string>{"redMultiplier=0.5", "greenMultiplier=1", "blueMultiplier=2",
                                               "alphaMultiplier=-1", "redOffset=10", "greenOffset=0",
                                               "blueOffset=-20", "alphaOffset=255"}));

    // Writing: multipliers times 256 toward zero, low 16 bits; a missing member is NaN, so 0.
    auto value = as::make_object();
    // Worked values: 0.5 gives 128, 200 gives 51200, which wraps to -14336, and -0.999 gives
    // -255.744, cut to -255. The offset 1e12 must end as 0.
    value->put("redMultiplier", num(0.5));
    value->put("greenMultiplier", num(200));
    value->put("blueMultiplier", num(-0.999));
    value->put("redOffset", num(-3.7));
    value->put("greenOffset", Value("12"));
    value->put("blueOffset", num(1e12));
    vm.set_member(t1, Value("colorTransform"), obj(value));
    EXPECT_EQ(host.mul, (std::array<int16_t, 4>{128, int16_t(51200 - 65536), -255, 0}));
    EXPECT_EQ(host.add, (std::array<int16_t, 4>{-3, 12, 0, 0}));
    EXPECT_EQ(t1.obj->find("colorTransform")->str, "own");  // not stored

    // Without a bound instance the write is swallowed; another name is an ordinary property.
    clip->inst = nullptr;
    // Emptied first, so that any entry found afterwards could come only from the write below.
    host.log.clear();
    vm.set_member(t1, Value("colorTransform"), obj(value));
    EXPECT_TRUE(host.log.empty());
    vm.set_member(t1, Value("extra"), num(1));
    EXPECT_EQ(vm.get_member(t1, Value("extra")).num, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(vm.get_member(t1, Value("matrix")).type, as::kUndefined);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "avm1: Transform.matrix not implemented\n");
}

TEST(AsDiagnostics, FailuresPrintTwentyLines) {
    Vm vm;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 25; ++i) vm.fail("failure " + std::to_string(i));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 20);
    // Message 19 is the twentieth, counting from 0, and carries the closing notice on its own
    // line. Later failures are still counted, and error keeps the first one.
    EXPECT_NE(err.find("avm1: failure 19 (no more messages)\n"), std::string::npos);
    EXPECT_EQ(err.find("failure 20"), std::string::npos);
    EXPECT_EQ(vm.fail_count, 25);
    EXPECT_EQ(vm.error, "failure 0");
}

}  // namespace
