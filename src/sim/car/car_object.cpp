/*
 * Builds the fixed-offset record of a simulated car and puts it on the road. The order is fixed:
 * construction presets the record, the parameter block and its handicap part are filled, set-up
 * links the car to that block, and placement derives pose, velocity, gear and engine speed from a
 * start record. The car keeps pointers into the parameter block, so the block must outlive the car
 * and stay where it is. Placement reads back what set-up stored, such as the speed scale at 0x98
 * and the gear data behind 0x390. player_car_init runs the whole chain for the player.
 */
#include "sim/car/car_object.h"

#include <algorithm>
#include <cstring>

#include "sim/car/car_float.h"
#include "sim/car/car_handicap.h"
#include "sim/car/car_library.h"
#include "sim/car/car_math.h"
#include "sim/car/car_params.h"
#include "sim/car/car_shapes.h"
#include "sim/car/car_sound.h"
#include "sim/car/powertrain.h"
#include "sim/car/wheel_contact.h"
#include "sim/course/course_geometry.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_init.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace {

using namespace carf;

// Default time step of one 60th. In a car, car_setup later writes the real frame time over it at
// 0x698, 0x6D0, 0x720, 0x73C and 0x768.
constexpr Mf kStep60 = 0.016666668f;
constexpr int64_t kGridTable = 0x58320;
constexpr int64_t kRampCorners = 0x674E0;

// Integrator words {time step, rate, factor, inverse}.
void integrator_head(Obj at) {
    put(at, 0, kStep60);
    put(at, 4, 1.0f);
    put(at, 8, 1.0f);
    put(at, 12, 1.0f);
}

// Clears three floats of a 16-byte row; the fourth word keeps its contents.
void zero_rows3(Obj at) { at.clear(0, 12); }

// Clears the listed fields alone. Words between them, such as 0x20 and 0xAC, keep what the memory
// held.
void attitude_zero(Obj A) {
    for (int off : {0x14, 0x24, 0x34, 0x44, 0xB0, 0xC0, 0xD0}) zero_rows3(A.at(off));
    for (int i = 0; i < 12; ++i) zero_rows3(A.at(0xE0 + 16 * i));
    A.clear(0x54, 0x6C - 0x54);
    A.clear(0x70, 0xAC - 0x70);
    A.clear(0x1A0, 0x1D8 - 0x1A0);
    A.clear(0x1FC, 0x20C - 0x1FC);
    A.set_i16(0x6C, 0);
    A.set_i16(0x238, 0);
}

// The pitch and roll angles of the attitude axis objects from the body matrix.
void copy_attitude_angles(Obj car) {
    // The matrix at 0x48C is attitude block + 0x14, so attitude_place must have copied the pose
    // there first. Of the three angles, a[1] is not used.
    int16_t a[3];
    mat_to_angles(a, car.as<float>(0x48C));
    car.set_i16(0x6A8, a[2]);
    car.set_i16(0x6E0, a[0]);
    put(car, 0x6AC, 0.0f);
    put(car, 0x6B4, 0.0f);
    put(car, 0x6E4, 0.0f);
    put(car, 0x6EC, 0.0f);
}


}  // namespace

// In the car this block starts at 0x478, so 0x220 here is the car's 0x698 and 0x258 is 0x6D0, the
// two axis parts that car_setup fills.
void attitude_construct(Obj A) {
    attitude_zero(A);
    put(A, 0x220, kStep60);
    put(A, 0x224, 1.0f);
    put(A, 0x228, 1.0f);
    put(A, 0x22C, 1.0f);
    A.set_i16(0x230, 0);
    put(A, 0x234, 0.0f);
    put(A, 0x23C, 0.0f);
    integrator_head(A.at(0x258));
    A.set_i16(0x268, 0);
    put(A, 0x26C, 0.0f);
    A.set_i16(0x270, 0);
    put(A, 0x274, 0.0f);
}

// Leaves the step and factor words at 0x220 and 0x258 unset, unlike attitude_construct.
void attitude_base_construct(Obj A) { attitude_zero(A); }

