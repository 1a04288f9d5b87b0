#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "rules_harness.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/others/map_runner.h"
#include "sim/rules/car_records.h"

using namespace vl::sim;
using namespace rules_test;

namespace {

constexpr float kTurn = 8.742278e-8f;

// Marks every word of [from, to) of an object with a value naming its offset, so that a copied word shows
// where it came from (as a float it is a tiny negative number, fine for the x 0.01 copies).
uint32_t mark(int off) { return 0x80000000u | static_cast<uint32_t>(off); }
void mark_words(Obj o, int from, int to) {
    for (int off = from; off < to; off += 4) o.set_u32(off, mark(off));
}
float centi(int off) { return bits_f(mark(off)) * 0.01f; }

// Rows of a 4x4 matrix at `at`: the first three rows, the last row left as it is.
void set_rows(Obj car, int at, const float (&m)[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) car.set_f32(at + 16 * i + 4 * j, m[i][j]);
}
constexpr float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr float kSwapXY[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};

// A matrix slot: the half turn times the car matrix, then the position in 100 mm units.
void expect_slot(Payload& p, int at, const float (&turned)[3][3], float x, float y, float z, const char* what) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(p.f(at + 16 * i + 4 * j), turned[i][j]) << what << " " << i << j;
        EXPECT_EQ(p.f(at + 16 * i + 12), 0.0f) << what;
    }
    EXPECT_FLOAT_EQ(p.f(at + 48), x) << what;
    EXPECT_FLOAT_EQ(p.f(at + 52), y) << what;
    EXPECT_FLOAT_EQ(p.f(at + 56), z) << what;
    EXPECT_EQ(p.f(at + 60), 1.0f) << what;
}
// The half turn applied to the identity and to the x/y swap (the turn multiplies from the left).
constexpr float kTurnedIdentity[3][3] = {{-1, 0, -kTurn}, {0, 1, 0}, {kTurn, 0, -1}};
constexpr float kTurnedSwap[3][3] = {{0, -1, -kTurn}, {1, 0, 0}, {0, kTurn, -1}};

// Where each layout keeps its display fields.
struct Layout {
    int number, body, position, wheel_matrix[4], wheel_position[4], angle;
};
constexpr Layout kPlayer{0x3C, 0x48C, 0x4CC, {0x518, 0x558, 0x598, 0x5D8}, {0x4E8, 0x4F4, 0x500, 0x50C}, 0x618};
constexpr Layout kRival{0x04, 0x2E4, 0x324, {0x370, 0x3B0, 0x3F0, 0x430}, {0x340, 0x34C, 0x358, 0x364}, 0x470};
constexpr Layout kTarget{0xF4, 0x7AC, 0x7EC, {0x838, 0x878, 0x8B8, 0x8F8}, {0x808, 0x814, 0x820, 0x82C}, 0x938};

void pose(Obj car, const Layout& L) {
    car.set_i32(L.number, 42);
    set_rows(car, L.body, kSwapXY);
    car.set_f32(L.position, 100.0f);
    car.set_f32(L.position + 4, 200.0f);
    car.set_f32(L.position + 8, -300.0f);
    const int16_t angles[4] = {16384, -16384, 0, -32768};
    for (int k = 0; k < 4; ++k) {
        set_rows(car, L.wheel_matrix[k], kIdentity);
        car.set_f32(L.wheel_position[k], 1000.0f * static_cast<float>(k));
        car.set_i16(L.angle + 2 * k, angles[k]);
    }
}

void expect_pose(Payload& p, float spin, uint8_t lamp, uint8_t flag) {
    EXPECT_EQ(p.i(0), 42);
    EXPECT_EQ(p.b[4], 1);
    expect_slot(p, 8, kTurnedSwap, 1.0f, 2.0f, -3.0f, "body");
    const float angles[4] = {16384.0f, -16384.0f, 0.0f, -32768.0f};
    for (int k = 0; k < 4; ++k) {
        expect_slot(p, 0x48 + 64 * k, kTurnedIdentity, 10.0f * static_cast<float>(k), 0.0f, 0.0f, "wheel");
        EXPECT_EQ(p.f(0x148 + 4 * k), angles[k] * fp::kUnitsToRad) << k;
        EXPECT_EQ(p.f(0x158 + 4 * k), spin) << k;
    }
    EXPECT_EQ(p.b[0x168], lamp);
    EXPECT_EQ(p.b[0x169], 0);
    EXPECT_EQ(p.b[0x16A], flag);
    EXPECT_TRUE(p.filled(5, 8));
    EXPECT_TRUE(p.filled(0x16B, 0x170));
}

