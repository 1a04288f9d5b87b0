/*
 * Checks how scripts read, change and call the clips of a running movie. The movie's clip_get,
 * clip_set, clip_call and colour transform functions return false when they decline a request, and
 * the script machine then treats the clip as a plain object. Tests reach clips by path: find gives
 * the script object, at gives the instance behind it. A script object can outlive its instance,
 * and its inst is then null.
 */
#include <cmath>

#include "movie_test_kit.h"

namespace {

using namespace vl::test;
namespace as = vl::as;

// Root: sprite "a" (three frames, label "end" on frame 2, rotated 90 degrees by frame 0 and moved by frames
// 1 and 2) holding shape "b"; a text field "t"; a sprite exported as "Item" for attachMovie.
MovieKit host_movie() {
    MovieKit k;
    k.square(5, 10);
    // The first two numbers are where the x axis goes, the next two where the y axis goes, the
    // last two the position. (0, 1) for the x axis is a turn of 90 degrees, shared by all three,
    // while x goes 0, 40, 80.
    k.movie.transforms = {{0, 1, -1, 0, 0, 0}, {0, 1, -1, 0, 40, 0}, {0, 1, -1, 0, 80, 0}};
    k.movie.bounds.push_back({0, 0, 50, 20});
    k.movie.characters.push_back({lmb_text_field(6, k.str("hello"), 1, 0, 12)});
    LmbPlace t0, t1, t2;
    t0.transform = 0;
    t1.transform = 1;
    // Mode 2 changes the instance already at the depth, so b stays the same object across frames
    // and the later records need no name.
    t1.mode = 2;
    t2.transform = 2;
    t2.mode = 2;
    // Logs the clip's _x at the moment the action runs, which shows whether attachMovie's init
    // object had been applied by then.
    const uint32_t note_x = k.script([](AsAsm& a) { a.push("item _x ").get("_x").op(op::kAdd2).call("note", 1).op(op::kPop); });
    k.sprite(7, {{MovieKit::action(note_x)}}, "Item");
    // The label holds a frame index counted from 0, so "end" is the third frame, which scripts
    // call 3.
    k.sprite(20, {{MovieKit::place(5, 1, 1, k.str("b"), t0)}, {MovieKit::place(5, 1, 1, 0, t1)}, {MovieKit::place(5, 1, 1, 0, t2)}},
             "", {{"end", 2}});
    const uint32_t lookup = k.script([](AsAsm& a) { note_var(a, "a"); });
    k.sprite(1, {{MovieKit::place(20, 1, 1, k.str("a")), MovieKit::place(6, 2, 2, k.str("t")), MovieKit::action(lookup)}});
    k.root(1);
    return k;
}

double num(const Value& v) { return as::to_number(v); }

TEST(MovieClipHost, ReadsInstanceProperties) {
    Played p(host_movie());
    p->start();
    EXPECT_EQ(p.take_log(), "/a");  // a child's name used as a variable names its clip
    EXPECT_EQ(num(p.get("a/b", "_rotation")), 90);
    // Scripts count frames from 1, while Inst::frame counts from 0.
    EXPECT_EQ(num(p.get("a", "_currentframe")), 1);
    EXPECT_EQ(num(p.get("a", "_totalframes")), 3);
    EXPECT_EQ(num(p.get("a/b", "_totalframes")), 1);
    EXPECT_EQ(as::to_string(p.get("a/b", "_name")), "b");
    EXPECT_EQ(as::to_string(p.get("a/b", "_target")), "/a/b");
    EXPECT_EQ(as::to_string(p.get("", "_target")), "/");
    // Compares object identity: a clip has one script object, whichever way it is reached.
    EXPECT_EQ(p.get("a/b", "_parent").obj, p->find("a"));
    EXPECT_EQ(p.get("", "_parent").type, as::kUndefined);
    EXPECT_EQ(p.get("a", "b").obj, p->find("a/b"));
    EXPECT_EQ(num(p.get("a", "_alpha")), 100);
    EXPECT_EQ(as::to_string(p.get("t", "text")), "hello");
    p.set("t", "text", Value::number(42));
    EXPECT_EQ(as::to_string(p.get("t", "text")), "42");
    EXPECT_TRUE(p.at("t").has_text);

    // The marker text shows that a declined read leaves the output alone.
    Value out = Value("untouched");
    EXPECT_FALSE(p->clip_get(p->find("a"), "_height", out));  // not handled: the machine goes on
    EXPECT_FALSE(p->clip_get(p->find("a"), "nothing", out));
    EXPECT_FALSE(p->clip_set(p->find("a"), "plain", Value::number(1)));
    EXPECT_FALSE(p->clip_set(p->find("a"), "_unknown", Value::number(1)));
    EXPECT_EQ(out.str, "untouched");
}

TEST(MovieClipHost, WritesPropertiesAndLocksTheTimeline) {
    Played p(host_movie());
    p->start();
    // An angle is read back as its equivalent within half a turn: 540 - 360 = 180 and -190 + 360 =
    // 170.
    const struct {
        const char* name;
        double set, read;
    } angles[] = {{"_rotation", 540, 180}, {"_rotation", -190, 170}, {"_rotation", 30, 30}};
    for (const auto& c : angles) {
        p.set("a", c.name, Value::number(c.set));
        EXPECT_NEAR(num(p.get("a", c.name)), c.read, 1e-9) << c.set;
    }

    // b is turned 90 degrees by its timeline; halving its x scale keeps the turn.
    p.set("a/b", "_xscale", Value::number(50));
    Inst& b = p.at("a/b");
    EXPECT_NEAR(num(p.get("a/b", "_rotation")), 90, 1e-9);
    EXPECT_NEAR(num(p.get("a/b", "_xscale")), 50, 1e-9);
    EXPECT_NEAR(num(p.get("a/b", "_yscale")), 100, 1e-9);
    // The x axis was (0, 1) and is now (0, 0.5); the y axis keeps its length, so matrix[2] stays
    // -1.
    EXPECT_NEAR(b.matrix[1], 0.5, 1e-12);
    EXPECT_NEAR(b.matrix[2], -1, 1e-12);
    EXPECT_TRUE(b.locked);
    // The record in frame 1 would otherwise set matrix[4] to 40.
    p->goto_frame(p.at("a"), 1);
    EXPECT_EQ(b.matrix[4], 0) << "a locked instance is no longer moved by the timeline";

    // A value that is not finite would spoil the matrix, so the old position stays.
    p.set("a/b", "_x", Value::number(std::nan("")));  // ignored
    p.set("a/b", "_y", Value::number(INFINITY));
    EXPECT_EQ(b.matrix[4], 0);
    EXPECT_EQ(b.matrix[5], 0);
    p.set("a/b", "_x", Value("12.5"));
    EXPECT_EQ(num(p.get("a/b", "_x")), 12.5);

    // Alpha is a percentage and the multiplier counts 256 as full: 50 * 256 / 100 = 128.
    p.set("a/b", "_alpha", Value::number(50));
    EXPECT_EQ(b.mul[3], 128);
    EXPECT_EQ(b.add[3], 0);
    EXPECT_EQ(num(p.get("a/b", "_alpha")), 50);
    // 20000 percent would be 51200, beyond a 16-bit signed value, so it is clamped to 32767.
    p.set("a/b", "_alpha", Value::number(20000));
    EXPECT_EQ(b.mul[3], 32767);

    Inst& t = p.at("t");
    // Visibility is kept apart from the timeline's properties, so unlike the writes above it does
    // not lock the instance.
    p.set("t", "_visible", Value::boolean(false));
    EXPECT_FALSE(t.visible);
    EXPECT_FALSE(t.locked);
    EXPECT_EQ(p.get("t", "_visible").b, false);
}

TEST(MovieClipHost, TimelineMethodsAndFrameArguments) {
    Played p(host_movie());
    p->start();
    Inst& a = p.at("a");
    // The rows run in order on one clip, so a row's expected frame can depend on the row before
    // it. Frames here count from 0. An argument that names no frame still sets the playing flag,
    // and a second nextFrame on the last frame stays there.
    const struct {
        const char* method;
        Value arg;
        int32_t frame;
        bool playing;
    } cases[] = {
        {"gotoAndStop", Value("3"), 2, false},    // not a label: a frame number counted from 1
        {"gotoAndStop", Value::number(1), 0, false},
        {"gotoAndPlay", Value("end"), 2, true},   // a label
        {"gotoAndStop", Value::number(0), 2, false},  // frame 0 is before the first: only the flag
        {"gotoAndPlay", Value("nonsense"), 2, true},
        {"gotoAndStop", Value::number(-4), 2, false},
        {"gotoAndPlay", Value::number(99), 2, true},  // clamped to the last frame
        {"prevFrame", Value{}, 1, false},
        {"play", Value{}, 1, true},
        {"nextFrame", Value{}, 2, false},
        {"nextFrame", Value{}, 2, false},
        {"stop", Value{}, 2, false},
    };
    for (const auto& c : cases) {
        p.call("a", c.method, {c.arg});
        EXPECT_EQ(a.frame, c.frame) << c.method << " " << as::to_string(c.arg);
        EXPECT_EQ(a.playing, c.playing) << c.method << " " << as::to_string(c.arg);
    }
    EXPECT_EQ(num(p.call("t", "getDepth")), 2);
    // A clip that has had no movie loaded into it reports 0 for both byte counts.
    EXPECT_EQ(num(p.call("a", "getBytesLoaded")), 0);
    EXPECT_EQ(num(p.call("a", "getBytesTotal")), 0);
}

TEST(MovieClipHost, AttachCreateRemoveAndSwap) {
    Played p(host_movie());
    p->start();
    p.take_log();

    // Captures stderr so that the warning can be compared word for word.
    testing::internal::CaptureStderr();
    EXPECT_EQ(p.call("", "attachMovie", {Value("Nope"), Value("n"), Value::number(5)}).type, as::kUndefined);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ui: attachMovie: no sprite exported as Nope\n");

    // _x is a clip property and ends up in the matrix; tag is not, and becomes an ordinary member.
    auto init = as::make_object();
    init->put("_x", Value::number(33));
    init->put("tag", Value("t1"));
    // Taken before the call, because the path "a" no longer leads to this clip afterwards.
    auto old_a = p->find("a");
    // The depth 1.9 is cut to 1, which is where a sits.
    const Value item = p.call("", "attachMovie", {Value("Item"), Value("it"), Value::number(1.9), Value::object(init)});
    ASSERT_TRUE(item.is(as::kClip));
    EXPECT_EQ(old_a->inst, nullptr);  // replaced at depth 1
    EXPECT_EQ(p->find("it"), item.obj);
    Inst& it = p.at("it");
    EXPECT_TRUE(it.dynamic);
    EXPECT_EQ(it.depth, 1);
    EXPECT_EQ(it.matrix[4], 33);
    EXPECT_EQ(as::to_string(p.get("it", "tag")), "t1");
    p->run_queue();
    EXPECT_EQ(p.take_log(), "item _x 33");  // its frame action was queued, and runs after the init object

    // A depth that is not a number counts as 0.
    const Value empty = p.call("", "createEmptyMovieClip", {Value("e"), Value::number(NAN)});
    ASSERT_TRUE(empty.is(as::kClip));
    EXPECT_EQ(p.at("e").depth, 0);
    EXPECT_EQ(num(p.get("e", "_totalframes")), 1);

    // Timeline instances cannot be removed by script; dynamic ones can.
    p.call("t", "removeMovieClip");
    EXPECT_NE(p->find_inst("t"), nullptr);
    p.call("e", "removeMovieClip");
    EXPECT_EQ(empty.obj->inst, nullptr);
    // clip_call needs an output it can write to; the temporary lives until the end of the
    // statement and its content is not looked at.
    EXPECT_FALSE(p->clip_call(empty.obj, "stop", {}, *std::make_unique<Value>()));

    // Swap to a free depth: moves without locking; no place record matches it any more.
    Inst* t = &p.at("t");
    // 10.7 is cut to 10. it stays at depth 1, and e is gone by now, so the depths left are 1 and
    // 10.
    p.call("t", "swapDepths", {Value::number(10.7)});
    EXPECT_EQ(depths_of(*p->root), (std::vector<int32_t>{1, 10}));
    EXPECT_EQ(t->depth, 10);
    EXPECT_FALSE(t->locked);
    EXPECT_EQ(t->placement_id, 0xFFFFFFFFu);
    // With an occupied depth, given as a sibling clip: both swap and lock.
    p.call("t", "swapDepths", {item});
    // The swap exchanges the owners in the children map without recreating the instances, so t and
    // it still point to the same objects.
    EXPECT_EQ(p->root->children.at(1).get(), t);
    EXPECT_EQ(p->root->children.at(10).get(), &it);
    EXPECT_EQ(it.depth, 10);
    EXPECT_TRUE(t->locked && it.locked);
    EXPECT_EQ(it.placement_id, 0xFFFFFFFFu);
    EXPECT_EQ(t->placement_id, 0u);
    p.call("t", "swapDepths", {Value("5")});  // neither a number nor a clip
    p.call("", "swapDepths", {Value::number(3)});  // the root has no parent
    // Both calls were ignored. A numeric string is not converted to a depth, although _x accepts
    // one.
    EXPECT_EQ(t->depth, 1);
}

TEST(MovieClipHost, ColourTransformsAndUnboundClips) {
    Played p(host_movie());
    p->start();
    auto b = p->find("a/b");
    // Starts at zero so that the check proves the values were filled in. A clip without a colour
    // transform reports the neutral one: multiply by 256, add 0.
    std::array<int16_t, 4> mul{}, add{};
    ASSERT_TRUE(p->clip_cxform(b, mul, add));
    EXPECT_EQ(mul, (std::array<int16_t, 4>{256, 256, 256, 256}));
    EXPECT_EQ(add, (std::array<int16_t, 4>{0, 0, 0, 0}));
    ASSERT_TRUE(p->clip_set_cxform(b, {128, 0, 256, 64}, {1, 2, 3, 4}));
    Inst& bi = p.at("a/b");
    EXPECT_TRUE(bi.has_mul && bi.has_add && bi.locked);
    ASSERT_TRUE(p->clip_cxform(b, mul, add));
    EXPECT_EQ(mul, (std::array<int16_t, 4>{128, 0, 256, 64}));
    EXPECT_EQ(add, (std::array<int16_t, 4>{1, 2, 3, 4}));

    // A new start builds new instances, so the object held here loses its own.
    p->start();  // b is gone: every operation declines, outputs untouched
    ASSERT_EQ(b->inst, nullptr);
    mul = {7, 7, 7, 7};
    Value out = Value("x");
    EXPECT_FALSE(p->clip_cxform(b, mul, add));
    EXPECT_EQ(mul[0], 7);
    EXPECT_FALSE(p->clip_set_cxform(b, mul, add));
    EXPECT_FALSE(p->clip_get(b, "_x", out));
    EXPECT_FALSE(p->clip_set(b, "_x", Value::number(1)));
    EXPECT_FALSE(p->clip_call(b, "play", {}, out));
    EXPECT_EQ(out.str, "x");
    // The machine then treats it as a plain object.
    p->vm.set_member(Value::object(b), Value("_x"), Value::number(5));
    EXPECT_EQ(num(p->vm.get_member(Value::object(b), Value("_x"))), 5);
}

TEST(MovieClipHost, LoadedMovieAnswersItsByteCounts) {
    MovieKit other;
    other.sprite(2, {{}});
    other.root(2);
    // Declared before p and so destroyed after it, because the loader hands the movie a pointer to
    // this data.
    vl::Lmd loaded;
    std::string error;
    ASSERT_TRUE(other.build(loaded, error)) << error;
    ASSERT_GT(loaded.lmb_size, 0u);

    Played p(host_movie());
    p.call("", "loadMovie", {Value("ignored")});  // no root yet: nothing to call on
    p->start();
    p.call("a", "loadMovie", {Value("x")});
    EXPECT_TRUE(p->pending_loads.empty()) << "without a loader loadMovie does nothing";
    p->loader = [&](const std::string&) { return std::optional<vl::UiLoadedMovie>({nullptr, &loaded, nullptr}); };
    p.call("a", "loadMovie", {Value("x")});
    // loadMovie just records the request. The next tick carries it out, and until then the clip
    // reports 0 bytes.
    EXPECT_EQ(num(p.call("a", "getBytesLoaded")), 0);
    p->tick();
    // The load completes in one step, so loaded and total are both the full size at once.
    EXPECT_EQ(num(p.call("a", "getBytesLoaded")), double(loaded.lmb_size));
    EXPECT_EQ(num(p.call("a", "getBytesTotal")), double(loaded.lmb_size));
}

}  // namespace