void motion_construct(Obj M) {
    integrator_head(M);
    M.clear(0x10, 0x2C - 0x10);
}

// Four records 0x60 apart. In the car they span 0x788 to 0x907, which ends just before the route
// pointer at 0x910.
void tracker_construct(Obj T) {
    for (int r = 0; r < 4; ++r) {
        const Obj p = T.at(0x60 * r);
        put(p, 0x00, -1.0f);
        p.clear(0x04, 12);
        put(p, 0x10, -1.0f);
        p.clear(0x14, 0x38 - 0x14);
        put(p, 0x38, -1.0f);
        p.clear(0x3C, 12);
    }
}

// Has to run before car_setup: the integrator heads written here put 1.0 at 0x72C and 0x748, where
// set-up stores the inverse of the body value.
void car_construct(Obj c) {
    shape_construct(c.at(0xC0));
    c.set_i16(0x380, 0);
    attitude_construct(c.at(0x478));
    integrator_head(c.at(0x720));
    c.clear(0x730, 12);
    motion_construct(c.at(0x73C));
    integrator_head(c.at(0x768));
    c.clear(0x778, 12);
    tracker_construct(c.at(0x788));
    c.clear(0x978, 8);
    c.set_i16(0x980, 0);
    c.clear(0x938, 8);
    c.clear(0x940, 16);
    c.clear(0x9A0, 0x30);
    put(c, 0x9E8, 0.0f);
    put(c, 0x9EC, 1.0f);
    c.clear(0x9F0, 16);
    // The eight rows are two 4x4 matrices, the pose at 0xA04 and its transpose at 0xA44, which
    // car_place_at_start fills.
    for (int r = 0; r < 8; ++r) zero_rows3(c.at(0xA04 + 16 * r));
    c.set_i16(0xA8C, 0);
    c.clear(0xA94, 0xADC - 0xA94);
    c.set_i16(0xB00, 0);
    c.clear(0xB0C, 0xB1E - 0xB0C);
    c.clear(0xB4C, 0x24);
    c.clear(0xB74, 0x24);
    c.clear(0xB9C, 0x24);
    c.clear(0xBC4, 8);
    c.clear(0xC5C, 0xC8C - 0xC5C);
    for (int i = 0; i < 6; ++i) c.clear(0xCB0 + 0x14 * i, 12);
    for (int j = 0; j < 7; ++j) c.clear(0xD2C + 0x18 * j, 12);
    c.clear(0xE10, 0x18);
}

// Expresses the rates relative to s0, so s0 and s1 must not be zero. With s0 = 2, s1 = 1 and s2 =
// 4, the word at 0x04 becomes 4, 0x08 becomes 0.25 and 0x0C its inverse, 4. The first result ends
// up at 0x98 in the car and converts between internal and road speed.
void suspension_params(Obj out, Obj s, Obj o) {
    const Mf s0 = f32(s, 0), s1 = f32(s, 4), s2 = f32(s, 8), s3 = f32(s, 12), s4 = f32(s, 16);
    const Mf o0 = f32(o, 0), o1 = f32(o, 4), o3 = f32(o, 12);
    put(out, 0x00, (o0 * o1) * s0);
    put(out, 0x04, (s2 * s2) / (s0 * s0));
    const Mf out2 = (s1 * s1) / (s0 * s0);
    put(out, 0x08, out2);
    put(out, 0x0C, 1.0f / out2);
    put(out, 0x10, 1.0f / (s0 * s0));
    put(out, 0x14, s0 * o1);
    put(out, 0x18, s0 * o1);
    put(out, 0x1C, s3 * o1);
    put(out, 0x20, s4 * o3);
    put(out, 0x24, s4 * o3);
}

