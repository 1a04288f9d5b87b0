// The dress-up level of a car's dress-up points, shared by the race's result screen and the card's race
// results.
#pragma once

namespace vl {

constexpr int kDressupLevelMax = 67;

// The level 0..67 of a point count: thresholds rising by 100, 200, 300, 600, 900, 1200 and 1500 points
// (level 1 at 100, level 67 at 53100); negative counts are level 0.
int dressup_level_of(int points);

}  // namespace vl
