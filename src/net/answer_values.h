// Numbers of a server's answer taken as an honest server can send them, bounded where the answer is read so
// that nothing later can overflow on them: a count held at the largest int instead of wrapping round, a
// value of a known range (a tune, a level, a part number) held inside that range.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vl::net {

// The tune levels of power and handling (0 stock, 24 full tune) and the driver levels (up to the class
// SSSSSS), as the card holds them.
inline constexpr int32_t kTuneLevels = 24;
inline constexpr int32_t kDriverLevels = 74;

// A count (plays, distances, wins, points, times, ranks): a varint above the int range is held at the
// largest int.
constexpr int32_t answer_count(uint64_t v) {
    return v > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(v);
}

// A value of [lo, hi]. A varint of 32 bits is the 32-bit integer the sender wrote (0xFFFFFFFF is -1); a
// longer one is the 64-bit integer (a negative one sign-extended); either is then held inside the range.
constexpr int32_t answer_within(uint64_t v, int32_t lo, int32_t hi) {
    const int64_t value = v <= 0xFFFFFFFFull ? int64_t(int32_t(uint32_t(v))) : int64_t(v);
    return int32_t(std::clamp<int64_t>(value, lo, hi));
}

// A tune level of power or handling.
constexpr int32_t answer_tune(uint64_t v) { return answer_within(v, 0, kTuneLevels); }

// A driver level.
constexpr int32_t answer_level(uint64_t v) { return answer_within(v, 0, kDriverLevels); }

// A moment or span of the server's event schedule in seconds, held far below where a sum of a few of them
// could wrap round (2^40 s is some 35,000 years).
inline constexpr uint64_t kAnswerSecondsLimit = uint64_t(1) << 40;
constexpr uint64_t answer_seconds(uint64_t v) { return v < kAnswerSecondsLimit ? v : kAnswerSecondsLimit; }

// A signed (zig-zag) value held at the int range.
constexpr int32_t answer_signed(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace vl::net