// Keeps pointers to the record and its rows but reads the row count once, so the record must be
// complete before this call. Entries past the count are left untouched.
void handicap_block_init(Obj H, Obj R, int32_t n) {
    // Three entries fit the block; a record claiming more rows keeps to them.
    const int32_t rows = std::min(R.i32(0x10C), 3);
    H.set_ptr(0x00, R);
    for (int32_t k = 0; k < rows; ++k) {
        // Entry 2 starts at 0x38 and ends at 0x50, the word that holds n; an entry 3 would lie on
        // top of it.
        const Obj e = H.at(0x08 + 24 * k);
        e.set_ptr(0, R.at(4 + 88 * k));
        put(e, 8, 0.0f);
        e.set_i32(12, 2);
        e.set_i32(16, 0);
    }
    put(H, 0x6C, 0.0f);
    H.set_i32(0x50, n);
    put(H, 0x54, 0.0f);
    put(H, 0x58, 1.0f);
    put(H, 0x5C, 1.0f);
    put(H, 0x60, 1.0f);
    // This is 0x304 in the car, a divisor of the start velocity, so it has to begin at 1 and not
    // 0.
    put(H, 0x64, 1.0f);
    H.set_i32(0x68, 0);
}

// Takes copies of the pose, so it must be called again whenever the caller's matrix or position
// changes. m needs 64 readable bytes. Both position slots receive the same point, and the state
// after them is cleared.
void attitude_place(Obj A, Obj m, Obj p) {
    std::memmove(A.data() + 0x54, p.data(), 12);
    std::memmove(A.data() + 0x60, p.data(), 12);
    std::memmove(A.data() + 0x14, m.data(), 64);
    A.set_i16(0x6C, 0);
    A.clear(0x70, 0xA0 - 0x70);
    A.clear(0x1A0, 0x20F - 0x1A0);
}

// Bytes 0x3D to 0x3F are skipped and keep their contents.
void car_effect_default(uint8_t* E) {
    std::memset(E, 0, 0x3D);
    std::memset(E + 0x40, 0, 0xD5 - 0x40);
}

