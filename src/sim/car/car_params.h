// The car parameter block: a car's engine, gearbox, tyres, suspension, brakes, steering and handling constants,
// assembled once per car from the module's constant tables, the car's row in its car table and the tune values
// and measured dimensions of the race configuration. The car object keeps pointers into the block for the whole
// race. Offsets (P+0x...) are from the start of the block; the builders return P+0x30, where the car set-up
// starts reading.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

struct CarLibrary;

// Bounds-checked reads of module tables: the configuration picks rows of the module's tables, and a value the
// module never gets must not make the native logic read outside the image. Inside the image everything reads as
// the module reads it; outside, values read as zero and pointers as null.
struct ModuleView {
    Obj base;
    uint64_t size = 0;

    ModuleView() = default;
    // The image's size comes from its own PE header (SizeOfImage), which the loader checked.
    explicit ModuleView(Obj image);

    bool has(int64_t rva, uint64_t n) const { return base && rva >= 0 && static_cast<uint64_t>(rva) + n <= size; }
    float f32(int64_t rva) const { return has(rva, 4) ? base.f32(rva) : 0.0f; }
    int32_t i32(int64_t rva) const { return has(rva, 4) ? base.i32(rva) : 0; }
    int8_t i8(int64_t rva) const { return has(rva, 1) ? base.i8(rva) : 0; }
    // n bytes from rva into dst (zeros where the range leaves the image).
    void copy(Obj dst, int64_t rva, size_t n) const;
    // The object a module pointer at rva points to, null unless it and its n bytes lie inside the image.
    Obj target(int64_t rva, uint64_t n) const;
};

// Size of the parameter block that Init allocates for each car.
inline constexpr size_t kCarParamsBytes = 2552;

// The section of course distance x in course area `area`: the list of section ends behind the pointer at RVA
// 0x28CDA0 + 8 x area, ended by a value at or above 1e9.
int32_t area_section(Obj image, int32_t area, float x);

// Builds the block; returns P+0x30. dimensions: six floats (front half track, ride height, front axle, rear
// half track, wheel drop, rear axle) in millimetres and the spoke count.
struct CarDimensions {
    float d[6] = {};
    int32_t n = 0;
};
Obj build_car_params(Obj block, const CarLibrary& library, int32_t course_kind, int32_t car_id, bool free_tune,
                     int32_t power_tune, int32_t handling_tune, int32_t manual_flag, const CarDimensions& dims,
                     bool flag32);
// The player car: everything from the race configuration (SConfigPlay).
Obj build_car_params_from_config(Obj block, const CarLibrary& library, Obj config);
// A ghost car: free tune, automatic gearbox; then o1 += 0.003 and the slide thrust t0..t3 += 6666.6665.
Obj build_ghost_params(Obj block, const CarLibrary& library, int32_t course_kind, int32_t car_id,
                       int32_t power_tune, int32_t handling_tune, const CarDimensions& dims, bool flag32);
// The measured dimensions of a car block (config +4..+27 x 100, the i32 +28); true when they are plausible.
bool car_dimensions(CarDimensions& out, Obj config);

}  // namespace vl::sim
