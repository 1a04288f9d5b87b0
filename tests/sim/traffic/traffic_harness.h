// A synthetic module with the traffic layer (configuration blocks, slot counts, models), the sound tables the
// traffic's sound objects read, and a straight three-area course with traffic lists, loaded as the image with a
// race heap and a bound World; traffic objects are constructed and initialised as Init does it.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "fixtures/pe_kit.h"
#include "fixtures/traffic_kit.h"
#include "sim/course/course_harness.h"
#include "sim/traffic/traffic_object.h"
#include "sim/traffic/traffic_setup.h"

namespace traffic_test {

using vl::sim::Obj;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::ModuleKit;

inline float area_length(int n) { return 300000.5f + 2500.25f * static_cast<float>(n); }

// Areas 1, 2, 3 one after the other along the course plane's second axis, with the kit's traffic lists.
inline void add_traffic_course(CourseKit& c) {
    float along = 0.0f;
    for (int n = 1; n <= 3; ++n) {
        CourseArea a;
        a.number = n;
        a.links[0] = n > 1 ? n - 1 : 0;
        a.links[2] = n < 3 ? n + 1 : 0;
        a.length = area_length(n);
        // The centre line runs one segment past the area, as the traffic's curvature reads three points.
        a.segments = vl::test::straight_segments(static_cast<int>(a.length / 10000.0f) + 3, 10000.0f, 125.5f, along,
                                                 0.0f, 1.0f, -7500.5f, 7250.25f, 1000.0f, 0.0f, 0.0f);
        vl::test::put_traffic_lists(a, vl::test::traffic_lists(a.length, n));
        c.add_area(a);
        along += a.length;
    }
}

struct TrafficImage : course_test::CourseImage {
    explicit TrafficImage(const std::function<void(ModuleKit&, CourseKit&)>& more = {})
        : CourseImage([&](ModuleKit& k, CourseKit& c) {
              vl::test::add_sound_tables(k);
              vl::test::add_traffic_module(k);
              add_traffic_course(c);
              if (more) more(k, c);
          }) {}
    const vl::sim::TrafficEnv& env() const { return world.traffic; }

    // A constructed and initialised traffic object on block b (0..9) with n partners, its spawn cursor on a loop
    // processor over areas 1..3 at (area, a, b).
    Obj traffic(int block, uint32_t seed, int32_t n = 0, int32_t node = 0) {
        const Obj T = alloc(vl::sim::traffic_f::kBytes);
        vl::sim::traffic_construct(T, env());
        route = list_proc(CourseKit::kLoopTable, {1, 2, 3});
        vl::sim::traffic_init(T, img.at(vl::test::TrafficTables::kBlocks[block]), static_cast<int32_t>(seed), n, node,
                              route, env());
        return T;
    }
    Obj route;
};

}  // namespace traffic_test