TEST(CarRecords, DisplayRecordOfEachLayout) {
    Bench b(3);
    // Player: spin = speed / wheel radius; the brake lamp threshold depends on the byte +0x40.
    const Obj P = b.player;
    pose(P, kPlayer);
    P.set_f32(0xAE8, 3000.0f);
    P.set_f32(0x488, 300.0f);
    struct Lamp {
        uint8_t strong;
        float brake;
        uint8_t lamp;
    };
    for (const Lamp& l : {Lamp{0, 0.2f, 0}, Lamp{0, 0.25f, 1}, Lamp{1, 0.5f, 0}, Lamp{1, 0.77f, 0}, Lamp{1, 0.8f, 1}}) {
        P.set_u8(0x40, l.strong);
        P.set_f32(0xB14, l.brake);
        for (uint8_t hidden : {0, 1}) {
            P.set_u8(0x471, hidden);
            Payload p;
            my_car_disp(P, p.b);
            expect_pose(p, 10.0f, l.lamp, hidden ? 0 : 1);
        }
    }
    // Rival: spin from its own words, lamp against 0.35 of its +0x14, always flagged.
    const Obj R = b.alloc(kCarBytes);
    pose(R, kRival);
    R.set_f32(0x900, 500.0f);
    R.set_f32(0x2E0, 250.0f);
    R.set_f32(0x14, 2.0f);
    for (auto [brake, lamp] : {std::pair{0.7f, 0}, std::pair{0.71f, 1}}) {
        R.set_f32(0x590, brake);
        Payload p;
        rival_car_disp(R, p.b);
        expect_pose(p, 2.0f, lamp, 1);
    }
    // Target: spin from the length of its motion vector, never a lamp.
    const Obj T = b.alloc(kCarBytes);
    pose(T, kTarget);
    T.set_f32(0xB00, 300.0f);
    T.set_f32(0xB04, 0.0f);
    T.set_f32(0xB08, -400.0f);
    T.set_f32(0x7A8, 100.0f);
    Payload p;
    target_disp(T, p.b);
    expect_pose(p, 5.0f, 0, 1);
}

