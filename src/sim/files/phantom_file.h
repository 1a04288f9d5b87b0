// The phantom run: a recorded drive along the course as 60-byte run records every 5 metres, cut into segments
// (one per course area section), with one time stamp per segment; and its file: header, stamps and the
// records transposed and delta-coded as in the trail file, ending with the byte sum of everything before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/frame/obj.h"

namespace vl::sim {

// Run record (60 bytes): the sample record's 52 bytes (speed freed from the time scale, +36 = 1.0), then the
// section index and the time since the first record.
namespace run_f {
inline constexpr int kDistance = 0, kLateral = 4, kHeight = 8, kSpeed = 12, kAngles = 16, kYaw = 18, kFour = 24;
inline constexpr int kArea = 28, kAreaDistance = 32, kOne = 36, kWallSpeed = 40, kClosing = 44, kHitSlot = 48;
inline constexpr int kHitLevel = 50, kSection = 52, kTime = 56;
inline constexpr int kSize = 60;
}  // namespace run_f

inline constexpr uint32_t kRunMagic = 0x180220u;

struct RunSeg {
    int32_t area = 0;       // course area id (+28 of the segment's last record)
    int32_t section = 0;    // section index (+52 of its last record)
    int32_t first = 0;      // the record where the segment begins
    int32_t last = 0;       // the segment's last record
    float duration = 0.0f;  // seconds spent in the section
};
static_assert(sizeof(RunSeg) == 20, "a segment is five 32-bit fields");

struct PhantomRun {
    uint32_t magic = kRunMagic;
    uint32_t merges = 0;   // races the run is made of
    int32_t power = 0;     // tune points of the car that drove it
    int32_t handling = 0;
    std::vector<uint8_t> records;  // run_f::kSize bytes each
    int32_t segment_count = 0;
    std::vector<RunSeg> segments;  // not stored in the file
    std::vector<uint64_t> stamps;  // one per segment: the time stamp of the race that drove it

    size_t count() const { return records.size() / run_f::kSize; }
    Obj record(size_t i) { return Obj(static_cast<void*>(records.data() + i * run_f::kSize)); }
    Obj record(size_t i) const { return Obj(static_cast<const void*>(records.data() + i * run_f::kSize)); }
};

// The segment count of the records: boundaries are where the area or section changes, never between the first
// two nor the last two records.
int32_t run_segments(const PhantomRun& run);
// The file bytes; empty with fewer than 3 records. A run without stamps writes one zero stamp per segment.
std::vector<uint8_t> run_bytes(const PhantomRun& run);
// Writes the file (a path in the work folder); true only when a non-empty file was written whole.
bool run_write(const PhantomRun& run, const char* path);
// Reads a run file (a path in the work folder). A missing file is no failure: true, the run without records.
// A broken file empties the run and gives false; a whole file gives true when its stamps match its segments.
bool run_read(PhantomRun& run, const char* path);

}  // namespace vl::sim
