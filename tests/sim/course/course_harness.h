// A synthetic module with a course layer, loaded as the image, with a race heap and a bound World, for the
// course, tracker, geometry, rules and junction tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/pe_kit.h"
#include "sim/course/course_areas.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/obj.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"

namespace course_test {

using vl::sim::Obj;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::ModuleKit;

struct CourseImage {
    vl::sim::DllImage dll;
    vl::sim::SimHeap heap;
    vl::sim::World world;
    Obj img;

    explicit CourseImage(const std::function<void(ModuleKit&, CourseKit&)>& build) {
        ModuleKit k;
        k.put_f32(0x29AD50, 1.0f / 60.0f);
        k.put_f32(0x29AD5C, 1.0f / 60.0f);
        CourseKit c(k);
        build(k, c);
        std::string err;
        if (!dll.load_bytes(k.build(), "course module", &err)) ADD_FAILURE() << err;
        img = dll.base();
        world.alloc = vl::sim::SimHeap::alloc_fn;
        world.alloc_user = &heap;
        world.bind(img);
    }

    Obj area(int n) const { return img.ptr(vl::sim::course_rva::kAreaTable + 8 * n); }
    Obj alloc(uint64_t size) { return Obj(heap.alloc(size)); }
    uint64_t table(uint32_t rva) const { return img.addr() + rva; }

    // A list processor (listed, loop or fixed table) over the areas (0: null), in a 96-entry list.
    Obj list_proc(uint32_t table_rva, const std::vector<int>& areas, int count = -1) {
        const Obj head = alloc(24), list = alloc(768);
        head.set_u64(0, table(table_rva));
        head.set_ptr(8, list);
        head.set_i32(16, count >= 0 ? count : static_cast<int>(areas.size()));
        for (size_t i = 0; i < areas.size(); ++i) list.set_ptr(8 * static_cast<int>(i), areas[i] ? area(areas[i]) : Obj());
        return head;
    }
    Obj branch_proc() {
        const Obj head = alloc(8);
        head.set_u64(0, table(CourseKit::kBranchTable));
        return head;
    }
    Obj side_proc(int side) {
        const Obj head = alloc(16);
        head.set_u64(0, table(CourseKit::kSideTable));
        head.set_i32(8, side);
        return head;
    }
    Obj cursor(int area_number, int index) {
        const Obj c = alloc(16);
        c.set_ptr(0, area_number ? area(area_number) : Obj());
        c.set_i32(8, index);
        return c;
    }
    // The area number a cursor (or a returned area) stands on; 0 for none.
    static int number(Obj a) { return a ? a.i32(0) : 0; }
};

// The walk graph: 9 -> 1 -> 2 -> 3 -> 4, a fork at 4 into 5 and 6, which merge into 7, then 8 (the end).
// Lengths are distinct; area 8 is shorter than two branch margins (2 x 153000).
inline float graph_length(int n) { return n == 8 ? 250000.25f : 400000.0f + 1234.5f * static_cast<float>(n); }
inline void add_graph(CourseKit& c) {
    struct L {
        int n, p0, p1, s0, s1;
    };
    const L links[] = {{9, 0, 0, 1, 0}, {1, 9, 0, 2, 0}, {2, 1, 0, 3, 0}, {3, 2, 0, 4, 0}, {4, 3, 0, 5, 6},
                       {5, 4, 0, 7, 0}, {6, 4, 0, 7, 0}, {7, 5, 6, 8, 0}, {8, 7, 0, 0, 0}};
    for (const L& l : links) {
        CourseArea a;
        a.number = l.n;
        a.links[0] = l.p0;
        a.links[1] = l.p1;
        a.links[2] = l.s0;
        a.links[3] = l.s1;
        a.length = graph_length(l.n);
        a.line_a = 1000.25f * static_cast<float>(l.n);
        a.line_b = 2000.75f * static_cast<float>(l.n);
        a.decide = 0.0625f * static_cast<float>(l.n) - 0.25f;
        a.blocks[0] = 100 + l.n;
        a.blocks[1] = 200 + l.n;
        c.add_area(a);
    }
}

}  // namespace course_test