void car_setup(Obj c, int16_t slot, uint8_t ghost, Obj params, Obj route, int32_t hits_aligned, int32_t cap_mode,
               uint8_t walls_off, Obj image, float frame_time) {
    // params points 0x30 into the block; stepping back makes the offsets below equal to those
    // build_car_params writes.
    const Obj P = params.at(-0x30);
    // 1.
    c.set_i32(0x00, 0);
    c.set_i32(0x30, hits_aligned);
    c.set_i32(0x34, cap_mode);
    c.set_u8(0xADC, walls_off);
    c.set_i32(0x38, slot);
    c.set_i32(0x3C, P.i32(0xA0));
    c.set_u8(0x40, ghost);
    for (int i = 0; i < 4; ++i) c.set_u32(0x44 + 4 * i, P.u32(0x30 + 4 * i));
    c.set_ptr(0x58, P.at(0x40));
    c.set_ptr(0x60, P.at(0x1D8));
    c.set_i32(0x68, P.i8(0xA5));
    c.set_i32(0x6C, P.i32(0xB0));
    c.set_i32(0x70, P.i32(0xB4));
    put(c, 0x74, f32(P, 0xC8));
    put(c, 0x78, clamp01(f32(P, 0xCC)));
    put(c, 0x7C, f32(P, 0xD0));
    put(c, 0x80, clamp01(f32(P, 0xD4)));
    put(c, 0x84, clamp01(f32(P, 0xD8)));
    const Mf cam = f32(P, 0xB8) + 5000.0f;
    put(c, 0x88, cam);
    // With both car offsets at 0, cam is 5000, the product is about 400, and the result about
    // 1800.
    put(c, 0x8C, ((cam * 0.0002f) * 400.0f) + (f32(P, 0xBC) + 1400.0f));
    put(c, 0x90, f32(P, 0xC0) + 800.0f);
    put(c, 0x94, f32(P, 0xC4));
    // 2, 3, 4.
    suspension_params(c.at(0x98), P.at(0x834), P.at(0x40));
    // Copies the slot at 0x38 and the car id at 0x3C in one go, so both must be stored already.
    c.set_u64(0x170, c.u64(0x38));
    c.set_ptr(0x168, P.at(0x50));
    handicap_block_init(c.at(0x2A0), P.at(0x6E8), 1);
    // 5.
    c.set_ptr(0x318, P.at(0x1BC));
    c.set_ptr(0x310, P.at(0x1B0));
    c.set_ptr(0x320, P.at(0x224));
    c.set_ptr(0x328, P.at(0x330));
    c.set_ptr(0x330, P.at(0x210));
    c.set_u32(0x338, 0);
    put(c, 0x350, f32(P, 0x5F4));
    put(c, 0x354, f32(P, 0x5F8));
    c.set_ptr(0x340, P.at(0x43C));
    c.set_ptr(0x348, P.at(0x518));
    // 6. Powertrain.
    c.set_ptr(0x358, P.at(0xDC));
    c.set_u8(0x360, 0);
    c.clear(0x364, 8);
    c.set_ptr(0x370, P.at(0x1A8));
    put(c, 0x37C, 1.0f);
    put(c, 0x378, frame_time);
    c.set_i16(0x380, 0);
    c.clear(0x384, 8);
    put(c, 0x398, frame_time);
    c.set_i32(0x3A0, P.u8(0xA4));
    c.set_ptr(0x390, P.at(0x178));
    put(c, 0x39C, 1.0f);
    c.set_i32(0x3A8, 1);
    c.set_i32(0x3AC, 1);
    c.set_i32(0x3A4, 4);
    c.set_u8(0x3E8, 0);
    // The call receives only the powertrain block, so the pointers and step values in it must be
    // in place beforehand.
    powertrain_thresholds(c.at(0x358));
    c.set_ptr(0x3F0, P.at(0x1C8));
    // 7. Attitude block.
    c.set_ptr(0x478, P.at(0x1D8));
    c.set_u32(0x488, P.u32(0x1A8));
    c.set_u64(0x480, P.u64(0x21C));
    c.set_ptr(0x688, P.at(0x600));
    c.set_u64(0x690, P.u64(0x608));
    put(c, 0x698, frame_time);
    put(c, 0x69C, 1.0f);
    put(c, 0x6A0, 1.0f);
    put(c, 0x6A4, 1.0f);
    c.set_i16(0x6A8, 0);
    put(c, 0x6AC, 0.0f);
    c.clear(0x6B4, 8);
    c.set_ptr(0x6C0, P.at(0x600));
    c.set_u64(0x6C8, P.u64(0x608));
    put(c, 0x6D0, frame_time);
    put(c, 0x6D4, 1.0f);
    put(c, 0x6D8, 1.0f);
    put(c, 0x6DC, 1.0f);
    c.set_i16(0x6E0, 0);
    put(c, 0x6E4, 0.0f);
    c.clear(0x6EC, 8);
    // 8. Handling pointers.
    c.set_ptr(0x08, P.at(0x650));
    c.set_ptr(0x10, P.at(0x65C));
    c.set_ptr(0x6F8, P.at(0x670));
    c.set_ptr(0x700, P.at(0x690));
    c.set_ptr(0x708, P.at(0x6A0));
    c.set_ptr(0x710, P.at(0x6B0));
    c.set_ptr(0x718, P.at(0x6D0));
    c.set_ptr(0x18, P.at(0x620));
    c.set_ptr(0x20, P.at(0x638));
    c.set_ptr(0x28, P.at(0x648));
    // 9. Integrators.
    const Mf o0 = f32(P, 0x40), o1 = f32(P, 0x44), o2 = f32(P, 0x48), o3 = f32(P, 0x4C);
    // Divisor of two integrators below, so it must not be zero.
    const Mf m = f32(P, 0x1D8 + 0x14);
    put(c, 0x724, o3);
    put(c, 0x728, o2);
    put(c, 0x730, 0.0f);
    put(c, 0x734, 0.0f);
    put(c, 0x720, frame_time);
    put(c, 0x72C, 1.0f / m);
    // The product with 0 is written out because it keeps the sign and any NaN of the factors,
    // which a plain 0 would lose.
    put(c, 0x738, (o2 * (o3 * frame_time)) * 0.0f);
    put(c, 0x740, o1);
    put(c, 0x744, o0);
    put(c, 0x73C, frame_time);
    put(c, 0x748, 1.0f / m);
    c.clear(0x750, 8);
    const Mf moved = (o0 * (o1 * frame_time)) * 0.0f;
    put(c, 0x758, moved);
    put(c, 0x75C, moved);
    c.clear(0x760, 8);
    put(c, 0x74C, 0.0f);
    put(c, 0x76C, o1);
    put(c, 0x768, frame_time);
    put(c, 0x770, o0);
    put(c, 0x774, 1.0f);
    put(c, 0x778, 0.0f);
    put(c, 0x780, 0.0f);
    put(c, 0x77C, moved);
    c.set_ptr(0x910, route);
    // 10. Effects, camera shake, sound block, pulse timer.
    c.clear(0xBE8, 8);
    c.set_ptr(0xBE0, P.at(0x848));
    sound_setup(c, params, image);
    c.set_u32(0x464, 0x3F28F5C2u);
    c.clear(0x468, 8);
    c.set_u8(0x470, 0);
    c.set_u8(0x471, 0);
    // 11. Feel weights.
    const int32_t Pt = P.i32(0xB0), Ht = P.i32(0xB4);
    const Mf k = 0.071428575f;
    // Each branch below writes three of the six weights, so all six are cleared first.
    c.clear(0xDE0, 0xDF8 - 0xDE0);
    if (Pt + Ht > 20) {
        // k is 1/14. Since build_car_params holds Pt + Ht to 34, a + b stays at about 1 or less:
        // 17 and 17 give 0.5, 0.5 and a remainder of about 0, while 12 and 9 give 0.143, 0 and
        // 0.857.
        const Mf a = clamp01(static_cast<float>(Pt - 10) * k), b = clamp01(static_cast<float>(Ht - 10) * k);
        put(c, 0xDE0, a);
        put(c, 0xDE4, b);
        put(c, 0xDE8, (1.0f - a) - b);
    } else {
        const Mf a = clamp01(static_cast<float>(Pt) * 0.1f), b = clamp01(static_cast<float>(Ht) * 0.1f);
        // The three weights written add up to 1 in either branch: 8 and 4 points give 0.8 at
        // 0xDE8, 0.6 at 0xDF4 and -0.4 at 0xDF0.
        if (a > b) {
            put(c, 0xDE8, a);
            put(c, 0xDF4, 1.0f - b);
            put(c, 0xDF0, b - a);
        } else {
            put(c, 0xDE8, b);
            put(c, 0xDF4, 1.0f - a);
            put(c, 0xDEC, a - b);
        }
    }
    c.clear(0xE04, 12);
    // The floor of 13 points keeps x and y at 3/14, about 0.214, or more, even for an untuned car.
    const Mf x = mmin(itof(std::max(Pt, 13) - 10) * k, 1.0f);
    const Mf y = mmin(itof(std::max(Ht, 13) - 10) * k, 1.0f);
    put(c, 0xDF8, x);
    put(c, 0xDFC, y);
    put(c, 0xE00, (1.0f - x) - y);
}

