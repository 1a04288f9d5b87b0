// vl::sim::Autopilot: drives the player car by rewriting the step's input, switched on by a setting string
// (KOVA_RIRE_AUTOPILOT). What the native engine keeps of it is here: the settings of both modes, the play
// state, the player's display and the other cars' slots that the engine's observer feeds. Driving itself
// (the road model, the planner and the pedal and steering laws) has no native code yet: `apply` with the
// autopilot on stops the frame with SeqMissing, and the logic host program, which carries the same
// autopilot, drives the race from there.
#pragma once

#include <array>
#include <cstdint>

namespace vl::sim {

struct World;

class Autopilot {
public:
    // The race mode's settings (configure's defaults).
    struct RaceSettings {
        double aggr = 1.0, grip = 4.4, brk = 9.0, react = 0.25, ds = 5.0, look = 0.8, look_min = 14.0, kp = 1.0,
               kd = 1.5, ke = 0.0;
        int32_t pp = 1, kw = 6, kedge = 1, plan = 1;
        double hor = 3.0, tau = 0.4, ystep = 0.5, plen = 5.5, pwid = 2.2, ccol = 60.0, cedge2 = 20.0, cspeed = 3.0,
               chys = 0.5, amax = 43.0, vlt = 1.0, cblock = 0.0;
        int32_t rel = 0, ctrl = 0;
        double tprev = 0.15, tc = 0.4, alat = 40.0, lookm = 0.5, mdist = 1.0;
        int32_t dhold = 1, chord = 1;
        double cedge = 1.8, ctol = 1.0;
        int32_t sag = 0;
        double margin = 2.2, apex = 180.0, entry = 0.5, ttc = 2.5, cw = 1.6, slope = 0.12, latv = 5.0, wreach = 5.0,
               vmax = 0.0;
        int32_t polys = 1, vel = 1, dbg = 0, dump = 0, sysid = 0, shift = 1;
    };
    struct CarSlot {
        uint32_t present = 0;
        uint32_t valid = 0;
        double x = 0, z = 0, vx = 0, vz = 0;
    };

    // Reads the setting string: null, empty or "0" change nothing; "race" or "race:k=v,..." the race mode;
    // anything else the simple mode's keys. Prints the "autopilot on" line and one line per unknown key.
    void configure(const char* text);
    // Heading from the player's display (364 bytes); in race mode also its position and direction.
    void set_disp(const uint8_t* display);
    // Rewrites the 24-byte input while the autopilot is on (see above); nothing while it is off.
    void apply(uint8_t* input, World& w);

    bool on() const { return on_; }
    bool race_mode() const { return race_mode_ != 0; }
    void set_play_state(uint32_t state) { play_state_ = state; }
    uint32_t play_state() const { return play_state_; }
    double heading() const { return heading_; }
    bool display_valid() const { return display_valid_ != 0; }
    const double* position() const { return position_; }
    const double* direction() const { return direction_; }
    std::array<CarSlot, 15>& slots() { return slots_; }  // cars 1 to 15
    const RaceSettings& race() const { return race_; }
    bool shift() const { return shift_ != 0; }
    double set_speed() const { return set_speed_; }
    double steer_gain() const { return steer_gain_; }
    double look_time() const { return look_time_; }
    double min_look() const { return min_look_; }
    double lateral() const { return lateral_; }
    bool lateral_given() const { return lateral_given_ != 0; }

private:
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
    uint32_t race_mode_ = 0;
    RaceSettings race_;
    uint32_t display_valid_ = 0;
    double position_[3] = {};
    double direction_[2] = {};
    std::array<CarSlot, 15> slots_{};
    int32_t recovery_direction_ = 0;
};

}  // namespace vl::sim
