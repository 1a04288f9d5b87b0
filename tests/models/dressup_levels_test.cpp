/*
 * Checks dressup_level_of on both sides of several thresholds: 699 gives 5 and 700 gives 6,
 * negative input gives 0, and 53100 and above stay at 67.
 */
#include <gtest/gtest.h>

#include "models/dressup_levels.h"

namespace vl {
namespace {

TEST(DressupLevels, ThresholdsOfEachRun) {
    const int cases[][2] = {{-5, 0},    {0, 0},     {99, 0},    {100, 1},   {500, 5},   {699, 5},  {700, 6},
                            {2100, 13}, {2399, 13}, {2400, 14}, {5700, 24}, {12000, 34}, {21300, 44},
                            {33600, 54}, {53099, 66}, {53100, 67}, {1000000, 67}};
    for (const auto& c : cases) EXPECT_EQ(dressup_level_of(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace vl
