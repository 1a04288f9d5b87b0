// The course code's per-frame costs, each beside a plain baseline in the same run:
// - one tracker update (course_track) of a car driving a course of straights and bends, against copying the
//   tracker's 0x218 bytes (the least any update of that state costs); also as a share of the 1/60 s frame;
// - one frame of the race rules (state machine, sections, frame tail) against copying the rules' words.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "fixtures/pe_kit.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"
#include "sim/rules/race_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::sim::Obj;
// One frame is about 16,667 us, so a cost of 1.67 us shows as a frame_share of 0.0001.
constexpr double kFrameUs = 1.0e6 / 60.0;

// 60 areas of 20 segments 4000 apart, alternately straight and bending by 0.02 rad a segment, in a loop.
struct Course {
    // img is a view into the image dll holds, T points into heap, and world keeps the address of
    // heap. A Course must therefore outlive its users and stay where it was built.
    vl::sim::DllImage dll;
    vl::sim::SimHeap heap;
    vl::sim::World world;
    Obj img, T;
    std::vector<float> path;  // c0, c1 of the centre line every 1000

    // Walks the centre line with a position (x, y) and a heading a, writing each segment into the
    // module kit and the same line into path, so that the positions driven later match the course
    // the tracker reads.
    Course() {
        vl::test::ModuleKit kit;
        kit.put_f32(0x29AD5C, 1.0f / 60.0f);
        vl::test::CourseKit c(kit);
        double x = 0, y = 0, a = 0;
        const int kAreas = 60;
        for (int n = 1; n <= kAreas; ++n) {
            vl::test::CourseArea area;
            area.number = n;
            area.length = 80000.0f;
            // The links wrap: area 1 has 60 before it and area 60 has 1 after it. Only the links
            // close the loop; the drawn line ends far from where it began.
            area.links[0] = n == 1 ? kAreas : n - 1;
            area.links[2] = n == kAreas ? 1 : n + 1;
            // Odd areas are straight; n = 2, 6, 10 turn by +0.02 and n = 4, 8, 12 by -0.02. Each
            // bend adds or removes 20 * 0.02 = 0.4 rad, so the heading swings between 0 and 0.4
            // and the line does not cross itself.
            const double turn = n % 2 ? 0.0 : (n % 4 ? 0.02 : -0.02);
            for (int i = 0; i < 20; ++i) {
                vl::test::CourseSegment g;
                g.distance = 4000.0f * static_cast<float>(i);
                g.c0 = static_cast<float>(x);
                g.c1 = static_cast<float>(y);
                // The lateral unit vector is perpendicular to the heading (cos a, sin a); at a = 0
                // it is (0, -1).
                g.lat0 = static_cast<float>(std::sin(a));
                g.lat1 = static_cast<float>(-std::cos(a));
                g.left = -5250.0f;
                g.right = 4750.0f;
                g.height = 1000.0f;
                area.segments.push_back(g);
                // Four points per segment give 80 per area and 4,800 pairs for the course.
                for (int k = 0; k < 4; ++k) {
                    path.push_back(static_cast<float>(x + std::cos(a) * 1000.0 * k));
                    path.push_back(static_cast<float>(y + std::sin(a) * 1000.0 * k));
                }
                x += std::cos(a) * 4000.0;
                y += std::sin(a) * 4000.0;
                a += turn;
            }
            c.add_area(area);
        }
        std::string err;
        dll.load_bytes(kit.build(), "bench module", &err);
        img = dll.base();
        world.alloc = vl::sim::SimHeap::alloc_fn;
        world.alloc_user = &heap;
        world.bind(img);
        const Obj head(heap.alloc(24)), list(heap.alloc(8 * (kAreas + 1)));
        head.set_u64(0, img.addr() + vl::test::CourseKit::kLoopTable);
        head.set_ptr(8, list);
        head.set_i32(16, kAreas);
        // The module's area table is indexed from 1, the list from 0: area n goes into slot n - 1.
        for (int n = 1; n <= kAreas; ++n) list.set_ptr(8 * (n - 1), img.ptr(vl::test::CourseKit::kAreaTable + 8 * n));
        T = Obj(heap.alloc(vl::sim::trk::kSize));
        T.set_ptr(vl::sim::trk::kProcessor, head);
        const Obj loc(heap.alloc(32));
        loc.set_ptr(8, list.ptr(0));
        loc.set_f32(0x10, 10000.0f);
        vl::sim::course_place(T, loc, img);
    }
};

