// ZOZIV gates: speed cameras of the time-attack courses at fixed distances before the goal, each with a
// minimum speed. The state machine feeds one frame's distance and speed at a time; the naming rules tell
// which stage gimmick sets are ZOZIV sets and which gate unlocks each.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vl {

namespace honor_tables {
// Gates per time-attack course number 0..24.
extern const int32_t kZozivCount[25];
// Per gate, the courses in order: day distance (m to the goal), day minimum speed (km/h), night distance,
// night minimum speed.
extern const float kZoziv[64][4];
}  // namespace honor_tables

struct Zoziv {
    static constexpr int kGates = 8;
    static constexpr float kNone = 1000000.0f;

    int32_t next_gate = 0;
    int32_t passed = 0;
    float last_distance = 0;
    float flash = 0;  // 1 right after a pass, decaying
    std::array<float, kGates> gate_distance{};
    std::array<float, kGates> min_speed{};
    std::array<float, kGates> gate_speed{};

    void init(int32_t course, bool night);
    // One frame in order; true when it crosses the next gate at or above its minimum speed.
    bool check(float distance, float speed);

    static int32_t stage_area(const std::string& stage);
    static const char* prefix(int32_t area, bool night);
    // -1: not a ZOZIV set; -2: one no gate of the course unlocks (or no course); else the gate 0..2.
    static int32_t effect_index(const std::string& set_name, int32_t area, bool night, int32_t course);
};

}  // namespace vl
