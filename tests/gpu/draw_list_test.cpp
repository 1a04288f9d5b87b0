/*
 * Checks the order in which queued draw callbacks run, and the lookup functions that feed that
 * order. Most sink tests go through one helper, which fills a fresh sink, flushes it and returns
 * the names in the order their callbacks ran. The others drive a sink directly to look at stored
 * entries, nested queueing, depth and the process-wide pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/draw_list.h"

namespace vl {
namespace {

// Queues entries (slot, sub, z, prio) whose callbacks append their name to `ran`.
struct Queued {
    int slot, sub;
    float z, prio;
    std::string name;
};

std::vector<std::string> run(const std::vector<Queued>& entries) {
    std::vector<std::string> ran;
    DrawSink sink;
    // The name is copied into the callback because the call happens later, in flush; `ran` can be
    // captured by reference since the flush ends before this function returns.
    for (const Queued& q : entries) sink.add(q.slot, q.sub, q.z, q.prio, [&ran, n = q.name] { ran.push_back(n); });
    sink.flush();
    EXPECT_TRUE(sink.entries().empty());
    return ran;
}

using Names = std::vector<std::string>;

TEST(DrawSink, PassesSortTheirEntriesAsTheGameDoes) {
    // Opaque far to near, sorted near to far with ties in insertion order, the far layer in insertion order.
    EXPECT_EQ(run({{0, 0, -10, 0, "a"}, {0, 7, -2, 0, "b"}, {0, 1, -5, 0, "c"}}), (Names{"b", "c", "a"}));
    EXPECT_EQ(run({{2, 0, -10, 0, "a"}, {2, 0, -2, 0, "b"}, {2, 0, -5, 0, "c"}, {2, 0, -5, 0, "d"}}),
              (Names{"a", "c", "d", "b"}));
    EXPECT_EQ(run({{1, 1, -1, 0, "a"}, {1, 1, -9, 0, "b"}, {1, 1, -5, 0, "c"}}), (Names{"a", "b", "c"}));
    // Slot 3 sub 3 goes by descending prio: 0.5, 0.3, 0.1.
    EXPECT_EQ(run({{3, 3, 0, 0.1f, "a"}, {3, 3, 0, 0.5f, "b"}, {3, 3, 0, 0.3f, "c"}}), (Names{"b", "c", "a"}));
    // Depths order like floats, -0 before +0.
    EXPECT_EQ(run({{2, 0, 1, 0, "p"}, {2, 0, -0.0f, 0, "m"}, {2, 0, -3, 0, "n"}, {2, 0, 0.0f, 0, "z"}}),
              (Names{"n", "m", "z", "p"}));
}

TEST(DrawSink, RowsRunInPassOrderAndUnmatchedEntriesAreDropped) {
    // Queued out of order on purpose, so insertion order cannot pass. In slot 3, sub 4 runs before
    // sub 3; (3, 6), (1, 0) and (4, 0) match no row and vanish without running.
    const Names ran = run({
        {3, 5, 0, 0, "near-model-effect"}, {3, 6, 0, 0, "nowhere"}, {3, 3, 0, 0, "near-effect"},
        {3, 4, 0, 0, "near-car-effect"},   {3, 2, 0, 0, "near-course"}, {3, 1, 0, 0, "near-car"},
        {3, 0, 0, 0, "near-pre"},          {2, 9, 0, 0, "sort"},        {1, 2, 0, 0, "far-course"},
        {1, 1, 0, 0, "far-car"},           {1, 0, 0, 0, "far-nowhere"}, {0, 0, 0, 0, "opaque"},
        {4, 0, 0, 0, "slot-nowhere"},
    });
    EXPECT_EQ(ran, (Names{"opaque", "far-car", "far-course", "sort", "near-pre", "near-car", "near-course",
                          "near-car-effect", "near-effect", "near-model-effect"}));
}

TEST(DrawSink, EntriesCarryTheirSequenceAndLabelAndCallbacksQueueForTheNextFlush) {
    DrawSink sink;
    sink.label = "car 1";
    int later = 0;
    // The inner add happens while flush is running, so it must neither run in that flush nor be
    // cleared by it.
    sink.add(2, 0, 1, 0, [&] { sink.add(2, 0, 0, 0, [&] { ++later; }); });
    sink.label = "course";
    sink.add(0, 0, 1, 0, [] {});
    ASSERT_EQ(sink.entries().size(), 2u);
    EXPECT_EQ(sink.entries()[1].seq, 1u);
    EXPECT_EQ(sink.entries()[0].label, "car 1");
    EXPECT_EQ(sink.entries()[1].label, "course");
    sink.flush();
    EXPECT_EQ(later, 0);
    ASSERT_EQ(sink.entries().size(), 1u);
    sink.flush();
    EXPECT_EQ(later, 1);
}

TEST(DrawSink, DepthIsTheViewMatrixThirdRow) {
    DrawSink sink;
    // Matrices are column-major, so elements 2, 6, 10 and 14 form the third row. The point (2, 1,
    // 4) gives 1 + 2 - 4 + 3 = 2, plus the bias 0.25.
    sink.view_matrix.m[2] = 0.5;
    sink.view_matrix.m[6] = 2;
    sink.view_matrix.m[10] = -1;
    sink.view_matrix.m[14] = 3;
    EXPECT_FLOAT_EQ(sink.depth(Vec3{2, 1, 4}, 0.25f), 0.5f * 2 + 2 * 1 - 4 + 3 + 0.25f);
    Mat4 model = Mat4::identity();
    model.m[12] = 1;  // moved by one along x
    // Centre (1, 1, 4) moves to (2, 1, 4), depth 2 again; the radius 10 is added whole, giving 12.
    const float sphere[4] = {1, 1, 4, 10};
    EXPECT_FLOAT_EQ(sink.depth(model, sphere), 0.5f * 2 + 2 * 1 - 4 + 3 + 10);
}

TEST(DrawSink, InstalledSinkIsProcessWide) {
    EXPECT_EQ(draw_sink(), nullptr);
    DrawSink s;
    set_draw_sink(&s);
    EXPECT_EQ(draw_sink(), &s);
    // Must be cleared before `s` leaves scope, or the global pointer would dangle.
    set_draw_sink(nullptr);
    EXPECT_EQ(draw_sink(), nullptr);
}

TEST(DrawOrder, SortKeysAndCarTables) {
    EXPECT_LT(nu_sort_key(-1.0f), nu_sort_key(-0.0f));
    // Plain float comparison calls the two zeros equal; the keys keep them apart.
    EXPECT_LT(nu_sort_key(-0.0f), nu_sort_key(0.0f));
    EXPECT_LT(nu_sort_key(0.0f), nu_sort_key(1.0f));
    EXPECT_LT(nu_sort_key(-1e30f), nu_sort_key(-1.0f));

    // Samples sit at range edges: parts 40 to 51 share slot 40 and 52 moves to 41, while -1 and
    // 512 fall outside and give -1.
    const std::pair<int, int> slots[] = {{-1, -1}, {0, 0}, {39, 39}, {40, 40}, {45, 40}, {51, 40}, {52, 41},
                                         {69, 43}, {70, 44}, {335, 66}, {336, 67}, {500, 80}, {511, 80}, {512, -1}};
    for (const auto& [part, slot] : slots) EXPECT_EQ(car_parts_slot(part), slot) << "part " << part;

    // Parity alone does not decide: 63 gets 0.2 but 65 gets 0.95.
    const std::pair<int, float> biases[] = {{1, 0.2f}, {63, 0.2f}, {2, 0.55f}, {7, 0.55f}, {8, 0.0f},
                                            {80, 0.0f}, {4, 0.95f}, {0, 0.95f}, {65, 0.95f}, {81, 0.95f}};
    for (const auto& [slot, bias] : biases) EXPECT_FLOAT_EQ(car_slot_bias(slot), bias) << "slot " << slot;

    EXPECT_TRUE(car_part_is_effect(39));
    EXPECT_TRUE(car_part_is_effect(7));
    EXPECT_TRUE(car_part_is_effect(10));
    EXPECT_FALSE(car_part_is_effect(11));
    EXPECT_FALSE(car_part_is_effect(6));

    // Only the exact lowercase word turns the switch off; an empty or absent value leaves it on.
    EXPECT_FALSE(draw_order_switch("old"));
    EXPECT_TRUE(draw_order_switch("OLD"));
    EXPECT_TRUE(draw_order_switch("older"));
    EXPECT_TRUE(draw_order_switch(""));
    EXPECT_TRUE(draw_order_switch(std::nullopt));
}

}  // namespace
}  // namespace vl
