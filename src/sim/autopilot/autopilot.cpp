/*
 * Turns readings of the car and the road into throttle, brake, steering and gear values written
 * into the caller's input record. configure selects one of two modes and apply dispatches to it.
 * In race mode set_disp and set_car have to store the frame's poses before apply runs, because the
 * pose, the obstacles and the planner work from apr_; until the first set_disp nothing is driven.
 * apply_race keeps the run's counters and builds the road, drive computes the controls from it,
 * and gear ends both modes. Speed, angle and brake carried over from the previous frame feed hit
 * detection and steering damping.
 */
#include "sim/autopilot/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vl::sim {

namespace {

// Player car fields.
constexpr int kCarX = 0x288, kCarZ = 0x290, kCarEngineSpeed = 0x364, kCarForward = 0x750, kCarSideways = 0x754;
constexpr int kCarDistance = 0x958, kCarSpeed = 0xAE8, kCarEngine = 0x358, kCarGears = 0x390;
constexpr int kCarNoShift = 0x3A0, kCarGear = 0x3A8;

// The simple mode's angle bounds: these 15-digit decimals, not the nearest doubles of pi and 2 pi.
constexpr double kPi15 = 3.14159265358979;
constexpr double kTwoPi15 = 6.28318530717959;

// A NaN fails both comparisons and is returned unchanged.
double clampd(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Calls f(key, value) for each "key=value" part of a comma-separated list; parts without "=" are skipped.
template <class F>
void each_setting(const std::string& list, F f) {
    size_t at = 0;
    // The bound is inclusive so that the last part, which has no comma after it, is still read; at
    // then becomes size + 1 and ends the loop. For "kp=2,look" f gets ("kp", "2") and the second
    // part is dropped.
    while (at <= list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string part = list.substr(at, end - at);
        const size_t eq = part.find('=');
        // The value pointer refers to the local part, so f may use it during the call but must not
        // keep it.
        if (eq != std::string::npos) f(part.substr(0, eq), part.c_str() + eq + 1);
        at = end + 1;
    }
}

// Converting a double outside the int32 range is undefined in C++, so NaN, infinities and values
// of 2147483647 or more in magnitude become 0.
int32_t truncate(double v) { return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0; }

// Copies the bytes, so input needs no float alignment. Offsets in use are 0 for throttle, 4 for
// brake and 8 for steering; gear writes its integer at 20.
void put_f32(uint8_t* input, int off, double v) {
    const float f = static_cast<float>(v);
    std::memcpy(input + off, &f, 4);
}

}  // namespace

void Autopilot::configure(const char* text, const char* who) {
    if (!text || !*text || std::strcmp(text, "0") == 0) return;
    who_ = who;
    on_ = 1;
    apr_ = AprState{};
    // The record's default of 0 would mean no steering in a recovery and would stay 0 when the
    // direction is negated.
    apr_.recovery_direction = 1;
    const std::string s = text;
    // Plain "race" and "race:" both give an empty list and so the defaults. At most 255 characters
    // after the colon are read; a longer list is cut there, possibly in the middle of a setting.
    if (s == "race" || s.rfind("race:", 0) == 0) return configure_race(s.size() > 5 ? s.substr(5, 255) : std::string());

    each_setting(s, [&](const std::string& key, const char* value) {
        const double v = std::atof(value);
        if (key == "kp") steer_gain_ = v;
        else if (key == "kmh") set_speed_ = v;
        else if (key == "look") look_time_ = v;
        else if (key == "look_min") min_look_ = v;
        else if (key == "shift") shift_ = v != 0.0;
        else if (key == "lat") lateral_ = v, lateral_given_ = 1;
        else std::fprintf(stderr, "%s: autopilot: unknown key %s\n", who_, key.c_str());
    });
    std::fprintf(stderr, "%s: autopilot on%s: %.0f km/h, kp %.2f, look %.2f s (min %.0f mm)\n", who_,
                 std::strcmp(who_, "drive") == 0 ? " (native)" : "", set_speed_, steer_gain_, look_time_, min_look_);
}

void Autopilot::configure_race(const std::string& list) {
    apr_.race_mode = 1;
    AprSettings& r = apr_.set;
    struct Real {
        const char* key;
        double* v;
    };
    struct Int {
        const char* key;
        int32_t* v;
    };
    // The tables point straight into apr_.set, so a new setting needs a field in AprSettings and
    // an entry here. Integer settings sit in the second table because their values pass through
    // truncate.
    const Real reals[] = {{"aggr", &r.aggr},     {"grip", &r.grip},     {"brk", &r.brk},       {"react", &r.react},
                          {"ds", &r.ds},         {"look", &r.look},     {"look_min", &r.look_min}, {"kp", &r.kp},
                          {"kd", &r.kd},         {"ke", &r.ke},         {"hor", &r.hor},       {"tau", &r.tau},
                          {"ystep", &r.ystep},   {"plen", &r.plen},     {"pwid", &r.pwid},     {"ccol", &r.ccol},
                          {"cedge2", &r.cedge2}, {"cspeed", &r.cspeed}, {"chys", &r.chys},     {"amax", &r.amax},
                          {"vlt", &r.vlt},       {"cblock", &r.cblock}, {"tprev", &r.tprev},   {"tc", &r.tc},
                          {"alat", &r.alat},     {"lookm", &r.lookm},   {"mdist", &r.mdist},   {"cedge", &r.cedge},
                          {"ctol", &r.ctol},     {"margin", &r.margin}, {"apex", &r.apex},     {"entry", &r.entry},
                          {"ttc", &r.ttc},       {"cw", &r.cw},         {"slope", &r.slope},   {"latv", &r.latv},
                          {"wreach", &r.wreach}, {"vmax", &r.vmax}};
    const Int ints[] = {{"pp", &r.pp},       {"kw", &r.kw},       {"kedge", &r.kedge}, {"plan", &r.plan},
                        {"rel", &r.rel},     {"ctrl", &r.ctrl},   {"dhold", &r.dhold}, {"chord", &r.chord},
                        {"sag", &r.sag},     {"polys", &r.polys}, {"vel", &r.vel},     {"dbg", &r.dbg},
                        {"dump", &r.dump},   {"sysid", &r.sysid}, {"shift", &r.shift}};
    each_setting(list, [&](const std::string& key, const char* value) {
        const double v = std::atof(value);
        for (const Real& e : reals)
            if (key == e.key) return void(*e.v = v);
        for (const Int& e : ints)
            if (key == e.key) return void(*e.v = truncate(v));
        std::fprintf(stderr, "%s: autopilot: unknown key %s\n", who_, key.c_str());
    });
    if (!(r.ds >= 1.0)) r.ds = 1.0;  // a NaN spacing would never end a sample walk either
    r.kw = r.kw < 1 ? 1 : (r.kw > 20 ? 20 : r.kw);
    // The negated comparisons also replace NaN, which a plain "less than" would let through. drive
    // divides by tc, so that one must stay above zero.
    if (!(r.tau >= 0.05)) r.tau = 0.05;
    if (!(r.tc >= 0.05)) r.tc = 0.05;
    if (!(r.ystep >= 0.1)) r.ystep = 0.1;
    std::fprintf(stderr, "%s: autopilot on (race): aggr %.2f, grip %.2f g, brake %.1f m/s2, look %.2f s (min %.0f m), kp %.2f\n",
                 who_, r.aggr, r.grip, r.brk, r.look, r.look_min, r.kp);
    // Race mode takes gear shifting from its own settings record, and gear reads this copy in both
    // modes.
    shift_ = r.shift != 0;
}

void Autopilot::set_disp(const uint8_t* display) {
    float f[7];
    std::memcpy(f, display + 0x28, sizeof f);  // +0x28 .. +0x40
    const double dx = f[0], dz = f[2];
    heading_ = std::atan2(dz, dx);
    if (!apr_.race_mode) return;
    apr_.position[0] = static_cast<double>(f[4]) * 0.1;
    apr_.position[1] = static_cast<double>(f[5]) * 0.1;
    apr_.position[2] = static_cast<double>(f[6]) * 0.1;
    const double length = std::sqrt(dx * dx + dz * dz);
    // A zero direction is stored as it is instead of being divided by its length.
    apr_.direction[0] = length > 0 ? dx / length : dx;
    apr_.direction[1] = length > 0 ? dz / length : dz;
    apr_.display_valid = 1;
}

void Autopilot::set_car(int slot, bool shown, const uint8_t* display) {
    // Slot numbers start at 1 and are stored one lower, so anything outside 1 to 15 would index
    // past the array.
    if (slot < 1 || slot > 15) return;
    AprCarSlot& c = apr_.slots[slot - 1];
    if (!shown) {
        // Clearing valid as well makes the car reappear with zero velocity instead of a huge one
        // computed from its old position.
        c.present = c.valid = 0;
        return;
    }
    float fx, fz;
    std::memcpy(&fx, display + 56, 4);
    std::memcpy(&fz, display + 64, 4);
    const double x = static_cast<double>(fx) * 0.1, z = static_cast<double>(fz) * 0.1;
    // The difference of two successive positions times 60 frames gives a speed per second: a move
    // of 5 display units is 0.5 after scaling, hence 30. This has to come before c.x and c.z are
    // overwritten.
    c.vx = c.valid ? (x - c.x) * 60 : 0;
    c.vz = c.valid ? (z - c.z) * 60 : 0;
    c.x = x;
    c.z = z;
    c.present = c.valid = 1;
}

void Autopilot::apply(uint8_t* input, const AprView& view) {
    if (!on_) return;
    if (apr_.race_mode) apply_race(input, view);
    else apply_simple(input, view);
}

void Autopilot::apply_simple(uint8_t* input, const AprView& view) {
    const Obj car = view.car;
    if (!car || play_state_ != 2) {
        // Forgetting the offset makes the next driven stretch measure the car's own lateral
        // position again.
        offset_set_ = 0;
        return gear(input, car);
    }
    const double v = car.f32(kCarSpeed), x = car.f32(kCarX), z = car.f32(kCarZ);
    const float s = car.f32(kCarDistance);
    float e[3], e2[3], other[3];
    // Taken once, on the first road edge read, as the ratio of the car's coordinate to the edge's.
    // The coordinate with the larger magnitude is used because the lateral gap between car and
    // edge distorts its ratio less.
    if (line_scale_ == 0 && view.line(s, e, other)) {
        line_scale_ = std::fabs(e[0]) > std::fabs(e[2]) ? x / e[0] : z / e[2];
        std::fprintf(stderr, "%s: autopilot: line scale %g\n", who_, line_scale_);
    }
    const double k = line_scale_;
    // The second point, 2000 further on, gives the road's direction. When either is unavailable
    // the pedals and steering already in the input stay as they were.
    if (!view.line(s, e, other) || !view.line(s + 2000.0f, e2, other)) return gear(input, car);
    if (!offset_set_) {
        if (lateral_given_) {
            line_offset_ = lateral_;
        } else {
            // The cross product of the road direction with the vector from edge to car is the
            // signed distance from the edge. With direction (1, 0) and the car 3000 further along
            // z, the offset is 3000.
            double dx = k * (static_cast<double>(e2[0]) - e[0]), dz = k * (static_cast<double>(e2[2]) - e[2]);
            double l = std::sqrt(dx * dx + dz * dz);
            if (!(l > 0)) l = 1;
            dx /= l, dz /= l;
            line_offset_ = (z - k * e[2]) * dx - (x - k * e[0]) * dz;
        }
        offset_set_ = 1;
    }
    // At 150 km/h v is about 41667, so 0.6 s looks 25000 ahead; below 25000 per second the default
    // minimum of 15000 takes over.
    const float d = static_cast<float>(s + std::max(min_look_, look_time_ * v));
    float c[3], c2[3];
    if (!view.line(d, c, other) || !view.line(d + 2000.0f, c2, other)) return gear(input, car);
    const double hx = k * (static_cast<double>(c2[0]) - c[0]), hz = k * (static_cast<double>(c2[2]) - c[2]);
    double l = std::sqrt(hx * hx + hz * hz);
    if (!(l > 0)) l = 1;
    // Moves the edge point sideways by the stored offset along (-hz, hx), the same side convention
    // as the measurement above, so the car follows a parallel to the edge.
    const double tx = k * c[0] - line_offset_ * hz / l, tz = k * c[2] + line_offset_ * hx / l;
    double angle = std::atan2(tz - z, tx - x) - heading_;
    // An infinite angle would never leave the wrapping loops, since subtracting a full turn does
    // not change it.
    if (std::isfinite(angle)) {
        while (angle > kPi15) angle -= kTwoPi15;
        while (angle < -kPi15) angle += kTwoPi15;
    }
    const double kmh = v * 0.0036;
    angle = angle * steer_gain_;
    // The angle already includes the gain here. The speed falls linearly to 40 % at an angle of 1
    // and stays there: 150 km/h at 0.5 becomes 105.
    const double want = set_speed_ * (std::fabs(angle) > 1 ? 0.4 : 1 - 0.6 * std::fabs(angle));
    // Between want and want + 15 km/h neither pedal is pressed, so the car coasts instead of
    // alternating between throttle and brake.
    put_f32(input, 0, kmh < want ? 1.0 : 0.0);
    put_f32(input, 4, kmh > want + 15 ? 1.0 : 0.0);
    put_f32(input, 8, clampd(angle, -1, 1));
    gear(input, car);
}

// Must be called with driven above 0, because the mean speed divides by it; apply_race checks
// that.
void Autopilot::end_run() {
    AprState& st = apr_;
    const AprStats& h = st.stats;
    std::fprintf(stderr,
                 "autopilot: run over after %d frames: mean %.1f km/h, %d hits (speed lost > 0.9 m/s in a frame without "
                 "braking: %d next to a car, %d at the edge), %d stuck recoveries; lost in the hits' frames %.0f km/h "
                 "next to a car, %.0f at the edge, %.0f elsewhere; braking %d + %d frames (corners + planner), %.0f + "
                 "%.0f km/h\n",
                 static_cast<int>(st.driven), st.speed_sum / st.driven * 3.6, static_cast<int>(h.hits),
                 static_cast<int>(h.hits_car), static_cast<int>(h.hits_edge), static_cast<int>(h.recoveries),
                 h.lost_car * 3.6, h.lost_edge * 3.6, h.lost_else * 3.6, static_cast<int>(h.brake_corner),
                 static_cast<int>(h.brake_plan), h.lost_corner * 3.6, h.lost_plan * 3.6);
    // With the count back at 0, the next run's first frame skips hit detection and steering
    // damping, whose previous values still belong to this run.
    st.driven = 0;
    st.stuck_count = 0;
    st.recovery_frames = 0;
    st.planned_offset = 0;
    st.speed_sum = 0;
    st.stats = AprStats{};
}

void Autopilot::apply_race(uint8_t* input, const AprView& view) {
    AprState& st = apr_;
    ++st.frames;
    const Obj car = view.car;
    if (!car || play_state_ != 2 || !st.display_valid) {
        if (st.driven > 0) end_run();
        return gear(input, car);
    }
    ++st.driven;
    const float s = car.f32(kCarDistance);
    // The car's speed field is in thousandths of a metre per second; from here on race mode works
    // in m/s.
    const double v = car.f32(kCarSpeed) * 0.001;
    st.speed_sum += v;
    st.hit_this_frame = 0;
    st.speed_before = st.prev_speed;
    // The 30-frame pause counts a collision that takes speed over several frames once. Outside it,
    // a drop from 30.0 to 28.9 m/s with no brake applied in the previous frame is a hit.
    if (st.hit_cooldown > 0) {
        --st.hit_cooldown;
    } else if (st.driven > 1 && st.prev_speed - v > 0.9 && st.prev_brake == 0) {
        ++st.stats.hits;
        st.hit_cooldown = 30;
        st.hit_this_frame = 1;
    }
    st.prev_speed = v;
    // drive reads samples 1 and 2 directly, so a shorter road cannot be driven and the input keeps
    // its pedals and steering.
    if (apr_road_build(road_, st.set, view, s) < 3) return gear(input, car);
    drive(input, view, s, v);
    gear(input, car);
}

// One driven frame on a road of at least 3 samples: pose, obstacles and plan, speed, lookahead, steering,
// recovery, pedals.
void Autopilot::drive(uint8_t* input, const AprView& view, float s, double v) {
    AprState& st = apr_;
    const AprSettings& set = st.set;
    AprRoad& r = road_;
    const Obj car = view.car;
    const int n = r.n;
    const double ds = set.ds;

    // Pose: the display's direction, turned by the slip when the car moves.
    const double px = st.position[0], pz = st.position[2];
    double hx = st.direction[0], hz = st.direction[1];
    const double vf = car.f32(kCarForward), vl = car.f32(kCarSideways);
    if (set.vel && std::fabs(vf) > 1000) {
        // Rotates the heading by the angle between forward and sideways speed, giving the
        // direction of travel. With vf 3000 and vl 4000 the cosine is 0.6 and the sine 0.8, so (1,
        // 0) becomes (0.6, 0.8). The threshold on vf also keeps l above zero.
        const double l = std::sqrt(vf * vf + vl * vl), c = std::fabs(vf) / l, sl = vl / l;
        const double dx = hx, dz = hz;
        hx = dx * c - dz * sl;
        hz = dz * c + dx * sl;
    }
    if (set.sysid && (px != st.prev_position[0] || pz != st.prev_position[1]))
        std::fprintf(stderr, "autopilot: dir vf %.1f vl %.1f heading %.4f vel %.4f moved %.4f\n", vf, vl,
                     std::atan2(st.direction[1], st.direction[0]), std::atan2(hz, hx),
                     std::atan2(pz - st.prev_position[1], px - st.prev_position[0]));
    st.prev_position[0] = px, st.prev_position[1] = pz;
    AprPose pose;
    pose.v = v, pose.px = px, pose.pz = pz;
    // Cross product with the first sample's tangent: positive offsets lie towards (-tz, tx), the
    // same side as positive values of the target path r.t.
    pose.o = (pz - r.cz[0]) * r.tx[0] - r.tz[0] * (px - r.cx[0]);
    pose.o_rate = v * (r.tx[0] * hz - r.tz[0] * hx);
    const double o = pose.o;

    if (st.hit_this_frame) {
        int near = 0;
        // A car counts as near within 8 m (64 is the square); with several in range the highest
        // slot number is kept. Being near a car takes precedence over being at the edge.
        for (int k = 1; k <= 15; ++k) {
            const AprCarSlot& c = st.slots[k - 1];
            if (c.present && (c.x - px) * (c.x - px) + (c.z - pz) * (c.z - pz) < 64) near = k;
        }
        const double lost = st.speed_before - v;
        if (near) {
            ++st.stats.hits_car;
            st.stats.lost_car += lost;
        } else if (std::fabs(o) > r.hw[0] - 1.3) {
            ++st.stats.hits_edge;
            st.stats.lost_edge += lost;
        } else {
            st.stats.lost_else += lost;
        }
        if (set.dbg != 0) {
            std::fprintf(stderr, "autopilot: hit at frame %u (odo %.0f m, o %.1f, hw %.1f, v %.1f km/h, lost %.1f)%s",
                         st.frames, s * 0.001, o, r.hw[0], v * 3.6, lost,
                         !near ? "" : (near <= 3 ? " next to a rival" : " next to a car"));
            if (near) {
                const AprCarSlot& c = st.slots[near - 1];
                double sc, lc, far;
                const int k = apr_place(r, ds, c.x, c.z, sc, lc, far);
                std::fprintf(stderr, " %d: s %.1f lat %.1f v %.1f km/h", near, sc, lc,
                             (r.tx[k] * c.vx + r.tz[k] * c.vz) * 3.6);
            }
            std::fputc('\n', stderr);
        }
    }

    // Obstacles, the target path and the planner.
    if (set.polys) apr_polys(st, r, car);
    // The order matters: the target path is laid around the intervals entered here and by
    // apr_polys, and the planner then fixes the first samples of that path.
    apr_cars(st, r, pose);
    apr_target_path(set, r, pose);
    const double a = set.plan ? apr_plan(st, r, pose) : 1e9;

    // Speed: curvature and braking distance, the first fully blocked sample, the planner's profile.
    double top = set.vmax > 0 ? set.vmax / 3.6 : 1e9;
    for (int i = 0; i < n; ++i) {
        double c;
        if (i == r.full) {
            // A fully blocked sample is approached at the speed of the slowest obstacle, or as a
            // standstill when no usable speed is known.
            c = r.slowest > 0 && r.slowest < 1e8 ? r.slowest : 0;
        } else {
            // Skips NaN curvature and nearly straight samples, where the division would give a
            // meaningless limit.
            if (!(std::fabs(r.kappa[i]) >= 1e-5)) continue;
            // Speed at which the lateral acceleration reaches the grip limit. With the default 4.4
            // g and a curvature of 0.01 this is the root of 4316, about 66 m/s.
            c = std::sqrt(set.grip * set.aggr * 9.81 / std::fabs(r.kappa[i]));
        }
        // Highest speed now from which braking still reaches c at the sample, less the distance
        // covered during the reaction time. At 40 m/s, 100 m before a 30 m/s corner, 90 m remain:
        // the root of 2 * 9 * 90 + 900, about 50 m/s. The lowest result over all samples counts.
        const double reach = std::sqrt(2 * set.aggr * set.brk * std::max(ds * i - v * set.react, 0.0) + c * c);
        top = std::min(top, reach);
    }
    double want = top;
    if (a < 1e8) {
        // Converts the planned acceleration into a speed a quarter of a second ahead. Zero gives
        // want equal to v, which the pedal bands below answer with light throttle; the planner can
        // lower the limit but not raise it.
        const double w = a == 0 ? v : v + a / 4;
        if (w < top) want = w;
    }

    // Lookahead, shortened until the chord to it is free.
    const bool recovering = st.recovery_frames > 0;
    double look = set.look;
    // While the car is still far from the offset the planner chose, lookm replaces the lookahead
    // time; its shorter default makes the car move over sooner.
    if (set.plan && set.lookm > 0 && !set.rel && r.car_count > 0 && std::fabs(st.planned_offset - o) > set.mdist)
        look = set.lookm;
    double la = (recovering ? set.look_min : std::max(v * look, set.look_min)) / ds;
    if (!(la <= n - 1)) la = n - 1;
    const double min_la = set.look_min / ds;
    if (set.chord) {
        // Integrates the curvature twice: slope is the road's change of direction since the first
        // sample, drift its sideways displacement from the starting tangent.
        double slope[kAprSamples], drift[kAprSamples];
        slope[0] = drift[0] = 0;
        for (int k = 1; k < n; ++k) {
            slope[k] = slope[k - 1] + ds * r.kappa[k - 1];
            drift[k] = drift[k - 1] + ds * slope[k];
        }
        while (la > min_la) {
            const double tl = apr_at(r.t, n, la), sl = apr_at(drift, n, la);
            bool free = true;
            for (int k = 1; k <= static_cast<int>(la) && free; ++k) {
                // Lateral position at sample k on the straight line from the car to the path point
                // at la. With sag set, the road's own bend is taken into account.
                double q = o + (tl - o) * k / la;
                if (set.sag) q += sl * k / la - drift[k];
                // The chord is free when at every sample it misses the intervals, keeps cedge from
                // the road edge and, with ctol above 0, stays within ctol of the target path.
                free = !r.inside(k, q) && std::fabs(q) <= r.hw[k] - set.cedge &&
                       !(set.ctol > 0 && std::fabs(q - r.t[k]) > set.ctol);
            }
            if (free) break;
            // One sample shorter may fall below the minimum, which the max after the loop
            // restores.
            la -= 1;
        }
        la = std::max(la, min_la);
    }

    // Target point in the car's heading frame.
    const int i = !(la >= 0) ? 0 : (la >= n - 1 ? n - 2 : static_cast<int>(std::floor(la)));
    // The index stops at n - 2 because lerp also reads the next sample; for n = 3 and la = 2 it is
    // 1 with f = 1, exactly the last sample.
    const double f = la - i;
    auto lerp = [&](const double* arr) { return arr[i] + f * (arr[i + 1] - arr[i]); };
    const double tcx = lerp(r.cx), tcz = lerp(r.cz), ttx = lerp(r.tx), ttz = lerp(r.tz), tt = lerp(r.t);
    const double gx = tcx - ttz * tt - px, gz = tcz + ttx * tt - pz;
    // y is the target's distance to the side of the direction of travel and xf its distance ahead.
    const double y = hx * gz - hz * gx, xf = hx * gx + hz * gz;
    const double angle = std::atan2(y, xf);

    // Steering.
    double rate = st.driven >= 2 ? (angle - st.prev_angle) * 60 : 0;
    // Drops jumps that are no real turning: an angle wrapping from 3.1 to -3.1 would read as -372
    // per second.
    if (std::fabs(rate) > 30) rate = 0;
    // A changed lookahead moves the target point itself, so the angle's change says nothing about
    // the car's motion.
    if (set.dhold && std::fabs(la - st.prev_look) > 0.5) rate = 0;
    st.prev_look = la;
    st.prev_angle = angle;
    // Yaw rate assumed for full steering, used to turn a wanted yaw rate into a steering value:
    // 2.10 up to 20 m/s, falling linearly to 1.45 at 50 m/s and constant above.
    double g = (50 - v) / 30;
    g = g < 0 ? 1.45 : std::min(g, 1.0) * 0.65 + 1.45;
    double u0;
    if (set.pp) {
        const double d = std::max(std::sqrt(gx * gx + gz * gz), 1.0);
        // Pure pursuit: the arc through the target has curvature 2y/d², times speed the yaw rate,
        // divided by g the steering. For y = 2, d = 20, v = 30 and kp = 1 that is 0.3 / 1.88,
        // about 0.16.
        u0 = y / d * (std::max(v, 5.0) * 2 * set.kp) / d / g;
    } else {
        u0 = angle * set.kp;
    }
    double u = clampd(u0 + rate * set.kd + set.ke * (r.t[1] - o), -1, 1);
    if (set.ctrl && !recovering && v > 5) {
        const double ip = std::min(v * set.tprev / ds, static_cast<double>(n - 1));
        const double e = 1 / set.tc;
        // Critically damped pull towards the path a little ahead: tc = 0.4 gives e = 2.5 and gains
        // of 6.25 on the offset and 5 on the lateral speed. The next line adds the yaw rate the
        // road's curvature needs; the v > 5 condition keeps its division harmless.
        const double acc = clampd(e * e * (apr_at(r.t, n, ip) - o) - 2 * e * pose.o_rate, -set.alat, set.alat);
        u = clampd((acc / v + v * r.kappa[1]) / g, -1, 1);
    }

    // Stuck recovery: checked every 30 frames once the start is well behind.
    if (st.driven <= 240) {
        // Keeps moving the reference point during the first 240 frames, so a slow start is not
        // taken for being stuck.
        st.last_stuck = s;
    } else if (st.driven % 30 == 0) {
        // Less than 1.5 m in 30 frames counts as stuck. One such check is only noted; a second in
        // a row starts a recovery.
        if (s - st.last_stuck < 1500) {
            const uint32_t was = st.stuck_count++;
            st.last_stuck = s;
            if (was >= 1 && st.recovery_frames == 0) {
                ++st.stats.recoveries;
                // A recovery of 45 frames is still running at the next check, so that check just
                // raises the count. A car that stays stuck thus recovers at count 2, then at 4, 6,
                // 8 and 10 with the direction reversed each time, and 10 falls back to 2.
                if (st.stuck_count > 3) {
                    st.recovery_direction = -st.recovery_direction;
                    if (st.stuck_count >= 9) st.stuck_count = 2;
                } else {
                    // Steers towards the target path; within 0.3 m of it the side is unclear and
                    // the current steering decides.
                    const double side = r.t[2] - o;
                    st.recovery_direction = side > 0.3 ? 1 : (side < -0.3 ? -1 : (u > 0 ? 1 : -1));
                }
                st.recovery_frames = 45;
            }
        } else {
            st.stuck_count = 0;
            st.last_stuck = s;
        }
    }
    bool forced = false;
    if (st.recovery_frames > 0) {
        // Overrides the computed steering for all 45 frames; full throttle is forced for the first
        // 44, as the count has reached 0 by the last.
        u = st.recovery_direction;
        --st.recovery_frames;
        forced = st.recovery_frames > 0;
    }

    double throttle, brake;
    // Full throttle below the target, light throttle around it, brake above. The brake starts near
    // 0.41 and is full from 3 m/s too fast; at 2 m/s it is 0.667 * 0.74 + 0.26, about 0.75.
    if (forced || v < want - 0.3) throttle = 1, brake = 0;
    else if (v < want + 0.5) throttle = 0.2, brake = 0;
    else throttle = 0, brake = clampd((v - want) / 3, 0.2, 1) * 0.74 + 0.26;

    if (set.dump != 0 && static_cast<uint32_t>(set.dump) == st.frames) {
        const Obj yaw = car.ptr(0x10);
        float t4[4] = {};
        if (yaw)
            for (int k = 0; k < 4; ++k) t4[k] = yaw.f32(4 * k);
        std::fprintf(stderr, "autopilot: yaw limit T10 %g %g %g %g k4C %g k98 %g kB10 %g kB14 %g AE4 %g AE8 %g\n", t4[0],
                     t4[1], t4[2], t4[3], car.f32(0x4C), car.f32(0x98), car.f32(0xB10), car.f32(0xB14), car.f32(0xAE4),
                     car.f32(0xAE8));
        for (int k = 0; k < n; ++k)
            std::fprintf(stderr, "autopilot: sample %d: c %.2f %.2f hw %.2f t %.3f %.3f kap %.5f off %.2f fin %.2f blocks %d\n",
                         k, r.cx[k], r.cz[k], r.hw[k], r.tx[k], r.tz[k], r.kappa[k], r.off[k], r.t[k], r.intervals[k]);
    }
    if (set.sysid) {
        // Turning rate from the previous and current direction. It is printed with the steering
        // saved last frame, which is why sysid is overwritten only afterwards.
        const double yaw = 60 * (st.sysid[0] * hz - st.sysid[1] * hx);
        std::fprintf(stderr, "autopilot: sys %u v %.2f steer %.4f yaw %.5f kcar %.6f kroad %.6f o %.2f th %.0f br %.2f\n",
                     st.frames, v, st.sysid[2], yaw, v > 1 ? yaw / v : 0.0, r.kappa[1], o, throttle, brake);
        st.sysid[0] = hx, st.sysid[1] = hz, st.sysid[2] = u;
    }
    if (set.dbg >= 1 && st.frames % static_cast<uint32_t>(set.dbg) == 0)
        std::fprintf(stderr,
                     "autopilot: f %u odo %.0f m v %.1f km/h want %.1f n %d hw %.1f o %.1f fin %.1f steer %.2f pos %.1f "
                     "%.1f full %d%s look %.1f m kap %.5f cr %.2f dt %.2f\n",
                     st.frames, s * 0.001, v * 3.6, want * 3.6, n, r.hw[0], o, tt, u, px, pz, r.full,
                     recovering ? " recover" : "", la * ds, r.kappa[1], pose.o_rate, angle);

    // The next frame's hit check reads this, so that speed lost to braking is not counted as a
    // collision.
    st.prev_brake = brake;
    if (brake > 0 && st.driven > 1) {
        const double lost = std::max(st.speed_before - v, 0.0);
        // A finite acceleration from the planner books the braking under the planner, otherwise
        // under corners, whichever limit actually set the speed.
        if (a < 1e8) ++st.stats.brake_plan, st.stats.lost_plan += lost;
        else ++st.stats.brake_corner, st.stats.lost_corner += lost;
    }
    put_f32(input, 0, throttle);
    put_f32(input, 4, brake);
    put_f32(input, 8, u);
}

void Autopilot::gear(uint8_t* input, Obj car) {
    // Leaves the input's gear field untouched; beyond this point it is written every time, so the
    // last choice persists between shifts.
    if (!shift_ || !car || car.i32(kCarNoShift) != 0) return;
    if (play_state_ != 2) {
        chosen_gear_ = 0;
        gear_hold_ = 0;
    } else {
        const Obj engine = car.ptr(kCarEngine);
        const float top = engine ? engine.f32(0x8C) : 0.0f;
        const double r = top > 0 ? car.f32(kCarEngineSpeed) * 9.54929658551372 / top : 0.0;
        const int32_t g = car.i32(kCarGear);
        if (gear_hold_ > 0) --gear_hold_;
        if (gear_hold_ == 0 && g >= 1) {
            const Obj table = car.ptr(kCarGears);
            // Without a table the count is 0, which rules out both shifts below.
            const int32_t count = table ? table.i32(0x1C) : 0;
            // The ratios lie in front of the count: at most 7, and no more than the count says.
            auto ratio = [&](int32_t k) { return table.f32(4 * (k - 1)); };
            if (r > 0.92 && g < count) {
                // The value written is the target gear less one: from gear 3, shifting up to 4
                // gives 3 and shifting down to 2 gives 1. The 30-frame hold lets the shift take
                // effect before the next decision.
                chosen_gear_ = g;
                gear_hold_ = 30;
            } else if (table && g >= 2 && g <= count && g <= 7 && ratio(g) > 0 &&
                       r * ratio(g - 1) / ratio(g) < 0.8) {
                // Shifts down when the engine would still turn below 0.8 of its top speed in the
                // lower gear: r = 0.5 with ratios 1.5 and 1.0 predicts 0.75. The gap to 0.92
                // prevents an immediate shift back up.
                chosen_gear_ = g - 2;
                gear_hold_ = 30;
            }
        }
    }
    std::memcpy(input + 20, &chosen_gear_, 4);
}

}  // namespace vl::sim
