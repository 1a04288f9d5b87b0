/*
 * Turns car objects, read by raw byte offset, into flat records for display, effects and sound,
 * and stores the sound listener in the world image. The display fillers for player, rival and
 * target share one writer and differ in their offset table, wheel spin and lamp. One getter looks
 * for a replay, a map runner and then the player car; another picks the opponent by game mode.
 * Both return false when there is no car to show, so callers must test the result before using a
 * record.
 */
#include "sim/rules/car_records.h"

#include <cstring>

#include "sim/car/car_math.h"
#include "sim/car/car_object.h"
#include "sim/frame/obj_float.h"
#include "sim/link/link_cars.h"
#include "sim/others/map_runner.h"
#include "sim/rules/rules_view.h"

namespace vl::sim {

namespace {

using namespace view_rva;
using namespace view;

// The half turn about the vertical axis that every record matrix is turned by.
constexpr float kHalfTurn[16] = {-1.0f, 0.0f, -8.742278e-8f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                 8.742278e-8f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
// Car positions are in millimetres, so 9000 (9 m) becomes 90 in the records.
constexpr float kCenti = 0.01f;

using objf::f32;
using objf::put;
Obj out_obj(uint8_t* out) { return Obj(static_cast<void*>(out)); }

// Where a layout reads a car's display fields.
struct DispLayout {
    int number, body, position, wheel_matrix[4], wheel_position[4], angle;
};
constexpr DispLayout kPlayer{0x3C, 0x48C, 0x4CC, {0x518, 0x558, 0x598, 0x5D8}, {0x4E8, 0x4F4, 0x500, 0x50C}, 0x618};
constexpr DispLayout kRival{0x04, 0x2E4, 0x324, {0x370, 0x3B0, 0x3F0, 0x430}, {0x340, 0x34C, 0x358, 0x364}, 0x470};
constexpr DispLayout kTarget{0xF4, 0x7AC, 0x7EC, {0x838, 0x878, 0x8B8, 0x8F8}, {0x808, 0x814, 0x820, 0x82C}, 0x938};

// A matrix slot: rows 0..2 of the turned car matrix, each with a 0, then the position in 100 mm units.
void matrix_slot(Obj o, int at, Obj car, int matrix, int position) {
    // Works on copies, so the car's own matrix stays unturned. Only the 3 by 3 part of the product
    // is used; the rest of it never reaches the record.
    float m[16], t[16];
    std::memcpy(m, car.data() + matrix, sizeof m);
    mat_mul_rot(m, t, kHalfTurn);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) o.set_f32(at + 16 * i + 4 * j, t[4 * i + j]);
        o.set_f32(at + 16 * i + 12, 0.0f);
    }
    for (int j = 0; j < 3; ++j) put(o, at + 48 + 4 * j, f32(car, position + 4 * j) * kCenti);
    o.set_f32(at + 60, 1.0f);
}

// Writes the body and then four wheels in 64-byte slots: wheel 3 starts at 0x108 and ends at
// 0x148, where the angles begin. All four wheels get the same spin. Byte 0x004 is set to 1 here,
// and get_my_car_disp replaces it afterwards.
void disp_common(Obj car, uint8_t* out, const DispLayout& L, Mf spin, uint8_t lamp, uint8_t flag) {
    const Obj o = out_obj(out);
    o.set_i32(0x000, car.i32(L.number));
    o.set_u8(0x004, 1);
    matrix_slot(o, 0x008, car, L.body, L.position);
    for (int k = 0; k < 4; ++k) {
        matrix_slot(o, 0x048 + 64 * k, car, L.wheel_matrix[k], L.wheel_position[k]);
        put(o, 0x148 + 4 * k, Mf(static_cast<float>(car.i16(L.angle + 2 * k))) * fp::kUnitsToRad);
        put(o, 0x158 + 4 * k, spin);
    }
    o.set_u8(0x168, lamp);
    o.set_u8(0x169, 0);
    o.set_u8(0x16A, flag);
}

Mf length3(Obj o, int at) {
    const Mf x = f32(o, at), y = f32(o, at + 4), z = f32(o, at + 8);
    return msqrt((x * x + y * y) + z * z);
}

// The four contact points P0..P3 at `at` in the record's order P1, P0, P3, P2, in 100 mm units.
void contact_points(Obj o, Obj car, int at) {
    static constexpr int kOrder[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) put(o, 12 * i + 4 * j, f32(car, at + 12 * kOrder[i] + 4 * j) * kCenti);
}

void copy_words(Obj o, int to, Obj src, int from, int n) {
    for (int i = 0; i < n; ++i) o.set_u32(to + 4 * i, src.u32(from + 4 * i));
}
void copy_centi(Obj o, int to, Obj src, int from, int n) {
    for (int i = 0; i < n; ++i) put(o, to + 4 * i, f32(src, from + 4 * i) * kCenti);
}

}  // namespace

