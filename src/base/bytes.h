// Little-endian fields of byte records, read at a byte offset through a copy (records are never cast in
// place: their fields are unaligned). The pointer forms trust the caller's bounds; the vector forms read a
// field that would lie beyond the end as 0, with 64-bit offsets so that offsets from a file cannot wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vl {

template <class T>
inline T load_at(const uint8_t* p, size_t at) {
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
inline float f32_at(const uint8_t* p, size_t at) { return load_at<float>(p, at); }
inline int32_t i32_at(const uint8_t* p, size_t at) { return load_at<int32_t>(p, at); }
inline uint32_t u32_at(const uint8_t* p, size_t at) { return load_at<uint32_t>(p, at); }

template <class T>
inline T load_at(const std::vector<uint8_t>& b, uint64_t at) {
    if (at > b.size() || b.size() - at < sizeof(T)) return T{};
    return load_at<T>(b.data(), static_cast<size_t>(at));
}
inline float f32_at(const std::vector<uint8_t>& b, uint64_t at) { return load_at<float>(b, at); }
inline int32_t i32_at(const std::vector<uint8_t>& b, uint64_t at) { return load_at<int32_t>(b, at); }
inline uint32_t u32_at(const std::vector<uint8_t>& b, uint64_t at) { return load_at<uint32_t>(b, at); }
inline uint16_t u16_at(const std::vector<uint8_t>& b, uint64_t at) { return load_at<uint16_t>(b, at); }

}  // namespace vl
