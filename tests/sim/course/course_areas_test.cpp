/*
 * Checks how a car's route through the course areas is built and walked, on a small synthetic
 * course image. A route processor is a head whose first word points to a table, and that table
 * decides how a cursor (area pointer at 0, index at 8) is moved. The walk tests make heads by hand
 * and query or step them, both directly and through numbered slots. The processor tests let the
 * configuration's route, start area and seed choose the head and fill its list, and the init tests
 * cover the entry counts and links written into the areas. Input that cannot be followed is
 * expected to throw SeqMissing.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "course_harness.h"
#include "sim/course/course_ops.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/seq_parts.h"

using namespace vl::sim;
using course_test::CourseImage;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::ModuleKit;

namespace {

// The first word of a list processor's head is one of these tables. All three kinds have a list,
// so the table alone tells them apart.
constexpr auto kListed = CourseKit::kListedTable;
constexpr auto kLoop = CourseKit::kLoopTable;
constexpr auto kFixed = CourseKit::kFixedTable;

// The expectations below rest on this shape: 9, 1, 2, 3, 4 in a row, a fork at 4 to 5 (successor
// 0) and 6 (successor 1), a merge at 7 (predecessor 0 is 5, predecessor 1 is 6), then 8 as the
// end.
CourseImage graph() {
    return CourseImage([](ModuleKit&, CourseKit& c) { course_test::add_graph(c); });
}

int num(Obj a) { return CourseImage::number(a); }
// Slot calls return an area as a plain 64-bit address, so it is wrapped before its number is read.
// In the expectations 0 stands for a null area.
int num(uint64_t a) { return CourseImage::number(Obj(a)); }

TEST(CourseWalk, PreviousAndNextByKind) {
    CourseImage w = graph();
    struct Case {
        const char* what;
        Obj proc;
        int area, index;
        int prev, next;
        bool has_next;
    };
    const Obj listed = w.list_proc(kListed, {9, 1, 2, 3});
    const Obj loop = w.list_proc(kLoop, {1, 2, 3, 0});
    // The list was given four entries, but the count at offset 16 is cut to 3, so the trailing 0
    // is not part of the loop: index 2 is the last entry and wraps to area 1.
    loop.set_i32(16, 3);
    const Obj fixed = w.list_proc(kFixed, {9, 1, 2, 3, 4});
    // A branch cursor's index is a choice and not a list position: 1 and 2 pick successor 0 and 1,
    // 8 picks predecessor 1. With 0 or 8, area_next still yields an area while area_has_next says
    // no, so the two are checked apart.
    const Obj branch = w.branch_proc();
    const Obj side1 = w.side_proc(1), side0 = w.side_proc(0);
    const Case cases[] = {
        {"listed inside", listed, 1, 1, 9, 2, true},
        {"listed first: own predecessor", listed, 9, 0, 0, 1, true},
        {"listed exhausted: own links", listed, 3, 3, 2, 4, true},
        {"listed past its list", listed, 4, 4, 3, 5, true},
        {"loop last wraps", loop, 3, 2, 2, 1, true},
        {"loop first wraps back", loop, 1, 0, 3, 2, true},
        {"fixed inside", fixed, 2, 2, 1, 3, true},
        {"fixed last: successor, no next", fixed, 4, 4, 3, 5, false},
        {"branch index 1", branch, 4, 1, 3, 5, true},
        {"branch index 2 takes successor 1", branch, 4, 2, 3, 6, true},
        {"branch index 0 has no next", branch, 4, 0, 3, 5, false},
        {"branch index 8 takes predecessor 1", branch, 7, 8, 6, 8, false},
        {"side 1 at a fork", side1, 4, 0, 3, 6, true},
        {"side 1 at a merge", side1, 7, 0, 6, 8, true},
        {"side 0 at a fork", side0, 4, 0, 3, 5, true},
        {"side at the end", side1, 8, 0, 7, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Obj cur = w.cursor(c.area, c.index);
        EXPECT_EQ(num(area_prev(c.proc, cur, w.img)), c.prev);
        EXPECT_EQ(num(area_next(c.proc, cur, w.img)), c.next);
        EXPECT_EQ(area_has_next(c.proc, cur, w.img), c.has_next);
        // The slots must agree with the direct functions: 16 is the previous area, 24 the next, 8
        // the current one. Slot 8 is asked last and still gives the starting area, so the queries
        // before it have not moved the cursor.
        EXPECT_EQ(num(area_call(c.proc, 16, cur, w.img)), c.prev);
        EXPECT_EQ(num(area_call(c.proc, 24, cur, w.img)), c.next);
        EXPECT_EQ(num(area_call(c.proc, 8, cur, w.img)), c.area);
    }
}

TEST(CourseWalk, StepsMoveTheCursor) {
    CourseImage w = graph();
    struct Step {
        const char* what;
        Obj proc;
        int area, index;
        int slot;  // 40 back, 48 forward
        int to_area, to_index;
    };
    const Obj listed = w.list_proc(kListed, {9, 1, 2, 3});
    const Obj loop = w.list_proc(kLoop, {1, 2, 3});
    const Obj fixed = w.list_proc(kFixed, {9, 1, 2, 3, 4});
    const Obj branch = w.branch_proc();
    const Obj side = w.side_proc(1);
    // Branch steps also rewrite the index to record the way taken. Going forward from 4 with index
    // 2 arrives at 6 with 4 (come by predecessor 0), and going forward from 6 with 1 arrives at 7
    // with 8 (come by predecessor 1). Stepping back turns these into 2 and 1 again, so a step can
    // be undone. The side kind keeps index 0.
    const Step steps[] = {
        {"listed forward off its list", listed, 3, 3, 48, 4, 4},
        {"listed back", listed, 2, 2, 40, 1, 1},
        {"loop forward from the last entry", loop, 3, 2, 48, 1, 0},
        {"loop back from entry 0", loop, 1, 0, 40, 3, 2},
        {"fixed forward", fixed, 2, 2, 48, 3, 3},
        {"branch forward through successor 1", branch, 4, 2, 48, 6, 4},
        {"branch forward into a merge's second side", branch, 6, 1, 48, 7, 8},
        {"branch back through predecessor 1", branch, 7, 8, 40, 6, 1},
        {"branch back to a fork's successor 1", branch, 6, 4, 40, 4, 2},
        {"side forward", side, 4, 0, 48, 6, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Obj cur = w.cursor(s.area, s.index);
        // A step reports its result twice, as the return value and in the cursor itself, and both
        // have to name the same area.
        EXPECT_EQ(num(area_call(s.proc, s.slot, cur, w.img)), s.to_area);
        EXPECT_EQ(num(cur.ptr(0)), s.to_area);
        EXPECT_EQ(cur.i32(8), s.to_index);
    }
}

TEST(CourseWalk, SlotCallsAndRefusals) {
    CourseImage w = graph();
    const Obj procs[] = {w.list_proc(kListed, {1, 2}), w.list_proc(kLoop, {1, 2}), w.list_proc(kFixed, {1, 2}),
                         w.branch_proc(), w.side_proc(0)};
    const Obj cur = w.cursor(1, 0);
    // Slot 56 gives the kind's number, 1 to 5 in the order of procs. The native entry point below
    // takes the image first but must answer the same.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(area_call(procs[k], 56, cur, w.img), static_cast<uint64_t>(k + 1));
    EXPECT_EQ(native_area_call(w.img, procs[3], 56, cur), 4u);

    // Slot 32: the fixed route has no next on its last entry; the branch only with index 1 or 2.
    const Obj fixed = w.list_proc(kFixed, {9, 1, 2});
    EXPECT_EQ(area_call(fixed, 32, w.cursor(2, 2), w.img), 0u);
    EXPECT_EQ(num(area_call(fixed, 32, w.cursor(1, 1), w.img)), 2);
    EXPECT_EQ(area_call(procs[3], 32, w.cursor(4, 0), w.img), 0u);
    EXPECT_EQ(num(area_call(procs[3], 32, w.cursor(4, 2), w.img)), 6);

    // Slots 64 and 72 are refused here because they return a float and belong to area_call_f,
    // which in turn refuses the integer slot 56.
    for (int slot : {0, 4, 64, 72, 80}) EXPECT_THROW(area_call(procs[0], slot, cur, w.img), SeqMissing) << slot;
    EXPECT_THROW(area_call_f(procs[2], 56, cur, 0.0f, w.img), SeqMissing);
    // The head points to a table that is none of the known kinds, so even slot 8, valid for the
    // others, has to throw.
    const Obj stray = w.alloc(24);
    stray.set_u64(0, w.table(0x281F00));
    EXPECT_THROW(area_call(stray, 8, cur, w.img), SeqMissing);
    // A fixed route walked before its first entry would read outside its list.
    EXPECT_THROW(area_prev(fixed, w.cursor(9, 0), w.img), SeqMissing);
    // A segment search on no area (a route list entry the module left null).
    EXPECT_THROW(segment_search(Obj(), 0.0f), SeqMissing);
}

TEST(CourseWalk, FloatCallGivesTheLastAreaLines) {
    CourseImage w = graph();
    using course_test::graph_length;
    const Obj fixed = w.list_proc(kFixed, {9, 1, 2, 3, 4});
    const Obj a4 = w.area(4);
    const float x = 5000.5f;
    // The expected sum is built one addition at a time, from the cursor's area up to the one
    // before the last. The comparison is exact, and another order of float additions could round
    // differently.
    float s = x + graph_length(2);
    s = s + graph_length(3);
    // Slot 64 adds the last area's value at 0x54, slot 72 the one at 0x5C.
    EXPECT_EQ(area_call_f(fixed, 64, w.cursor(2, 2), x, w.img), s + a4.f32(0x54));
    EXPECT_EQ(area_call_f(fixed, 72, w.cursor(2, 2), x, w.img), s + a4.f32(0x5C));
    // On the last entry only the line itself is added.
    EXPECT_EQ(area_call_f(fixed, 64, w.cursor(4, 4), x, w.img), x + a4.f32(0x54));
    // Other kinds, and a fixed route with 96 entries, have no line.
    EXPECT_EQ(area_call_f(w.list_proc(kListed, {1, 2}), 64, w.cursor(1, 0), x, w.img), FLT_MAX);
    EXPECT_EQ(area_call_f(w.branch_proc(), 72, w.cursor(4, 1), x, w.img), FLT_MAX);
    const Obj full = w.list_proc(kFixed, {1, 2}, 96);
    EXPECT_EQ(area_call_f(full, 64, w.cursor(1, 0), x, w.img), FLT_MAX);
}

TEST(CourseWalk, SeekPlacesTheCursorByKind) {
    CourseImage w = graph();
    using course_test::graph_length;
    const float L1 = graph_length(1), L2 = graph_length(2), L3 = graph_length(3), L4 = graph_length(4);
    const float L6 = graph_length(6), L8 = graph_length(8);
    struct Case {
        const char* what;
        Obj proc;
        int from_index;
        int target;
        float d;
        int area, index;
        float result;
    };
    const Obj listed = w.list_proc(kListed, {9, 1, 2, 3});
    const Obj loop = w.list_proc(kLoop, {1, 2, 3});
    const Obj fixed = w.list_proc(kFixed, {9, 1, 2, 3, 4});
    const Obj big = w.list_proc(kFixed, {9, 1, 2, 3, 4}, 96);
    // Results are written as the arithmetic that yields them, since (L1 + 250.5f) - L1 need not
    // round back to 250.5. Lists differ when the target is missing: a listed route falls back to
    // entry 0 with distance 0, a fixed one goes to its last entry and keeps the distance. A fixed
    // route does not leave the target's area at its end but stops 10 short of it. The branch kind
    // holds the distance between 153000 and the length less 153000; in area 8 the value 100000
    // breaks both bounds and the upper one wins.
    const Case cases[] = {
        {"listed within", listed, 1, 1, 250.5f, 1, 1, 250.5f},
        {"listed into the next entry", listed, 0, 1, L1 + 250.5f, 2, 2, (L1 + 250.5f) - L1},
        {"listed not found", listed, 0, 5, 10.0f, 9, 0, 0.0f},
        {"listed searched from the cursor on", listed, 3, 1, 10.0f, 9, 0, 0.0f},
        {"listed off its end", listed, 1, 2, L2 + L3 + 1.0f, 3, 3, 0.0f},
        {"loop wraps forward", loop, 0, 3, L3 + 10.0f, 1, 0, (L3 + 10.0f) - L3},
        {"loop wraps backward", loop, 0, 1, -10.0f, 3, 2, -10.0f + L3},
        {"fixed at its end", fixed, 0, 3, L3 + 5.0f, 3, 3, L3 - 10.0f},
        {"fixed negative", fixed, 0, 3, -5.0f, 3, 3, 0.0f},
        {"fixed absent", fixed, 0, 5, 7.0f, 4, 4, 7.0f},
        {"fixed with 96 entries searches upward", big, 0, 9, 7.0f, 1, 1, 7.0f},
        {"branch lower bound", w.branch_proc(), 0, 4, 100.0f, 4, 0, 153000.0f},
        {"branch upper bound", w.branch_proc(), 0, 4, 300000.0f, 4, 0, L4 - 153000.0f},
        {"branch upper bound tested first", w.branch_proc(), 0, 8, 100000.0f, 8, 0, L8 - 153000.0f},
        {"side back", w.side_proc(1), 0, 4, -5.0f, 3, 0, -5.0f + L3},
        {"side forward subtracts the new area", w.side_proc(1), 0, 4, L4 + 7.0f, 6, 0, (L4 + 7.0f) - L6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cursor is put on area 1 whatever from_index says, as the list searches go by the
        // index and not by the area held in the cursor.
        const Obj cur = w.cursor(1, c.from_index);
        const float r = area_seek(c.proc, cur, w.area(c.target), c.d, w.img);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(num(cur.ptr(0)), c.area);
        EXPECT_EQ(cur.i32(8), c.index);
    }
}

// A configuration copy with the route, start area and seed.
Obj config(CourseImage& w, int route, int start, uint32_t seed) {
    const Obj cfg = w.alloc(1128);
    cfg.set_i32(0x450, route);
    cfg.set_i32(0x454, start);
    cfg.set_u32(0x3C, seed);
    return cfg;
}

std::vector<int> list_of(const AreaProcessor& p) {
    // Reads the list through the head's own pointer and count, so it works both for a list inside
    // p and for one in the image. A null entry that is counted shows up as 0.
    const Obj head(static_cast<const void*>(p.head));
    const Obj list = head.ptr(8);
    std::vector<int> out;
    for (int i = 0; i < head.i32(16); ++i) out.push_back(CourseImage::number(list.ptr(8 * i)));
    return out;
}

TEST(CourseProcessor, BuiltByRouteKind) {
    CourseImage w([](ModuleKit&, CourseKit& c) {
        course_test::add_graph(c);
        c.add_route(10, 2, {1, 2, 3});
        c.add_route(11, 3, {2});
        c.add_route(12, 4, {1});
        c.add_route(13, 5, {1});
        c.add_route(14, 6, {1});
        c.add_route(15, 7, {1});
        c.add_route(16, 0, {1, 2, 3, 4});
        c.add_route(17, 9, {5, 7});
    });
    AreaProcessor p;
    // The list pointer of a built list route points into p itself.
    auto build = [&](int route, int start, Obj rival = Obj()) -> const AreaProcessor& {
        // p is reused for every build. The 0xAB fill makes a head field that the builder leaves
        // unwritten read as garbage instead of a plausible zero, and clearing the list removes the
        // previous route's entries.
        std::memset(p.head, 0xAB, sizeof p.head);
        std::memset(p.list, 0, sizeof p.list);
        make_area_processor(p, w.img, config(w, route, start, 0x12345), rival);
        return p;
    };
    auto kind_of = [&](const AreaProcessor& p) { return area_kind(Obj(static_cast<const void*>(p.head)), w.img); };

    // Kind 2: the predecessor, the list, then on through the successors; the first fork draws from seed 0:
    // 1013904223 >> 8 over 2^24 is below one half, so successor 1 (area 6) is taken.
    build(10, 1);
    EXPECT_EQ(kind_of(p), kListedRoute);
    // The draw is 3960563 / 16777216, about 0.236. The count of 9 includes the null that ends the
    // list.
    EXPECT_EQ(list_of(p), (std::vector<int>{9, 1, 2, 3, 4, 6, 7, 8, 0}));
    EXPECT_EQ(Obj(static_cast<const void*>(p.list)).u64(8 * 9), 0u);
    // Kind 3: the start area alone with the configuration's seed; with a rival, the rival's own list.
    build(11, 3);
    // The start area is 3, so its predecessor 2 comes first and 3 second. The rest depends on the
    // draw at the fork and is left unchecked here.
    EXPECT_EQ(list_of(p).front(), 2);
    EXPECT_EQ(list_of(p)[1], 3);
    // The rival's list pointer is at 0x20. Its first entry, area 5, replaces the configured start
    // 3, which gives predecessor 4 and then 5, 7, 8 and the null; no fork lies ahead, so the seed
    // does not matter.
    const Obj rival = w.alloc(0x28);
    const Obj rlist = w.alloc(24);
    rlist.set_ptr(0, w.area(5));
    rival.set_ptr(0x20, rlist);
    build(11, 3, rival);
    EXPECT_EQ(list_of(p), (std::vector<int>{4, 5, 7, 8, 0}));
    // Kind 4: the start's predecessor and the start, then on to the next fork.
    build(12, 1);
    EXPECT_EQ(kind_of(p), kFixedRoute);
    EXPECT_EQ(list_of(p), (std::vector<int>{9, 1, 2, 3, 4}));
    build(12, 7);
    // Area 7 has two predecessors, and the list takes predecessor 0, area 5.
    EXPECT_EQ(list_of(p), (std::vector<int>{5, 7, 8, 0}));  // ends after appending the null
    // Kinds 5 to 7.
    build(13, 1);
    EXPECT_EQ(kind_of(p), kBranchRoute);
    // Eight bytes hold just the table pointer: a branch route has no list or side of its own, and
    // its state is in the cursor's index.
    EXPECT_EQ(area_proc_size(kBranchRoute), 8u);
    build(14, 1);
    EXPECT_EQ(kind_of(p), kSideRoute);
    // The side is stored at offset 8 of the head: 0 for route kind 6, 1 for kind 7.
    EXPECT_EQ(Obj(static_cast<const void*>(p.head)).i32(8), 0);
    build(15, 1);
    EXPECT_EQ(Obj(static_cast<const void*>(p.head)).i32(8), 1);
    // Any other kind loops over the route's own list.
    for (int r : {16, 17}) {
        build(r, 1);
        EXPECT_EQ(kind_of(p), kLoopRoute);
        // Route records are 24 bytes each, and the head points straight at the record's list in
        // the image instead of a copy in p.list.
        EXPECT_EQ(Obj(static_cast<const void*>(p.head)).ptr(8), w.img.ptr(0x65838 + 24 * r));
    }
    EXPECT_EQ(list_of(build(16, 1)), (std::vector<int>{1, 2, 3, 4}));
}

TEST(CourseProcessor, RefusesWhatCannotMakeARoute) {
    CourseImage w([](ModuleKit&, CourseKit& c) {
        course_test::add_graph(c);
        c.add_route(20, 2, {});
        c.add_route(21, 0, {});
        c.add_route(22, 4, {1});
    });
    AreaProcessor p;
    // The first two routes have empty lists, the next two numbers name no route. The last two
    // calls use a sound route of kind 4, so there it is the start area that is refused.
    EXPECT_THROW(make_area_processor(p, w.img, config(w, 20, 1, 0), Obj()), SeqMissing);
    EXPECT_THROW(make_area_processor(p, w.img, config(w, 21, 1, 0), Obj()), SeqMissing);
    EXPECT_THROW(make_area_processor(p, w.img, config(w, 305, 1, 0), Obj()), SeqMissing);
    EXPECT_THROW(make_area_processor(p, w.img, config(w, -1, 1, 0), Obj()), SeqMissing);
    EXPECT_THROW(make_area_processor(p, w.img, config(w, 22, 150, 0), Obj()), SeqMissing);
    EXPECT_THROW(make_area_processor(p, w.img, config(w, 22, 40, 0), Obj()), SeqMissing);  // no area 40
}

TEST(CourseProcessor, StraightListDrawsOnlyAtForks) {
    CourseImage w = graph();
    const Obj head = w.alloc(24), list = w.alloc(768), src = w.alloc(16);
    src.set_ptr(0, w.area(5));  // 5 -> 7 -> 8: no fork ahead
    // With no fork ahead the seed comes back unchanged. The count of 5 covers the predecessor 4,
    // then 5, 7, 8 and the closing null.
    EXPECT_EQ(straight_list(head, list, src, 777u), 777u);
    EXPECT_EQ(head.i32(16), 5);
    // From 2 the fork at 4 takes one draw; the same seed gives the same continuation.
    src.set_ptr(0, w.area(2));
    const uint32_t seed = 0x9E3779B9u;
    // One step of the generator, wrapping modulo 2^32. The returned seed must equal it, which
    // shows that exactly one draw was made.
    const uint32_t after = seed * 1664525u + 1013904223u;
    EXPECT_EQ(straight_list(head, list, src, seed), after);
    // The upper 24 bits are scaled to a fraction from 0 up to but not including 1; one half itself
    // still selects successor 1. Entry 4 is the first after the fork, as the list opens with 1, 2,
    // 3, 4.
    const int taken = static_cast<float>(after >> 8) * 0x1p-24f <= 0.5f ? 6 : 5;
    EXPECT_EQ(CourseImage::number(list.ptr(8 * 4)), taken);
    const Obj head2 = w.alloc(24), list2 = w.alloc(768);
    straight_list(head2, list2, src, seed);
    // 768 bytes are all 96 places, so the unused tail is compared too. The shorter list written
    // earlier into the first buffer is fully overwritten by this longer one.
    EXPECT_EQ(std::memcmp(list.data(), list2.data(), 768), 0);
    // A list that reaches 95 entries stops there, with a null after it.
    const Obj loop_src = w.alloc(8 * 200);
    // 199 source areas are far more than the list can hold. The cap of 95 leaves the last of the
    // 96 places for the null.
    for (int i = 0; i < 199; ++i) loop_src.set_ptr(8 * i, w.area(1 + i % 3));
    straight_list(head, list, loop_src, 1);
    EXPECT_EQ(head.i32(16), 95);
    EXPECT_EQ(list.u64(8 * 95), 0u);
}

TEST(CourseInit, CountsStopAtTheFirstEntryPastTheArea) {
    CourseImage w([](ModuleKit&, CourseKit& c) {
        CourseArea a;
        a.number = 3;
        a.length = 50000.0f;
        a.segments = vl::test::straight_segments(10, 5000.0f, 0, 0, 1, 0, -5000, 5000, 0, 0, 0);
        // Counting ends at the first entry out of range and does not skip it: segment 2 after
        // segment 10 stays uncounted, which gives 2. The markers follow the same rule, where 200
        // after 60000 is not counted.
        a.zones[0] = {{0, 1, 1, 1}, {4, 1, 1, 1}, {10, 1, 1, 1}, {2, 1, 1, 1}};  // stops at segment index 10
        a.zones[1] = {{9, 1, 1, 1}, {12, 1, 1, 1}};
        // A wrong count set beforehand, here and for range list 12, shows that the counts are
        // computed anew and not kept.
        a.zone_count[0] = 77;
        a.add_joint(0, 0.0f, -1, 1, false);
        a.add_joint(0, 49999.0f, -1, 1, false);
        // An entry exactly at the area's length is already outside, so this list counts 2.
        a.add_joint(0, 50000.0f, -1, 1, false);
        a.add_marker(100.0f);
        a.add_marker(60000.0f);
        a.add_marker(200.0f);
        // Each entry is three floats with the distance first. The fourth starts at 90000, past the
        // length of 50000, so 3 are counted.
        a.add_range(12, {10.0f, 1, 2, 20.0f, 1, 2, 30.0f, 1, 2, 90000.0f, 1, 2});
        a.range_count[12] = 1;
        c.add_area(a);
        CourseArea b;  // an area without lists
        b.number = 4;
        b.length = 1000.0f;
        c.add_area(b);
    });
    course_area_counts(w.img);
    const Obj a = w.area(3);
    EXPECT_EQ(a.i32(0x68), 2);
    EXPECT_EQ(a.i32(0x78), 1);
    EXPECT_EQ(a.i32(0x88), 2);
    EXPECT_EQ(a.i32(0xA8), 1);
    EXPECT_EQ(a.i32(0x148), 3);  // the last list, 12-byte entries
    EXPECT_EQ(a.i32(0x98), 0);   // a list without entries
    EXPECT_EQ(w.area(4).i32(0x68), 0);
}

TEST(CourseInit, LinksOfTheCourseVariant) {
    // Linking writes pointers into the areas, so each case gets a fresh image; otherwise one
    // variant's links would carry over into the next.
    auto image = [] {
        return CourseImage([](ModuleKit& k, CourseKit& c) {
            for (int n = 1; n <= 6; ++n) {
                CourseArea a;
                a.number = n;
                a.length = 1000.0f * n;
                c.add_area(a);
            }
            // Link number 0 means no area. If it were looked up in the table like the others, area
            // 6 would appear where null is expected.
            k.put_ptr(CourseKit::kAreaTable, CourseKit::area_rva(6));  // an entry 0 that links must not use
            // A row is the area, its two predecessors and its two successors. Variant 0 is the
            // base, and another variant's rows replace those of the areas they name: variant 1
            // gives area 2 successor 5 and clears successor 1, while variant 2 changes just area 1
            // and leaves area 2 with 3 and 4.
            c.add_links(0, {{1, 0, 0, 2, 0}, {2, 1, 0, 3, 4}});
            c.add_links(1, {{2, 1, 0, 5, 0}});
            c.add_links(2, {{1, 6, 0, 2, 0}});
        });
    };
    struct Case {
        int variant;
        int succ0_of_2, pred0_of_1, succ1_of_2;
    };
    // Variants 3 and -1 have no rows of their own and end up with the base links instead of being
    // refused.
    for (const Case& c : {Case{0, 3, 0, 4}, Case{1, 5, 0, 0}, Case{2, 3, 6, 4}, Case{3, 3, 0, 4}, Case{-1, 3, 0, 4}}) {
        SCOPED_TRACE(c.variant);
        CourseImage w = image();
        course_link_areas(w.img, c.variant);
        EXPECT_EQ(CourseImage::number(w.area(2).ptr(0x28)), c.succ0_of_2);
        EXPECT_EQ(CourseImage::number(w.area(1).ptr(0x18)), c.pred0_of_1);
        EXPECT_EQ(CourseImage::number(w.area(2).ptr(0x30)), c.succ1_of_2);
        EXPECT_EQ(w.area(1).u64(0x20), 0u);
    }
    CourseImage bad([](ModuleKit&, CourseKit& c) {
        CourseArea a;
        a.number = 1;
        c.add_area(a);
        // Unlike an unknown variant, a link to an area number outside the table has to throw.
        c.add_links(0, {{1, 0, 0, 150, 0}});
    });
    EXPECT_THROW(course_link_areas(bad.img, 0), SeqMissing);
}

TEST(CourseInit, CallTableCarriesTheCourseOperations) {
    const SeqParts& p = native_seq_parts();
    // The tests above call these functions directly and would not notice a missing or swapped
    // table entry, so the addresses themselves are compared.
    EXPECT_EQ(p.course_area_counts, &course_area_counts);
    EXPECT_EQ(p.make_area_processor, &make_area_processor);
    EXPECT_EQ(p.course_link_areas, &course_link_areas);
}

}  // namespace