void BM_CourseTrack(benchmark::State& state) {
    Course c;
    alignas(8) uint8_t copy[vl::sim::trk::kSize];
    double track_us = 0, copy_us = 0;
    size_t at = 20;  // path index (pairs), 1000 apart: about 60 m/s at 60 frames a second
    for (auto _ : state) {
        // On a straight at heading 0 the added 300 is a lateral offset of -300, well inside the
        // edges at -5250 and 4750.
        const float p[2] = {c.path[2 * at], c.path[2 * at + 1] + 300.0f};
        const auto t0 = Clock::now();
        vl::sim::course_track(c.T, p, c.img);
        const auto t1 = Clock::now();
        std::memcpy(copy, c.T.data(), sizeof copy);
        // Nothing reads copy afterwards; without this the compiler could drop the memcpy and leave
        // the ratio without a baseline.
        benchmark::DoNotOptimize(copy);
        const auto t2 = Clock::now();
        track_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        copy_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
        // After the last pair, 4,799, the drive returns to pair 20. That is a jump across the
        // whole course, so the tracker is placed afresh at 20000 in area 1, which is where pair 20
        // lies (20 * 1000).
        at = at + 1 < c.path.size() / 2 ? at + 1 : 20;
        if (at == 20) {
            // The pause keeps the placing out of the benchmark's own time; track_us and copy_us
            // are summed from t0, t1 and t2 and never include it.
            state.PauseTiming();
            const Obj loc(c.heap.alloc(32));
            loc.set_ptr(8, c.img.ptr(vl::test::CourseKit::kAreaTable + 8));
            loc.set_f32(0x10, 20000.0f);
            vl::sim::course_place(c.T, loc, c.img);
            state.ResumeTiming();
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["track_us"] = track_us / n;
    state.counters["copy_us"] = copy_us / n;
    // A clock too coarse to see the copies would leave copy_us at 0; the ratio is then reported as
    // 0 instead of dividing by it.
    state.counters["ratio"] = copy_us > 0 ? track_us / copy_us : 0;
    state.counters["frame_share"] = track_us / n / kFrameUs;
}
BENCHMARK(BM_CourseTrack)->Unit(benchmark::kMicrosecond);

// Uses the Course for its module image, heap and bound world; the tracker is not updated here. The
// rules find the car, cfg and S through pointers stored in the image, which are set before
// race_state_init runs.
void BM_RaceRules(benchmark::State& state) {
    Course c;
    const Obj img = c.img;
    const Obj cfg(c.heap.alloc(1128)), car(c.heap.alloc(3624)), start(c.heap.alloc(0x30)), S(c.heap.alloc(64));
    cfg.set_i32(0x70, 5);
    img.set_ptr(0x29B470, cfg);
    car.set_ptr(0x168, start);
    car.set_f32(0xAE4, 20000.0f);
    img.set_ptr(0x29B3E0, car);
    const Obj ends(c.heap.alloc(8)), times(c.heap.alloc(8)), splits(c.heap.alloc(8));
    ends.set_f32(4, 1.0e12f);
    times.set_f32(0, 1.0e9f);
    S.set_i32(0, 2);
    S.set_ptr(8, ends);
    S.set_ptr(0x10, times);
    S.set_ptr(0x20, splits);
    S.set_i32(0x28, 1);
    img.set_ptr(0x29B3F8, S);
    img.set_ptr(0x29ADA0, Obj(c.heap.alloc(652)));
    const vl::sim::RulesEnv& env = c.world.rules;
    vl::sim::race_state_init(env, false, 2, 1.0e12f);
    alignas(8) uint8_t copy[0x100];
    double rules_us = 0, copy_us = 0;
    float d = 0;
    for (auto _ : state) {
        // 333 a frame is 19,980 a second, close to the 20000 written at 0xAE4. As a float, d stops
        // growing at 2^33 (about 8.6e9), where adding 333 rounds away, so it stays below the
        // 1.0e12 set above however long the run.
        d += 333.0f;
        car.set_f32(0x958, d);
        const auto t0 = Clock::now();
        vl::sim::race_state_machine(env);
        vl::sim::exec_frame_tail(env);
        vl::sim::exec_sections(env, 1u << 2);
        const auto t1 = Clock::now();
        std::memcpy(copy, img.at(0x29B4F0).data(), sizeof copy);
        benchmark::DoNotOptimize(copy);
        const auto t2 = Clock::now();
        rules_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        copy_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rules_us"] = rules_us / n;
    state.counters["copy_us"] = copy_us / n;
    state.counters["ratio"] = copy_us > 0 ? rules_us / copy_us : 0;
    state.counters["frame_share"] = rules_us / n / kFrameUs;
}
BENCHMARK(BM_RaceRules)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