void my_car_disp(Obj car, uint8_t* out) {
    const Mf spin = f32(car, 0xAE8) / f32(car, 0x488);
    // The lamp threshold is 0.77 when byte 0x40 is set and 0.2 when it is clear, so a value of 0.5
    // lights it only in the second case.
    const uint8_t lamp = f32(car, 0xB14) > (car.u8(0x40) ? Mf(0.77f) : Mf(0.2f)) ? 1 : 0;
    disp_common(car, out, kPlayer, spin, lamp, car.u8(0x471) == 0 ? 1 : 0);
}

void rival_car_disp(Obj car, uint8_t* out) {
    const Mf spin = f32(car, 0x900) / f32(car, 0x2E0);
    const uint8_t lamp = f32(car, 0x590) > f32(car, 0x14) * 0.35f ? 1 : 0;
    disp_common(car, out, kRival, spin, lamp, 1);
}

void target_disp(Obj car, uint8_t* out) {
    disp_common(car, out, kTarget, length3(car, 0xB00) / f32(car, 0x7A8), 0, 1);
}

void my_car_effect(Obj car, uint8_t* out) {
    const Obj o = out_obj(out);
    contact_points(o, car, 0x620);
    copy_words(o, 0x30, car, 0xAAC, 3);
    o.set_u8(0x3C, 0);
    // Pairs stored in the opposite order.
    static constexpr int kPairs[5][2] = {{0x40, 0xB20}, {0x48, 0xB28}, {0x58, 0xB30}, {0x68, 0xB38}, {0x78, 0xB40}};
    // A source pair (a, b) lands as (b, a): the word at 0xB20 goes to 0x44 and the one at 0xB24 to
    // 0x40.
    for (const auto& p : kPairs) {
        o.set_u32(p[0], car.u32(p[1] + 4));
        o.set_u32(p[0] + 4, car.u32(p[1]));
    }
    o.clear(0x50, 8);
    o.clear(0x60, 8);
    o.clear(0x70, 8);
    // Three 28-byte blocks start at 0x80, 0x9C and 0xB8, each a word and two scaled vectors. Their
    // sources are 0x28 apart, and the 12 bytes between the two source vectors are not copied.
    o.set_u32(0x80, car.u32(0xB70));
    copy_centi(o, 0x84, car, 0xB4C, 3);
    copy_centi(o, 0x90, car, 0xB64, 3);
    o.set_u32(0x9C, car.u32(0xB98));
    copy_centi(o, 0xA0, car, 0xB74, 3);
    copy_centi(o, 0xAC, car, 0xB8C, 3);
    o.set_u32(0xB8, car.u32(0xBC0));
    copy_centi(o, 0xBC, car, 0xB9C, 3);
    copy_centi(o, 0xC8, car, 0xBB4, 3);
    o.set_u8(0xD4, car.u8(0xB48));
}

void rival_car_effect(Obj car, uint8_t* out) {
    const Obj o = out_obj(out);
    // The defaults go in first, because the lines below replace some of them.
    car_effect_default(out);
    contact_points(o, car, 0x478);
    copy_words(o, 0x30, car, 0x8E8, 3);
    o.set_u8(0x3C, car.u8(0x93D));
}

void target_effect(Obj car, uint8_t* out) {
    const Obj o = out_obj(out);
    car_effect_default(out);
    contact_points(o, car, 0x940);
    const Mf L = length3(car, 0xB00);
    // A standing car has no direction of travel; skipping it avoids a division by zero and leaves
    // the defaults in place.
    if (L > 0.0f) {
        const Mf vX = f32(car, 0xB00), vY = f32(car, 0xB04), vZ = f32(car, 0xB08);
        // Divided by L, this is the cosine of the angle between the travel direction and the third
        // axis of the body matrix.
        const Mf along = (vX * f32(car, 0x7CC) + vY * f32(car, 0x7D0)) + vZ * f32(car, 0x7D4);
        // The value falls from 0.8 at a cosine of 0.93 or less to 0 at 0.99 and above; 0.96 gives
        // 0.4. The absolute value treats driving backwards like driving forwards.
        Mf c = (mabs(along / L) + -0.93f) * -13.333333f + 0.8f;
        c = c < 0.0f ? Mf(0.0f) : (c > 0.8f ? Mf(0.8f) : c);
        put(o, 0x58, c);
        put(o, 0x5C, c);
        o.clear(0x50, 8);
    }
}

bool get_my_car_disp(const World& w, uint8_t* disp, uint8_t* effect) {
    const Obj img = w.image;
    if (img.ptr(kReplayPath)) return false;
    if (const Obj runner = img.ptr(kMapRunner)) {
        if (effect) car_effect_default(effect);
        map_runner_disp(runner, disp);
        return true;
    }
    const Obj P = img.ptr(rva::kPlayerCar);
    if (!P) return false;
    my_car_disp(P, disp);
    const Obj o = out_obj(disp);
    // Replaces the 1 that my_car_disp wrote, so this must come after it.
    o.set_u8(0x004, img.i32(kToggle) != 0 ? 1 : 0);
    // At the goal the car is shown again after a moment, whatever the toggle.
    if (img.i32(kShowAtGoal) == 1 && f32(img, kTime8) > f32(img, rva::kFrameTime) * 1.5f) o.set_u8(0x004, 1);
    if (effect) my_car_effect(P, effect);
    return true;
}

