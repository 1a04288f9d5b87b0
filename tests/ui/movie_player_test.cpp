/*
 * Plays small movies assembled in memory and checks what the player leaves behind: instance trees,
 * frame indices, matrices, live counts and the order in which scripts ran. A test fills a MovieKit
 * with sprites, frames and scripts, wraps it in Played, calls start to build the root, and then
 * moves time with tick or one sprite with goto_frame. Scripts report through the native note, and
 * take_log hands back that record and empties it, so a log check covers what ran since the log was
 * last taken. The later tests stress bad indices, runaway nesting, content loaded at run time and
 * scripts that delete instances during a walk.
 */
#include <optional>

#include "movie_test_kit.h"

namespace {

using namespace vl::test;
using vl::UiMovie;

// Root 1 places a two-frame sprite "s" and a one-frame sprite "o"; each frame notes itself.
MovieKit looping() {
    MovieKit k;
    const uint32_t s0 = k.script([](AsAsm& a) { note(a, "s0"); });
    const uint32_t s1 = k.script([](AsAsm& a) { note(a, "s1"); });
    const uint32_t o = k.script([](AsAsm& a) { note(a, "o"); });
    // Two frames make this sprite wrap on every second tick, so its actions run again. Sprite 11
    // below has a single frame and logs "o" once, when it is placed.
    k.sprite(10, {{MovieKit::action(s0)}, {MovieKit::action(s1)}});
    k.sprite(11, {{MovieKit::action(o)}});
    k.sprite(1, {{MovieKit::place(10, 1, 1, k.str("s")), MovieKit::place(11, 2, 2, k.str("o"))}});
    k.root(1);
    return k;
}

TEST(MoviePlayer, TimelinesLoopAndRerunTheirFrameActions) {
    Played p(looping());
    // The root is built by start, not by the constructor, so a tick before it has nothing to
    // advance and must not crash.
    EXPECT_EQ(p->root, nullptr);
    p->tick();  // nothing without a root
    p->start();
    EXPECT_EQ(p.take_log(), "s0 o");
    EXPECT_EQ(p.at("s").frame, 0);
    std::vector<int32_t> frames;
    for (int i = 0; i < 4; ++i) {
        p->tick();
        frames.push_back(p.at("s").frame);
    }
    // After start the sprite stands on frame 0, so four ticks give 1, then the wrap to 0, then 1
    // and 0 again.
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(p.take_log(), "s1 s0 s1 s0");  // the one-frame sprite never re-enters its frame
    EXPECT_EQ(p->vm.root, p->root_clip());

    // start again rebuilds from scratch; the old clip objects are unbound.
    auto old = p->find("s");
    p->start();
    EXPECT_EQ(old->inst, nullptr);
    EXPECT_EQ(p->tick_count, 0);
    EXPECT_EQ(p.take_log(), "s0 o");
}

TEST(MoviePlayer, InstancesMadeDuringATickWaitForTheNext) {
    MovieKit k;
    // _currentframe counts from 1 while Inst::frame counts from 0: the action on frame 0 logs "1"
    // and the one on frame 1 logs "2".
    const uint32_t c = k.script([](AsAsm& a) { note_var(a, "_currentframe"); });
    k.sprite(10, {{MovieKit::action(c)}, {MovieKit::action(c)}});
    // The empty third frame lets the second tick move the root forward. With two frames it would
    // wrap to a frame before the placement of "late".
    k.sprite(1, {{}, {MovieKit::place(10, 1, 1, k.str("late"))}, {}});
    k.root(1);
    Played p(k);
    p->start();
    p->tick();
    // The first tick moved the root to frame 1, which placed "late". Its frame 0 action ran in
    // that same tick, but its timeline did not advance yet.
    EXPECT_EQ(p.at("late").frame, 0);
    EXPECT_EQ(p.take_log(), "1");
    p->tick();
    EXPECT_EQ(p.at("late").frame, 1);
    EXPECT_EQ(p.take_log(), "2");
}

// Sprite 20: frame 0 places a at depth 1, frame 1 places b at 2, frame 2 removes 1 and places c at 3.
MovieKit jumping() {
    MovieKit k;
    k.square(5, 10);
    std::vector<uint32_t> acts;
    for (int f = 0; f < 4; ++f) acts.push_back(k.script([f](AsAsm& a) { note(a, "f" + std::to_string(f)); }));
    // Each frame logs its own number, so the log tells which frames ran their actions, while the
    // depths tell which frames had their placements applied.
    k.sprite(20, {{MovieKit::place(5, 1, 1, k.str("a")), MovieKit::action(acts[0])},
                  {MovieKit::place(5, 2, 2, k.str("b")), MovieKit::action(acts[1])},
                  {MovieKit::remove(1), MovieKit::place(5, 3, 3, k.str("c")), MovieKit::action(acts[2])},
                  {MovieKit::action(acts[3])}});
    k.sprite(1, {{MovieKit::place(20, 1, 1, k.str("t"))}});
    k.root(1);
    return k;
}

TEST(MoviePlayer, JumpsForwardApplyEveryFrameButRunOnlyTheTarget) {
    Played p(jumping());
    p->start();
    Inst& t = p.at("t");
    // Drops what start logged, so that the next check sees the jump alone.
    p.take_log();
    // From depth 1, frame 1 adds depth 2 and frame 2 removes 1 and adds 3, which leaves 2 and 3.
    // The actions of the skipped frames 1 and 2 must not show up in the log.
    p->goto_frame(t, 3);
    // The log is read after run_queue, which works off the frame actions that the jump has queued.
    p->run_queue();
    EXPECT_EQ(depths_of(t), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(p.take_log(), "f3");
    p->goto_frame(t, 99);  // clamped to the last frame: no change
    p->run_queue();
    EXPECT_EQ(p.take_log(), "");
    p->goto_frame(t, -5);  // clamped to frame 0
    p->run_queue();
    EXPECT_EQ(t.frame, 0);
    EXPECT_EQ(depths_of(t), (std::vector<int32_t>{1}));
    EXPECT_EQ(p.take_log(), "f0");
}

TEST(MoviePlayer, JumpsBackKeepMatchingAndDynamicInstances) {
    Played p(jumping());
    p->start();
    Inst& t = p.at("t");
    p->goto_frame(t, 1);
    Inst* b = p->find_inst("t/b");
    // The variable marks this very instance: a freshly placed "b" would not carry the 7.
    p->find("t/b")->put("v", Value::number(7));
    // Depth 50 lies clear of depths 1 to 3, which the timeline uses, so no placement or remove
    // record touches this clip.
    p.call("t", "createEmptyMovieClip", {Value("dyn"), Value::number(50)});
    p->goto_frame(t, 3);
    auto c = p->find("t/c");
    // Going back from frame 3, the state of frame 1 is a at depth 1 and b at depth 2. The removed
    // a returns, c goes, and the script-made clip at 50 stays because the timeline never placed
    // it.
    p->goto_frame(t, 1);
    EXPECT_EQ(depths_of(t), (std::vector<int32_t>{1, 2, 50}));
    EXPECT_EQ(p->find_inst("t/b"), b);  // same placement and character: carried over with its variables
    EXPECT_EQ(p.get("t/b", "v").num, 7);
    EXPECT_EQ(c->inst, nullptr);  // first placed after the target frame
    ASSERT_NE(p->find_inst("t/dyn"), nullptr);

    // A remove record takes whatever holds its depth, a dynamic instance too.
    p.call("t", "createEmptyMovieClip", {Value("d1"), Value::number(1)});
    auto d1 = p->find("t/d1");
    p->goto_frame(t, 2);
    EXPECT_EQ(d1->inst, nullptr);
    EXPECT_EQ(depths_of(t), (std::vector<int32_t>{2, 3, 50}));
}

TEST(MoviePlayer, PlacementModesAndLocks) {
    MovieKit k;
    k.square(5, 10);
    k.square(6, 20);
    k.movie.positions = {{10, 20}, {30, 40}};
    k.movie.colors = {{128, 256, 256, 64}};
    LmbPlace first;
    // With the top bit set, the remaining bits of a transform index the positions table:
    // 0x80000000 gives (10, 20) and 0x80000001, used by move, gives (30, 40).
    first.transform = 0x80000000 | 0;
    first.color_mul = 0;
    LmbPlace move;
    move.mode = 2;
    move.transform = int32_t(0x80000001u);
    LmbPlace replace;
    replace.mode = 3;
    LmbPlace other;
    other.transform = int32_t(0x80000000u);
    // Arguments to place run character, depth, placement id, name. The second record is a move
    // aimed at depth 5, where nothing has been placed. The later frames all work on depth 1.
    k.sprite(20, {{MovieKit::place(5, 1, 1, k.str("a"), first), MovieKit::place(5, 5, 9, 0, move)},
                  {MovieKit::place(5, 1, 1, 0, move)},
                  {MovieKit::place(6, 1, 1, k.str("r"), replace)},
                  {MovieKit::place(5, 1, 7, k.str("n"), other)}});
    k.sprite(1, {{MovieKit::place(20, 1, 1, k.str("t"))}});
    k.root(1);
    Played p(k);
    p->start();
    Inst& t = p.at("t");
    EXPECT_EQ(depths_of(t), (std::vector<int32_t>{1}));  // a move at an empty depth does nothing
    Inst* a = &p.at("t/a");
    EXPECT_EQ(a->matrix, (vl::UiMat{1, 0, 0, 1, 10, 20}));
    EXPECT_TRUE(a->has_mul);
    EXPECT_EQ(a->mul[3], 64);
    // A move record updates the instance in place: the pointer stays the same while x goes from 10
    // to 30.
    p->goto_frame(t, 1);
    EXPECT_EQ(p->find_inst("t/a"), a);
    EXPECT_EQ(a->matrix[4], 30);

    a->locked = true;  // as after a script moved it
    // Frame 0 would put x back to 10. The lock keeps it at 30, yet the instance still matches its
    // placement and is not rebuilt.
    p->goto_frame(t, 0);
    EXPECT_EQ(p->find_inst("t/a"), a);
    EXPECT_EQ(a->matrix[4], 30) << "the timeline no longer moves a locked instance";

    // The replace record sets nothing but its mode, so x = 30 and the alpha factor 64 can only
    // come from the instance it replaces.
    p->goto_frame(t, 2);  // mode 3: a new instance with the old one's matrix and colours
    Inst& r = p.at("t/r");
    EXPECT_NE(&r, a);
    EXPECT_EQ(r.character_id, 6u);
    EXPECT_EQ(r.matrix[4], 30);
    EXPECT_EQ(r.mul[3], 64);
    r.locked = true;
    // Frame 3 places with id 7 where r had id 1, so the two do not match. The new instance starts
    // from its own record, at x = 10, and takes nothing over from r.
    p->goto_frame(t, 3);  // another placement id replaces even a locked instance
    Inst& n = p.at("t/n");
    EXPECT_EQ(n.matrix[4], 10);
    EXPECT_EQ(n.placement_id, 7u);
}

TEST(MoviePlayer, OutOfRangeIndicesAndMissingCharacters) {
    MovieKit k;
    // The indices in this frame point past the movie's tables. The placement must still yield an
    // instance at depth 1, with a null character, an empty name, an identity matrix and no
    // colours, instead of reading out of bounds.
    LmbPlace bad;
    bad.transform = 1000;
    bad.color_mul = 1000;
    bad.color_add = 1000;
    bad.clip_actions = {{1000, 0}, {1000, 2}};
    k.sprite(1, {{MovieKit::place(77, 1, 1, 5000, bad), MovieKit::action(1000), MovieKit::action(999, true)}});
    k.root(1);
    Played p(k);
    p->start();
    p->tick();
    const Inst& in = *p->root->children.at(1);
    EXPECT_EQ(in.character, nullptr);
    EXPECT_EQ(in.name, "");
    EXPECT_EQ(in.matrix, vl::kUiMatIdentity);
    EXPECT_FALSE(in.has_mul || in.has_add);
    EXPECT_TRUE(in.enter_frame_actions.empty());
    // The frame action and the init action with bad script indices must leave nothing waiting in
    // the queue.
    EXPECT_TRUE(p->queue.empty());
}

TEST(MoviePlayer, SpriteInsideItselfStopsAtTheNestingLimit) {
    MovieKit k;
    k.sprite(1, {{MovieKit::place(1, 1, 1, k.str("x"))}});
    k.root(1);
    Played p(k);
    p->start();
    p->tick();
    // Counts the steps from the root down the single chain of children. A root with one child that
    // has one child of its own gives 2 levels and 3 live instances, hence the + 1 below.
    int levels = 0;
    for (const Inst* in = p->root.get(); !in->children.empty(); in = in->children.begin()->second.get()) ++levels;
    EXPECT_EQ(levels, vl::kUiMaxNesting);
    EXPECT_EQ(p->live_instances, vl::kUiMaxNesting + 1);
}

TEST(MoviePlayer, SpritePlacingCopiesOfItselfStopsAtTheInstanceLimit) {
    MovieKit k;
    // Two copies per sprite double each generation, so ten full generations already make 1023
    // instances, long before a nesting limit alone would keep the tree small. The empty second
    // frame makes the two ticks leave frame 0 and come back, which applies the placements again.
    k.sprite(1, {{MovieKit::place(1, 1, 1), MovieKit::place(1, 2, 2)}, {}});
    k.root(1);
    Played p(k);
    p->max_instances = 1000;
    p->start();
    // The limit is not exact: the count may pass 1000 by a little, but it has to stay below 1100,
    // also after more ticks and a restart.
    EXPECT_GT(p->live_instances, 1000);
    EXPECT_LT(p->live_instances, 1100);
    p->tick();
    p->tick();
    EXPECT_LT(p->live_instances, 1100);
    p->start();  // the old tree goes: the count follows
    EXPECT_LT(p->live_instances, 1100);
}

TEST(MoviePlayer, DestroyingThePlayerUnbindsClips) {
    std::shared_ptr<vl::as::Object> clip;
    {
        // The inner scope destroys the player while clip still shares ownership of the script
        // object.
        Played p(looping());
        p->start();
        clip = p->find("s");
        ASSERT_NE(clip->inst, nullptr);
    }
    EXPECT_EQ(clip->inst, nullptr);
    EXPECT_EQ(clip->host, nullptr);  // kept by a script value, it must not reach the destroyed player
    // A machine of its own stands in for the destroyed player's. With no instance behind the clip,
    // _x is an ordinary member that stores 4 and gives it back.
    vl::as::Vm other;
    other.set_member(Value::object(clip), Value("_x"), Value::number(4));
    EXPECT_EQ(other.get_member(Value::object(clip), Value("_x")).num, 4);
}

TEST(MoviePlayer, LoadMovieReplacesTheContentAtTheEndOfTheNextTick) {
    MovieKit other;
    other.square(3, 4);
    const uint32_t hello = other.script([](AsAsm& a) { note(a, "loaded"); });
    other.sprite(2, {{MovieKit::place(3, 1, 1, other.str("inner")), MovieKit::action(hello)}});
    other.root(2);
    // Declared before the player, so it is destroyed after it. The loader hands out a plain
    // pointer to this movie, and the player keeps using it once the load is done.
    vl::Lmd loaded;
    std::string error;
    ASSERT_TRUE(other.build(loaded, error)) << error;

    MovieKit k;
    k.square(5, 10);
    const uint32_t load = k.script([](AsAsm& a) {
        a.push("x").push(7).op(op::kSetVariable);
        // A method call takes the arguments first, then their count, the object and the method
        // name. The kPop drops the result, which the script does not use.
        a.push("other.lmd").push(1).push("holder").op(op::kGetVariable).push("loadMovie").op(op::kCallMethod).op(op::kPop);
        a.push("nothing.lmd").push(1).push("holder").op(op::kGetVariable).push("loadMovie").op(op::kCallMethod).op(op::kPop);
    });
    k.sprite(20, {{MovieKit::place(5, 1, 1, k.str("old"))}});
    k.sprite(1, {{MovieKit::place(20, 1, 1, k.str("holder")), MovieKit::action(load)}});
    k.root(1);
    Played p(k);
    std::vector<std::string> asked;
    p->loader = [&](const std::string& url) -> std::optional<vl::UiLoadedMovie> {
        asked.push_back(url);
        if (url != "other.lmd") return std::nullopt;
        return vl::UiLoadedMovie{nullptr, &loaded, nullptr};
    };
    p->start();
    // A variable on the clip object shows later that loadMovie swaps the content of the clip but
    // not the clip itself.
    p->find("holder")->put("kept", Value::number(3));
    auto old = p->find("holder/old");
    // The frame script has run, but both requests are still waiting and "old" is still in place
    // until the tick.
    EXPECT_EQ(p->pending_loads.size(), 2u);
    testing::internal::CaptureStderr();
    p->tick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ui: loadMovie nothing.lmd: no such file\n");
    EXPECT_EQ(asked, (std::vector<std::string>{"other.lmd", "nothing.lmd"}));
    EXPECT_TRUE(p->pending_loads.empty());
    EXPECT_EQ(old->inst, nullptr);
    // The second request fails after the first has succeeded, and a failed load must not clear
    // what the holder has by then.
    ASSERT_NE(p->find_inst("holder/inner"), nullptr);
    EXPECT_EQ(p.get("holder", "kept").num, 3);
    // The holder now resolves its characters in the library of the loaded movie, the last one
    // added because the other request loaded nothing.
    EXPECT_EQ(p.at("holder").lib, p->libs.back().get());
    EXPECT_EQ(p.take_log(), "loaded");
}

}  // namespace

namespace {

// Scripts that remove instances while the walks still hold them: a child's init action removes its
// parent while the parent places it, an init action removes its own instance while that steps, and an
// enter-frame handler removes a sibling that the walk has yet to visit.
TEST(MoviePlayer, ScriptsRemovingInstancesInTheMiddleOfAWalk) {
    MovieKit k;
    const uint32_t kill_parent = k.script([](AsAsm& a) {
        a.push(0).get("_parent").push("removeMovieClip").op(op::kCallMethod).op(op::kPop);
    });
    const uint32_t kill_self = k.script([](AsAsm& a) {
        // The 0 is the argument count. The script goes on after its own instance is removed, and
        // the note proves that it runs to its end.
        a.push(0).get("this").push("removeMovieClip").op(op::kCallMethod).op(op::kPop);
        note(a, "self gone");
    });
    k.sprite(30, {{MovieKit::action(kill_parent, true)}});
    // The empty first frame delays the fatal content: attachMovie shows frame 0 without harm, and
    // the tick that enters frame 1 triggers the removal in the middle of the walk. Sprite 21 works
    // the same way.
    k.sprite(20, {{}, {MovieKit::place(30, 1, 1, k.str("k"))}}, "H");
    k.sprite(21, {{}, {MovieKit::action(kill_self, true)}}, "G");
    k.sprite(22, {{}, {}}, "E");
    k.sprite(1, {{}});
    k.root(1);
    // Both values of quorin_order must reach the same end state. Each pass builds a new player,
    // since the removals use up the instances.
    for (bool quorin : {false, true}) {
        Played p(k);
        p->quorin_order = quorin;
        p->start();
        p.call("", "attachMovie", {Value("H"), Value("h"), Value::number(1)});
        p.call("", "attachMovie", {Value("G"), Value("g"), Value::number(2)});
        p.call("", "attachMovie", {Value("E"), Value("e1"), Value::number(3)});
        p.call("", "attachMovie", {Value("E"), Value("e2"), Value::number(4)});
        auto e2 = p->find("e2");
        // The handler removes its own clip first and then the next one, so the walk loses both the
        // instance it is on and one still ahead.
        p->find("e1")->put("onEnterFrame", Value::object(vl::as::make_native(
                                                [&p](vl::as::Vm&, const Value&, const std::vector<Value>&) {
                                                    p.call("e1", "removeMovieClip");
                                                    p.call("e2", "removeMovieClip");
                                                    return Value{};
                                                })));
        e2->put("onEnterFrame", Value::number(0));
        p->tick();
        EXPECT_EQ(p->find_inst("h"), nullptr) << quorin;
        EXPECT_EQ(p->find_inst("g"), nullptr) << quorin;
        EXPECT_EQ(p->find_inst("e1"), nullptr) << quorin;
        EXPECT_EQ(e2->inst, nullptr) << quorin;
        EXPECT_EQ(p.take_log(), "self gone") << quorin;
        // Of everything attached, the root alone is left, so each removal was counted exactly
        // once.
        EXPECT_EQ(p->live_instances, 1) << quorin;
        // One more tick has to cope with whatever the removals left in the player's lists.
        p->tick();
    }
}

}  // namespace
