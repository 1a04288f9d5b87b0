// The autopilot's race-mode record: its settings (the "race:" keys) and the state of the current run, which
// the road model and the planner read as well. Plain data, no dependency beyond the standard library, so
// that the logic host program carries the same record.
#pragma once

#include <array>
#include <cstdint>

namespace vl::sim {

// The race mode's settings with configure's defaults.
struct AprSettings {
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

// One of the other cars 1 to 15, from its display (position and velocity x 0.1 of the display's units).
struct AprCarSlot {
    uint32_t present = 0;
    uint32_t valid = 0;  // the position is from the previous frame, so a velocity can be taken
    double x = 0, z = 0, vx = 0, vz = 0;
};

// What a run counts: hits (a frame losing more than 0.9 m/s without braking), where they happened and what
// they cost, stuck recoveries, and the braking for corners and for the planner.
struct AprStats {
    uint32_t hits = 0, hits_car = 0, hits_edge = 0, recoveries = 0;
    double lost_car = 0, lost_edge = 0, lost_else = 0;
    uint32_t brake_corner = 0, brake_plan = 0;
    double lost_corner = 0, lost_plan = 0;
};

struct AprState {
    uint32_t race_mode = 0;
    AprSettings set;
    double planned_offset = 0;
    uint32_t display_valid = 0;
    double position[3] = {};
    double direction[2] = {};
    std::array<AprCarSlot, 15> slots{};
    uint32_t frames = 0;
    uint32_t driven = 0;
    uint32_t stuck_count = 0;
    int32_t recovery_frames = 0;
    int32_t recovery_direction = 0;
    double last_stuck = 0;
    double prev_angle = 0;
    double sysid[3] = {};  // previous direction (x, z) and steering
    double prev_position[2] = {};
    double prev_look = 0;  // samples
    double speed_sum = 0;
    double speed_before = 0;  // the previous frame's speed, taken before this frame's replaces it
    double prev_speed = 0;
    double prev_brake = 0;
    AprStats stats;
    uint32_t hit_cooldown = 0;
    uint32_t hit_this_frame = 0;
};

}  // namespace vl::sim
