// Damaged movies: truncated and randomly corrupted LMB streams and byte code must be refused or run
// within their bounds, with no sanitizer report and the machine back at rest afterwards.
#include <gtest/gtest.h>

#include <random>

#include "as_script.h"
#include "ui/display_list.h"
#include "ui/lmd.h"

namespace {

using namespace vl::test;
using vl::as::Value;
using vl::as::Vm;
namespace as = vl::as;

// A program that uses most of the machine: functions with closures, a loop, objects, arrays, methods,
// clip control and properties.
AsAsm rich_program() {
    AsAsm a;
    // make(n) keeps n in its local k and returns a function that adds k to its argument, so the
    // closure still needs make's scope after the call has ended.
    a.push("make").function("", {"n"}, [](AsAsm& b) {
        b.push("k").get("n").op(op::kDefineLocal);
        b.function("", {"x"}, [](AsAsm& c) { c.get("k").get("x").op(op::kAdd2).op(op::kReturn); }).op(op::kReturn);
    });
    a.op(op::kSetVariable);
    // A call takes its arguments first, then their count, then the name. "add" waits at the bottom
    // of the stack until SetVariable stores the result of make(5) under it, so add(x) gives 5 + x.
    a.push("add").push(5).push(1).push("make").op(op::kCallFunction).op(op::kSetVariable);
    a.push("list").push(0).op(op::kInitArray).op(op::kSetVariable);
    a.push(0).store(1).op(op::kPop);
    a.label("top");
    // Does list.push(add(i)) with i in register 1: the result of add stays on the stack as the one
    // argument of push. The loop test stands after the body, so i runs from 0 to 19 and the list
    // gets 5 to 24.
    a.push_reg(1).push(1).push("add").op(op::kCallFunction).push(1).get("list").push("push").op(op::kCallMethod).op(op::kPop);
    a.push_reg(1).op(op::kIncrement).store(1).op(op::kPop);
    a.push_reg(1).push(20).op(op::kLess2).jump_if("top");
    a.push(16).push(1).get("list").push("sort").op(op::kCallMethod).op(op::kPop);
    a.push(",").push(1).get("list").push("join").op(op::kCallMethod).store(2).op(op::kPop);
    a.push("o").push("a").push(1).push("b").push_reg(2).push(2).op(op::kInitObject).op(op::kSetVariable);
    a.get("o").push("b").op(op::kGetMember).push(",").push(1).push_reg(2).push("split").op(op::kCallMethod).op(op::kPop);
    a.push("").push(0).push(25).op(op::kSetProperty);
    a.push("/").push(6).op(op::kGetProperty).op(op::kPop);
    a.push(0).push("stop").op(op::kCallFunction).op(op::kPop);
    // Frame operands count from 0 but the host is asked for frames from 1, so goto_frame(3)
    // becomes gotoAndStop(4). goto_frame2 adds its second operand to the popped value: 2 + 1
    // becomes gotoAndPlay(3).
    a.goto_frame(3).goto_label("end").push(2).goto_frame2(3, 1);
    a.get("o").push("transform").op(op::kGetMember).push("colorTransform").op(op::kGetMember).op(op::kPop);
    a.push_reg(2).op(op::kStringLength).op(op::kReturn);
    return a;
}

struct Outcome {
    Value result;
    bool rest = true;  // the machine is at rest afterwards
};

// Uses a new machine, host and clip for each call, so no run sees what another left. The host is
// declared outside the machine's scope because the clip holds a plain pointer to it.
Outcome run_code(const Bytes& code, const std::vector<std::string>& strings, uint64_t limit) {
    RecordingHost host;
    host.methods = {"stop", "gotoAndStop", "gotoAndPlay"};
    host.cxform = true;
    auto clip = host.clip();
    Outcome out;
    {
        Vm vm;
        // A damaged jump can loop forever; this limit ends such a run.
        vm.step_limit = limit;
        vm.root = clip;
        const auto block = as::make_code(code, strings);
        out.result = vm.run(block, clip);
        out.rest = vm.depth == 0 && vm.exec_depth == 0;
        // Whatever functions the block left behind run too.
        for (const auto& [name, v] : clip->props)
            if (v.callable()) vm.call(v, Value::object(clip), {Value::number(1), Value("x")});
        // The earlier answer stays in the condition, so a machine at rest now cannot hide a
        // failure after the first run.
        out.rest = out.rest && vm.depth == 0 && vm.exec_depth == 0;
    }
    return out;
}

TEST(AsRobust, TheRichProgramRuns) {
    const AsAsm a = rich_program();
    testing::internal::CaptureStderr();
    const Outcome o = run_code(a.bytes(), a.strings(), as::kStepLimit);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_TRUE(o.rest);
    // "5,6,...,24" sorted numerically and joined: 5 one-digit and 15 two-digit numbers, 19 commas.
    EXPECT_EQ(o.result.num, 5 * 1 + 15 * 2 + 19);
}

TEST(AsRobust, TruncatedAndCorruptedByteCode) {
    const AsAsm a = rich_program();
    const Bytes code = a.bytes();
    testing::internal::CaptureStderr();
    // Both ends count: n = 0 runs an empty block and n = size the whole program. The cuts between
    // them also fall inside operands and function bodies.
    for (size_t n = 0; n <= code.size(); ++n) {
        const Outcome o = run_code(Bytes(code.begin(), code.begin() + ptrdiff_t(n)), a.strings(), 20000);
        EXPECT_TRUE(o.rest) << "cut at " << n;
    }
    // The seed is fixed, so a reported round can be repeated. All rounds draw from this one
    // generator: an extra draw changes the damage in the rounds after it.
    std::mt19937 rng(1234);
    for (int round = 0; round < 800; ++round) {
        Bytes c = code;
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) c[rng() % c.size()] = static_cast<uint8_t>(rng());
        const Outcome o = run_code(c, a.strings(), 20000);
        EXPECT_TRUE(o.rest) << "round " << round;
    }
    // Blocks of random bytes.
    for (int round = 0; round < 200; ++round) {
        Bytes c(1 + rng() % 200);
        for (uint8_t& b : c) b = static_cast<uint8_t>(rng());
        EXPECT_TRUE(run_code(c, a.strings(), 20000).rest) << "random block " << round;
    }
    // Damaged code may print diagnostics, so the text is dropped, not compared.
    testing::internal::GetCapturedStderr();
}