bool get_rival_car_disp(const World& w, int32_t sub, uint8_t* disp, uint8_t* effect) {
    const Obj img = w.image;
    if (sub < 1 || sub > 3) return false;
    const int k = sub - 1;
    const auto show = [&](Obj car, void (*d)(Obj, uint8_t*), void (*e)(Obj, uint8_t*)) {
        if (!car) return false;
        d(car, disp);
        if (effect) e(car, effect);
        return true;
    };
    switch (emode(img)) {
        case 3: return show(triple(img, rva::kRivalCar1, k), rival_car_disp, rival_car_effect);
        case 4:
        case 8: {
            const Obj car = triple(img, rva::kLinkCar1, k);
            if (!car || !car.u8(8)) return false;
            link_car_disp(w, car, disp);
            if (effect) link_car_effect(car, effect);
            return true;
        }
        case 6:
            // This mode has a single opponent: the target car if it exists, else the first rival.
            if (sub != 1) return false;
            if (const Obj t = img.ptr(rva::kTargetCar)) return show(t, target_disp, target_effect);
            return show(triple(img, rva::kRivalCar1, 0), rival_car_disp, rival_car_effect);
        case 7: {
            const Obj g = triple(img, rva::kGhostCar1, k);
            // The ghost is tested before 8 is added, since an offset from null would no longer
            // look like null.
            return show(g ? g.at(8) : Obj(), my_car_disp, my_car_effect);
        }
        default: return false;
    }
}

// In the two arrays below, the scaled position moves ahead of its value words, and those words
// swap places. The vector at 0x78 is written twice, to 0x01C and 0x030.
void se_info_fill(Obj S, uint8_t* out) {
    const Obj o = out_obj(out);
    copy_centi(o, 0x000, S, 0x6C, 3);
    o.set_u32(0x00C, S.u32(0x00));
    o.set_u32(0x010, S.u32(0x9C));
    o.set_u32(0x014, S.u32(0xA0));
    for (int i = 0; i < 4; ++i) o.set_u8(0x018 + i, S.u8(0xA4 + i));
    copy_centi(o, 0x01C, S, 0x78, 3);
    o.set_u32(0x028, S.u32(0xAC));
    o.set_u32(0x02C, S.u32(0xA8));
    copy_centi(o, 0x030, S, 0x78, 3);
    o.set_u32(0x03C, S.u32(0xB4));
    o.set_u32(0x040, S.u32(0xB0));
    for (int i = 0; i < 6; ++i) {
        const int at = 0x44 + 0x14 * i;
        copy_centi(o, at, S, 0xC0 + 0x14 * i, 3);
        o.set_u32(at + 12, S.u32(0xBC + 0x14 * i));
        o.set_u32(at + 16, S.u32(0xB8 + 0x14 * i));
    }
    o.set_u32(0x0BC, S.u32(0x1C));
    // Seven 24-byte entries end exactly at 0x168. Bytes 13 to 15 of each one repeat the same three
    // source bytes from 0x121 on.
    for (int j = 0; j < 7; ++j) {
        const int at = 0xC0 + 0x18 * j;
        copy_centi(o, at, S, 0x13C + 0x18 * j, 3);
        o.set_u8(at + 12, S.u8(0x130 + 0x18 * j));
        for (int b = 0; b < 3; ++b) o.set_u8(at + 13 + b, S.u8(0x121 + b));
        o.set_u32(at + 16, S.u32(0x138 + 0x18 * j));
        o.set_u32(at + 20, S.u32(0x134 + 0x18 * j));
    }
    o.set_u32(0x168, S.u32(0x1D8));
    o.set_u32(0x16C, S.u32(0x1DC));
}

bool get_se_info_my_car(const World& w, uint8_t* out) {
    const Obj P = w.image.ptr(rva::kPlayerCar);
    if (!P) return false;
    alignas(8) uint8_t buf[kSeMyCarBytes] = {};
    se_info_fill(P.at(0xBF0), buf);
    std::memcpy(out, buf, sizeof buf);
    return true;
}

void listener_update(World& w, Obj position, Obj matrix, const float* velocity) {
    const Obj img = w.image;
    copy_words(img, rva::kListener, position, 0, 3);
    copy_words(img, kListenerMatrix, matrix, 0, 16);
    for (int i = 0; i < 3; ++i) {
        // Element (i, j) comes from (j, i): row 0, column 1 reads word 4 of the matrix. The fourth
        // column and last row become zero, corner included, so this copy can turn a vector but not
        // move it.
        for (int j = 0; j < 3; ++j) img.set_u32(kListenerTurn + 16 * i + 4 * j, matrix.u32(4 * (4 * j + i)));
        img.set_u32(kListenerTurn + 16 * i + 12, 0);
    }
    img.clear(kListenerTurn + 48, 16);
    std::memcpy(img.data() + kListenerVelocity, velocity, 12);
}

}  // namespace vl::sim
