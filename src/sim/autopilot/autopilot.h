// vl::sim::Autopilot: drives the player car by rewriting the step's input, switched on by a setting string
// (KOVA_RIRE_AUTOPILOT). The simple mode steers at a point ahead on a line parallel to a road edge and holds a
// set speed; the race mode samples the road ahead, plans a lateral path around the other cars and the
// course's obstacles, limits the speed by curvature and braking distance and recovers when stuck. Both can
// shift gears.
//
// The autopilot reads the race through an AprView (the player car object and GetInfoLine), so the native
// engine and the logic host program drive with this same code; it depends on nothing else of the race logic.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/autopilot/apr_road.h"
#include "sim/autopilot/apr_state.h"

namespace vl::sim {

struct World;

class Autopilot {
public:
    using RaceSettings = AprSettings;
    using CarSlot = AprCarSlot;

    // Reads the setting string: null, empty or "0" change nothing; "race" or "race:k=v,..." the race mode;
    // anything else the simple mode's keys. Prints the "autopilot on" line and one line per unknown key, with
    // `who` as the log prefix ("drive" in the program, "kova_rire" in the logic host).
    void configure(const char* text, const char* who = "drive");
    // Heading from the player's display (364 bytes); in race mode also its position and direction.
    void set_disp(const uint8_t* display);
    // Other car `slot` (1 to 15) from its display when shown: position, and velocity from the previous frame's
    // position; not shown clears it.
    void set_car(int slot, bool shown, const uint8_t* display);
    // Rewrites the 24-byte input while the autopilot is on; nothing while it is off.
    void apply(uint8_t* input, const AprView& view);
    // The same on a native race (the player car and info_line of the World).
    void apply(uint8_t* input, World& w);

    bool on() const { return on_; }
    bool race_mode() const { return apr_.race_mode != 0; }
    void set_play_state(uint32_t state) { play_state_ = state; }
    uint32_t play_state() const { return play_state_; }
    double heading() const { return heading_; }
    bool display_valid() const { return apr_.display_valid != 0; }
    const double* position() const { return apr_.position; }
    const double* direction() const { return apr_.direction; }
    std::array<CarSlot, 15>& slots() { return apr_.slots; }
    const RaceSettings& race() const { return apr_.set; }
    const AprState& state() const { return apr_; }
    const AprRoad& road() const { return road_; }
    bool shift() const { return shift_ != 0; }
    double set_speed() const { return set_speed_; }
    double steer_gain() const { return steer_gain_; }
    double look_time() const { return look_time_; }
    double min_look() const { return min_look_; }
    double lateral() const { return lateral_; }
    bool lateral_given() const { return lateral_given_ != 0; }
    int32_t chosen_gear() const { return chosen_gear_; }
    int32_t gear_hold() const { return gear_hold_; }

private:
    void configure_race(const std::string& list);
    void apply_simple(uint8_t* input, const AprView& view);
    void apply_race(uint8_t* input, const AprView& view);
    void drive(uint8_t* input, const AprView& view, float s, double v);
    void end_run();
    void gear(uint8_t* input, Obj car);

    const char* who_ = "drive";
    uint8_t on_ = 0;
    uint8_t lateral_given_ = 0;
    uint8_t offset_set_ = 0;
    uint8_t shift_ = 1;
    double set_speed_ = 150.0;
    double steer_gain_ = 1.4;
    double look_time_ = 0.6;
    double min_look_ = 15000.0;
    double lateral_ = 0.0;
    double line_scale_ = 0.0;
    double line_offset_ = 0.0;
    double heading_ = 0.0;
    uint32_t play_state_ = 0;
    AprState apr_;
    int32_t chosen_gear_ = 0;
    int32_t gear_hold_ = 0;
    AprRoad road_;  // this frame's road model (kept only for inspection)
};

}  // namespace vl::sim
