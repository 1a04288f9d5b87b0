// What a replay picture holds at a frame: the cars drawn, the traffic, the play state and the course
// sections the cameras see.
#include <algorithm>
#include <cmath>

#include "drive/replay.h"

namespace vl {

// Ranges are half open: one with first 100 and end 200 hides the car at frame 199 and shows it
// again at 200. When ranges overlap, one match is enough.
bool Replay::scene_car_hidden(int slot, int frame) const {
    for (const SceneHide& h : scene_hides)
        if (h.slot == slot && h.first <= frame && frame < h.end) return true;
    return false;
}

int Replay::end_frame() const {
    const ReplayTrack& p = player_track();
    // Unless the replay comes from a scene, the player's own recording decides the end alone.
    // Otherwise the furthest of the player's last frame, every track's and every shot's end
    // counts.
    if (from_scene == 0) return p.last;
    int64_t end = p.last;
    for (const ReplayTrack& t : tracks) end = std::max<int64_t>(end, t.last);
    // Summed in 64 bits because start plus length can pass the int range; the result is cut to
    // INT32_MAX below.
    for (const CameraShot& s : shots) end = std::max<int64_t>(end, int64_t{s.start} + s.frames);
    return static_cast<int>(std::min<int64_t>(end, INT32_MAX));
}

// The player is settled first, so it heads the list and wins the same-place test against the
// others; they follow in index order.
std::vector<int> Replay::cars_drawn(int frame, bool solo) const {
    std::vector<int> out;
    const bool between = frame == view_frame && view_fraction > 0;  // an interpolated picture after `frame`
    auto in_frames = [&](const ReplayTrack& t, int64_t f) { return f >= 0 && static_cast<size_t>(f) < t.frames.size(); };

    const bool player_ok = player >= 0 && static_cast<size_t>(player) < tracks.size();
    if (player_ok && !scene_car_hidden(player, frame)) {
        const ReplayTrack& p = tracks[player];
        bool drawn = true;
        if (from_scene == 1) {
            // The player needs only the low bit of `has_car`, while the other cars need exactly 1.
            // `hidden` is read for slots 0 to 3 alone. An interpolated picture also needs the car
            // in the following frame, and that index is widened so that adding 1 cannot overflow.
            drawn = frame >= 0 && !(player <= 3 && hidden[player]) && in_frames(p, frame) &&
                    (p.frames[frame].has_car & 1) &&
                    (!between || (in_frames(p, int64_t{frame} + 1) && (p.frames[frame + 1].has_car & 1)));
        }
        if (drawn) out.push_back(player);
    }
    if (tracks.empty() || solo) return out;

    for (size_t i = 0; i < tracks.size(); ++i) {
        const ReplayTrack& t = tracks[i];
        if (static_cast<int>(i) == player || t.first < 0 || frame < 0 || t.placeholder) continue;
        if (!in_frames(t, frame) || t.frames[frame].has_car != 1) continue;
        if (scene_car_hidden(static_cast<int>(i), frame) || (i <= 3 && hidden[i])) continue;
        if (from_scene == 1 && between && !(in_frames(t, int64_t{frame} + 1) && t.frames[frame + 1].has_car == 1))
            continue;
        // Two recordings of the same car in one place are drawn once, the first by index winning.
        const Vec3 at = t.position(frame);
        // Only cars already accepted are compared: with cars at x 0, 0.6 and 1.2, the second is
        // dropped and the third, 1.2 from the first, is drawn. Exactly 1 unit apart counts as two
        // cars.
        bool near_other = false;
        for (const int j : out) {
            const Vec3 o = tracks[j].position(frame);
            const double dx = double{at.x} - o.x, dy = double{at.y} - o.y, dz = double{at.z} - o.z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1.0) near_other = true;
        }
        if (!near_other) out.push_back(static_cast<int>(i));
    }
    return out;
}

const std::vector<ReplayTraffic>& Replay::traffic(int frame) const {
    // The shared empty list lets an out-of-range frame return a reference that stays valid.
    static const std::vector<ReplayTraffic> none;
    return frame >= 0 && static_cast<size_t>(frame) < traffic_frames.size() ? traffic_frames[frame] : none;
}

int Replay::play_state(int64_t frame) const {
    return frame >= 0 && static_cast<uint64_t>(frame) < play_states.size() ? play_states[frame] : -1;
}

std::vector<int32_t> Replay::visible_sections(const Vec3& position, int frame) const {
    int32_t s = sections.section_at(position.x, position.z);
    // An eye outside every outline, such as a camera beside the course, takes the section under
    // the player instead.
    if (s == 0) {
        const Vec3 p = player_track().position(frame);
        s = sections.section_at(p.x, p.z);
    }
    return sections.related(s);
}

std::vector<int32_t> Replay::sections_between(int first, int last, int mode) const {
    std::vector<int32_t> out;
    // Every tenth frame is sampled, so 0 to 25 looks at 0, 10 and 20, not at 25. The 64-bit
    // counter keeps the last step from overflowing. A negative mode means camera modes 0, 1 and 2.
    for (int64_t f = first; f <= last; f += 10) {
        for (int m = mode >= 0 ? mode : 0; m <= (mode >= 0 ? mode : 2); ++m) {
            const ReplayCamera c = camera(static_cast<int>(f), m);
            const std::vector<int32_t> v = visible_sections(c.eye, static_cast<int>(f));
            out.insert(out.end(), v.begin(), v.end());
        }
    }
    // unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace vl
