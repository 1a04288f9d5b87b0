// Whether a trail file can be raced: the whole container read as the target car's loader reads it, and every
// sample within what the race logic takes. A trail from outside (a server's, the card's own file) is checked
// with it where it comes in, and the target car's loader checks the samples it read the same way, so that a
// trail the logic cannot drive is never raced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::sim {

// The most of a trail file a race takes (its configuration's trail blob); a larger file would be cut.
inline constexpr size_t kTrailFileMax = 322896;

// Why one 52-byte sample record cannot be driven, or null: a number that is not finite or lies outside what a
// run on a course records (course distances within 1,000 km, positions across the road and heights within
// 100 m, speeds within 1,000,000 mm/s), an area id outside the area table, an angle order outside 0..5.
const char* trail_sample_fault(const uint8_t* record);

// Why the trail file `bytes` cannot be raced on the ramp named `ramp`, or null when it can: larger than a
// race takes, not a whole trail container (magic, at least one course area, names with their NUL, interval,
// at least three samples, byte sum), started on another ramp, or a sample of it refused by
// trail_sample_fault. An empty `ramp` takes any ramp.
const char* trail_file_fault(const uint8_t* bytes, size_t size, const std::string& ramp);
inline const char* trail_file_fault(const std::string& bytes, const std::string& ramp) {
    return trail_file_fault(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ramp);
}

}  // namespace vl::sim
