// Recorded drives ("trails") as the server hands them out: gzip removed when present, and the check that
// the bytes are a trail the race can take before anything is written to the ghost folder.
#pragma once

#include <cstddef>
#include <string>

namespace vl::net {

// A trail larger than this after inflating is refused: real ones are a few hundred KiB, so a larger
// output can only be a hostile or broken answer.
constexpr size_t kTrailLimit = size_t(16) << 20;

// Gunzipped when the bytes are at least 2 long and start with 0x1F 0x8B, else unchanged. A damaged
// stream, or one that inflates beyond kTrailLimit, gives empty bytes.
std::string unpack_trail(const std::string& bytes);

// Why the (unpacked) trail cannot be raced on the ramp named `ramp`, or null when it can: not a whole trail
// container, larger than a race takes, of another ramp, or with a sample the race logic cannot drive.
const char* trail_refusal(const std::string& bytes, const std::string& ramp);

}  // namespace vl::net
