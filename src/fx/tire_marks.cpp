/*
 * Lays skid marks by stepping through replay frames and keeping a queue of nodes per wheel. draw()
 * calls catch_up(), which runs step() for each frame not yet seen, or starts again from the
 * track's first frame after a jump; build() then turns neighbouring nodes into quads. The boundary
 * and closed flags tie these together: step() sets them where a strip starts or ends, and build()
 * reads them to leave gaps and fade ends. Since step() measures motion from the previous position,
 * frames have to be stepped in order.
 */
#include "fx/tire_marks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/folders.h"
#include "fx/car_effect_values.h"
#include "fx/fx_space.h"

namespace vl {

namespace {

using namespace fx_space;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// A slot without a track falls back to the player's track; the result is null if that is missing
// too.
const ReplayTrack* slot_track(const Replay& replay, int slot) {
    if (slot >= 0 && size_t(slot) < replay.tracks.size()) return &replay.tracks[size_t(slot)];
    if (replay.player >= 0 && size_t(replay.player) < replay.tracks.size()) return &replay.tracks[size_t(replay.player)];
    return nullptr;
}

bool has_car(const ReplayTrack* t, int frame) {
    return t && frame >= 0 && size_t(frame) < t->frames.size() && t->frames[size_t(frame)].has_car == 1;
}

void vertex(std::vector<FxVertex>& out, const Vec3& p, float alpha, float u, float v) {
    out.push_back(FxVertex{{p.x, p.y, p.z}, {1, 1, 1, alpha}, {u, v}});
}

}  // namespace

void TireMarks::load() {
    if (loaded) return;
    loaded = true;
    const std::string root = game_root() + "/data/effect/common_effect/";
    const std::string path = root + "parameter/TireMarkParam.lua";
    read_param(path, "DISP_RANGE", p.disp_range);
    read_param(path, "GAUGE", p.gauge);
    read_param(path, "ALPHA", p.alpha);
    read_param(path, "SLIDE", p.slide);
    read_param(path, "NODE_SPEED_MIN", p.node_speed_min);
    read_param(path, "NODE_SPEED_MAX", p.node_speed_max);
    read_param(path, "NODE_LENGTH_MIN", p.node_length_min);
    read_param(path, "NODE_LENGTH_MAX", p.node_length_max);
    read_param(path, "NODE_MAX", p.node_max);
    // A negative or absurd node count from the file must not size the buffer.
    p.node_max = std::clamp(std::isfinite(p.node_max) ? p.node_max : 200.0f, 0.0f, 100000.0f);
    lib.add_file(root + "nut/tire.nut");
    // Six vertices per node cover the largest case, as a node ends at most one quad: 200 nodes
    // give 1224.
    batch_size = uint32_t(p.node_max) * 6 + 24;
    batch.init(batch_size);
}

void TireMarks::reset() {
    for (auto& q : queues) q.clear();
}

size_t TireMarks::node_count() const {
    size_t n = 0;
    for (const auto& q : queues) n += q.size();
    return n;
}

// Whole-number division: 200 nodes become 66 outside the full limit.
int TireMarks::limit() const {
    const int n = int(p.node_max);
    return full_limit ? n : n / 3;
}

void TireMarks::step(const Replay& replay, int frame, const Vec3& eye) {
    const ReplayEffect* e = effect_frame(replay, slot, frame);
    const ReplayTrack* track = slot_track(replay, slot);
    const bool moves = e && effect_present(*e) && has_car(track, frame);
    // Without a car the position stays where it was, so the length below is zero and the next real
    // frame measures from the last known place.
    Vec3 position = previous;
    if (moves) {
        const Mat4& pose = track->frames[size_t(frame)].pose;
        position = {pose.m[12], pose.m[13], pose.m[14]};
    }
    const Vec3 delta = sub(position, previous);
    const float len = length(delta);
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    // A car that stands still has no direction: its nodes get undefined edges and are never drawn.
    const Vec3 d = len > 0 ? Vec3{delta.x / len, delta.y / len, delta.z / len} : Vec3{kNan, kNan, kNan};
    previous = position;
    const float half = p.gauge / 2;
    // Level and at right angles to the motion, half the gauge long: for motion along z it is
    // (-half, 0, 0).
    const Vec3 side{-d.z * half, 0, d.x * half};
    const bool near = moves && length(sub(position, eye)) < p.disp_range;
    const float speed_max = p.node_speed_max / 21.6f, speed_min = p.node_speed_min / 21.6f;
    for (int w = 0; w < 4; ++w) {
        // Being out of range or without a car counts as no skid, which ends an open strip below.
        const float skid = near ? effect_skid(*e, w) : 0.0f;
        Vec3 point{};
        if (moves) {
            point = effect_wheel_point(*e, w);
            point.y += 0.5f + p.slide;
        }
        std::deque<Node>& q = queues[size_t(w)];
        float moved = 0;
        bool continues = false;
        if (!q.empty()) {
            Node& newest = q.back();
            moved = newest.closed ? 0.0f : length(sub(point, newest.pos));
            // The skid has stopped, or the wheel moved too far in one step to be joined up. A
            // strip of a single node has nothing to draw and is removed; a longer one is closed at
            // its newest node. After a jump the new strip starts on the next step, not on this
            // one.
            if (!(skid > 0) || moved >= speed_max) {
                if (newest.boundary && !newest.closed) {
                    q.pop_back();
                } else if (!newest.closed) {
                    newest.boundary = true;
                    newest.closed = true;
                }
                continue;
            }
            continues = !newest.closed;
        } else if (!(skid > 0)) {
            continue;
        }
        // The allowed segment length grows with speed. With the defaults it is 14 up to a move of
        // 4.63 per step and nears 50 at 16.67; halfway, at 10.65, it is 32.
        float allowed = p.node_length_min;
        if (moved > speed_min)
            allowed += (moved - speed_min) * (p.node_length_max - p.node_length_min) / (speed_max - speed_min);
        Node n;
        n.pos = point;
        n.left = sub(point, side);
        n.right = add(point, side);
        n.alpha = skid * p.alpha;
        // The newest node is moved along until its segment exceeds the allowed length. At 4 per
        // step and a limit of 14 the segment grows 4, 8, 12, 16, and the step after that adds a
        // node. The first node of a strip must stay put, hence the boundary test.
        if (continues && q.size() >= 2 && !q.back().boundary &&
            length(sub(q[q.size() - 1].pos, q[q.size() - 2].pos)) <= allowed) {
            q.back() = n;  // the mark stretches
        } else {
            n.boundary = !continues;
            q.push_back(n);
        }
    }
    trim(eye);
    // Trimming may have taken the first node of a strip, so the oldest one left takes over as its
    // start.
    for (auto& q : queues)
        if (!q.empty()) q.front().boundary = true;
}

void TireMarks::trim(const Vec3& eye) {
    const size_t cap = size_t(std::max(limit(), 0));
    // Each pass drops the oldest node of one queue after another, the one farthest from the eye
    // first, until the total fits: 70 nodes with a cap of 66 lose one per wheel. Empty queues sort
    // last, and while the total is above the cap at least one queue has a node, so the loop ends.
    while (node_count() > cap) {
        std::array<int, 4> order{0, 1, 2, 3};
        std::array<float, 4> far{};
        for (int w = 0; w < 4; ++w)
            far[size_t(w)] = queues[size_t(w)].empty() ? -1.0f : length(sub(queues[size_t(w)].front().pos, eye));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const bool ea = queues[size_t(a)].empty(), eb = queues[size_t(b)].empty();
            if (ea != eb) return eb;
            return far[size_t(a)] > far[size_t(b)];
        });
        for (const int w : order) {
            if (node_count() <= cap) break;
            if (!queues[size_t(w)].empty()) queues[size_t(w)].pop_front();
        }
    }
}

