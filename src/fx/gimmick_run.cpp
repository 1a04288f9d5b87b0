// Running a stage's gimmicks frame by frame: triggers from the zones, animations, rail movement, frame-model
// flipping, and the poses handed to the course.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fx/stage_gimmick.h"
#include "base/switches.h"
#include "models/course.h"

namespace vl {

namespace {

// Share of the direction to the target in a new heading; the remaining 0.1 comes from the old one
// and rounds off the turns.
constexpr float kSteer = 0.9f;

// Needs a level of 2 or more. The value is held in a static, so later changes of the switch have
// no effect.
bool gimmick_log() {
    static const bool on = [] {
        return switch_int("VL_GIMMICK_LOG").value_or(0) > 1;
    }();
    return on;
}

float dist(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A zero vector stays zero, which gives a rail with a single point a heading that does not move
// the actor.
Vec3 normalised(const Vec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : Vec3{0, 0, 0};
}

}  // namespace

// Leaves the shown id of each pool entry alone: update() still needs it to hide the model that is
// on screen.
void StageGimmick::reset() {
    for (Actor& a : actors) {
        a.visible = a.triggered = a.active = false;
        a.wait = a.t = 0;
        a.slot = a.frame_index = -1;
    }
    for (Pattern& p : patterns) p.in_use = false;
    last_frame = -1000000;
}

// Runs one step for each frame since the last call, so the state does not depend on how often it
// is called. Going back replays from the start: with first = 0, last_frame = 10 and frame = 4 it
// resets and steps 0 to 4. Calling again for the same frame steps nothing but poses anew, which
// lets rail models follow a changed eye.
void StageGimmick::update(Course& course, int first, int frame, const Position& position, const Vec3& eye) {
    if (actors.empty()) return;
    if (frame < last_frame || last_frame < first - 1) {
        reset();
        last_frame = first - 1;
    }
    for (int f = last_frame + 1; f <= frame; ++f) step(f, position);
    last_frame = std::max(last_frame, frame);
    if (kind != kPatternRunner) {
        for (size_t i = 0; i < actors.size(); ++i) {
            const Actor& a = actors[i];
            if (a.motion < 0) continue;
            if (a.visible) {
                if (kind == kGimmick) acts[size_t(a.motion)].pose(a.t, mats);
                else mats.assign(1, rail_matrix(a, eye));
            }
            course.set_gimmick(base_id + int32_t(i), a.visible, mats);
        }
        return;
    }
    // The model id each pool entry should show, -1 for none.
    std::vector<int32_t> wanted(patterns.size(), -1);
    std::vector<Mat4> placed(patterns.size(), Mat4::identity());
    for (const Actor& a : actors) {
        if (!a.visible || a.slot < 0) continue;
        wanted[size_t(a.slot)] = patterns[size_t(a.slot)].first_id + a.frame_index;
        placed[size_t(a.slot)] = rail_matrix(a, eye);
    }
    for (size_t k = 0; k < patterns.size(); ++k) {
        Pattern& p = patterns[k];
        // The old frame model is hidden before its successor appears; otherwise both would stand
        // at the same spot.
        if (p.shown >= 0 && p.shown != wanted[k]) course.set_gimmick(p.shown, false, {});
        if (wanted[k] >= 0) course.set_gimmick(wanted[k], true, {placed[k]});
        p.shown = wanted[k];
    }
}

// Empty when there is no position function or it has no position for the frame, which then counts
// as leaving all zones.
std::vector<const std::string*> StageGimmick::zone_names(int frame, const Position& position) const {
    std::vector<const std::string*> names;
    Vec3 at;
    int section = -1;
    if (position && position(frame, at, section)) zones.find_all(at, section, names, false);
    return names;
}

// The set's name has to occur within a zone's name, so one zone can start several sets.
bool StageGimmick::set_hit(const Set& set, int frame, const std::vector<const std::string*>& names) const {
    if (!set_allowed(set, frame)) return false;
    return std::any_of(names.begin(), names.end(), [&](const std::string* n) { return n->find(set.name) != std::string::npos; });
}

// Movement comes first and uses the triggers of the previous frame; then the triggers are cleared
// and set anew from the zones. A set hit in frame 20 therefore first moves in frame 21, and it
// stops in the step after the first frame without a hit.
void StageGimmick::step(int frame, const Position& position) {
    if (kind == kPatternRunner) {
        step_pattern(frame, position);
        return;
    }
    for (Actor& a : actors) {
        if (a.motion < 0) continue;
        const bool was = a.visible;
        if (kind == kRailRunner) {
            if (a.triggered) {
                // An actor past the end of its rail is hidden but stays active, so it does not
                // start over until its set has gone a frame without a hit. During the delay it
                // already stands visible at the first point.
                a.active = true;
                rail_step(a);
                a.visible = !a.finished;
            } else {
                a.active = a.visible = false;
            }
        } else if (!a.triggered) {
            a.active = a.visible = false;
        } else {
            const Act& act = acts[size_t(a.motion)];
            // Once a motion without loop has reached its end this branch is left, and the last
            // pose stays visible as long as the set is hit.
            if (a.t < act.end || a.loop) {
                a.active = true;
                a.visible = false;
                // The delay counts in steps: 2 spends two steps hidden, and the third one shows
                // the actor. A fraction costs a whole step.
                if (a.wait > 0) {
                    a.wait -= 1;
                } else {
                    // Assumes 60 steps a second: at 30 fps and speed 1 the time grows by 0.5 a
                    // step.
                    a.t += a.speed * act.fps / 60.0f;
                    if (a.t > act.end) {
                        // The overshoot is carried over: with start 10 and end 40, a time of 41
                        // becomes 11. The loop would not finish with end equal to start, hence the
                        // second test.
                        if (a.loop && act.end > act.start) {
                            while (a.t > act.end) a.t = act.start + (a.t - act.end);
                        } else {
                            a.t = act.end;
                        }
                    }
                    if (a.t < act.start) a.t = act.start;
                    a.visible = true;
                }
            } else {
                a.triggered = false;
            }
        }
        if (gimmick_log() && a.visible != was)
            std::fprintf(stderr, "gimmick: frame %d %s %s/%s t %.1f\n", frame, a.visible ? "show" : "hide",
                         sets[size_t(a.set)].name.c_str(), a.path.c_str(), double(a.t));
    }
    for (Actor& a : actors) a.triggered = false;

    const std::vector<const std::string*> names = zone_names(frame, position);
    if (names.empty()) return;
    for (const Set& s : sets) {
        if (!set_hit(s, frame, names)) continue;
        for (int32_t i : s.actors) {
            Actor& a = actors[size_t(i)];
            if (a.motion < 0) continue;
            a.triggered = true;
            // A running actor is just kept alive; delay and time restart after a pause in the
            // hits.
            if (a.active) continue;
            a.wait = a.delay;
            if (kind == kRailRunner) {
                rail_reset(a);
            } else {
                const Act& act = acts[size_t(a.motion)];
                a.t = std::min(act.start, act.end);
            }
        }
    }
}

// Moves the running actors, then starts or ends them by this frame's zones. Unlike step(), an
// actor whose set is no longer hit ends within the same frame. A new one stays invisible until the
// next step gives it a frame index.
void StageGimmick::step_pattern(int frame, const Position& position) {
    for (Actor& a : actors) {
        a.visible = false;
        if (!a.active) continue;
        // The finished flag is not looked at here, so a runner without loop stays at the end of
        // its rail and goes on flipping frames.
        rail_step(a);
        pattern_step(a);
        a.visible = a.frame_index >= 0;
    }
    for (Actor& a : actors) a.triggered = false;

    const std::vector<const std::string*> names = zone_names(frame, position);
    for (const Set& s : sets) {
        if (!set_hit(s, frame, names)) continue;
        // While one actor of the set runs, no other is started; those that found no free pool
        // entry wait until the whole set starts again.
        const bool running = std::any_of(s.actors.begin(), s.actors.end(), [&](int32_t i) { return actors[size_t(i)].active; });
        for (int32_t i : s.actors) {
            Actor& a = actors[size_t(i)];
            if (running) {
                if (a.active) a.triggered = true;
                continue;
            }
            if (a.motion < 0) continue;
            auto free = std::find_if(patterns.begin(), patterns.end(),
                                     [&](const Pattern& p) { return !p.in_use && p.name == a.model; });
            if (free == patterns.end()) continue;
            free->in_use = true;
            a.slot = int32_t(free - patterns.begin());
            a.triggered = a.active = true;
            a.wait = a.delay;
            rail_reset(a);
            a.acc = 0;
            // Seconds to steps at 60 a second.
            a.pause = a.rot.y * 60;
            a.frame_no = a.prev_frame_no = 1;
            a.cycles = 0;
            a.frame_index = -1;
            if (gimmick_log()) std::fprintf(stderr, "gimmick: frame %d create %s/%s\n", frame, s.name.c_str(), a.path.c_str());
        }
    }
    for (Actor& a : actors) {
        if (!a.active || a.triggered) continue;
        if (gimmick_log())
            std::fprintf(stderr, "gimmick: frame %d destroy %s/%s\n", frame, sets[size_t(a.set)].name.c_str(), a.path.c_str());
        a.active = a.visible = false;
        for (Pattern& p : patterns)
            if (p.name == a.model) p.in_use = false;
    }
}

// Needs a rail with at least one point, which load() ensures. The first heading aims straight at
// the second point, without blending.
void StageGimmick::rail_reset(Actor& a) const {
    const std::vector<Vec3>& rail = rails[size_t(a.motion)];
    a.segment = 0;
    a.finished = false;
    a.at = rail[0];
    a.target = rail.size() > 1 ? rail[1] : rail[0];
    a.heading = normalised({a.target.x - a.at.x, a.target.y - a.at.y, a.target.z - a.at.z});
}

// Moves by speed units along the heading, then turns the heading towards the target for the next
// step. While the delay lasts nothing moves.
void StageGimmick::rail_step(Actor& a) const {
    if (a.wait > 0) {
        a.wait -= 1;
        return;
    }
    const std::vector<Vec3>& rail = rails[size_t(a.motion)];
    a.at = {a.at.x + a.heading.x * a.speed, a.at.y + a.heading.y * a.speed, a.at.z + a.heading.z * a.speed};
    Vec3 previous = a.heading;
    const size_t s = size_t(a.segment);
    if (s + 1 < rail.size()) {
        a.target = rail[s + 1];
        // Passes to the next point once the actor is no longer nearer to the old one. On points
        // 100 apart this happens at about 50, and from the next step it steers for the point
        // after, so corners are cut rather than touched.
        if (!(dist(a.at, rail[s]) < dist(a.at, rail[s + 1]))) a.segment = int32_t(s + 1);
    } else if (dist(a.at, rail[s]) < a.speed) {
        if (a.loop) {
            rail_reset(a);
            // Without this the blend below would pull the fresh start towards the direction in
            // which the rail ended.
            previous = a.heading;
        } else {
            a.finished = true;
            a.target = a.at;
        }
    }
    const Vec3 d{a.target.x - a.at.x, a.target.y - a.at.y, a.target.z - a.at.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Standing exactly on the target gives no direction, and the division below would fail.
    if (len == 0) {
        a.heading = {0, 0, 0};
        return;
    }
    const float keep = 1.0f - kSteer;
    // Renormalised so that the step length stays equal to speed. Heading {1, 0, 0} with the target
    // along z becomes about {0.11, 0, 0.99}.
    a.heading = normalised({kSteer * d.x / len + keep * previous.x, kSteer * d.y / len + keep * previous.y,
                            kSteer * d.z / len + keep * previous.z});
}

void StageGimmick::pattern_step(Actor& a) const {
    const Pattern& p = patterns[size_t(a.slot)];
    const int32_t n = int32_t(p.numbers.size());
    // Taken before the change below, so a new frame number shows one step after it is set.
    const int32_t f = a.frame_no;
    if (a.pause >= 0) {
        a.pause -= 1;
    } else {
        // At a rot.x of 0.5 each step adds 30, so a frame lasts two steps.
        if (a.acc >= 60) {
            a.prev_frame_no = f;
            a.frame_no = f + 1;
            a.acc = 0;
            // With five numbers the run goes 1, 2, 3, 4 and back to 1.
            if (f + 1 >= n) {
                ++a.cycles;
                a.frame_no = 1;
                // A rot.z of 3 plays three rounds before the pause; 0 or 1 pauses after each.
                if (!(a.rot.z > float(a.cycles))) {
                    a.cycles = 0;
                    a.pause = a.rot.y * 60;
                }
            }
        }
        a.acc += a.rot.x * 60;
    }
    auto it = std::find(p.numbers.begin(), p.numbers.end(), f);
    // The index, not the number, leads to the model id. A number without a model gives -1 and
    // hides the actor for that step.
    a.frame_index = it == p.numbers.end() ? -1 : int32_t(it - p.numbers.begin());
}

Mat4 StageGimmick::rail_matrix(const Actor& a, const Vec3& eye) const {
    Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    // Turns towards the eye about the vertical axis only, so the model stays upright. With the eye
    // straight above or below, the unturned axes remain.
    if (a.dir) {
        const float hx = eye.x - a.at.x, hz = eye.z - a.at.z;
        const float l = std::sqrt(hx * hx + hz * hz);
        if (l > 0) {
            z = {hx / l, 0, hz / l};
            x = {hz / l, 0, -hx / l};
        }
    } else {
        const Vec3& h = a.heading;
        const float l = std::sqrt(h.x * h.x + h.z * h.z);
        z = h;
        if (l > 0) {
            x = {h.z / l, 0, -h.x / l};
            const float yx = h.y * h.x / l, yz = h.y * h.z / l;
            // Tilts the up axis with the slope: heading {0, 0.6, 0.8} gives x {1, 0, 0} and y {0,
            // 0.8, -0.6}. The max keeps rounding from putting a negative number under the root.
            y = {-yx, std::sqrt(std::max(0.0f, 1 - yx * yx - yz * yz)), -yz};
        }
    }
    Mat4 m;
    const Vec3 cols[3] = {x, y, z};
    const float scale[3] = {a.pos.x, a.pos.y, a.pos.z};
    for (int c = 0; c < 3; ++c) {
        m.m[4 * c] = cols[c].x * scale[c];
        m.m[4 * c + 1] = cols[c].y * scale[c];
        m.m[4 * c + 2] = cols[c].z * scale[c];
    }
    m.m[12] = a.at.x, m.m[13] = a.at.y, m.m[14] = a.at.z, m.m[15] = 1;
    return m;
}

std::string StageGimmick::describe() const {
    std::string out = "gimmick:";
    char b[160];
    for (const Actor& a : actors) {
        if (!a.visible) continue;
        const std::string& set = sets[size_t(a.set)].name;
        // Pattern runners report their frame number, since their t is not advanced; snprintf cuts
        // an entry that outgrows the buffer.
        if (kind == kPatternRunner && a.slot >= 0 && a.frame_index >= 0)
            std::snprintf(b, sizeof b, " %s/%s key %d at %.0f,%.0f,%.0f", set.c_str(), a.path.c_str(),
                          patterns[size_t(a.slot)].numbers[size_t(a.frame_index)],
                          double(a.at.x), double(a.at.y), double(a.at.z));
        else
            std::snprintf(b, sizeof b, " %s/%s t %.1f", set.c_str(), a.path.c_str(), double(a.t));
        out += b;
    }
    return out;
}

}  // namespace vl
