// What a race picture shows, placed with the logic's own records: a window shot of a race (VL_WINDOW_SHOT,
// whose report names the logic frame the picture shows) read beside the race's trace log (VL_DRIVE_RECORD).
// The logic's camera of that frame places each car on the shot as the race view does, so a test can look for
// the road under the player's car, the sky above the horizon and each car's paint where the logic put it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "drive/replay.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"

namespace vl::test {

using Rgb = std::array<int, 3>;

struct RaceShot {
    PictureFile picture;
    int frame = -1;  // the logic frame the picture shows
    std::shared_ptr<const Replay> records;  // the race's, shared by the shots of one race
    const Replay& replay() const { return *records; }
    std::string why;  // what could not be read
};

// The race's trace log, read once for all its shots; null when it cannot be read.
inline std::shared_ptr<const Replay> read_race_records(const std::string& trace) {
    auto r = std::make_shared<Replay>();
    if (!r->load_kova(trace)) return nullptr;
    return r;
}

// The shot at `png` (its report beside it) of the race whose records are given.
inline RaceShot read_race_shot(const std::string& png, std::shared_ptr<const Replay> records) {
    RaceShot s;
    s.picture = read_picture(png);
    s.records = std::move(records);
    const std::string report = read_text(png.substr(0, png.rfind('.')) + ".txt").value_or("");
    const size_t at = report.find("race frame ");
    if (at != std::string::npos) s.frame = std::atoi(report.c_str() + at + 11);
    if (s.picture.empty()) s.why = "no picture " + png;
    else if (s.frame < 0) s.why = "no race frame in the shot's report: " + report;
    else if (!s.records) s.why = "no trace log";
    else if (size_t(s.frame) >= s.replay().cameras.size() || !s.replay().camera_ok[size_t(s.frame)])
        s.why = "no logic camera at frame " + std::to_string(s.frame);
    return s;
}
inline RaceShot read_race_shot(const std::string& png, const std::string& trace) {
    return read_race_shot(png, read_race_records(trace));
}

// The pixel where a world point shows on the shot through the logic's camera of its frame; none when it lies
// behind the camera or off the picture.
inline std::optional<std::array<int, 2>> shown_at(const RaceShot& s, const Vec3& p) {
    const ReplayCamera& c = s.replay().cameras[size_t(s.frame)];
    const double* m = c.view.m;  // column-major, world to camera; the camera looks down its -z
    const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    if (z > -1) return std::nullopt;
    const double t = std::tan(double(c.fov) * 3.14159265358979 / 360.0);
    const double aspect = double(s.picture.w) / double(s.picture.h);
    const double nx = x / (-z * t * aspect), ny = y / (-z * t);
    const int px = int(std::lround((nx + 1) / 2 * s.picture.w)), py = int(std::lround((1 - ny) / 2 * s.picture.h));
    if (px < 0 || py < 0 || px >= s.picture.w || py >= s.picture.h) return std::nullopt;
    return std::array<int, 2>{px, py};
}

// The share of the pixels of the box (half size r around x, y, cut to the picture) that `like` accepts.
inline double share_like(const PictureFile& p, int x, int y, int r, const std::function<bool(Rgb)>& like) {
    int n = 0, yes = 0;
    for (int j = std::max(0, y - r); j <= std::min(p.h - 1, y + r); ++j)
        for (int i = std::max(0, x - r); i <= std::min(p.w - 1, x + r); ++i, ++n)
            yes += like({p.at(i, j, 0), p.at(i, j, 1), p.at(i, j, 2)}) ? 1 : 0;
    return n ? double(yes) / n : 0.0;
}

// A lit surface of the paint's colour: the pixel a multiple of the paint (the light's strength) give or
// take the light's tint, and of the paint's hue. The shade's light adds a grey of its own, so in the dark
// that margin alone took one paint for another (a red car's shaded back, 99 41 45, for a dim yellow): the
// pixel's colour beyond its least channel must point within some 25 degrees of the paint's.
inline bool paint_like(Rgb px, Rgb paint) {
    const double dot = px[0] * paint[0] + px[1] * paint[1] + px[2] * paint[2];
    const double norm = paint[0] * paint[0] + paint[1] * paint[1] + paint[2] * paint[2];
    const double k = dot / norm;
    if (k < 0.3 || k > 1.8) return false;
    for (int c = 0; c < 3; ++c)
        if (std::abs(px[size_t(c)] - k * paint[size_t(c)]) > 45) return false;
    const int px_grey = std::min({px[0], px[1], px[2]}), paint_grey = std::min({paint[0], paint[1], paint[2]});
    double along = 0, px_hue = 0, paint_hue = 0;
    for (size_t c = 0; c < 3; ++c) {
        along += double(px[c] - px_grey) * (paint[c] - paint_grey);
        px_hue += double(px[c] - px_grey) * (px[c] - px_grey);
        paint_hue += double(paint[c] - paint_grey) * (paint[c] - paint_grey);
    }
    if (paint_hue < 24 * 24) return true;  // a grey paint: no hue to tell
    return along >= 0.9 * std::sqrt(px_hue * paint_hue);
}
inline bool road_grey(Rgb px) {
    const int lo = std::min({px[0], px[1], px[2]}), hi = std::max({px[0], px[1], px[2]});
    return hi - lo < 28 && lo > 35 && hi < 215;
}
inline bool sky_blue(Rgb px) { return px[2] > 150 && px[2] > px[0] + 25 && px[1] > px[0]; }

// A point of a car in its own frame (x to the side, y up, z ahead) in the world.
inline Vec3 car_point(const Mat4& pose, float side, float up, float ahead) { return pose_point(pose, side, up, ahead); }

// The box of the picture that the back of a car of the folder's size (17.4 wide, 44 long) covers below its
// windows: painted but for the lamps and the plate. None when a corner lies behind the camera or the box lies off
// the picture.
struct ShotBox {
    int x0, y0, x1, y1;
    bool overlaps(const ShotBox& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};
// The box that the points of a car at `pose` (each side, up and ahead in its own frame) cover on the picture.
inline std::optional<ShotBox> box_of(const RaceShot& s, const Mat4& pose, std::initializer_list<float> sides,
                                     std::initializer_list<float> ups, std::initializer_list<float> aheads) {
    const ReplayCamera& c = s.replay().cameras[size_t(s.frame)];
    const double t = std::tan(double(c.fov) * 3.14159265358979 / 360.0);
    const double aspect = double(s.picture.w) / double(s.picture.h);
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const float side : sides)
        for (const float up : ups)
            for (const float ahead : aheads) {
                const Vec3 p = car_point(pose, side, up, ahead);
                const double* m = c.view.m;
                const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
                const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
                const double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
                if (z > -1) return std::nullopt;
                const double px = (x / (-z * t * aspect) + 1) / 2 * s.picture.w;
                const double py = (1 - y / (-z * t)) / 2 * s.picture.h;
                x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
            }
    const ShotBox b{std::max(0, int(x0)), std::max(0, int(y0)), std::min(s.picture.w - 1, int(x1)),
                    std::min(s.picture.h - 1, int(y1))};
    if (b.x0 > b.x1 || b.y0 > b.y1) return std::nullopt;
    return b;
}
inline std::optional<ShotBox> car_box(const RaceShot& s, const Mat4& pose) {
    return box_of(s, pose, {-8.7f, 8.7f}, {1.8f, 7.2f}, {-22.0f});
}
// The whole outline of a traffic car, taken large (the folder's traffic models run up to a bus's size).
inline std::optional<ShotBox> traffic_box(const RaceShot& s, const Mat4& pose) {
    return box_of(s, pose, {-12.0f, 12.0f}, {0.0f, 16.0f}, {-30.0f, 30.0f});
}

// The share of the box's pixels that `like` accepts.
inline double share_in(const PictureFile& p, const ShotBox& b, const std::function<bool(Rgb)>& like) {
    int n = 0, yes = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x, ++n) yes += like({p.at(x, y, 0), p.at(x, y, 1), p.at(x, y, 2)}) ? 1 : 0;
    return n ? double(yes) / n : 0.0;
}