void TireMarks::catch_up(const Replay& replay, int frame, const EyeAt& eye_at) {
    full_limit = replay.mode == 3;
    // Asking for the same frame again must not step it twice, as that would add to the marks.
    if (frame == last_frame) return;
    if (last_frame < 0 || frame < last_frame || frame - last_frame > 600) {
        reset();
        const ReplayTrack* track = slot_track(replay, slot);
        const int first = track ? track->first : -1;
        if (track && first >= 0 && frame >= first) {
            const Mat4& pose = track->at(first);
            // Starting from the car's place on its first frame keeps the first step from measuring
            // a jump from an old position.
            previous = {pose.m[12], pose.m[13], pose.m[14]};
        }
        // This stops one frame short; the loop after it steps the requested frame itself. Each
        // frame uses its own eye, because range and trimming depend on it.
        for (int i = std::max(first, 0); i < frame; ++i) step(replay, i, eye_at(i));
        last_frame = frame - 1;
    }
    for (int i = last_frame + 1; i <= frame; ++i) step(replay, i, eye_at(i));
    last_frame = frame;
}

void TireMarks::build(const Mat4* display, std::vector<FxVertex>& out) const {
    out.clear();
    for (const auto& q : queues) {
        if (q.size() < 2) continue;
        Node moved_newest;
        const bool move = display && !q.back().closed;
        // The newest node is moved in a copy, so the queue keeps the logged position for the next
        // step.
        if (move) {
            moved_newest = q.back();
            std::vector<FxVertex> edges{FxVertex{{moved_newest.left.x, moved_newest.left.y, moved_newest.left.z}, {}, {}},
                                        FxVertex{{moved_newest.right.x, moved_newest.right.y, moved_newest.right.z}, {}, {}}};
            fx_move(edges, 0, 2, *display, 1);
            moved_newest.left = {edges[0].pos[0], edges[0].pos[1], edges[0].pos[2]};
            moved_newest.right = {edges[1].pos[0], edges[1].pos[1], edges[1].pos[2]};
        }
        float carried = 0;
        for (size_t i = 1; i < q.size(); ++i) {
            const Node& a = q[i - 1];
            const Node& b = move && i + 1 == q.size() ? moved_newest : q[i];
            // Two boundaries in a row are the end of one strip and the start of the next, or a
            // strip of only two nodes; neither is drawn. The carried opacity is still 0 here, so
            // the next strip fades in from nothing.
            if (a.boundary && b.boundary) continue;
            const float alpha_b = b.boundary && !a.boundary ? 0.0f : b.alpha;
            const float alpha_a = carried;
            carried = alpha_b;
            // Tested after the opacity is carried on, so a node with undefined edges removes the
            // quads on both sides of it without upsetting the fade.
            if (!std::isfinite(a.left.x) || !std::isfinite(b.left.x)) continue;
            vertex(out, a.left, alpha_a, 0, 0);
            vertex(out, a.right, alpha_a, 1, 0);
            vertex(out, b.left, alpha_b, 0, 1);
            vertex(out, b.right, alpha_b, 1, 1);
            vertex(out, b.left, alpha_b, 0, 1);
            vertex(out, a.right, alpha_a, 1, 0);
        }
    }
}

void TireMarks::draw(const Replay& replay, int frame, const DMat4& view_projection, const EyeAt& eye_at,
                     const Mat4* display) {
    if (!loaded) return;
    const GpuTexture* texture = lib.get(kTexture);
    if (!texture) return;
    catch_up(replay, frame, eye_at);
    build(display, vertices);
    if (vertices.empty()) return;
    if (vertices.size() > batch_size) vertices.resize(batch_size);
    batch.draw(vertices, texture, FxBlend::Alpha, view_projection, int(kTexture));
}

}  // namespace vl
