// The course as the module holds it: a graph of areas (stretches of road with centre-line segments, side lists,
// range lists and two predecessor and two successor links) and the route processors that decide which area
// comes before and after the current one. A processor is a module object whose first word is the address of
// one of five function tables in the image; the table's RVA is its kind. A cursor {area, index} is the walking
// position on a processor. All records stay in the image or the race heap at the module's offsets.
//
// Data the walks cannot go on with (a table or slot the module does not have, a null area reached by a step,
// a list index outside its list, a walk that does not end) stops the native race with SeqMissing: the logic
// host program then continues it with the module's own code.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

struct AreaProcessor;

namespace course_rva {
inline constexpr uint32_t kAreaTable = 0x27C590;  // 150 area pointers; number 0 means none
inline constexpr int kAreaCount = 150;
inline constexpr uint32_t kRouteTable = 0x65838;  // 24-byte entries: +0 area list, +8 route kind
inline constexpr int kRouteCount = 305;
inline constexpr uint32_t kLinkTables = 0x28B188; // pointer to the link table, then one per course variant
inline constexpr uint32_t kListedTable = 0x27F678;
inline constexpr uint32_t kLoopTable = 0x281EF8;
inline constexpr uint32_t kFixedTable = 0x281F68;
inline constexpr uint32_t kBranchTable = 0x281FD8;
inline constexpr uint32_t kSideTable = 0x282048;
}  // namespace course_rva

// Fields of an area record.
namespace area_f {
inline constexpr int kNumber = 0x00;
inline constexpr int kGroup = 0x10;
inline constexpr int kPred0 = 0x18;
inline constexpr int kPred1 = 0x20;
inline constexpr int kSucc0 = 0x28;
inline constexpr int kSucc1 = 0x30;
inline constexpr int kBlockIn = 0x38;   // block shown at junctions, entering
inline constexpr int kBlockOut = 0x3C;  // and leaving
inline constexpr int kLength = 0x40;
inline constexpr int kSegments = 0x48;
inline constexpr int kSegCount = 0x50;
inline constexpr int kLineA = 0x54;
inline constexpr int kDecide = 0x58;
inline constexpr int kLineB = 0x5C;
inline constexpr int kZonesA = 0x60;    // side-zone lists {pointer, i32 count at +8}
inline constexpr int kZonesB = 0x70;
inline constexpr int kRanges = 0x80;    // 13 range-list headers, 16 bytes apart
inline constexpr int kRangeLists = 13;
inline constexpr int kJointsA = 0x80, kJointsB = 0x90, kMarkers = 0xA0, kSidesLeft = 0xB0, kSidesRight = 0xC0;
}  // namespace area_f

// Fields of a 40-byte centre-line segment.
namespace seg_f {
inline constexpr int kSize = 40;
inline constexpr int kDistance = 0x00;
inline constexpr int kCentre = 0x04;   // 2 f32
inline constexpr int kLateral = 0x0C;  // 2 f32, unit
inline constexpr int kLeft = 0x14;
inline constexpr int kRight = 0x18;
inline constexpr int kHeight = 0x1C;
inline constexpr int kSlope = 0x20;
inline constexpr int kWord = 0x24;
}  // namespace seg_f

// Processor kinds by function table, numbered as the kind call (slot 56) answers.
enum AreaKind : int { kListedRoute = 1, kLoopRoute = 2, kFixedRoute = 3, kBranchRoute = 4, kSideRoute = 5 };

// The kind of a processor (1..5); SeqMissing for any other table.
int area_kind(Obj processor, Obj image);
// Object sizes of the kinds: 24 for 1-3, 8 for the branch route, 16 for the side route.
uint32_t area_proc_size(int kind);

// The walks (cursor: +0 area, +8 i32 index).
Obj area_prev(Obj processor, Obj cursor, Obj image);
Obj area_next(Obj processor, Obj cursor, Obj image);
bool area_has_next(Obj processor, Obj cursor, Obj image);
void area_back(Obj processor, Obj cursor, Obj image);
void area_fwd(Obj processor, Obj cursor, Obj image);

// The function-table call by slot (declared with the World's operations in course_ops.h: area_call and
// area_call_f); this form takes the image first, as module-shaped callers hand it on.
uint64_t native_area_call(Obj image, Obj processor, int slot, Obj cursor);

// Places the cursor on the processor at distance d of the given area; returns the distance within the area the
// cursor ends on.
float area_seek(Obj processor, Obj cursor, Obj area, float d, Obj image);

// Builds the race's processor from the configuration's route (+0x450) and start area (+0x454); rival: a
// record whose +0x20 holds its own area list, or null.
void make_area_processor(AreaProcessor& out, Obj image, Obj config, Obj rival);
// A listed list from a null-terminated source list: the first area's predecessor, the source, then the
// successors (at forks chosen by the seed's draws) up to 95 entries and a null. Writes the count at head +0x10;
// returns the seed after its draws (it advances only at forks).
uint32_t straight_list(Obj head, Obj list, Obj source, uint32_t seed);

// Init's completion of the area records: the list counts and the links of the course variant.
void course_area_counts(Obj image);
void course_link_areas(Obj image, int32_t variant);

// Helpers shared by the tracker and the queries.
// The area's length; SeqMissing for a null area.
float area_length(Obj area);
// The area's segment count (+0x50); SeqMissing when its segment array cannot hold that many.
int32_t segment_count(Obj area);
// The segment search: the last segment whose successor's distance is not below x (0 when count < 2).
int32_t segment_search(Obj area, float x);
// Segment i of an area where i may leave the area's own array: the area's segments run on into its
// successor 0 (and back into its predecessor 0), whose distances are offset by base to stay in the area's frame.
struct SegRef {
    Obj seg;
    float base = 0.0f;
};
SegRef segment_at(Obj area, int32_t i);

}  // namespace vl::sim