void start_grid(float* out, Obj image, int32_t mode, int32_t a, int32_t b, int32_t n, int32_t p, int32_t q,
                int32_t F, int32_t c, int32_t G, int32_t car_id, const GridEnv& grid) {
    const ModuleView img(image);
    // A car id outside the table, or a record that does not fit in the image, leaves L at 0 and
    // the start distance without the car's own part.
    const Obj record = car_id >= 0 && car_id < 147 ? img.target(0x28C900 + 8 * static_cast<int64_t>(car_id), 80)
                                                   : Obj();
    const Mf L = record ? f32(record, 0x28) : 0.0f;
    const int64_t R = kRampCorners + 32 * static_cast<int64_t>(G);
    const Mf R0 = img.f32(R), R1 = img.f32(R + 4), R2 = img.f32(R + 8), R3 = img.f32(R + 12);
    // Describes a straight line from B to A across 3600 units, with slope w. B + w * 1800 is its
    // middle: B = 1000 and A = 4600 give w = 1 and 2800.
    const Mf B = R2 + R0, A = R3 + R1, w = (A - B) / 3600.0f;
    if (mode == 3) {
        SeriesRecord series;
        // The callback fills the record for a and b before it is read. The speed comes from it
        // too, and a nonzero float at 0x10 overrides the table's lateral position with 0.
        grid.g_series(grid.world, series.obj(), a, b);
        out[2] = series.obj().f32(0x24);
        const int64_t e = kGridTable + 32 * static_cast<int64_t>(n);
        out[0] = img.f32(e);
        out[1] = img.f32(e + 4);
        if (series.obj().f32(0x10) != 0.0f) out[1] = 0.0f;
    } else if (mode == 4 || mode == 8) {
        // p steps by 32 bytes and q by 8: p = 1, q = 2 reads x at 0x583D0 and y four bytes on.
        const int64_t e = kGridTable + 32 * static_cast<int64_t>(p) + 8 * static_cast<int64_t>(q);
        const Mf x = img.f32(e + 0x80), y = img.f32(e + 0x84);
        out[1] = y.v;
        out[2] = kStartSpeed;
        // The w * y term shifts a car along with its lateral position, so cars side by side follow
        // the slant of the line.
        out[0] = ((L + 2400.0f) + (((w * y) + (B + w * 1800.0f)) + x)).v;
    } else if (mode == 6) {
        const int64_t e = kGridTable + 8 * static_cast<int64_t>(F);
        out[1] = img.f32(e + 0x184);
        out[2] = kStartSpeed;
        // Lane 0 starts from the sum B and any other lane from A, with no interpolation between
        // them.
        out[0] = ((F == 0 ? R2 + R0 : R3 + R1) + ((L + 2400.0f) + img.f32(e + 0x180))).v;
    } else if (mode == 7) {
        const int64_t e = kGridTable + 32 * static_cast<int64_t>(c);
        const Mf y = img.f32(e + 0x104);
        out[1] = y.v;
        out[2] = kStartSpeed;
        out[0] = ((L + 2400.0f) + (img.f32(e + 0x100) + ((y * w) + (B + w * 1800.0f)))).v;
    } else {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = kStartSpeed;
    }
}

