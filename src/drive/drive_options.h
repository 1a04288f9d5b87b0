// The --drive-* options that shape a driven race, kept raw: the configuration writer checks and applies
// them. Unset values are -1 (or empty); values that cannot be understood are stored as -2 and refused by
// the writer with a message naming the option.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vl {

struct DriveOptions {
    struct VsRival {
        int32_t pcb = 0;
        int32_t player = 0;
        std::string car;
        int32_t tune_p = -1;
        int32_t tune_h = -1;
        bool operator==(const VsRival&) const = default;
    };

    std::string car;                                     // --drive-car
    int32_t tune_p = -1, tune_h = -1;                    // --drive-tune P[,H]
    int32_t gearbox = -1;                                // --drive-gearbox: 1 mt, 0 at, -2 invalid
    int32_t view = -1;                                   // --drive-view: 0 bumper, 1 third person, -2 invalid
    std::string course;                                  // --drive-course
    std::string mode;                                    // --drive-mode (lower case); "vs" from the vs options
    std::string first_ghost;                             // ghosts[0]
    std::pair<int32_t, int32_t> first_ghost_tune{-1, -1};  // ghost_tunes[0]
    std::vector<std::string> ghosts;                     // --drive-ghost, one per use
    std::vector<std::pair<int32_t, int32_t>> ghost_tunes;  // --drive-ghost-tune, one per use
    int32_t target_stage = -1;                           // --drive-target-stage
    int32_t ghost_crown = -1;                            // --drive-ghost-crown: 1, 0, -1 invalid
    int32_t ghost_hours = -1;                            // --drive-ghost-hours (>= 0 once given)
    int32_t ghost_losses = -1;                           // --drive-ghost-lose (>= 0 once given)
    int32_t traffic = -1;                                // --drive-traffic: 1 on, 0 off, -2 invalid
    std::vector<std::string> rivals;                     // --drive-rival, one car per use
    int64_t seed = -1;                                   // --drive-seed
    int32_t card = -1;                                   // --drive-card: 1 on, 0 off, -2 invalid
    int32_t story_losses = -1;                           // --drive-story-loss (0..3 once given)
    int32_t self_pcb = -1, self_player = -1;             // --drive-vs-self PCB,NO
    int32_t no_boost = -1;                               // --drive-vs-noboost: 1 or 0 once given
    float vs_dist = -1.0f;                               // --drive-vs-dist (millimetres)
    std::vector<VsRival> vs_rivals;                      // --drive-vs-rival, one per use
    std::string config_out;                              // --drive-config-out
    bool keep_carryover = false;                         // --drive-carryover keep

    // Consumes one option: true when `name` is a --drive-* option of this group (also when its value is
    // invalid); `next_value` is then called exactly once for the value. False, without calling it, for any
    // other name.
    bool parse(const std::string& name, const std::function<std::string()>& next_value);

    // Whether anything that shapes the race was given (the output path and the carry-over flag do not
    // count).
    bool any() const;
};

}  // namespace vl
