/*
 * Keeps a ribbon of light behind both tail lamps of up to four cars. Every lamp has a deque of
 * nodes in view space, newest first: update moves or adds the head, decay ages the rest and drops
 * the oldest, and build turns the nodes into quads whose alpha follows their length along the
 * trail and their distance from the eye. step runs these three in that order for each lamp,
 * build_view makes quads for another view from copies, and draw submits the list built last. The
 * two matrix helpers also serve the image lags.
 */
#include "fx/tail_lamp_trails.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/paths.h"
#include "base/switches.h"
#include "data/folders.h"
#include "fx/fx_space.h"
#include "stage/lamp_points.h"

namespace vl {

namespace {

using fx_space::read_param;

constexpr float kDegToRad = 0.017453292519943295f;
constexpr uint32_t kTexture = 18;
constexpr size_t kBatch = 1536;

bool trail_log() {
    static const bool on = switch_set("VL_TRAIL_LOG");
    return on;
}

double dlen(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

void put(std::vector<FxVertex>& out, const double p[3], float alpha, float u, float v) {
    FxVertex x;
    x.pos[0] = float(p[0]);
    x.pos[1] = float(p[1]);
    x.pos[2] = float(p[2]);
    x.color[0] = x.color[1] = x.color[2] = 1;
    x.color[3] = alpha;
    x.uv[0] = u;
    x.uv[1] = v;
    out.push_back(x);
}

}  // namespace

// Inverts the 3x3 part through its cofactors, so scaled axes work as well as pure rotations, then
// rotates and negates the translation: a pure shift by 5 along x gives a shift by -5. The bottom
// row of m is not read and is taken as 0 0 0 1. A zero determinant returns a default-constructed
// matrix.
DMat4 affine_inverse(const DMat4& m) {
    const double* a = m.m;
    // Elements of the 3x3 part: row i, column j at a[4j + i].
    const double c00 = a[5] * a[10] - a[9] * a[6], c01 = a[9] * a[2] - a[1] * a[10], c02 = a[1] * a[6] - a[5] * a[2];
    const double det = a[0] * c00 + a[4] * c01 + a[8] * c02;
    DMat4 r;
    if (det == 0) return r;
    const double k = 1.0 / det;
    r.m[0] = c00 * k;
    r.m[1] = c01 * k;
    r.m[2] = c02 * k;
    r.m[4] = (a[8] * a[6] - a[4] * a[10]) * k;
    r.m[5] = (a[0] * a[10] - a[8] * a[2]) * k;
    r.m[6] = (a[4] * a[2] - a[0] * a[6]) * k;
    r.m[8] = (a[4] * a[9] - a[8] * a[5]) * k;
    r.m[9] = (a[8] * a[1] - a[0] * a[9]) * k;
    r.m[10] = (a[0] * a[5] - a[4] * a[1]) * k;
    for (int i = 0; i < 3; ++i)
        r.m[12 + i] = -(r.m[i] * a[12] + r.m[4 + i] * a[13] + r.m[8 + i] * a[14]);
    r.m[15] = 1;
    return r;
}

// Transforms p as a point, so the translation counts. out must not be the same array as p, because
// out[0] is written before p[0] is read for the next rows.
void dmat_point(const DMat4& m, const double p[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m.m[i] * p[0] + m.m[4 + i] * p[1] + m.m[8 + i] * p[2] + m.m[12 + i];
}

void TailLampTrails::load() {
    if (loaded) return;
    loaded = true;
    const std::string path = game_root() + "/data/effect/common_effect/parameter/TailLampTrailParam.lua";
    float angle = 0, gauge = 0;
    // Read into locals because the parameters hold derived values, the cosine of the angle and
    // half the gauge; a failed read then leaves the stored value alone.
    const bool has_angle = read_lua_number(path, "DISP_ANGLE", angle);
    const bool has_gauge = read_lua_number(path, "TRAIL_GAUGE", gauge);
    read_param(path, "DISP_RANGE", p.disp_range);
    read_param(path, "DISP_RANGE_NEAR", p.disp_range_near);
    read_param(path, "DISP_ALPHA_RANGE_FAR", p.alpha_range_far);
    read_param(path, "DISP_ALPHA_RANGE_NEAR", p.alpha_range_near);
    read_param(path, "DISP_LENGTH_MIN", p.length_min);
    read_param(path, "DISP_LIFE_SPAN", p.life_span);
    read_param(path, "DISP_LIFE_RANGE", p.life_range);
    read_param(path, "DISP_JUMP_RANGE", p.jump_range);
    read_param(path, "DISP_JUMP_RANGE_P", p.jump_range_p);
    read_param(path, "TRAIL_LENGTH_MIN", p.trail_length_min);
    read_param(path, "TRAIL_START_ALPHA", p.start_alpha);
    read_param(path, "TRAIL_ALPHA_MAX_START", p.alpha_max_start);
    read_param(path, "TRAIL_ALPHA_MAX_END", p.alpha_max_end);
    read_param(path, "TRAIL_ALPHA_DAY_RATE", p.day_rate);
    read_param(path, "TRAIL_ALPHA_NGT_RATE", p.night_rate);
    if (has_angle) p.cos_angle = std::cos(angle * kDegToRad);
    if (has_gauge) p.half_gauge = gauge / 2;
    lib.add_file(game_root() + "/data/effect/common_effect/nut/car_light.nut");
    batch.init(kBatch);
}

void TailLampTrails::reset() {
    for (Deque& d : deques) d.clear();
    step_list.clear();
    std::fill(std::begin(head_built), std::end(head_built), uint8_t(0));
}

// Gives the lamp's place in view space, but measures distance and angle in world space. A lamp
// index beyond the model's points falls back to the model origin. facing is how far the cosine
// lies above the limit: a cosine of 0.9 with a limit of 0.2 gives 0.7, and at or outside the limit
// it is 0.
void TailLampTrails::lamp_at(const CarIn& car, int lamp, const DMat4& view, const Vec3& eye, double out[3],
                             float& facing, float& distance) const {
    const std::vector<Vec3>& points = car_lamp_points(car.model, "TailLampPos_", car.variant);
    const Vec3 local = size_t(lamp) < points.size() ? points[size_t(lamp)] : Vec3{};
    const Vec3 w = fx_space::transform(car.pose, local);
    const double world[3] = {w.x, w.y, w.z};
    dmat_point(view, world, out);
    Vec3 d{w.x - eye.x, w.y - eye.y, w.z - eye.z};
    distance = fx_space::length(d);
    d = fx_space::normalised(d);
    const float dot = d.x * car.pose.m[8] + d.y * car.pose.m[9] + d.z * car.pose.m[10];
    facing = std::clamp(dot - p.cos_angle, 0.0f, 1.0f);
}

// Returns false when the lamp has jumped too far for one trail; the deque is then unchanged and
// the caller has to clear it.
bool TailLampTrails::update(Deque& d, const CarIn& car, bool first, int lamp, const DMat4& view,
                            const Vec3& eye) const {
    Node n;
    lamp_at(car, lamp, view, eye, n.pos, n.facing, n.distance);
    float step = 0;
    // Measured from the second node, since the front one is a moving head that follows the lamp.
    // With fewer than two nodes the step stays 0 and a node is added.
    if (d.size() >= 2)
        step = float(dlen(n.pos[0] - d[1].pos[0], n.pos[1] - d[1].pos[1], n.pos[2] - d[1].pos[2]));
    if (step > (first ? p.jump_range_p : p.jump_range)) return false;
    // With a minimum of 0.5, a step of 0.3 only moves the head, while 0.8 adds 0.8 to the length
    // of every node and pushes a new head of length 0. Lengths therefore never shrink towards the
    // tail, which build relies on when it takes the last one as the total.
    if (d.size() < 2 || step > p.trail_length_min) {
        for (Node& x : d) x.length += step;
        n.length = 0;
        n.life = p.life_span;
        d.push_front(n);
    } else {
        Node& h = d.front();
        std::copy(std::begin(n.pos), std::end(n.pos), h.pos);
        h.facing = n.facing;
        h.distance = n.distance;
    }
    return true;
}

void TailLampTrails::decay(Deque& d) const {
    if (d.size() < 2) return;
    // The distance stored in the oldest node sets the pace for the whole trail. With a life span
    // of 30 and ranges of 100 and 200, a distance of 150 gives t = 0.5 and costs 1 + 30 * 0.25 =
    // 8.5 lives a step.
    const float far = d.back().distance;
    float step = 1;
    if (far > p.disp_range) {
        step = p.life_span;
    } else if (far > p.life_range) {
        const float t = (far - p.life_range) / (p.disp_range - p.life_range);
        step = 1 + p.life_span * t * t;
    }
    // The head is left out, so it keeps its full life until a newer node replaces it. The others
    // lose the same amount, so the oldest runs out first and removing from the back is enough.
    for (size_t i = 1; i < d.size(); ++i) d[i].life -= step;
    while (!d.empty() && d.back().life < 0) d.pop_back();
}

// Alpha rises over the ramp, holds at peak and falls to 0 at the total length. With peak 0.8, ramp
// 10, fade start 60 and total 100, length 5 gives 0.4, length 30 gives 0.8 and length 80 gives
// 0.4.
float TailLampTrails::node_alpha(float length, float ramp, float fade_start, float total, float peak,
                                 float distance) const {
    float a;
    if (length > 0 && length < ramp)
        a = peak * length / ramp;
    else if (length < fade_start)
        a = peak;
    else if (length < total)
        a = peak * (total - length) / (total - fade_start);
    else
        a = 0;
    // This cut also bounds the distance for the two fades below, so the divisor of the one that
    // runs is greater than zero.
    if (distance > p.disp_range || distance < p.disp_range_near) return 0;
    if (distance > p.alpha_range_far)
        a *= (p.disp_range - distance) / (p.disp_range - p.alpha_range_far);
    else if (distance < p.alpha_range_near)
        a *= (distance - p.disp_range_near) / (p.alpha_range_near - p.disp_range_near);
    return a;
}

void TailLampTrails::build(const Deque& d, int slot, const DMat4& view, const Vec3& eye, bool night, bool log,
                           std::vector<FxVertex>& out) {
    if (d.size() < 3) return;
    const double* v = view.m;
    const double gl = dlen(v[4], v[5], v[6]), cl = dlen(v[8], v[9], v[10]);
    double g[3] = {v[4], v[5], v[6]}, c[3] = {v[8], v[9], v[10]};
    for (int i = 0; i < 3; ++i) {
        if (gl > 0) g[i] /= gl;
        g[i] *= p.half_gauge;
        if (cl > 0) c[i] /= cl;
    }
    const float total = d.back().length;
    const float body = total - d[1].length;
    // A body of 100 with an end fade of 40 starts fading at 60. A body no longer than the end fade
    // starts right after the opening ramp instead.
    const float fade_start = body / p.alpha_max_end > 1 ? body - p.alpha_max_end : p.alpha_max_start;
    float peak = 0;
    if (total >= p.length_min) {
        // Short trails are dimmed twice, so they come up gradually: a body of 30 against an end
        // fade of 40 gives 0.75, and a total below the full length is scaled again, from 0 at
        // length_min.
        peak = (night ? p.night_rate : p.day_rate) * std::min(1.0f, body / p.alpha_max_end);
        const float full = p.alpha_max_start + p.alpha_max_end;
        if (total < full) peak *= (total - p.length_min) / (full - p.length_min);
    }
    const DMat4 inv = affine_inverse(view);
    const bool logging = log && trail_log();

    struct End {
        double w[3];
        float alpha, fwd, side;
    };
    // Places a node in the world through the current view and fades it by its present distance
    // from the eye, not the stored one. The head skips all fades and takes the given alpha.
    auto end_of = [&](const Node& n, float alpha_override, bool head) {
        End e{};
        dmat_point(inv, n.pos, e.w);
        const double dx = e.w[0] - eye.x, dy = e.w[1] - eye.y, dz = e.w[2] - eye.z;
        const double dist = dlen(dx, dy, dz);
        const double ux = dist > 0 ? dx / dist : dx, uy = dist > 0 ? dy / dist : dy, uz = dist > 0 ? dz / dist : dz;
        e.fwd = float(ux * c[0] + uy * c[1] - uz * c[2]);
        e.side = float(uz * c[0] + ux * c[2]);
        e.alpha = head ? alpha_override
                       : node_alpha(n.length, p.alpha_max_start, fade_start, total, peak * n.facing, float(dist));
        return e;
    };

    End prev = end_of(d[0], p.start_alpha, true);
    const int slot_index = std::clamp(slot, 0, 7);
    // The position is meaningful only while head_built is 1 for the slot; building steps and
    // build_view clear those flags first.
    head_pos[slot_index] = {float(prev.w[0]), float(prev.w[1]), float(prev.w[2])};
    head_built[slot_index] = 1;
    if (logging)
        std::fprintf(stderr,
                     "trail car %d lamp %d node 0 at %.3f %.3f %.3f len %.3f life %.3f alpha %.5f (total %.3f amax "
                     "%.5f)\n",
                     slot / 2, slot % 2, prev.w[0], prev.w[1], prev.w[2], double(d[0].length), double(d[0].life),
                     double(p.start_alpha), double(total), double(peak));
    for (size_t i = 1; i < d.size(); ++i) {
        const End cur = end_of(d[i], 0, false);
        if (logging) {
            const double dist = dlen(cur.w[0] - eye.x, cur.w[1] - eye.y, cur.w[2] - eye.z);
            std::fprintf(stderr, "trail node %zu at %.3f %.3f %.3f len %.3f life %.3f ang %.4f dist %.2f alpha %.5f\n",
                         i, cur.w[0], cur.w[1], cur.w[2], double(d[i].length), double(d[i].life),
                         double(d[i].facing), dist, double(cur.alpha));
        }
        // A segment is dropped only when both ends have a negative fwd, so one that crosses over
        // is still drawn whole.
        if (!(prev.fwd < 0 && cur.fwd < 0)) {
            // Ordering the ends by side puts u = 0 at the end with the larger side, whichever way
            // the trail runs.
            const End& P = cur.side > prev.side ? cur : prev;
            const End& Q = cur.side > prev.side ? prev : cur;
            double pp[3], pm[3], qp[3], qm[3];
            for (int k = 0; k < 3; ++k) {
                pp[k] = P.w[k] + g[k];
                pm[k] = P.w[k] - g[k];
                qp[k] = Q.w[k] + g[k];
                qm[k] = Q.w[k] - g[k];
            }
            const size_t first = out.size();
            // Two triangles that share the edge from pm to qp; the alpha of each end is blended
            // along the segment.
            put(out, pp, P.alpha, 0, 0);
            put(out, qp, Q.alpha, 1, 0);
            put(out, pm, P.alpha, 0, 1);
            put(out, qm, Q.alpha, 1, 1);
            put(out, pm, P.alpha, 0, 1);
            put(out, qp, Q.alpha, 1, 0);
            if (logging)
                for (size_t k = first; k < out.size(); ++k)
                    std::fprintf(stderr, "trail vtx %.4f %.4f %.4f %.5f %.0f %.0f\n", double(out[k].pos[0]),
                                 double(out[k].pos[1]), double(out[k].pos[2]), double(out[k].color[3]),
                                 double(out[k].uv[0]), double(out[k].uv[1]));
        }
        prev = cur;
    }
}

// A deque belongs to a position in cars, so callers must keep the order of the cars from step to
// step, or a trail would carry on at another car.
void TailLampTrails::step(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night,
                          bool build_now, bool log) {
    if (build_now) {
        step_list.clear();
        view_current = false;
        std::fill(std::begin(head_built), std::end(head_built), uint8_t(0));
    }
    if (cars.size() >= 5) {
        for (Deque& d : deques) d.clear();
        return;
    }
    for (int car = 0; car < 4; ++car)
        for (int lamp = 0; lamp < 2; ++lamp) {
            Deque& d = deques[car * 2 + lamp];
            // A jump of either lamp clears both trails of the car. A slot without a car is not
            // updated but still decays and builds, so its trail runs out instead of vanishing.
            if (size_t(car) < cars.size() && !update(d, cars[size_t(car)], car == 0, lamp, view, eye)) {
                deques[car * 2].clear();
                deques[car * 2 + 1].clear();
            }
            decay(d);
            if (build_now) build(d, car * 2 + lamp, view, eye, night, log, step_list);
        }
}

void TailLampTrails::build_view(const std::vector<CarIn>& cars, const DMat4& view, const Vec3& eye, bool night) {
    view_list.clear();
    view_current = true;
    std::fill(std::begin(head_built), std::end(head_built), uint8_t(0));
    if (cars.size() >= 5) return;
    for (int slot = 0; slot < 8; ++slot) {
        // Working on a copy leaves the logic state untouched. Only the head is placed anew at the
        // lamp for this view; the other nodes keep their view-space positions.
        Deque copy = deques[slot];
        if (copy.size() < 3) continue;
        const size_t car = size_t(slot / 2);
        if (car < cars.size()) {
            Node& h = copy.front();
            lamp_at(cars[car], slot % 2, view, eye, h.pos, h.facing, h.distance);
        }
        build(copy, slot, view, eye, night, false, view_list);
    }
}

bool TailLampTrails::run_history(const std::string& path, const std::vector<CarIn>& cars_in, bool night) {
    std::string text;
    if (!read_whole(path, text)) return false;
    std::istringstream in(text);
    // One frame per line: 16 view numbers, 3 for the eye and 16 for each car's pose, so two cars
    // need 51.
    const size_t want = 19 + 16 * cars_in.size();
    std::vector<std::vector<double>> frames;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::vector<double> nums;
        double x;
        while (ls >> x) nums.push_back(x);
        // Stopping before the end of the line means text that is not a number. The whole file is
        // parsed before reset, so a bad line leaves the current trails as they were.
        if (!ls.eof() || nums.size() != want) return false;
        frames.push_back(std::move(nums));
    }
    reset();
    std::vector<CarIn> cars = cars_in;
    for (size_t f = 0; f < frames.size(); ++f) {
        const std::vector<double>& n = frames[f];
        DMat4 view;
        std::copy(n.begin(), n.begin() + 16, view.m);
        const Vec3 eye{float(n[16]), float(n[17]), float(n[18])};
        for (size_t c = 0; c < cars.size(); ++c)
            for (int k = 0; k < 16; ++k) cars[c].pose.m[k] = float(n[19 + 16 * c + size_t(k)]);
        // Every frame advances the trails, but only the last one builds quads.
        step(cars, view, eye, night, f + 1 == frames.size(), true);
    }
    std::fprintf(stderr, "VL_TRAIL_HISTORY: %zu frames, %zu quads\n", frames.size(), step_list.size() / 6);
    return !frames.empty();
}

void TailLampTrails::draw(const DMat4& view_projection) {
    const std::vector<FxVertex>& list = current();
    if (!loaded || list.empty()) return;
    // The batch grows to fit a long list and is not shrunk here; the initial 1536 vertices hold
    // 256 quads.
    if (list.size() > batch.capacity) batch.init(list.size());
    const FxPart part{lib.get(kTexture), 0, uint32_t(list.size()), int32_t(kTexture)};
    batch.draw_parts(list, {&part, 1}, FxBlend::Add, view_projection, false);
}

}  // namespace vl
