#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/frame_pacer.h"

namespace {

// Feeds `pictures` frames of the given lengths (in logic steps, cycling through `lengths`); the steps.
std::vector<int> run(vl::FramePacer& p, std::vector<double> lengths, int pictures) {
    std::vector<int> steps;
    for (int i = 0; i < pictures; ++i) steps.push_back(p.step(lengths[i % lengths.size()] / 60.0));
    return steps;
}

int sum(const std::vector<int>& v, size_t from = 0) {
    int s = 0;
    for (size_t i = from; i < v.size(); ++i) s += v[i];
    return s;
}

TEST(FramePacer, SnapsEachDisplayRateToItsGrid) {
    struct Case {
        const char* name;
        std::vector<double> lengths;
        double grid;
        std::vector<int> pattern;  // the steps of the first pictures
    };
    const Case cases[] = {
        {"60 Hz", {1.03, 0.96, 1.05, 0.97}, 1.0, {1, 1, 1, 1, 1, 1}},
        {"120 Hz", {0.51, 0.49, 0.52, 0.48}, 0.5, {0, 1, 0, 1, 0, 1}},
        {"90 Hz", {2.0 / 3}, 1.0 / 3, {0, 1, 1, 0, 1, 1}},
        {"240 Hz", {0.25}, 0.25, {0, 0, 0, 1, 0, 0, 0, 1}},
        {"30 Hz", {2.0}, 1.0, {2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        vl::FramePacer p;
        const auto steps = run(p, c.lengths, static_cast<int>(c.pattern.size()));
        EXPECT_EQ(steps, c.pattern) << c.name;
        EXPECT_DOUBLE_EQ(p.grid, c.grid) << c.name;
        EXPECT_GE(p.fraction, 0) << c.name;
        EXPECT_LT(p.fraction, 1) << c.name;
    }
}

TEST(FramePacer, RatesOffTheGridAccumulateRawLengths) {
    vl::FramePacer p144;
    const auto s144 = run(p144, {60.0 / 144}, 120);
    EXPECT_EQ(p144.grid, 0);
    EXPECT_EQ(sum(s144), 50) << "5 steps every 12 pictures";

    vl::FramePacer p50;
    const auto s50 = run(p50, {1.2}, 100);
    EXPECT_EQ(p50.grid, 0);
    EXPECT_EQ(sum(s50), 120) << "6 steps every 5 pictures";
}

TEST(FramePacer, MedianChoosesTheGrid) {
    vl::FramePacer a;  // about 128 Hz: whole steps miss, halves fit, each sample snaps to 0.5
    run(a, {0.47}, 10);
    EXPECT_DOUBLE_EQ(a.grid, 0.5);
    EXPECT_DOUBLE_EQ(a.snapped, 0.5);

    vl::FramePacer b;  // about 136 Hz: no grid at all
    run(b, {0.44}, 10);
    EXPECT_EQ(b.grid, 0);
    EXPECT_DOUBLE_EQ(b.snapped, 0.44);

    vl::FramePacer c;  // an even count takes the upper middle value: {1, 1, 2, 2} gives 2 -> grid 1
    run(c, {0.5, 0.5, 1.0, 1.0}, 4);
    EXPECT_DOUBLE_EQ(c.grid, 1.0);
}

TEST(FramePacer, StallsAndBadLengthsDropTheExcess) {
    vl::FramePacer p;
    run(p, {1.0}, 5);
    EXPECT_EQ(p.step(0.5), 4) << "a 0.5 s stall";
    EXPECT_EQ(p.fraction, 0);

    vl::FramePacer q;
    EXPECT_EQ(q.step(std::nan("")), 0);
    EXPECT_EQ(q.samples[0], 0);
    EXPECT_EQ(q.step(-1), 0);
    EXPECT_EQ(q.step(1e9), 4);
    EXPECT_EQ(q.samples[2], 1000);
    EXPECT_EQ(q.fraction, 0);
}

TEST(FramePacer, NearlyWholeTotalsCountAsWhole) {
    vl::FramePacer p;
    p.fraction = 0.3;
    // 0.7 fits no grid, so the sample stays raw: the total falls short of 1 by less than 1e-9.
    EXPECT_EQ(p.step((0.7 - 2e-10) / 60.0), 1);
    EXPECT_EQ(p.grid, 0);
    EXPECT_EQ(p.fraction, 0);
}

TEST(FramePacer, UnpacedDefaults) {
    const vl::FramePacer p;
    EXPECT_EQ(p.fraction, 0);
    EXPECT_EQ(p.snapped, 1.0);
}

}  // namespace
