/*
 * Follows a car past the speed gates of one course and matches gimmick set names to gates. init
 * copies the course's rows of the flat table into the state; check then takes one frame after
 * another and moves next_gate along them. The naming functions keep no state: effect_index builds
 * on prefix and a small table of tags per course.
 */
#include "fx/zoziv_gates.h"

#include <cstring>

#include "fx/zoziv_flash.h"

namespace vl {

namespace honor_tables {

// The counts also locate a course's rows in kZoziv: they must add up to its 64 rows, and a changed
// count shifts every later course. Course 3 starts at row 4 + 3 + 2 = 9.
const int32_t kZozivCount[25] = {4, 3, 2, 4, 3, 2, 2, 0, 2, 2, 1, 1, 0, 0, 2, 7, 3, 0, 3, 3, 3, 3, 8, 3, 3};

// Within a course the distances must fall from row to row, because check tests only the next gate.
// Day and night values differ for courses 20 and 21 alone.
const float kZoziv[64][4] = {
    // 0
    {13562, 270, 13562, 270}, {4473, 269, 4473, 269}, {3443, 291, 3443, 291}, {3211, 283, 3211, 283},
    // 1
    {13035, 277, 13035, 277}, {2855, 288, 2855, 288}, {2663, 307, 2663, 307},
    // 2
    {9060, 288, 9060, 288}, {8863, 307, 8863, 307},
    // 3
    {22686, 269, 22686, 269}, {21662, 291, 21662, 291}, {21432, 283, 21432, 283}, {16664, 294, 16664, 294},
    // 4
    {10575, 311, 10575, 311}, {9402, 299, 9402, 299}, {7022, 257, 7022, 257},
    // 5
    {14657, 290, 14657, 290}, {9343, 300, 9343, 300},
    // 6
    {12386, 325, 12386, 325}, {3551, 329, 3551, 329},
    // 8
    {8954, 313, 8954, 313}, {2872, 265, 2872, 265},
    // 9
    {14681, 262, 14681, 262}, {12020, 314, 12020, 314},
    // 10, 11
    {12072, 286, 12072, 286}, {10676, 277, 10676, 277},
    // 14
    {12178, 321, 12178, 321}, {4711, 321, 4711, 321},
    // 15
    {15244, 283, 15244, 283}, {10974, 283, 10974, 283}, {9097, 305, 9097, 305}, {7706, 304, 7706, 304},
    {6490, 248, 6490, 248}, {2955, 283, 2955, 283}, {1078, 305, 1078, 305},
    // 16
    {13733, 289, 13733, 289}, {9233, 294, 9233, 294}, {4943, 290, 4943, 290},
    // 18
    {6820, 233, 6820, 233}, {4718, 203, 4718, 203}, {2108, 220, 2108, 220},
    // 19
    {6612, 220, 6612, 220}, {4035, 210, 4035, 210}, {2148, 221, 2148, 221},
    // 20
    {8400, 210, 8000, 217}, {6500, 220, 5900, 260}, {2200, 250, 1500, 298},
    // 21
    {11087, 230, 10787, 235}, {6887, 218, 6587, 228}, {2687, 300, 2387, 260},
    // 22
    {58244, 260, 58244, 260}, {48070, 288, 48070, 288}, {47869, 307, 47869, 307}, {28952, 286, 28952, 286},
    {19862, 269, 19862, 269}, {18832, 291, 18832, 291}, {18600, 283, 18600, 283}, {13833, 294, 13833, 294},
    // 23
    {42405, 313, 42405, 313}, {36320, 265, 36320, 265}, {10322, 325, 10322, 325},
    // 24
    {10408, 257, 10408, 257}, {6298, 303, 6298, 303}, {1968, 314, 1968, 314},
};

}  // namespace honor_tables

namespace {

// length is how many characters of a set name's tag are compared, and must equal the length of
// each string in tags.
struct GateTags {
    int32_t course;
    size_t length;
    const char* tags[3];
};

constexpr GateTags kGateTags[] = {
    {16, 1, {"A", "B", "C"}},          {18, 1, {"D", "E", "F"}},
    {19, 1, {"A", "B", "C"}},          {20, 3, {"Up1", "Up2", "Up3"}},
    {21, 5, {"Down1", "Down2", "Down3"}}, {24, 1, {"A", "B", "C"}},
};

}  // namespace

void Zoziv::init(int32_t course, bool night) {
    next_gate = passed = 0;
    last_distance = flash = 0;
    // kNone lies beyond every distance in the table, so unused slots are not crossed at course
    // distances. An unknown course leaves all slots this way.
    gate_distance.fill(kNone);
    min_speed.fill(kNone);
    gate_speed.fill(0);
    if (course < 0 || course > 24) return;
    int32_t first = 0;
    for (int32_t c = 0; c < course; ++c) first += honor_tables::kZozivCount[c];
    for (int32_t k = 0; k < honor_tables::kZozivCount[course] && k < kGates; ++k) {
        const float* r = honor_tables::kZoziv[first + k];
        gate_distance[size_t(k)] = night ? r[2] : r[0];
        min_speed[size_t(k)] = night ? r[3] : r[1];
    }
}

// Needs init first. As last_distance starts at 0, the first call only stores the distance and
// cannot cross a gate. After that, a step from 4475 to 4470 crosses a gate at 4473.
bool Zoziv::check(float distance, float speed) {
    const float before = last_distance;
    last_distance = distance;
    // Decay comes before the crossing test, so the frame of a pass ends with flash at exactly 1.
    // The next gives 0.8, and the fourteenth after it falls below 0.05 and becomes 0.
    if (flash > 0) {
        flash *= 0.8f;
        if (flash < 0.05f) flash = 0;
    }
    if (next_gate >= kGates) return false;
    const size_t g = size_t(next_gate);
    if (!(before > gate_distance[g] && gate_distance[g] > distance)) return false;
    // A gate crossed too slowly is still used up and its speed kept; only passed and flash stay
    // untouched. A speed equal to the minimum passes.
    gate_speed[g] = speed;
    ++next_gate;
    if (speed < min_speed[g]) return false;
    flash = 1;
    ++passed;
    return true;
}

int32_t Zoziv::stage_area(const std::string& stage) { return zoziv_stage_area(stage); }

const char* Zoziv::prefix(int32_t area, bool night) {
    static const char* const table[4][2] = {{"SET_PA_D_CessnaTP", "SET_PA_N_Lightning"},
                                            {"SET_PA_KOBE_Bird_Zoziv", "SET_FA_KOBE_meteor"},
                                            {"SET_PA_Zoziv_Bird_HS", "SET_FA_Zoziv_Meteor_HS"},
                                            {"SET_PA_Bird", "SET_FA_meteor"}};
    // Areas 7, 8 and 9 take rows 0 to 2; any other area shares the last row.
    const int row = area >= 7 && area <= 9 ? area - 7 : 3;
    return table[row][night ? 1 : 0];
}

int32_t Zoziv::effect_index(const std::string& set_name, int32_t area, bool night, int32_t course) {
    const std::string p = prefix(area, night);
    if (set_name.compare(0, p.size(), p) != 0) return -1;
    if (course < 0) return -2;
    // Skips one character after the prefix without checking it. By day in area 0 on course 16,
    // "SET_PA_Bird_A" gives the tag "A" and so gate 0.
    const std::string tag = set_name.size() > p.size() + 1 ? set_name.substr(p.size() + 1) : std::string();
    for (const GateTags& g : kGateTags) {
        if (g.course != course) continue;
        if (tag.size() < g.length) return -2;
        for (int32_t k = 0; k < 3; ++k)
            if (tag.compare(0, g.length, g.tags[k], g.length) == 0) return k;
        return -2;
    }
    return -2;
}

}  // namespace vl
