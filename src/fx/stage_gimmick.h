// A stage's gimmicks of one kind: scenery that plays a node animation in place (kind 0), travels along a rail
// (1), or travels along a rail flipping through frame models from a shared pool (2). Sets of them start when
// the player's car stands in an "EFFECT" zone ("SET_FA" for kind 0, "SET_PA" for the runners) whose name holds
// the set's name; ZOZIV sets only once their gate was passed. Loading registers the models with the course;
// `update` steps every logic frame since the last call and hands visibility and matrices to the course.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/vec.h"
#include "fx/gimmick_act.h"
#include "fx/shade_zones.h"

namespace vl {

class Course;

class StageGimmick {
public:
    enum Kind : int32_t { kGimmick = 0, kRailRunner = 1, kPatternRunner = 2 };

    struct Set {
        std::string name;
        std::vector<int32_t> actors;
        int32_t zoziv = -1;  // -1 ordinary; 0..2 the gate that unlocks it; -2 locked for this race
    };
    struct Actor {
        int32_t set = 0;
        int32_t motion = -1;  // into acts (kind 0) or rails; -1 disabled
        std::string path, model;
        float delay = 0;
        float speed = 1;
        Vec3 pos{1, 1, 1};  // runners: the model's scale along its axes
        bool loop = false;
        bool dir = false;   // runners: face the viewer
        Vec3 rot{0, 0, 0};  // pattern runners: frame rate, pause (s), cycles between pauses
        // Run-time state.
        bool triggered = false, active = false, visible = false;
        float wait = 0;
        float t = 0;
        Vec3 at, heading, target;
        int32_t segment = 0;
        bool finished = false;
        int32_t slot = -1;
        float acc = 0, pause = 0;
        int32_t frame_no = 1, prev_frame_no = 1, cycles = 0, frame_index = -1;
    };
    struct Pattern {
        std::string name;
        std::vector<int32_t> numbers;
        int32_t first_id = 0;
        bool in_use = false;
        int32_t shown = -1;
    };
    // A logic frame's car position and section (-1: any); false when there is none.
    using Position = std::function<bool(int frame, Vec3& position, int& section)>;

    explicit StageGimmick(int32_t kind = 0) : kind(Kind(kind)) {}

    std::function<bool(int32_t frame, int32_t gate)> unlocked;
    std::vector<Pattern> patterns;
    Kind kind;
    int32_t base_id = 0;
    std::vector<Act> acts;
    std::vector<std::vector<Vec3>> rails;
    std::vector<std::string> rail_names;
    std::vector<Actor> actors;
    std::vector<Set> sets;
    ShadeZones zones;
    std::string stage;
    int32_t last_frame = -1000000;
    std::vector<Mat4> mats;

    static void prefetch(const std::string& stage);
    uint32_t load(Course& course, const std::string& stage_name, int32_t kind_now, int32_t base);
    void set_zoziv(int32_t course_number, std::function<bool(int32_t, int32_t)> unlock);
    bool set_allowed(const Set& set, int32_t frame) const;

    void reset();
    void update(Course& course, int first, int frame, const Position& position, const Vec3& eye);
    void step(int frame, const Position& position);
    void step_pattern(int frame, const Position& position);
    void rail_step(Actor& a) const;
    void rail_reset(Actor& a) const;
    void pattern_step(Actor& a) const;
    Mat4 rail_matrix(const Actor& a, const Vec3& eye) const;
    std::string describe() const;

    // The parameter text's sets and actors, appended (parameter files accumulate).
    void read_parameters(const std::string& text);
    // The index of the longest non-empty name occurring in `text` (first among equals), -1 for none.
    static int32_t match_name(const std::vector<std::string>& names, const std::string& text);
    static const char* folder_of(int32_t kind);

private:
    std::vector<const std::string*> zone_names(int frame, const Position& position) const;
    bool set_hit(const Set& set, int frame, const std::vector<const std::string*>& names) const;
};

// The number of a frame model's base name: all its digits read together (0 without any).
int32_t frame_number(const std::string& name);

}  // namespace vl
