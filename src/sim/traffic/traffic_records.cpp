#include "sim/traffic/traffic_records.h"

#include <cstring>
#include <string>

#include "sim/car/car_math.h"
#include "sim/course/course_float.h"
#include "sim/course/course_geometry.h"
#include "sim/frame/obj_float.h"
#include "sim/traffic/traffic_object.h"

namespace vl::sim {

namespace {

using namespace tslot;

// The half turn about the vertical axis that every display matrix is turned by.
constexpr float kHalfTurn[16] = {-1.0f, 0.0f, -8.742278e-8f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 8.742278e-8f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
constexpr float kCenti = 0.01f;

using objf::f32;
using objf::put;

void matrix_slot(Obj o, int at, const float* turned, Obj s, int position) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) o.set_f32(at + 16 * r + 4 * c, turned[4 * r + c]);
        o.set_f32(at + 16 * r + 12, 0.0f);
    }
    for (int c = 0; c < 3; ++c) put(o, at + 48 + 4 * c, f32(s, position + 4 * c) * kCenti);
    o.set_f32(at + 60, 1.0f);
}

}  // namespace

void traffic_record(Obj T, Obj out) {
    // At most twelve records: 0x78 + 12 x 68 bytes stay well inside the 64 KiB link buffer. More than six run
    // over the block's car record at +0x210, as the module's do; that only matters when partners read the
    // block, so a race with partners and more slots than entries is refused.
    const int32_t n = traffic_slot_count(T);
    if (n > kLinkTrafficEntries && T.i32(traffic_f::kPartners) != 0)
        traffic_refuse(std::to_string(n) + " slots for the link block's six traffic entries");
    for (int32_t i = 0; i < n; ++i) {
        const Obj r = out.at(kTrafficLinkRecordBytes * i);
        if (!traffic_active(T, i)) {
            r.set_i32(0x30, 0);
            continue;
        }
        const Obj s = traffic_slot(T, i);
        mat_to_angle_rec(r, s.as<const float>(kDispMatrix));
        std::memcpy(r.data() + 0x0C, s.data() + kDisp, 12);
        r.set_u16(0x18, s.u16(kWheelRoll));
        std::memcpy(r.data() + 0x1C, s.data() + kHeights, 16);
        r.set_i32(0x2C, s.i32(kModel));
        r.set_i32(0x30, s.i32(kSerial));
        r.set_i32(0x34, s.i32(kSound + 0x24));
        std::memcpy(r.data() + 0x38, s.data() + kVel, 12);
    }
}

void traffic_disp(Obj s, uint8_t* out) {
    const Obj o(static_cast<void*>(out));
    float turned[16] = {};
    mat_mul_rot(s.as<const float>(kDispMatrix), turned, kHalfTurn);
    o.set_i32(0x000, s.i32(kModel));
    o.set_u8(0x004, 1);
    matrix_slot(o, 0x008, turned, s, kDisp);
    const Obj g = s.ptr(kGeometry);
    if (!g) traffic_refuse("traffic car without its geometry block");
    const Mf roll = Mf(static_cast<float>(s.i16(kWheelRoll))) * fp::kUnitsToRad;
    const Mf spin = f32(s, kSpeed) / f32(g, 0x2C);
    for (int k = 0; k < 4; ++k) {
        matrix_slot(o, 0x048 + 64 * k, turned, s, kWheels + 12 * k);
        put(o, 0x148 + 4 * k, roll);
        put(o, 0x158 + 4 * k, spin);
    }
    // The brake lamp: lit while the drive brakes harder than 45 % of the force.
    o.set_u8(0x168, Mf(s.f32(kMotion + 0x24)) > f32(s, kForce) * 0.45f ? 1 : 0);
    o.set_u8(0x169, 0);
    o.set_u8(0x16A, 1);
}

void traffic_effect(Obj s, uint8_t* out) {
    std::memset(out, 0, 213);
    const Obj o(static_cast<void*>(out));
    const Obj g = s.ptr(kGeometry);
    if (!g) traffic_refuse("traffic car without its geometry block");
    const Mf radius = f32(g, 0x2C);
    static constexpr int kOrder[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) {
            const Mf centre = f32(s, kWheels + 12 * kOrder[i] + 4 * c);
            put(o, 12 * i + 4 * c, (centre - radius * f32(s, kFrame + 16 + 4 * c)) * kCenti);
        }
}

namespace traffic {

bool garbage_byte(uint32_t offset) {
    if (offset < traffic_f::kSlots || offset >= traffic_f::kDrive) return false;
    const uint32_t g = (offset - traffic_f::kSlots) % traffic_f::kSlotBytes;
    // The fourth columns of the transposed road frame and of the display matrix: never set by construction,
    // always written as 0 by the frame steps.
    for (const uint32_t w : {0x500u, 0x510u, 0x520u, 0x530u, 0x5DCu, 0x5ECu, 0x5FCu, 0x60Cu})
        if (g >= w && g < w + 4) return true;
    return false;
}

}  // namespace traffic

}  // namespace vl::sim
