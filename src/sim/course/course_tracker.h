// The course tracker: the module object that follows a car (or rival, ghost, target, traffic car) along its
// route processor. It keeps four road-point records built from five consecutive centre-line segments around
// the car, the car's course distance, its lateral offset from the curved centre line, the road's edges,
// height, curvature and heading there. The player's tracker lies at +0x788 of the player car.
#pragma once

#include <cstdint>

#include "sim/course/course_float.h"
#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

// Fields of a tracker.
namespace trk {
inline constexpr int kRecords = 0x000;   // R0..R3, 96 bytes each
inline constexpr int kBase = 0x180;      // course distance where the cursor's area starts
inline constexpr int kProcessor = 0x188;
inline constexpr int kCursor = 0x190;    // area pointer, then i32 index at +0x198
inline constexpr int kIndex = 0x198;
inline constexpr int kSegment = 0x1A0;   // i32 g
inline constexpr int kT = 0x1A8;
inline constexpr int kCurve = 0x1AC;     // curve offset
inline constexpr int kChord = 0x1B0;     // 2 f32
inline constexpr int kDir = 0x1B8;       // 2 f32, lateral unit direction
inline constexpr int kPosition = 0x1C0;  // 2 f32
inline constexpr int kChordLat = 0x1C8;
inline constexpr int kLateral = 0x1CC;   // from the curved centre line
inline constexpr int kDistance = 0x1D0;
inline constexpr int kLeft = 0x1D4;
inline constexpr int kRight = 0x1D8;
inline constexpr int kLeftC = 0x1DC;     // minus the curve offset
inline constexpr int kRightC = 0x1E0;
inline constexpr int kHeight = 0x1E4;
inline constexpr int kCurvature = 0x1E8;
inline constexpr int kWord = 0x1EC;
inline constexpr int kRoadDir = 0x1F0;   // 2 f32
inline constexpr int kHeading = 0x1F8;   // i16
inline constexpr int kPlaced = 0x200;    // lateral, then the course distance three times
inline constexpr int kPlacedWord = 0x210;  // two 32-bit words
inline constexpr int kSize = 0x218;
}  // namespace trk

// Fields of a 96-byte road-point record.
namespace rp {
inline constexpr int kSize = 0x60;
inline constexpr int kDirL = 0x00, kEdgeL = 0x08, kDirR = 0x10, kEdgeR = 0x18, kDir = 0x20, kSide = 0x28;
inline constexpr int kCross = 0x30, kLat = 0x38, kCentre = 0x40, kLeft = 0x48, kRight = 0x4C, kHeight = 0x50;
inline constexpr int kSlope = 0x54, kWord = 0x58, kDistance = 0x5C;
}  // namespace rp

// The 32-byte course location record: +0 i32 cursor index, +8 area, +0x10 distance within the area, +0x14
// course distance of the area start, +0x18 lateral offset.
namespace loc {
inline constexpr int kIndex = 0x00, kArea = 0x08, kDistance = 0x10, kAreaStart = 0x14, kLateral = 0x18;
inline constexpr int kSize = 32;
}  // namespace loc

struct LocatedPoint {
    Obj area;
    int32_t segment = 0;
    float fraction = 0.0f;
};

struct PathPoint {
    float t = 0.0f;
    float chord[2] = {};
    float dir[2] = {};
    float curve = 0.0f;
    float chord_lateral = 0.0f;
    float position[2] = {};
};

// Moving the tracker (course_track, course_set_road, course_place_start and course_place are declared with the
// World's operations in course_ops.h).
void course_seek(Obj tracker, float distance, float lateral, Obj image);
void course_seek_area(Obj tracker, float distance, Obj image);

// Read-only queries.
LocatedPoint course_locate(Obj tracker, float distance, Obj image);
void course_location(Obj tracker, Obj out, float distance, float lateral, AreaCallFn call, void* user);
PathPoint path_point(Obj tracker, Obj ra, Obj rb, float distance, float lateral);
void course_point_at(Obj tracker, float* out2, float distance, float lateral);
float course_curvature(Obj tracker, float a, float g, Obj image);
float course_bank(Obj tracker);

// Pieces the geometry queries share.
inline Obj road_point(Obj tracker, int k) { return tracker.at(trk::kRecords + rp::kSize * k); }
// A point lies behind a record when it is on the near side of the record's lateral line.
bool road_behind(Obj record, const float* p);
// The distance from a record's lateral line to p, measured along the direction d.
Mf road_line_distance(Obj record, V2 d, const float* p);
// Where the line through c along u meets the record's left (right) edge line.
V2 left_crossing(Obj record, V2 c, V2 u);
V2 right_crossing(Obj record, V2 c, V2 u);
// The chord point and lateral direction between two records at t (the first two steps of path_point).
void path_frame(Obj ra, Obj rb, Mf t, V2& chord, V2& dir);
// The side-zone contribution to the road height of the list at area + list: the last entry whose segment index
// is at most key, the fraction f toward the entry after it, the edges of segments s1, s1 + 1, the offset o.
Mf zone_height(Obj area, int list, int32_t key, Mf f, int32_t s1, Mf o);
// Signed curvature of three points, B in the middle.
Mf signed_curvature(V2 a, V2 b, V2 c);

// The process-wide count of "past the last area" messages printed so far (at most four are).
int course_past_end_count();

}  // namespace vl::sim
