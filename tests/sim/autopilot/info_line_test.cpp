// GetInfoLine on a two-area listed route: the edges interpolated in the car's current area or the next one,
// and false outside them.
#include <gtest/gtest.h>

#include "sim/autopilot/info_line.h"
#include "sim/course/course_harness.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_parts.h"

namespace vl::sim {
namespace {

using course_test::CourseImage;

constexpr float kAreaStart = 10000.0f;

// Area 1: segments at 0, 1000, 2000 along x (the segment's second coordinate), length 3000; area 2 from
// x = 5000, length 4000. Edges 4000 either side, height 700.
struct LineRace {
    CourseImage c{[](test::ModuleKit& k, test::CourseKit& ck) {
        k.put_u64(rva::kPlayerCar, 0);
        for (int n : {1, 2}) {
            test::CourseArea a;
            a.number = n;
            a.length = n == 1 ? 3000.0f : 4000.0f;
            a.segments = test::straight_segments(n == 1 ? 3 : 5, 1000.0f, 0.0f, n == 1 ? 0.0f : 5000.0f, 0.0f, 1.0f,
                                                 -4000.0f, 4000.0f, 700.0f, 0.0f, 0.0f);
            ck.add_area(a);
        }
    }};
    Obj car;

    LineRace() {
        car = c.alloc(0xC00);
        car.set_f32(0x908, kAreaStart);
        car.set_ptr(0x910, c.list_proc(test::CourseKit::kListedTable, {1, 2}));
        car.set_ptr(0x918, c.area(1));
        car.set_i32(0x920, 0);
        c.img.set_ptr(rva::kPlayerCar, car);
    }
};

TEST(InfoLine, EdgesInTheCurrentAndNextAreaAndFalseOutside) {
    LineRace r;
    struct Case {
        float d;
        bool ok;
        float x;  // both edges' x; z is -40 / +40, y 7
    };
    for (const Case& k : {Case{kAreaStart + 1500.0f, true, 15.0f},   // between segments 1 and 2 of area 1
                          Case{kAreaStart + 2500.0f, true, 25.0f},   // past the last segment: its pair, extended
                          Case{kAreaStart + 3500.0f, true, 55.0f},   // area 2, 500 in
                          Case{kAreaStart - 1.0f, false, 0.0f},      // before the current area
                          Case{kAreaStart + 7000.0f, false, 0.0f}}) { // the end of the next area
        float a[3] = {}, b[3] = {};
        ASSERT_EQ(info_line(r.c.world, a, b, k.d), k.ok) << k.d;
        if (!k.ok) continue;
        EXPECT_FLOAT_EQ(a[0], k.x) << k.d;
        EXPECT_FLOAT_EQ(b[0], k.x) << k.d;
        EXPECT_FLOAT_EQ(a[2], -40.0f);
        EXPECT_FLOAT_EQ(b[2], 40.0f);
        EXPECT_FLOAT_EQ(a[1], 7.0f);
    }
    // Installed in the call table.
    float a[3], b[3];
    EXPECT_TRUE(seq_parts().info_line(r.c.world, a, b, kAreaStart + 1500.0f));

    // No player car; an area without segments.
    r.car.set_ptr(0x918, r.c.area(1));
    r.c.area(1).set_i32(0x50, 0);
    EXPECT_FALSE(info_line(r.c.world, a, b, kAreaStart + 100.0f));
    r.c.img.set_ptr(rva::kPlayerCar, Obj());
    EXPECT_FALSE(info_line(r.c.world, a, b, kAreaStart + 100.0f));
}

}  // namespace
}  // namespace vl::sim
