// Recorded drives ("trails") as the server hands them out: gzip removed when present, and the check that
// the bytes are a trail container of the race logic before anything is written to the ghost folder.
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

// A usable trail: longer than 16 bytes and beginning with the container's magic 6A 31 70 01.
bool is_trail(const std::string& bytes);

}  // namespace vl::net
