/*
 * Answers questions about ghost ramps from three parallel tables: keys, areas and first paths,
 * joined by the ramp's index. A key is first turned into an index, which then selects the area,
 * path or stage. Path ranges are not stored but worked out from the first paths of all ramps.
 */
#include "flow/ghost_ramps.h"

namespace vl {

namespace {

constexpr int kArea[kGhostRamps] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6,
                                    6, 7, 7, 7, 7, 8, 9, 10, 10, 11, 11, 11, 11, 12, 12, 13, 13, 18, 18};
// Not in ascending order: the last two ramps start at 56 and 57, below the 65 before them.
// Searches therefore go through the whole table.
constexpr int kFirstPath[kGhostRamps] = {0,  3,  4,  7,  10, 13, 16, 17, 18, 19, 20, 23, 24,
                                         25, 27, 28, 30, 32, 34, 36, 37, 38, 40, 43, 46, 49,
                                         50, 54, 55, 58, 59, 60, 61, 62, 63, 64, 65, 56, 57};
constexpr int kPathEnd = 66;

// The smallest first path above p, or the end of all paths.
int next_first_path(int p) {
    // For 55 this gives 56, though the next table entry is 58, so the ramp at 55 holds just that
    // one path.
    int q = kPathEnd;
    for (int f : kFirstPath)
        if (f > p && f < q) q = f;
    return q;
}

}  // namespace

const std::vector<std::string>& flow_ghost_ramps() {
    // The order must match kArea and kFirstPath, and the count must stay kGhostRamps, since
    // ghost_ramp_index loops to that constant and not to the vector's size.
    static const std::vector<std::string> kRamps = {
        "C1In_Kandabashi", "C1In_Shiodome", "C1Out_Kandabashi", "C1Out_Shibakouen", "N9In_Ariake", "N9Out_Kiba",
        "WtEast_Shibuya", "WtWest_Gaien", "WtUp_Daikanchou", "WtDown_Shinjyuku", "JzIn_Airport", "JzIn_Daikoku",
        "JzOut_13", "JzOut_Airport", "KgDown_Shibaura", "KgDown_Haneda", "KgUp_Haneda", "KgUp_Shioiri",
        "YsIn_Shiodome", "YsOut_Kyobashi", "YsOut_Kandabashi", "KgDown_Higashikanagawa", "KgDown_Minatomirai",
        "KgUp_Shinyamashita", "KgUp_Minatomirai", "NgR_Marunouchi", "Os_Tonbori", "Kb_Shinkouchou", "Kb_Nada",
        "Fk_Meinohama", "Fk_Hakata", "Fk_Nishikouen", "Fk_Hanmichibashi", "HkFor", "HkBack", "Tp_Bottom", "Tp_Top",
        "Hs_Shinonome", "Hs_Ujina",
    };
    return kRamps;
}

int ghost_ramp_index(const std::string& ramp) {
    const auto& ramps = flow_ghost_ramps();
    for (int i = 0; i < kGhostRamps; ++i)
        if (ramps[i] == ramp) return i;
    return -1;
}

int ghost_ramp_area(int i) { return i >= 0 && i < kGhostRamps ? kArea[i] : -1; }

int ghost_ramp_first_path(int i) { return i >= 0 && i < kGhostRamps ? kFirstPath[i] : -1; }

int flow_ghost_target_stage(const std::string& ramp) {
    const int i = ghost_ramp_index(ramp);
    if (i < 0) return 262;
    static constexpr int kStages[5] = {262, 263, 260, 264, 266};
    // The first ten ramps share stages in pairs: index 8 gives 8 / 2 = 4, stage 266.
    return i < 10 ? kStages[i / 2] : 260;
}

std::vector<int> ghost_area_paths(int area) {
    std::vector<int> paths;
    for (int i = 0; i < kGhostRamps; ++i) {
        if (kArea[i] != area) continue;
        // Area 0 covers ramps 0 to 3, starting at 0, 3, 4 and 7, and yields paths 0 to 9.
        for (int p = kFirstPath[i], q = next_first_path(p); p < q; ++p) paths.push_back(p);
    }
    return paths;
}

int ghost_ramp_of_path(int path) {
    // Path 52 gives ramp 26, which starts at 50. There is no upper bound here, so callers keep the
    // path below 66.
    int best = -1;
    for (int i = 0; i < kGhostRamps; ++i)
        if (kFirstPath[i] <= path && (best < 0 || kFirstPath[i] > kFirstPath[best])) best = i;
    return best;
}

}  // namespace vl
