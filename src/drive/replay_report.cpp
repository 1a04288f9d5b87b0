// The replay check: whether a replay's cars and traffic sit on the course's road, on standard error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

#include "data/lua_params.h"
#include "drive/replay.h"
#include "drive/road_probe.h"

namespace vl {

namespace {

constexpr double kDeg = 180.0 / 3.1415927;
// The period handed to std::remainder, which folds a difference of angles into the half turn
// either side of zero.
constexpr double kTwoPi = 6.283185307179586;

float deg(double radians) { return static_cast<float>(radians * kDeg); }

// The value at fraction q of a sorted copy; NaN for an empty list.
struct Stats {
    std::vector<float> v;
    // Takes its own copy to sort, so the caller's list keeps its order.
    explicit Stats(std::vector<float> values) : v(std::move(values)) { std::sort(v.begin(), v.end()); }
    float at(double q) const {
        if (v.empty()) return NAN;
        // Picks the nearest rank and does not interpolate. Of five values, q 0.95 gives floor(3.8
        // + 0.5) = 4, the largest; of two values, q 0.5 gives index 1, the upper one.
        const size_t i = static_cast<size_t>(std::floor(q * double(v.size() - 1) + 0.5));
        return v[std::min(v.size() - 1, i)];
    }
    float min() const { return v.empty() ? NAN : v.front(); }
    float max() const { return v.empty() ? NAN : v.back(); }
};

double distance(const Vec3& a, const Vec3& b) {
    const double dx = double{a.x} - b.x, dy = double{a.y} - b.y, dz = double{a.z} - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Compares one frame's car with the road: height and steer for each wheel, heading against the
// movement, and body tilt against the tilt of the road under the wheels. The road angles are
// filled in only when wheels_ok is set, so callers must test it first.
PoseCheck check_pose(const ReplayTrack& track, int frame, const RoadProbe& probe, float radius) {
    PoseCheck c;
    const ReplayFrame& fr = track.lookup(frame);
    const Mat4& P = fr.pose;
    float h = 0;
    if (probe.height_below(P.m[12], P.m[13], P.m[14], 20.0f, h)) {
        c.body_over_road = true;
        c.body_height = P.m[13] - h;
    }
    float road[4] = {};
    for (int k = 0; k < 4; ++k) {
        const float* w = fr.wheels[k].m;
        // Wheel matrices are relative to the body, so each centre is carried through the body pose
        // before the road is looked up.
        const Vec3 centre = pose_point(P, w[12], w[13], w[14]);
        c.wheel_over_road[k] = probe.height_below(centre.x, centre.y, centre.z, 20.0f, road[k]);
        c.centre_height[k] = c.wheel_over_road[k] ? centre.y - road[k] : NAN;
        // A centre 3.5 over the road with radius 3.2 gives +0.3, a floating wheel; a negative gap
        // means it sinks in. Without road the NaN height carries over into the gap.
        c.gap[k] = c.centre_height[k] - radius;
        c.steer[k] = deg(std::atan2(w[8], w[10]));
    }
    // The neighbours are worked out in 64 bits and clamped on use, so frames at either end of the
    // int range don't overflow.
    const int64_t before = int64_t{frame} - 1, after = int64_t{frame} + 1;
    const Vec3 a = track.position(static_cast<int>(std::max<int64_t>(before, INT32_MIN)));
    const Vec3 b = track.position(static_cast<int>(std::min<int64_t>(after, INT32_MAX)));
    const double travel = std::atan2(double{b.x} - a.x, double{b.z} - a.z);
    const double heading = std::atan2(P.m[8], P.m[10]);
    // Folding matters near the half turn: travel at 179 degrees and heading at -179 differ by 358,
    // which comes out as -2.
    c.heading_error = deg(std::remainder(travel - heading, kTwoPi));
    // Rounding can push a matrix entry slightly past 1, where asin would return NaN; hence the
    // clamp.
    c.pitch = deg(std::asin(std::clamp(double{P.m[9]}, -1.0, 1.0)));
    c.roll = deg(std::asin(std::clamp(double{P.m[1]}, -1.0, 1.0)));

    int corner[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) {
        const float x = fr.wheels[k].m[12], z = fr.wheels[k].m[14];
        // Sorts the wheels by position, whatever their order in the recording: 0 is rear right, 1
        // rear left, 2 front right and 3 front left. Two wheels in one quadrant leave another at
        // -1, which fails the test below.
        corner[(x > 0 ? 1 : 0) + (z > 0 ? 2 : 0)] = k;
    }
    bool ok = true;
    for (int k = 0; k < 4; ++k) ok = ok && c.wheel_over_road[k] && corner[k] >= 0;
    if (ok) {
        c.wheels_ok = true;
        // These helpers index by corner, so they may run only once every corner is known to hold a
        // wheel.
        auto hc = [&](int i) { return double{road[corner[i]]}; };
        auto wx = [&](int i) { return double{fr.wheels[corner[i]].m[12]}; };
        auto wz = [&](int i) { return double{fr.wheels[corner[i]].m[14]}; };
        // The mean road height under the front pair minus that under the rear pair, over the
        // distance between the axles. A front 1 higher across a wheelbase of 20 gives about 2.86
        // degrees.
        c.road_pitch = deg(std::atan2((hc(3) + hc(2) - hc(1) - hc(0)) / 2, wz(3) - wz(1)));
        // The same with left minus right, over the distance between the front wheels.
        c.road_roll = deg(std::atan2((hc(3) + hc(1) - hc(2) - hc(0)) / 2, wx(3) - wx(2)));
    }
    return c;
}

// Prints either one frame in detail or, with all set, statistics over every 5th frame. The radii
// are matched to tracks by index. It changes nothing in the replay.
void Replay::report(int frame, const std::vector<int32_t>& secs, const std::vector<float>& wheel_radii, bool all) const {
    RoadProbe probe;
    add_road(probe, stage, secs);
    std::fprintf(stderr, "check: %zu road triangles in %zu sections\n", probe.tris.size(), secs.size());

    const ReplaySwitches& sw = replay_switches();
    if (sw.road_at_set) {
        size_t from = 0;
        for (;;) {
            const size_t semi = sw.road_at.find(';', from);
            // The switch holds points separated by semicolons; the last piece runs to the end of
            // the string. A piece with fewer than three numbers is passed over without a message.
            const std::string_view piece = std::string_view(sw.road_at).substr(from, semi == std::string::npos ? std::string::npos : semi - from);
            const std::vector<float> v = numbers_in(piece);
            if (v.size() >= 3) {
                float h;
                if (probe.height_below(v[0], v[1], v[2], 20.0f, h))
                    std::fprintf(stderr, "  road at (%.1f, %.2f, %.1f): %.2f, point %.2f over it\n", v[0], v[1], v[2], h,
                                 v[1] - h);
                else
                    std::fprintf(stderr, "  road at (%.1f, %.2f, %.1f): none\n", v[0], v[1], v[2]);
            }
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
    }

    for (size_t i = 0; i < tracks.size(); ++i) {
        const ReplayTrack& t = tracks[i];
        if (t.first < 0) continue;
        // The negative test must come before the cast, which would turn -1 into a huge index. Cars
        // absent from the requested frame are left out.
        if (!all && !(frame >= 0 && static_cast<size_t>(frame) < t.frames.size() && t.frames[frame].has_car == 1))
            continue;
        const float r = i < wheel_radii.size() ? wheel_radii[i] : 3.2f;
        std::fprintf(stderr, "  car %zu: ECarType %d, wheel radius %.3f\n", i, t.car_type, r);
        // The player's car is checked even when its track is marked as a placeholder.
        if (t.placeholder && static_cast<int>(i) != player) {
            std::fprintf(stderr, "  car %zu: placeholder recording, not drawn\n", i);
            continue;
        }
        if (!all) {
            const ReplayFrame& fr = t.lookup(frame);
            const Mat4& P = fr.pose;
            const PoseCheck c = check_pose(t, frame, probe, r);
            // Dividing by 0.926 turns the recorded speed into km/h: 9.26 is 10 km/h and 18.52 is
            // 20, the two thresholds used further down.
            std::fprintf(stderr, "  car %zu, frame %d: origin (%.1f, %.2f, %.1f) section %d, %.1f km/h, ", i, frame, P.m[12],
                         P.m[13], P.m[14], sections.section_at(P.m[12], P.m[14]), fr.speed / 0.926);
            if (c.body_over_road)
                std::fprintf(stderr, "origin %.2f over the road\n", c.body_height);
            else
                std::fprintf(stderr, "no road under the origin\n");
            for (int k = 0; k < 4; ++k) {
                const float* w = fr.wheels[k].m;
                std::fprintf(stderr,
                             "    wheel %d (%s %s): centre %.2f over the road, gap %+.2f, steer %+.1f deg, spin %+.3f rad\n",
                             k, w[14] > 0 ? "front" : "rear", w[12] > 0 ? "left" : "right", c.centre_height[k], c.gap[k],
                             c.steer[k], fr.spin[k]);
            }
            std::fprintf(stderr, "    heading - direction of travel %+.2f deg", c.heading_error);
            if (c.wheels_ok)
                std::fprintf(stderr, ", pitch %+.2f (road %+.2f), roll %+.2f (road %+.2f) deg", c.pitch, c.road_pitch,
                             c.roll, c.road_roll);
            std::fprintf(stderr, "\n");
            continue;
        }
        int counted = 0, without_road = 0, changes = 0, spin_total = 0;
        std::vector<float> gaps, body, pitch, roll, heading, steps;
        for (int64_t f = t.first; f <= t.last; f += 5) {
            if (static_cast<size_t>(f) >= t.frames.size() || t.frames[f].has_car != 1) continue;
            ++counted;
            const ReplayFrame& fr = t.frames[f];
            const PoseCheck c = check_pose(t, static_cast<int>(f), probe, r);
            // A spin step needs a car in the very next frame as well, not in the next sampled one,
            // and enough speed for the wheels to be turning visibly.
            if (static_cast<size_t>(f) + 1 < t.frames.size() && t.frames[f + 1].has_car == 1 && fr.speed > 9.26f) {
                // Spin is an angle that wraps, so going from 6.2 to 0.1 counts as a step of about
                // 0.18 and not 6.1. It also means that no step can read as more than half a turn.
                const float step = static_cast<float>(std::fabs(std::remainder(double{t.frames[f + 1].spin[0]} - fr.spin[0], kTwoPi)));
                steps.push_back(step);
                if (step > 0.0001f) ++changes;
                ++spin_total;
            }
            if (c.wheels_ok) {
                // Each frame adds four gaps but only one value to the other lists, so the wheel
                // percentiles run over individual wheels.
                gaps.insert(gaps.end(), c.gap, c.gap + 4);
                body.push_back(c.body_height);
                pitch.push_back(std::fabs(c.pitch - c.road_pitch));
                roll.push_back(std::fabs(c.roll - c.road_roll));
                // At low speed the two neighbouring positions almost coincide and their direction
                // means little, so slow frames are left out of the heading figures.
                if (fr.speed > 18.52f) heading.push_back(std::fabs(c.heading_error));
            } else {
                ++without_road;
            }
        }
        const Stats g(gaps), b(body), p(pitch), ro(roll), h(heading), s(steps);
        std::fprintf(stderr, "  car %zu: %d frames (every 5th of %d..%d), %d without road under all four wheels\n", i,
                     counted, t.first, t.last, without_road);
        std::fprintf(stderr,
                     "    wheel gap (centre over the road - radius): min %+.2f, 5%% %+.2f, median %+.2f, 95%% %+.2f, max %+.2f\n",
                     g.min(), g.at(0.05), g.at(0.5), g.at(0.95), g.max());
        std::fprintf(stderr, "    body origin over the road: 5%% %.2f, median %.2f, 95%% %.2f\n", b.at(0.05), b.at(0.5),
                     b.at(0.95));
        std::fprintf(stderr,
                     "    |body pitch - road pitch| median %.2f, 95%% %.2f deg; |roll - road roll| median %.2f, 95%% %.2f deg; "
                     "|heading - travel| (over 20 km/h) median %.2f, 95%% %.2f deg\n",
                     p.at(0.5), p.at(0.95), ro.at(0.5), ro.at(0.95), h.at(0.5), h.at(0.95));
        std::fprintf(stderr, "    wheel spin changes on %d of %d frames over 10 km/h (|step| median %.3f rad)\n", changes,
                     spin_total, s.at(0.5));
    }

    if (from_scene == 0) {
        // An ordered map, so the types are printed in ascending order.
        std::map<int, std::pair<int, std::vector<float>>> by_type;  // placements, heights over the road
        auto sample = [&](size_t f) {
            // A frame beyond the traffic table adds nothing, so the summary may come out empty.
            if (f >= traffic_frames.size()) return;
            for (const ReplayTraffic& c : traffic_frames[f]) {
                auto& [count, heights] = by_type[c.model];
                // Every placement is counted, but only those with road beneath them add a height.
                // The gap between the two printed numbers is the traffic that stands off the
                // loaded sections.
                ++count;
                float hh;
                if (probe.height_below(c.pose.m[12], c.pose.m[13], c.pose.m[14], 20.0f, hh))
                    heights.push_back(c.pose.m[13] - hh);
            }
        };
        if (all) {
            for (size_t f = 0; f < traffic_frames.size(); f += 5) sample(f);
        } else {
            // A negative frame request falls back to the traffic of frame 0.
            sample(frame < 0 ? 0 : static_cast<size_t>(frame));
        }
        for (const auto& [type, entry] : by_type) {
            const std::string model = traffic_model_of(type);
            const Stats st(entry.second);
            std::fprintf(stderr,
                         "  traffic ECarType %d (%s): %d placements%s, %zu over loaded road: body origin over the road 5%% "
                         "%.2f, median %.2f, 95%% %.2f\n",
                         type, model.empty() ? "no model" : model.c_str(), entry.first, all ? " (every 5th frame)" : "",
                         entry.second.size(), st.at(0.05), st.at(0.5), st.at(0.95));
        }

        const ReplayTrack& pt = player_track();
        std::vector<float> dist;
        // This comparison covers the whole player track even when a single frame was asked for.
        // Testing first inside the condition keeps a track without frames from indexing at -1.
        for (int64_t f = pt.first; pt.first >= 0 && f <= pt.last; f += 5) {
            if (static_cast<size_t>(f) >= pt.frames.size() || pt.frames[f].has_car != 1) continue;
            if (static_cast<size_t>(f) >= camera_ok.size() || !camera_ok[f] || play_state(f) != 2) continue;
            // Measures how far the computed chase camera lies from the recorded one, by eye
            // position alone; the view direction is not compared.
            dist.push_back(static_cast<float>(distance(chase_camera(pt.frames[f].pose).eye, cameras[f].eye)));
        }
        const Stats d(dist);
        std::fprintf(stderr, "  chase camera eye - recorded eye (Run frames, every 5th, %zu): median %.2f, 95%% %.2f, max %.2f\n",
                     dist.size(), d.at(0.5), d.at(0.95), d.max());
    } else {
        const ReplayTrack* cars[4];
        tracks_for_shots(cars);
        for (size_t i = 0; i < shots.size(); ++i) {
            const CameraShot& s = shots[i];
            std::fprintf(stderr, "  shot %zu: type %d, frames %d..%d, target car %d, fov %.1f..%.1f", i, s.type, s.start,
                         static_cast<int>(int64_t{s.start} + s.frames), s.target, s.fov_from, s.fov_to);
            if (s.type == 2) {
                // A list holding just this shot makes shot_camera evaluate it alone, so a
                // neighbour covering the same frame can't be picked instead.
                const std::vector<CameraShot> one{s};
                ReplayCamera a, b;
                shot_camera(one, s.start, cars, player_track(), a, nullptr, -1);
                // The end frame is summed in 64 bits and capped, as start plus length may exceed
                // int.
                shot_camera(one, static_cast<int>(std::min<int64_t>(int64_t{s.start} + s.frames, INT32_MAX)), cars,
                            player_track(), b, nullptr, -1);
                // Elements 12 to 14 hold the translation, so these are the recorded eye positions
                // at the start and end of the shot.
                const Vec3 from{s.from.m[12], s.from.m[13], s.from.m[14]}, to{s.to.m[12], s.to.m[13], s.to.m[14]};
                std::fprintf(stderr, ", orbit eye vs recorded matrix: start %.2f, end %.2f", distance(a.eye, from),
                             distance(b.eye, to));
            }
            std::fprintf(stderr, "\n");
        }
    }
}

}  // namespace vl
