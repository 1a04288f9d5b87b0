/*
 * Works out tuning points from fixed steps over t, a win not yet cleared paying most.
 */
#include "hud/story_points.h"

namespace vl {

int story_tune_up_points(int a, int t, int g, bool won, bool cleared) {
    if (t > 33 || (a >= 20 && a <= 49 && t > 29) || (a >= 0 && a <= 19 && t > 19)) return 0;
    int result = 0;
    if (won && !cleared) {
        const int d = t < 20 ? 1 : t <= 21 ? 2 : t <= 25 ? 3 : t == 26 ? 4 : t <= 28 ? 3 : t <= 30 ? 4 : t == 31 ? 5 : 10;
        result = 120 / d;
    } else if (won) {
        result = t < 20 ? 60 : t <= 21 ? 30 : t <= 25 ? 20 : t == 26 ? 15 : 0;
    } else if (!cleared) {
        result = t < 20 ? 60 : t <= 21 ? 30 : t <= 25 ? 20 : t == 26 ? 15 : t <= 28 ? 20 : t <= 30 ? 15 : 0;
    }
    // With t 33 and g 115, 120 / 10 = 12 would reach 127, so 5 is returned.
    if (t == 33 && g + result >= 120) result = g > 120 ? 0 : 120 - g;
    return result;
}

}  // namespace vl