// Needs a car that has been through car_setup. The steps build on each other: heading, pose,
// attitude block, road frame, velocity, and then the values derived from speed.
void car_place_at_start(Obj c, Obj record, float speed, const StartEnv& start) {
    // 1, 2, 3.
    start.s_tracker(start.world, c.at(0x788), record);
    // Flipping the top bit turns the 16-bit heading by half its range: 0x0000 becomes -32768 and
    // 0x4000 becomes -16384. The car then drives along its negative third axis.
    const Mf a = itof(static_cast<int16_t>(c.u16(0x980) ^ 0x8000u)) * fp::kUnitsToRad;
    const Mf s = sinm(a), co = cosm(a);
    const Mf rows[3][3] = {{co, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, co}};
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) put(c, 0xA04 + 16 * r + 4 * i, rows[r][i]);
    c.clear(0xA34, 12);
    // The transpose undoes the rotation at 0xA04; its last row is all zero, so it carries no
    // position.
    const Mf trans[4][4] = {{co, 0.0f, s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-s, 0.0f, co, 0.0f}, {}};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i) put(c, 0xA44 + 16 * r + 4 * i, trans[r][i]);
    // 4, 5.
    put(c, 0x9E8, 0.0f);
    put(c, 0x9EC, 1.0f);
    put(c, 0x9F0, 0.0f);
    put(c, 0x9F4, f32(c, 0x94C));
    put(c, 0x9F8, f32(c, 0x96C));
    put(c, 0x9FC, f32(c, 0x948));
    put(c, 0xA00, 0.0f);
    const Mf r = f32(c.ptr(0x60), 0x10);
    // The road point is lifted by the ride height in the body record, in the second coordinate
    // alone.
    const Mf pos[3] = {f32(c, 0x94C) + r * 0.0f, f32(c, 0x96C) + r, f32(c, 0x948) + r * 0.0f};
    for (int i = 0; i < 3; ++i) {
        put(c, 0xA94 + 4 * i, pos[i]);
        put(c, 0xAA0 + 4 * i, pos[i]);
    }
    c.clear(0xAAC, 12);
    // 6, 7.
    attitude_place(c.at(0x478), c.at(0xA04), c.at(0xA94));
    copy_attitude_angles(c);
    ExecEnv env{};
    env.user = start.world;
    env.road_to_world = start.s_r2w;
    road_frame(c, env);
    // 8.
    const Mf vz = -speed / (f32(c, 0x304) * f32(c, 0x98));
    put(c, 0xAD0, 0.0f);
    put(c, 0xAD4, 0.0f);
    put(c, 0xAD8, vz);
    for (int i = 0; i < 3; ++i) {
        // Carries the local velocity (0, 0, vz) through the matrix rows into world axes.
        const Mf v = f32(c, 0xA34 + 4 * i) +
                        ((f32(c, 0xA04 + 4 * i) * 0.0f + f32(c, 0xA14 + 4 * i) * 0.0f) + f32(c, 0xA24 + 4 * i) * vz);
        put(c, 0xAAC + 4 * i, v);
        put(c, 0xAB8 + 4 * i, v);
    }
    c.clear(0xAC4, 12);
    put(c, 0xA88, 0.0f);
    put(c, 0xA90, 0.0f);
    // 9.
    attitude_place(c.at(0x478), c.at(0xA04), c.at(0xA94));
    copy_attitude_angles(c);
    // 10.
    const Mf u = msqrt(f32(c, 0xAD0) * f32(c, 0xAD0) + f32(c, 0xAD8) * f32(c, 0xAD8));
    put(c, 0xAE4, u);
    const Mf sp = u * f32(c, 0x98);
    put(c, 0xAE8, sp);
    // The ramps reach 1 at about 18055.6 and 1944.4, or 65 and 7 km/h on the scale where 33333.332
    // is 120, so both are full at the usual start speed.
    put(c, 0xAF0, clamp01(sp * 5.538462e-5f));
    put(c, 0xAF4, clamp01(sp * 0.00051428576f));
    // 11.
    put(c, 0x730, 0.0f);
    put(c, 0x734, 0.0f);
    put(c, 0x738, ((f32(c, 0x724) * f32(c, 0x720)) * f32(c, 0x728)) * 0.0f);
    // The integrator starts from the local velocity, so the car is already rolling at the first
    // step.
    put(c, 0x750, f32(c, 0xAD8));
    put(c, 0x754, f32(c, 0xAD0));
    const Mf k = (f32(c, 0x740) * f32(c, 0x73C)) * f32(c, 0x744);
    put(c, 0x758, f32(c, 0xAD8) * k);
    put(c, 0x75C, f32(c, 0xAD0) * k);
    c.clear(0x760, 8);
    put(c, 0x74C, u);
    put(c, 0x778, 0.0f);
    put(c, 0x780, 0.0f);
    put(c, 0x77C, ((f32(c, 0x76C) * f32(c, 0x768)) * f32(c, 0x770)) * 0.0f);
    // 12. Powertrain at the start speed.
    const Mf R = f32(c.ptr(0x370), 0);
    const Obj q = c.ptr(0x390);
    put(c, 0x384, u / R);
    put(c, 0x388, u / R);
    c.set_i16(0x380, 0);
    const int32_t n = gear_count(q);
    int32_t g = n;
    // Picks the first gear whose limit is strictly above u, or the top gear if none is. Limits 10,
    // 20, 30 with u = 20 give gear 3. The limits start at 0x3B0, because 0x3AC holds the gear
    // number.
    for (int32_t i = 1; i <= n; ++i)
        if (f32(c, 0x3AC + 4 * i) > u) {
            g = i;
            break;
        }
    c.set_i32(0x3A8, g);
    c.set_i32(0x3AC, g);
    c.set_i32(0x3A4, 4);
    c.set_u8(0x360, 0);
    // Without any gear the ratio is 0, which avoids reading the float before the table.
    const Mf ratio = g >= 1 ? f32(q, 4 * (g - 1)) * f32(q, 32) : 0.0f;
    const Mf w = (u * ratio) / R;
    put(c, 0x364, w);
    put(c, 0x368, w);
    // 13.
    put(c, 0xAE0, 0.0f);
    put(c, 0xAEC, 1.0f);
    put(c, 0xAF8, 0.0f);
    // Reads the matrix and position copies in the attitude block, so it has to follow the second
    // attitude_place.
    shape_init(c.at(0xC0), c.at(0x48C), c.at(0x4CC));
    c.set_u8(0xADD, 0);
    put(c, 0xAFC, 0.0f);
    c.clear(0xBC4, 0xBE0 - 0xBC4);
    // The same defaults as handicap_block_init writes at block + 0x54 and on, so placement starts
    // from neutral factors.
    put(c, 0x2F4, 0.0f);
    put(c, 0x2F8, 1.0f);
    put(c, 0x2FC, 1.0f);
    put(c, 0x300, 1.0f);
    put(c, 0x304, 1.0f);
    c.clear(0x308, 8);
    // 14.
    c.set_i16(0xB00, 0);
    c.set_u8(0xB02, 1);
    put(c, 0xB04, 0.0f);
    put(c, 0xB08, f32(c.ptr(0x60), 0x14) * f32(c, 0x4C));
}

