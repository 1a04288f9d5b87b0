// Sampling of the player car and the trail file it leaves: every few frames the race files a 52-byte sample
// record of the player car into the sampling block (a module object whose pointer is at image RVA 0x29B480);
// at the end of the race the samples become a trail file (area names, entry ramp, seed, interval and the
// records, transposed and delta-coded, with a byte sum). A later race reads a trail file back into a trail
// object of the same layout (the target car), and smooths it with trail_bend and trail_turn.
//
// The record-block coding and the byte sum are shared with the phantom run file (phantom_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

// Sample record (52 bytes; also the record of the trail file).
namespace sample_f {
inline constexpr int kDistance = 0, kLateral = 4, kHeight = 8, kSpeed = 12, kAngles = 16, kYaw = 18, kFour = 24;
inline constexpr int kArea = 28, kAreaDistance = 32, kTimeScale = 36, kWallSpeed = 40, kClosing = 44;
inline constexpr int kHitSlot = 48, kHitLevel = 50;
inline constexpr int kSize = 52;
}  // namespace sample_f

// Sampling block and trail object (0x78 bytes).
namespace sampling_f {
inline constexpr int kName = 0x00, kMagic = 0x08, kRecords = 0x10, kCapacity = 0x18, kCount = 0x1C;
inline constexpr int kAreas = 0x20, kAreaCount = 0x28, kRamp = 0x2C, kSeed = 0x30, kInterval = 0x34;
inline constexpr int kFileInterval = 0x38, kFrame = 0x3C, kDerived = 0x40, kPending = 0x44;
inline constexpr int kSize = 0x78;
}  // namespace sampling_f

inline constexpr uint32_t kTrailMagic = 0x0170316Au;
inline constexpr uint32_t kSamplingRva = 0x29B480;    // pointer to the sampling block
inline constexpr uint32_t kAreaTableRva = 0x27C590;   // 150 area pointers, by area id
inline constexpr int kAreaTableSize = 150;
inline constexpr uint32_t kRampTableRva = 0x674D0;    // 76 entries of 32 bytes, a name pointer first
inline constexpr int kRampTableSize = 76;
inline constexpr size_t kTrailNameMax = 128;          // a stored name with its NUL

// Record blocks of the race files: count records of width bytes, transposed by byte position (byte j of
// record i at j * count + i) and delta-coded over the whole transposed block (each byte the difference modulo
// 256 to the one before it). decode_records is the inverse; out receives count * width bytes.
std::vector<uint8_t> code_records(const uint8_t* records, size_t count, size_t width);
void decode_records(const uint8_t* stored, size_t count, size_t width, uint8_t* out);
// The plain sum of byte values (not reduced).
uint64_t byte_sum(const uint8_t* p, size_t n);
void put_u32(std::vector<uint8_t>& out, uint32_t v);

// A trail file held in memory, read front to back as the loader reads it: each step takes bytes from the
// front and adds them to the running sum (the words' bytes unsigned, the names' signed).
struct TrailCursor {
    const uint8_t* b;
    size_t size;
    size_t at = 0;
    int64_t sum = 0;

    size_t left() const { return size - at; }
    bool u32(uint32_t& v);
    // A NUL-terminated name of at most kTrailNameMax bytes; false when the bytes end or the limit is reached
    // first.
    bool name(std::string& s);
};

// The whole content of a file of the work folder; false when it does not open or cannot be read.
bool read_work_file(const char* name, std::vector<uint8_t>& out);

// Fills a zeroed 52-byte record from the player car (the pointer at image RVA 0x29B3E0).
void sampling_point(World& w, Obj record);
// Files the frame's record into the sampling block; false when there is no block or its table is full.
bool sampling_store(World& w, Obj record);
// The trail file of the race's sampling block; empty without a block or without records.
std::vector<uint8_t> sampling_file(World& w);
// The trail file of one sampling block (or trail object) over the image's area and ramp tables.
std::vector<uint8_t> trail_bytes(Obj block, Obj image);

// Reads a trail file of the work folder into a trail object: 1 when it loaded, 0 otherwise. A file that does
// not open leaves the object alone; any other failure clears its records, counts and area list.
int trail_read(World& w, Obj trail, const char* name);
// A table of count records (none for a negative count) through the World's allocation hook, each record's
// angles and +20 zero and +24 = 4.
Obj trail_records(World& w, int count);
// Redraws the positions of records a to b of a trail object as a smooth curve through records a and b, with
// its join near record m; nothing unless a < m < b and the records exist.
void trail_bend(Obj trail, int a, int m, int b);
// Blends the yaw of records first to last toward the heading of the path given by points (an (x, y) pair per
// record) away from both ends of the stretch; yaws holds every record's yaw as loaded.
void trail_turn(Obj trail, const std::vector<float>& points, const std::vector<int16_t>& yaws, int first, int last);

}  // namespace vl::sim