LmbMovie rich_movie() {
    LmbMovie m;
    m.strings = {"root", "child", "label", "cls"};
    m.colors = {{255, 255, 255, 255}, {128, 0, 0, 255}};
    m.transforms = {{1, 0, 0, 1, 5, 5}};
    m.positions = {{1, 2}};
    m.bounds = {{0, 0, 10, 10}};
    m.atlases = {{1, 0, 64, 64}};
    const AsAsm a = rich_program();
    m.actions = {a.bytes(), {0x07, 0x00}};
    m.props.root = 1;
    LmbGraphic g{0, 1, {{0, 0, 0, 0}, {4, 0, 1, 0}, {4, 4, 1, 1}}, {0, 1, 2}};
    m.characters.push_back(lmb_shape(2, {g, g}));
    m.characters.push_back({lmb_text_field(3, 2, 0, 1, 12)});
    m.characters.push_back(lmb_static_text(4, 0, 1));
    m.characters.push_back(lmb_button(5, 1, 1));
    LmbSprite child{6, 3, {{lmb_place({.character = 2, .depth = 1, .clip_depth = 3})}, {{lmb_remove(1)}}}, {{2, 1}}, {}};
    m.characters.push_back(lmb_sprite(child));
    // Frame 0 places the child sprite, frame 1 replaces it at depth 1 with shape 2 (mode 3), and
    // frame 2 only runs an action. The top bit of a transform index selects the positions table,
    // so 0x80000000 means position 0, which is (1, 2).
    LmbSprite root{1, 0,
                   {{lmb_place({.character = 6, .placement_id = 1, .name = 1, .blend = 8, .depth = 1, .transform = 0,
                                .color_mul = 1, .clip_actions = {{0, 0}, {1, 2}}}),
                     {lmb_do_action(0, 1)}},
                    {lmb_place({.character = 2, .placement_id = 2, .mode = 3, .depth = 1,
                                .transform = int32_t(0x80000000u)})},
                    {{lmb_do_action(1)}}},
                   {{0, 1}},
                   {{{lmb_do_action(1)}}}};
    m.characters.push_back(lmb_sprite(root));
    return m;
}

// Parses the stream; when it loads, collects a few frames and runs its action blocks.
void exercise(const Bytes& lmb) {
    vl::Lmd lmd;
    std::string error;
    if (!vl::lmb_parse(lmb.data(), lmb.size(), lmd, error)) {
        EXPECT_FALSE(error.empty());
        EXPECT_LT(error.size(), 160u);
        return;
    }
    std::vector<vl::UiDraw> items;
    // Frame 5 lies past the three frames of the undamaged root. The budget matters because a
    // damaged character id can make a sprite place itself, and its tree then grows with each
    // level.
    for (int64_t f : {0, 1, 5}) vl::ui_collect(lmd, f, true, items, 100000);
    for (const auto& block : lmd.actions) EXPECT_TRUE(run_code(block, lmd.strings, 20000).rest);
}

TEST(AsRobust, TruncatedAndCorruptedLmb) {
    const Bytes lmb = make_lmb(rich_movie());
    {
        vl::Lmd lmd;
        std::string error;
        // If the whole stream did not load, the cuts below would be refused for the wrong reason.
        ASSERT_TRUE(vl::lmb_parse(lmb.data(), lmb.size(), lmd, error)) << error;
        EXPECT_TRUE(lmd.warnings.empty());
        std::vector<vl::UiDraw> items;
        vl::ui_collect(lmd, 0, true, items);
        EXPECT_FALSE(items.empty());
    }
    testing::internal::CaptureStderr();
    for (size_t n = 0; n < lmb.size(); n += 3) {
        vl::Lmd lmd;
        std::string error;
        EXPECT_FALSE(vl::lmb_parse(lmb.data(), n, lmd, error)) << "cut at " << n;  // no End: always refused
    }
    std::mt19937 rng(99);
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes b = lmb;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The modulus needs a stream longer than 64 bytes.
            const size_t at = 64 + rng() % (b.size() - 64);  // keep the header, hit the tags
            switch (rng() % 3) {
            case 0: b[at] = static_cast<uint8_t>(rng()); break;
            // A flip always changes the byte; the other two cases may write the value it already
            // has.
            case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            default: b[at] = rng() % 2 ? 0xFF : 0x00; break;
            }
        }
        vl::Lmd probe;
        std::string error;
        loaded += vl::lmb_parse(b.data(), b.size(), probe, error);
        exercise(b);
    }
    testing::internal::GetCapturedStderr();
    // With none loaded, exercise would never have got as far as collecting frames or running byte
    // code.
    EXPECT_GT(loaded, 0);  // some damage only gives warnings
}

}  // namespace
