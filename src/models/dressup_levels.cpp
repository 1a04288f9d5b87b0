#include "models/dressup_levels.h"

namespace vl {

int dressup_level_of(int points) {
    // (last level of the run, step between its thresholds)
    static constexpr int kRuns[][2] = {{5, 100}, {13, 200}, {23, 300}, {33, 600}, {43, 900}, {53, 1200}, {67, 1500}};
    int level = 0, threshold = 0;
    for (const auto& run : kRuns) {
        while (level < run[0]) {
            if (points < threshold + run[1]) return level;
            threshold += run[1];
            ++level;
        }
    }
    return level;
}

}  // namespace vl
