/*
 * Places a marker on the course and turns its position into a display record and a camera record.
 * The constructor must run first, then map_runner_start, which lets the embedded tracker work out
 * the world position, height and road heading. The two getters read those tracker results straight
 * from the runner, so they depend on a start having been made. Positions are scaled by 0.01 on
 * their way into either record.
 */
#include "sim/others/map_runner.h"

#include <cstring>

#include "sim/car/car_camera.h"
#include "sim/car/car_float.h"
#include "sim/car/car_math.h"
#include "sim/car/car_object.h"
#include "sim/course/course_ops.h"
#include "sim/frame/numerics.h"

namespace vl::sim {

using namespace carf;

namespace {

// The tracker is embedded, not pointed to, so the tracker offsets below already include these 8
// bytes.
constexpr std::ptrdiff_t kTracker = 0x008;
// Tracker fields as seen from the runner.
constexpr std::ptrdiff_t kAreaStart = 0x188;
// The course plane point (c0, c1) = (world z, world x) of the tracker.
constexpr std::ptrdiff_t kWorldZ = 0x1C8, kWorldX = 0x1CC, kLateral = 0x1D4, kDistance = 0x1D8;
constexpr std::ptrdiff_t kHeight = 0x1EC, kRoadHeading = 0x200;
// The runner's own start place.
constexpr std::ptrdiff_t kStartDistance = 0x208, kStartLateral = 0x20C, kStartHeading = 0x210;
constexpr std::ptrdiff_t kOffsets = 0x214, kSlots = 0x224;

Mf units_to_rad(int16_t units) { return itof(units) * fp::kUnitsToRad; }

}  // namespace

void map_runner_ctor(Obj runner) {
    tracker_construct(runner.at(kTracker));
    runner.clear(0x1B8, 0x1D0 - 0x1B8);
    runner.set_u32(0x1F8, 0);
    runner.set_u16(kRoadHeading, 0);
    runner.set_u16(kStartHeading, 0);
    // The range is 48 bytes, the four 12-byte position slots.
    runner.clear(kSlots, 0x254 - kSlots);
}

void map_runner_start(Obj runner, Obj area, float start, Obj image) {
    // 1.
    alignas(8) uint8_t bytes[32] = {};
    const Obj location(static_cast<void*>(bytes));
    location.set_ptr(0x08, area);
    location.set_f32(0x10, start);
    // The start lateral is an input here and has to be set before the call; step 3 replaces it
    // with the tracker's value.
    location.set_f32(0x18, runner.f32(kStartLateral));
    // 2.
    runner.set_i32(0x000, 0);
    const Obj tracker = runner.at(kTracker);
    const Mf d = course_place_start(tracker, location, image);
    // The placed distance counts from the area's start, so the start is added to get the course
    // distance.
    course_set_road(tracker, (d + f32(runner, kAreaStart)).v, runner.f32(kStartLateral), image);
    // 3.
    runner.set_f32(kStartDistance, runner.f32(kDistance));
    runner.set_f32(kStartLateral, runner.f32(kLateral));
    // Flipping the top bit turns the heading by half a turn: 0x1000 becomes 0x9000.
    runner.set_u16(kStartHeading, static_cast<uint16_t>(runner.u16(kRoadHeading) ^ 0x8000u));
    // 4.
    const float offsets[4] = {-8100.0f, -2700.0f, 2700.0f, 8100.0f};
    // The lateral offsets differ, but all four slots begin at the same tracker position.
    for (int k = 0; k < 4; ++k) {
        runner.set_f32(kOffsets + 4 * k, offsets[k]);
        const Obj slot = runner.at(kSlots + 12 * k);
        slot.set_f32(0, runner.f32(kWorldX));
        slot.set_f32(4, runner.f32(kHeight));
        slot.set_f32(8, runner.f32(kWorldZ));
    }
}

void map_runner_disp(Obj runner, uint8_t* disp) {
    const Obj out(static_cast<void*>(disp));
    const int32_t n = runner.i32(0x000), g = runner.i32(0x004);
    // With g = 1, n = 13 gives m = 1 and 13 / 4 = 3 = (13 / 12) * 3, so the scale is 0.33. At n =
    // 17 m is 1 again, but 4 is not 3, and the scale is 0.15.
    const int32_t m = n % 4;
    // The highlighted slot is drawn larger on every third round of the counter.
    const float s = (m == g && n / 4 == (n / 12) * 3) ? 0.33f : 0.15f;
    const Obj slot = runner.at(kSlots + 12 * m);
    const Mf p[3] = {f32(slot, 0) * 0.01f, f32(slot, 4) * 0.01f, f32(slot, 8) * 0.01f};
    const Mf a = units_to_rad(runner.i16(kRoadHeading));
    const Mf c = cosm(a), sn = sinm(a);
    const float R[16] = {c.v, 0.0f, (-sn).v, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, sn.v, 0.0f, c.v, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const float S[16] = {s, 0.0f, 0.0f, 0.0f, 0.0f, s, 0.0f, 0.0f, 0.0f, 0.0f, s, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float M[16] = {};
    // The result is the middle argument.
    mat_mul_rot(R, M, S);
    // Five blocks get the same matrix; they end at 0x148, where the clear below begins.
    for (int b = 0; b < 5; ++b) {
        const Obj block = out.at(0x08 + 0x40 * b);
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 3; ++i) block.set_f32(16 * r + 4 * i, M[4 * r + i]);
            block.set_f32(16 * r + 12, 0.0f);
        }
        for (int i = 0; i < 3; ++i) put(block, 48 + 4 * i, p[i]);
        block.set_f32(60, 1.0f);
    }
    out.clear(0x148, 0x164 - 0x148);
    out.set_u32(0x164, 0);
    out.set_u16(0x168, 0);
    out.set_u8(0x004, 1);
}

void map_runner_camera(Obj runner, uint8_t* out) {
    // The direction is the one stored at the start, while the position below is the tracker's
    // current one.
    const Mf a = units_to_rad(runner.i16(kStartHeading));
    const Mf s = sinm(a), c = cosm(a);
    // The eye stands 8000 along the start heading and 2100 up: at heading 0 it is moved by 80
    // scaled units in z and none in x.
    const Mf x = (f32(runner, kWorldX) + (s * 8000.0f + (c * 0.0f + 0.0f))) * 0.01f;
    const Mf y = (f32(runner, kHeight) + 2100.0f) * 0.01f;
    const Mf z = (((Mf(0.0f) - s * 0.0f) + c * 8000.0f) + f32(runner, kWorldZ)) * 0.01f;
    const float m[16] = {c.v,  0.0f, (-s).v, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                         s.v,  0.0f, c.v,    0.0f, x.v,  y.v,  z.v,  1.0f};
    float view[16];
    // The matrix places the camera in the world, with its position in the last row; the record
    // needs the inverse.
    mat_inverse(view, m);
    const float tail[4] = {1.2740903f, 5.0f, 0.0f, 0.0f};
    std::memcpy(out, view, sizeof view);
    std::memcpy(out + 64, tail, sizeof tail);
}

}  // namespace vl::sim