// The paint of a car of the folder, as picture bytes.
inline Rgb paint_of(const std::array<float, 3>& paint) {
    return {int(paint[0] * 255), int(paint[1] * 255), int(paint[2] * 255)};
}

// What a race shot shows around the player's car: the share of its paint on the car's lower rear box, of the
// road's grey on the ground beside it (the better side: one may lie in the car's shadow) and of the sky
// above the horizon, where the road far ahead meets the picture.
struct RoadShares {
    double paint = 0, road = 0, sky = 0;
    static constexpr double kPaint = 0.3, kRoad = 0.6, kSky = 0.6;
    bool ok() const { return paint >= kPaint && road >= kRoad && sky >= kSky; }
};
inline std::string describe(const RaceShot& s, const RoadShares& r) {
    return "frame " + std::to_string(s.frame) + ": paint " + std::to_string(r.paint) + ", road " +
           std::to_string(r.road) + ", sky " + std::to_string(r.sky);
}
// None when the player's car or the road ahead is not in the picture.
inline std::optional<RoadShares> road_shares(const RaceShot& s, Rgb player_paint) {
    if (!s.why.empty()) return std::nullopt;
    const ReplayTrack& player = s.replay().tracks[size_t(s.replay().player)];
    if (!player.lookup(s.frame).has_car) return std::nullopt;
    const Mat4& me = player.at(s.frame);
    const auto mine = car_box(s, me);
    // The road runs along +z (GameFolderLayout): the horizon point lies 1,200 m down the road, not down the
    // car's heading, which a car turning out around another swings across the buildings beside the road.
    const Vec3 under = car_point(me, 0, -3.5f, 0);
    const auto far = shown_at(s, Vec3{under.x, under.y, under.z + 12000});
    if (!mine || !far) return std::nullopt;
    const PictureFile& p = s.picture;
    RoadShares r;
    r.paint = share_in(p, *mine, [&](Rgb c) { return paint_like(c, player_paint); });
    const int half = std::max(2, (mine->x1 - mine->x0) / 8);
    for (const float side : {-20.0f, 20.0f})
        if (const auto g = shown_at(s, car_point(me, side, -3.0f, 0)))
            r.road = std::max(r.road, share_like(p, (*g)[0], (*g)[1], half, road_grey));
    const int top = std::max(1, (*far)[1] / 3);
    r.sky = share_like(p, (*far)[0], top, std::max(1, top - 1), sky_blue);
    return r;
}

