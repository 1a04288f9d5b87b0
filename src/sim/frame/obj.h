// vl::sim::Obj: the address of one module object (in the module image or in a race-heap block), held by value.
// Fields are read and written at the module's own byte offsets, little-endian, with the module's widths; offsets
// need not be aligned. A pointer field holds the full 64-bit address of its target, so a pointer read from any
// object is directly an Obj; a null address means no object. While a race's logic runs, a pointer read out of an
// object must lead into that race's memory (race_memory.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/frame/race_memory.h"

namespace vl::sim {

class Obj {
public:
    constexpr Obj() = default;
    explicit Obj(void* p) : p_(static_cast<uint8_t*>(p)) {}
    explicit Obj(const void* p) : p_(static_cast<uint8_t*>(const_cast<void*>(p))) {}
    explicit Obj(uint64_t address) : p_(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address))) {}

    uint8_t* data() const { return p_; }
    uint64_t addr() const { return reinterpret_cast<uintptr_t>(p_); }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(Obj a, Obj b) { return a.p_ == b.p_; }

    // The object (or field) at a byte offset from this one.
    Obj at(std::ptrdiff_t off) const { return Obj(static_cast<void*>(p_ + off)); }
    // The address of a field as a typed pointer (for module-shaped callers that take one).
    template <class T>
    T* as(std::ptrdiff_t off = 0) const {
        return reinterpret_cast<T*>(p_ + off);
    }

    template <class T>
    T get(std::ptrdiff_t off) const {
        T v;
        std::memcpy(&v, p_ + off, sizeof v);
        return v;
    }
    template <class T>
    void put(std::ptrdiff_t off, T v) const {
        std::memcpy(p_ + off, &v, sizeof v);
    }

    float f32(std::ptrdiff_t off) const { return get<float>(off); }
    int32_t i32(std::ptrdiff_t off) const { return get<int32_t>(off); }
    uint32_t u32(std::ptrdiff_t off) const { return get<uint32_t>(off); }
    int16_t i16(std::ptrdiff_t off) const { return get<int16_t>(off); }
    uint16_t u16(std::ptrdiff_t off) const { return get<uint16_t>(off); }
    int8_t i8(std::ptrdiff_t off) const { return get<int8_t>(off); }
    uint8_t u8(std::ptrdiff_t off) const { return p_[off]; }
    uint64_t u64(std::ptrdiff_t off) const { return get<uint64_t>(off); }
    Obj ptr(std::ptrdiff_t off) const { return Obj(race_pointer(get<uint64_t>(off))); }

    void set_f32(std::ptrdiff_t off, float v) const { put(off, v); }
    void set_i32(std::ptrdiff_t off, int32_t v) const { put(off, v); }
    void set_u32(std::ptrdiff_t off, uint32_t v) const { put(off, v); }
    void set_i16(std::ptrdiff_t off, int16_t v) const { put(off, v); }
    void set_u16(std::ptrdiff_t off, uint16_t v) const { put(off, v); }
    void set_u8(std::ptrdiff_t off, uint8_t v) const { p_[off] = v; }
    void set_u64(std::ptrdiff_t off, uint64_t v) const { put(off, v); }
    void set_ptr(std::ptrdiff_t off, Obj v) const { put(off, v.addr()); }

    // n zero bytes from off.
    void clear(std::ptrdiff_t off, size_t n) const { std::memset(p_ + off, 0, n); }

private:
    uint8_t* p_ = nullptr;
};

static_assert(std::endian::native == std::endian::little, "module fields are little-endian and copied as is");
static_assert(sizeof(Obj) == 8, "an Obj stands for one 8-byte module pointer");

}  // namespace vl::sim
