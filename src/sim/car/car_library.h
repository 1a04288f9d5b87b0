// CarLibrary: the three tune-distribution tables that the car parameter builder interpolates with, made once
// per race from the module's signed-byte tables, and the course kind of a course area.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

class DllImage;

struct CarLibrary {
    static constexpr uint32_t kTuneBytes = 0x5BEE0;  // 3 tables of 3 classes x 25 signed bytes, 80 bytes apart
    static constexpr uint32_t kAreaTable = 0x27C590; // 150 area pointers
    static constexpr int kAreas = 150;

    const DllImage* dll = nullptr;
    // T0, T1, T2, each [class][tune point]: the module's layout (three 300-byte tables, Init copies them whole).
    float table[3][3][25] = {};

    // Fills the tables: entry h of class i is the sum of the class's bytes 0..h over the sum of all 25, a
    // cumulative distribution from about 0 to 1.
    void init(const DllImage& image);
    // The course kind of course area `index`: the i32 +16 of the record the area table points to; 0 for an
    // index outside the table or an empty entry (the module would read whatever lies there).
    int32_t area_course(int32_t index) const;
    static int32_t area_course(Obj image, int32_t index);
};

static_assert(sizeof(CarLibrary::table) == 900, "three 300-byte tables");

}  // namespace vl::sim
