/*
 * Checks the order in which a movie runs frame actions, init actions, clip events, class
 * constructors and onEnterFrame handlers. The tests that play a movie build it with MovieKit,
 * start it through Played and compare the log that scripts and native functions append to.
 * take_log also empties the log, so a later comparison sees just what ran since. Work waits in
 * p->queue as pairs of clip and script, which start, tick or an explicit run_queue works off.
 */
#include "movie_test_kit.h"

namespace {

using namespace vl::test;
using vl::UiMovie;
namespace as = vl::as;

// Wraps a callable that needs no script arguments. The wrapper keeps its own copy of f and hands
// the script an empty Value, so the result can serve as a constructor, a handler or a global
// function.
as::Value native(std::function<void(as::Vm&, const Value&)> f) {
    return Value::object(as::make_native([f](as::Vm& vm, const Value& self, const std::vector<Value>&) {
        f(vm, self);
        return Value{};
    }));
}

// Sprite 10 is placed twice, as p and q. Its init action belongs to the sprite and is logged once,
// ahead of both frame actions, while the frame action is logged for both instances.
TEST(MovieActions, InitActionsRunOnceAtOnceFrameActionsQueue) {
    MovieKit k;
    const uint32_t init = k.script([](AsAsm& a) { note(a, "init"); });
    const uint32_t frame = k.script([](AsAsm& a) { note(a, "frame"); });
    k.sprite(10, {{MovieKit::action(init, true), MovieKit::action(frame)}});
    k.sprite(1, {{MovieKit::place(10, 1, 1, k.str("p")), MovieKit::place(10, 2, 2, k.str("q"))}});
    k.root(1);
    Played p(k);
    p->start();
    EXPECT_EQ(p.take_log(), "init frame frame");
    p->start();  // a new start runs the init action again, once
    EXPECT_EQ(p.take_log(), "init frame frame");
}

// C sits inside S, so both are built in one start. Constructors run during building, outer before
// inner. The queue then follows building order: C's frame action, C's load event, and last S's
// frame action, whose record comes after the placement of C.
TEST(MovieActions, ConstructorsRunBeforeWhatTheirFirstFrameQueued) {
    MovieKit k;
    const uint32_t s_frame = k.script([](AsAsm& a) { note(a, "S.frame"); });
    const uint32_t c_frame = k.script([](AsAsm& a) { note(a, "C.frame"); });
    const uint32_t c_load = k.script([](AsAsm& a) { note(a, "C.load"); });
    LmbPlace events;
    // Event flags of 0 make a load event here. The entry for script 99 leaves no trace in the
    // expected log.
    events.clip_actions = {{c_load, 0}, {99, 0}};
    k.sprite(11, {{MovieKit::action(c_frame)}}, "C");
    k.sprite(10, {{MovieKit::place(11, 1, 1, k.str("c"), events), MovieKit::action(s_frame)}}, "S");
    k.sprite(1, {{MovieKit::place(10, 1, 1, k.str("s"))}});
    k.root(1);
    Played p(k);
    // The classes must be registered before start, because start creates the clips and runs their
    // constructors.
    for (const char* name : {"S", "C"})
        p->vm.classes.emplace_back(name, native([&p, name](as::Vm&, const Value& self) {
                                       EXPECT_TRUE(self.is(as::kClip));
                                       p.log.push_back(std::string(name) + ".ctor");
                                   }));
    // The reference points into the class list, so it is taken after both classes are in; a
    // further emplace_back could move the elements.
    const Value& ctor_s = p->vm.classes[0].second;
    p->vm.prototype_of(ctor_s)->put("kind", Value("an S"));
    p->start();
    EXPECT_EQ(p.take_log(), "S.ctor C.ctor C.frame C.load S.frame");
    EXPECT_EQ(as::to_string(p.get("s", "kind")), "an S");  // the clip took the class's prototype
    EXPECT_EQ(p->find("s")->find("__constructor__")->obj, ctor_s.obj);
}

TEST(MovieActions, QueuePassesAndUnboundClips) {
    MovieKit k;
    // requeue adds to the queue while this script is still running. The pop drops the call's
    // result.
    const uint32_t first = k.script([](AsAsm& a) { a.call("requeue", 0).op(op::kPop); note(a, "first"); });
    const uint32_t other = k.script([](AsAsm& a) { note(a, "other"); });
    const uint32_t second = k.script([](AsAsm& a) { note(a, "second"); });
    // kCallMethod finds the method name on top of the stack, the object below it and the argument
    // count, here 0, below that.
    const uint32_t remove = k.script([](AsAsm& a) {
        a.push(0).get("this").push("removeMovieClip").op(op::kCallMethod).op(op::kPop);
    });
    const uint32_t forever = k.script([](AsAsm& a) { a.call("again", 0).op(op::kPop); });
    // The root has one empty frame, so start leaves nothing behind and the queue holds just what
    // the test puts there.
    k.sprite(1, {{}});
    k.root(1);
    Played p(k);
    p->start();
    auto root = p->root_clip();
    p->vm.global->put("requeue", native([&](as::Vm&, const Value&) { p->queue.emplace_back(root, second); }));

    // A script's queued action runs in the next pass of the same run.
    p->queue = {{root, first}, {root, other}};
    p->run_queue();
    EXPECT_EQ(p.take_log(), "first other second");

    // A clip removed by an earlier entry of the pass gets none of its later entries.
    p.call("", "createEmptyMovieClip", {Value("gone"), Value::number(3)});
    // Holding the script object keeps it alive after the clip is removed, so its inst can still be
    // checked.
    auto gone = p->find("gone");
    // The first entry removes the clip, so both later entries for gone are dropped, while root's
    // entry between them still runs.
    p->queue = {{gone, remove}, {gone, other}, {root, second}, {gone, 12345}};
    p->run_queue();
    EXPECT_EQ(gone->inst, nullptr);
    EXPECT_EQ(p.take_log(), "second");

    // Work that keeps queuing more stops after 64 passes and goes on in the next run.
    int runs = 0;
    // A pass runs one entry and that entry queues one more, so runs counts the passes.
    p->vm.global->put("again", native([&](as::Vm&, const Value&) {
        ++runs;
        p->queue.emplace_back(root, forever);
    }));
    p->queue = {{root, forever}};
    p->run_queue();
    EXPECT_EQ(runs, UiMovie::kQueuePasses);
    // The entry queued by the last allowed pass is kept, not dropped, and starts the next run: 64
    // calls after the first run, 128 after the second.
    EXPECT_EQ(p->queue.size(), 1u);
    p->run_queue();
    EXPECT_EQ(runs, 2 * UiMovie::kQueuePasses);
}

// Two sprites "a" (depth 1) and "b" (depth 2), each with two frames that note their frame, an enter-frame
// clip event on "a" and a load event on "b".
MovieKit handlers() {
    MovieKit k;
    std::vector<uint32_t> f;
    for (const char* n : {"a0", "a1", "b0", "b1"}) f.push_back(k.script([n](AsAsm& a) { note(a, n); }));
    const uint32_t ev = k.script([](AsAsm& a) { note(a, "a.event"); });
    const uint32_t load = k.script([](AsAsm& a) { note(a, "b.load"); });
    LmbPlace a_ev, b_load;
    a_ev.clip_actions = {{ev, 2}};
    b_load.clip_actions = {{load, 0}};
    k.sprite(10, {{MovieKit::action(f[0])}, {MovieKit::action(f[1])}});
    k.sprite(11, {{MovieKit::action(f[2])}, {MovieKit::action(f[3])}});
    // b is placed after a, which makes it the newer instance; the Quorin order test depends on
    // this.
    k.sprite(1, {{MovieKit::place(10, 1, 1, k.str("a"), a_ev), MovieKit::place(11, 2, 2, k.str("b"), b_load)}});
    k.root(1);
    return k;
}

// Called after start, so the handlers first run in the next tick. They log the frame number
// counted from 1: h2 means the clip had already moved to its second frame, even where that frame's
// action runs after the handler.
void add_handlers(Played& p) {
    for (const char* name : {"a", "b"})
        p->find(name)->put("onEnterFrame", native([&p, name](as::Vm& vm, const Value& self) {
            p.log.push_back(std::string(name) + ".h" + as::to_string(vm.get_member(self, Value("_currentframe"))));
        }));
}

TEST(MovieActions, DefaultOrderRunsHandlersAfterTheNewFrames) {
    Played p(handlers());
    // Set before start, so the whole run uses one order.
    p->quorin_order = false;
    p->start();
    EXPECT_EQ(p.take_log(), "a0 b0 b.load");
    add_handlers(p);
    p->tick();
    EXPECT_EQ(p.take_log(), "a1 b1 a.event a.h2 b.h2");
}

// The work is grouped by instance here: b's handler and frame action come first, then a's clip
// event, handler and frame action. In the default order the frame actions of both clips come
// before any handler.
TEST(MovieActions, QuorinOrderRunsHandlersFirstNewestInstanceFirst) {
    Played p(handlers());
    p->quorin_order = true;
    p->start();
    p.take_log();
    add_handlers(p);
    p->tick();
    EXPECT_EQ(p.take_log(), "b.h2 b1 a.event a.h2 a1");
}

// k inherits the handler from the class prototype. j has the number 5 under the same name, which
// ends the lookup without giving anything to call, so just k is logged in both orders.
TEST(MovieActions, HandlersFromPrototypesOnlyWhenTheyAreObjects) {
    MovieKit k;
    k.sprite(10, {{}}, "K");
    k.sprite(1, {{MovieKit::place(10, 1, 1, k.str("k")), MovieKit::place(10, 2, 2, k.str("j"))}});
    k.root(1);
    for (bool quorin : {false, true}) {
        Played p(k);
        p->quorin_order = quorin;
        // The constructor does nothing; the class is needed for its prototype.
        const Value cls = Value::object(as::make_native([](as::Vm&, const Value&, const std::vector<Value>&) {
            return Value{};
        }));
        p->vm.classes.emplace_back("K", cls);
        p->vm.prototype_of(cls)->put("onEnterFrame",
                                     native([&p](as::Vm& vm, const Value& self) {
                                         p.log.push_back(as::to_string(vm.get_member(self, Value("_name"))));
                                     }));
        p->start();
        p->find("j")->put("onEnterFrame", Value::number(5));  // an own non-object hides the prototype's
        p->tick();
        EXPECT_EQ(p.take_log(), "k") << quorin;
    }
}

// Just a leading '1' turns the order on: "1yes" passes, while " 1" fails because its first
// character is a space.
TEST(MovieActions, OrderSwitchReadsTheFirstCharacter) {
    EXPECT_TRUE(vl::quorin_exe_order_from("1"));
    EXPECT_TRUE(vl::quorin_exe_order_from("1yes"));
    EXPECT_FALSE(vl::quorin_exe_order_from(std::nullopt));
    for (const char* v : {"", "0", "true", " 1"}) EXPECT_FALSE(vl::quorin_exe_order_from(v));
}

}  // namespace