TEST(CarRecords, PlayerEffectRecord) {
    Bench b(3);
    const Obj P = b.player;
    mark_words(P, 0x620, 0x650);
    mark_words(P, 0xAAC, 0xAB8);
    mark_words(P, 0xB20, 0xBC4);
    P.set_u8(0xB48, 9);
    Payload p;
    my_car_effect(P, p.b);
    // Contact points in the order P1, P0, P3, P2.
    const int order[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(p.f(12 * i + 4 * j), centi(0x620 + 12 * order[i] + 4 * j)) << i << j;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(p.u(0x30 + 4 * j), mark(0xAAC + 4 * j));
    EXPECT_EQ(p.b[0x3C], 0);
    EXPECT_TRUE(p.filled(0x3D, 0x40));
    // Word copies (pairs swapped) and zeroed ranges.
    const std::pair<int, int> words[] = {{0x40, 0xB24}, {0x44, 0xB20}, {0x48, 0xB2C}, {0x4C, 0xB28}, {0x58, 0xB34},
                                         {0x5C, 0xB30}, {0x68, 0xB3C}, {0x6C, 0xB38}, {0x78, 0xB44}, {0x7C, 0xB40},
                                         {0x80, 0xB70}, {0x9C, 0xB98}, {0xB8, 0xBC0}};
    for (auto [to, from] : words) EXPECT_EQ(p.u(to), mark(from)) << std::hex << to;
    for (int at : {0x50, 0x54, 0x60, 0x64, 0x70, 0x74}) EXPECT_EQ(p.u(at), 0u) << std::hex << at;
    // Positions in 100 mm units.
    const std::pair<int, int> centis[] = {{0x84, 0xB4C}, {0x90, 0xB64}, {0xA0, 0xB74}, {0xAC, 0xB8C}, {0xBC, 0xB9C}, {0xC8, 0xBB4}};
    for (auto [to, from] : centis)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(p.f(to + 4 * j), centi(from + 4 * j)) << std::hex << to;
    EXPECT_EQ(p.b[0xD4], 9);
    EXPECT_TRUE(p.filled(0xD5, 0xD8));
}

TEST(CarRecords, RivalAndTargetEffectRecords) {
    Bench b(3);
    const Obj R = b.alloc(kCarBytes);
    mark_words(R, 0x478, 0x4A8);
    mark_words(R, 0x8E8, 0x8F4);
    R.set_u8(0x93D, 7);
    Payload p;
    rival_car_effect(R, p.b);
    const int order[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.f(12 * i), centi(0x478 + 12 * order[i])) << i;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(p.u(0x30 + 4 * j), mark(0x8E8 + 4 * j));
    EXPECT_EQ(p.b[0x3C], 7);
    EXPECT_TRUE(p.filled(0x3D, 0x40));
    for (int at = 0x40; at < 0xD5; ++at) EXPECT_EQ(p.b[at], 0) << std::hex << at;
    EXPECT_TRUE(p.filled(0xD5, 0xD8));

    // Target: the lean value from the motion vector against the car's axis, limited to 0..0.8.
    const Obj T = b.alloc(kCarBytes);
    mark_words(T, 0x940, 0x970);
    T.set_f32(0xB08, 1000.0f);
    struct Case {
        float axis_z, vz, want;
    };
    const float nan = bits_f(0x7FC00000u);
    const Case cases[] = {
        {0.96f, 1000.0f, 0.4f}, {1.0f, 1000.0f, 0.0f}, {0.9f, 1000.0f, 0.8f}, {-0.96f, 1000.0f, 0.4f},  // |cos|
        {0.96f, 0.0f, 0.0f},    {0.96f, nan, 0.0f},                                                    // no length
    };
    for (const Case& c : cases) {
        T.set_f32(0x7D4, c.axis_z);
        T.set_f32(0xB08, c.vz);
        Payload q;
        target_effect(T, q.b);
        EXPECT_EQ(q.f(0), centi(0x940 + 12));
        EXPECT_NEAR(q.f(0x58), c.want, 1e-5f) << c.axis_z << " " << c.vz;
        EXPECT_EQ(q.f(0x5C), q.f(0x58));
        EXPECT_EQ(q.u(0x50), 0u);
        EXPECT_EQ(q.u(0x54), 0u);
        EXPECT_EQ(q.u(0x30), 0u);  // the target has no velocity words here
        EXPECT_TRUE(q.filled(0xD5, 0xD8));
    }
}

// The cars of a race for the getters: the player, three rivals, a target car and ghosts.
struct Cars : Bench {
    Obj rival[3], ghost[3], target, link;
    explicit Cars(int mode) : Bench(mode) {
        pose(player, kPlayer);
        player.set_f32(0x488, 1.0f);
        for (int k = 0; k < 3; ++k) {
            rival[k] = alloc(kCarBytes);
            rival[k].set_i32(4, 10 + k);
            rival[k].set_f32(0x2E0, 1.0f);
            img.set_ptr(rva::kRivalCar1 + 8 * k, rival[k]);
            ghost[k] = alloc(kCarBytes + 8);
            ghost[k].at(8).set_i32(0x3C, 20 + k);
            ghost[k].at(8).set_f32(0x488, 1.0f);
            img.set_ptr(rva::kGhostCar1 + 8 * k, ghost[k]);
        }
        target = alloc(kCarBytes);
        target.set_i32(0xF4, 30);
        target.set_f32(0x7A8, 1.0f);
        link = alloc(kCarBytes);
    }
};

TEST(CarRecords, OpponentRecordsByGameMode) {
    struct Case {
        int mode, sub;
        bool target;
        int number;  // 0: false
    };
    const Case cases[] = {
        {3, 1, false, 10}, {3, 3, false, 12}, {3, 0, false, 0}, {3, 4, false, 0},
        {6, 1, true, 30},  {6, 1, false, 10}, {6, 2, false, 0}, {6, 3, true, 0},  // sub 2 and 3 never in mode 6
        {7, 1, false, 20}, {7, 3, false, 22},
        {2, 1, false, 0},  {5, 1, false, 0},  {0x23, 1, false, 0},                // the mode is a whole word here
        {4, 1, false, 0},  {8, 2, false, 0},                                      // link cars not present
    };
    for (const Case& c : cases) {
        Cars r(c.mode);
        if (c.target) r.img.set_ptr(rva::kTargetCar, r.target);
        Payload disp, effect;
        const bool shown = get_rival_car_disp(r.world(), c.sub, disp.b, effect.b);
        EXPECT_EQ(shown, c.number != 0) << c.mode << " " << c.sub;
        if (c.number) {
            EXPECT_EQ(disp.i(0), c.number) << c.mode << " " << c.sub;
            EXPECT_FALSE(effect.filled(0, 0x30));
        } else {
            EXPECT_TRUE(disp.filled(0, 364));
            EXPECT_TRUE(effect.filled(0, 216));
        }
    }
    // A missing rival reports false; a null effect buffer fills only the display.
    Cars r(3);
    r.img.set_ptr(rva::kRivalCar1 + 8, Obj());
    Payload disp;
    EXPECT_FALSE(get_rival_car_disp(r.world(), 2, disp.b, nullptr));
    EXPECT_TRUE(disp.filled(0, 364));
    EXPECT_TRUE(get_rival_car_disp(r.world(), 1, disp.b, nullptr));
    // A link car that is not shown yet reports false; a shown one fills its records from its peer's car record.
    Cars l(4);
    l.img.set_ptr(rva::kLinkCar1, l.link);
    EXPECT_FALSE(get_rival_car_disp(l.world(), 1, disp.b, nullptr));
    l.link.set_u8(8, 1);
    l.link.set_ptr(0x020, l.alloc(56));   // body record
    l.link.set_ptr(0x298, l.alloc(124));  // the peer's car record in use
    l.link.set_i32(0x004, 0);
    Payload link_disp, link_effect;
    EXPECT_TRUE(get_rival_car_disp(l.world(), 1, link_disp.b, link_effect.b));
    EXPECT_EQ(link_disp.b[4], 1);
    EXPECT_EQ(link_effect.b[0xD4], 0);
}

TEST(CarRecords, PlayerDisplayShownByToggleAndAtTheGoal) {
    struct Case {
        int32_t toggle, show_at_goal;
        float time8;
        uint8_t shown;
    };
    const float dt = 1.0f / 60.0f;
    const Case cases[] = {
        {0, 0, 1.0f, 0}, {1, 0, 0.0f, 1}, {5, 0, 0.0f, 1},
        {0, 1, dt * 1.5f, 0},   // not yet: strictly longer than one and a half frames
        {0, 1, dt * 2.0f, 1}, {0, 2, 1.0f, 0},
    };
    for (const Case& c : cases) {
        Cars r(5);
        r.img.set_i32(0x29ADB4, c.toggle);
        r.img.set_i32(0x29B4F4, c.show_at_goal);
        r.img.set_f32(0x29B4FC, c.time8);
        Payload disp, effect;
        ASSERT_TRUE(get_my_car_disp(r.world(), disp.b, effect.b));
        EXPECT_EQ(disp.b[4], c.shown) << c.toggle << " " << c.show_at_goal << " " << c.time8;
        EXPECT_EQ(disp.i(0), 42);
        EXPECT_EQ(effect.b[0x3C], 0);
    }
    // A replay path hides the player car record; no player car reports false; both write nothing.
    Cars r(5);
    Payload disp;
    r.img.set_ptr(0x29B490, r.alloc(16));
    EXPECT_FALSE(get_my_car_disp(r.world(), disp.b, nullptr));
    r.img.set_ptr(0x29B490, Obj());
    r.img.set_ptr(rva::kPlayerCar, Obj());
    EXPECT_FALSE(get_my_car_disp(r.world(), disp.b, nullptr));
    EXPECT_TRUE(disp.filled(0, 364));
    // The map runner stands in for the player car: its marker record, the default effect.
    const Obj runner = r.alloc(600);
    r.img.set_ptr(0x29B4D0, runner);
    Payload effect, want;
    ASSERT_TRUE(get_my_car_disp(r.world(), disp.b, effect.b));
    map_runner_disp(runner, want.b);
    EXPECT_EQ(std::memcmp(disp.b, want.b, 364), 0);
    EXPECT_EQ(disp.b[4], 1);
    EXPECT_EQ(effect.b[0], 0);
    EXPECT_EQ(effect.b[0x3D], kFill);
}

TEST(CarRecords, EngineSoundRecord) {
    Bench b(5);
    const Obj S = b.player.at(0xBF0);
    mark_words(S, 0, 0x1E0);
    for (int j = 0; j < 7; ++j) S.set_u8(0x130 + 0x18 * j, static_cast<uint8_t>(0x40 + j));
    S.set_u8(0x121, 0xA1);
    S.set_u8(0x122, 0xA2);
    S.set_u8(0x123, 0xA3);
    Payload p;
    ASSERT_TRUE(get_se_info_my_car(b.world(), p.b));
    const std::pair<int, int> words[] = {{0x00C, 0x00}, {0x010, 0x9C}, {0x014, 0xA0}, {0x018, 0xA4}, {0x028, 0xAC},
                                         {0x02C, 0xA8}, {0x03C, 0xB4}, {0x040, 0xB0}, {0x0BC, 0x1C}, {0x168, 0x1D8},
                                         {0x16C, 0x1DC}};
    for (auto [to, from] : words) EXPECT_EQ(p.u(to), mark(from)) << std::hex << to;
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(p.f(0x000 + 4 * j), centi(0x6C + 4 * j));
        EXPECT_EQ(p.f(0x01C + 4 * j), centi(0x78 + 4 * j));
        EXPECT_EQ(p.f(0x030 + 4 * j), centi(0x78 + 4 * j));
    }
    for (int i = 0; i < 6; ++i) {
        const int at = 0x44 + 0x14 * i;
        for (int j = 0; j < 3; ++j) EXPECT_EQ(p.f(at + 4 * j), centi(0xC0 + 0x14 * i + 4 * j)) << i;
        EXPECT_EQ(p.u(at + 12), S.u32(0xBC + 0x14 * i)) << i;  // the last is the word under the shared bytes
        EXPECT_EQ(p.u(at + 16), mark(0xB8 + 0x14 * i)) << i;
    }
    for (int j = 0; j < 7; ++j) {
        const int at = 0xC0 + 0x18 * j;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p.f(at + 4 * c), centi(0x13C + 0x18 * j + 4 * c)) << j;
        EXPECT_EQ(p.u(at + 12), 0xA3A2A100u | static_cast<uint32_t>(0x40 + j)) << j;
        EXPECT_EQ(p.u(at + 16), mark(0x138 + 0x18 * j)) << j;
        EXPECT_EQ(p.u(at + 20), mark(0x134 + 0x18 * j)) << j;
    }
    EXPECT_TRUE(p.filled(0x170, 0x178));
    // Without a player car: false and nothing written.
    b.img.set_ptr(rva::kPlayerCar, Obj());
    Payload q;
    EXPECT_FALSE(get_se_info_my_car(b.world(), q.b));
    EXPECT_TRUE(q.filled(0, 368));
}

TEST(CarRecords, ListenerBlock) {
    Bench b(5);
    const Obj pos = b.alloc(12), m = b.alloc(64);
    for (int i = 0; i < 3; ++i) pos.set_f32(4 * i, 100.0f + static_cast<float>(i));
    for (int i = 0; i < 16; ++i) m.set_f32(4 * i, static_cast<float>(i + 1));
    b.img.set_f32(0x29B5F0 + 60, 99.0f);
    const float v[3] = {7.0f, 8.0f, 9.0f};
    listener_update(b.world(), pos, m, v);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.img.f32(0x29B598 + 4 * i), 100.0f + static_cast<float>(i));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.img.f32(0x29B5B0 + 4 * i), static_cast<float>(i + 1));
    // The transposed rotation: rows (m0, m4, m8, 0), (m1, m5, m9, 0), (m2, m6, m10, 0), then zeros.
    const float want[16] = {1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.img.f32(0x29B5F0 + 4 * i), want[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.img.f32(0x29B630 + 4 * i), v[i]);
}

}  // namespace