// The shot of a race on the road: the road's grey beside the player's car, the sky above the horizon and the
// player's paint where the logic put its car.
inline void expect_player_on_the_road(const RaceShot& s, Rgb player_paint) {
    ASSERT_TRUE(s.why.empty()) << s.why;
    const auto r = road_shares(s, player_paint);
    ASSERT_TRUE(r) << "the player's car or the road ahead is not in the picture at frame " << s.frame;
    EXPECT_GE(r->paint, RoadShares::kPaint) << "the player's paint where its car is, " << describe(s, *r);
    EXPECT_GE(r->road, RoadShares::kRoad) << "the road's grey beside the player's car, " << describe(s, *r);
    EXPECT_GE(r->sky, RoadShares::kSky) << "the sky above the horizon, " << describe(s, *r);
}

// Whether a traffic car nearer than `distance` to the player covers any of `box`: a rival behind it is hidden.
inline bool traffic_between(const RaceShot& s, const Mat4& me, const ShotBox& box, double distance) {
    for (const ReplayTraffic& car : s.replay().traffic(s.frame)) {
        if (std::hypot(car.pose.m[12] - me.m[12], car.pose.m[14] - me.m[14]) >= distance) continue;
        const auto outline = traffic_box(s, car.pose);
        if (outline && outline->overlaps(box)) return true;
    }
    return false;
}

// The rival (of the tracks `rivals` of the records, 1..3) nearest the player that the logic puts in view of
// the shot, clear of the player's car and of any traffic car nearer, at least `min_distance` away: where it
// shows and how far off it is.
struct RivalInView {
    int track = -1;
    ShotBox box{};
    double distance = 0;
};
inline std::optional<RivalInView> rival_in_view(const RaceShot& s, const std::vector<int>& rivals,
                                                double min_distance = 0) {
    if (!s.why.empty()) return std::nullopt;
    const ReplayTrack& player = s.replay().tracks[size_t(s.replay().player)];
    if (!player.lookup(s.frame).has_car) return std::nullopt;
    const Mat4& me = player.at(s.frame);
    const auto mine = car_box(s, me);
    if (!mine) return std::nullopt;
    std::optional<RivalInView> best;
    for (const int k : rivals) {
        const ReplayTrack& t = s.replay().tracks[size_t(k)];
        // Before its first frame and after its last a track stands at those.
        if (s.frame < t.first || s.frame > t.last || !t.lookup(s.frame).has_car) continue;
        const Mat4& it = t.at(s.frame);
        const double d = std::hypot(it.m[12] - me.m[12], it.m[14] - me.m[14]);
        const auto box = car_box(s, it);
        if (box && !box->overlaps(*mine) && d >= min_distance && (!best || d < best->distance) &&
            !traffic_between(s, me, *box, d))
            best = RivalInView{k, *box, d};
    }
    return best;
}

// Whether a rival's box is large enough to tell its paint from its lamps, plate and edges: on a picture 340
// wide a car some 50 m off covers a box of a few pixels, most of them plate.
inline constexpr int kJudgeablePixels = 30;
inline bool judgeable(const ShotBox& b) { return (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1) >= kJudgeablePixels; }

// The share of the rival's paint where the logic put it, and the share that shows it: a car further off
// covers few pixels, of which its lamps, plate and edges take more (beyond 300 units a tenth of them).
inline double rival_paint_needed(double distance) { return distance <= 300 ? 0.2 : 0.1; }
inline double rival_paint_share(const RaceShot& s, const RivalInView& rival, Rgb rival_paint) {
    return share_in(s.picture, rival.box, [&](Rgb c) { return paint_like(c, rival_paint); });
}
inline void expect_rival_drawn(const RaceShot& s, const RivalInView& rival, Rgb rival_paint) {
    const ShotBox& b = rival.box;
    EXPECT_GE(rival_paint_share(s, rival, rival_paint), rival_paint_needed(rival.distance))
        << "rival " << rival.track << "'s paint where the logic put it (" << b.x0 << ", " << b.y0 << ") - (" << b.x1
        << ", " << b.y1 << ") at frame " << s.frame << ", " << rival.distance << " units from the player";
}

// The player on the road, and the nearest rival in view that the player's car does not hide in its own paint.
inline void expect_raced_on_the_road(const RaceShot& s, Rgb player_paint, Rgb rival_paint,
                                     const std::vector<int>& rivals) {
    expect_player_on_the_road(s, player_paint);
    const auto rival = rival_in_view(s, rivals);
    ASSERT_TRUE(rival) << "no rival in view clear of the player's car at frame " << s.frame;
    expect_rival_drawn(s, *rival, rival_paint);
}

}  // namespace vl::test