Obj player_car_init(Obj car, Obj block, const CarLibrary& library, const PlayerCarInit& init, const GridEnv& grid,
                    const StartEnv& start, float* out) {
    const Obj cfg = init.config;
    const Obj image = library.dll ? library.dll->base() : Obj();
    // 1.
    car_construct(car);
    const Obj P = build_car_params_from_config(block, library, cfg);
    // Belongs between the two neighbours: build_car_params writes the default record that this
    // replaces, and car_setup reads the row count from the result.
    player_handicap_from_config(P, image, cfg, CarLibrary::area_course(image, cfg.i32(0x454)), init.peers,
                                init.opponent != 0);
    // 2.
    const int32_t h = cfg.i32(0x70) & 31;
    const bool battle = h == 4 || h == 8;
    // 3.
    alignas(8) uint8_t rec[32] = {};
    const Obj record(static_cast<void*>(rec));
    if (init.carry) {
        // Carrying on reuses the stored start record as it is. The lateral position in out[1] is
        // that record's + 0x18, hence 0x20 + 0x18 = 0x38.
        std::memcpy(rec, init.carry.data() + 0x20, 32);
        out[0] = 0.0f;
        out[1] = init.carry.f32(0x38);
        out[2] = init.carry.f32(0xA0);
    } else {
        const int32_t p = battle ? cfg.i32(0x108) : 0;
        const int32_t q = battle ? cfg.i32(0x100) : 0;
        const int32_t G = battle ? cfg.i32(0xF4) : h == 6 ? cfg.i32(0x1B4) : h == 7 ? cfg.i32(0x30C) : 0;
        start_grid(out, image, cfg.i32(0x70), cfg.i32(0x74), cfg.i32(0x7C), cfg.i32(0x80), p, q, init.lane,
                   init.phantoms, G, cfg.i32(0x00), grid);
        record.set_ptr(0x08, init.area);
        // The record gets the grid position plus the offsets of the start and the config, while
        // out keeps the bare grid values for the caller.
        put(record, 0x10, out[0] + init.start);
        put(record, 0x18, out[1] + f32(cfg, 0x460));
    }
    // 4, 5.
    const uint8_t walls_off = h < 2 ? 1 : cfg.u8(0x36);
    car_setup(car, 0, 0, P, init.processor, h == 6 ? 1 : 0, (battle || h == 6) ? 1 : 0, walls_off, image,
              init.frame_time);
    car_place_at_start(car, record, out[2], start);
    return P;
}

}  // namespace vl::sim
