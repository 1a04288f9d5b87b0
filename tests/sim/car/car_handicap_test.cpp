// Handicap records of the ghost, target and target-rival kinds, on the car kit's strength tables plus the rows
// and constants only these kinds read. Expected values are formed in the test from the kit's numbers in the
// order the records are defined, so a swapped operand or a constant in place of a table shows up.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "fixtures/car_kit.h"
#include "fixtures/pe_kit.h"
#include "sim/car/car_handicap.h"
#include "sim/frame/dll_image.h"

namespace vl::test {
namespace {

using sim::Obj;

std::vector<float> ramp_row(float base, float step) {
    std::vector<float> r;
    for (int i = 0; i < 22; ++i) r.push_back(base + step * static_cast<float>(i));
    return r;
}

struct HandicapModule {
    CarTables tables;
    sim::DllImage dll;
    HandicapModule() {
        ModuleKit kit;
        tables = add_car_tables(kit);
        kit.put_f32s(0x60B20, ramp_row(3.5f, 0.75f));
        kit.put_f32s(0x60BB0, ramp_row(-2.25f, 1.5f));
        kit.put_f32s(0x60C30, ramp_row(40.125f, -0.5f));
        kit.put_f32s(0x60548, {17.5f, -3.25f});
        kit.put_f32s(0x60768, {0.81f, 0.92f, 0.13f, -0.044f, -0.055f});
        kit.put_f32(0x605B4, 0.0123f);
        kit.put_f32(0x605B8, -0.0456f);
        // The rival tune's constants.
        kit.put_f32s(0x59278, {11.5f});
        kit.put_f32s(0x5912C, {21.25f, 31.125f, 41.0625f, 51.5f});
        kit.put_f32s(0x282568, {0.375f, 0.625f, 0.875f, 1.125f});
        std::string error;
        if (!dll.load_bytes(kit.build(), "handicap", &error)) ADD_FAILURE() << error;
    }
    Obj image() const { return dll.base(); }
};
HandicapModule& hm() {
    static HandicapModule m;
    return m;
}

// The kit's strength tables on course index c, with the record's formulas in plain floats (no NaN here).
struct Strengths {
    int c;
    float T(int k) const { return hm().tables.strength[k][c]; }
    static float lerp(float a, float b, float t) { return a + (b - a) * t; }
    float S(int P, int H) const {
        if (P + H >= 21) return lerp(T(3), T(4), std::min(static_cast<float>(P + H - 20) * 0.1f, 1.0f));
        const float h = static_cast<float>(H) * 0.1f, p = static_cast<float>(P) * 0.1f;
        return lerp(lerp(T(0), T(1), h), lerp(T(2), T(3), h), p);
    }
    float F() const { return 1.0f / (T(4) - T(0)); }
    static float c01(float x) { return x > 1.0f ? 1.0f : (x < 0.0f ? 0.0f : x); }
    float norm(float x) const { return c01(F() * (x - T(0))); }
    float O() const {
        const float lo = T(0) + (T(1) - T(0)), hi = T(2) + (T(3) - T(2));
        return c01((lo + (hi - lo) - T(0)) * F());
    }
};

float img_f32(uint32_t rva) { return hm().image().f32(rva); }

struct Record {
    alignas(8) uint8_t bytes[sim::kHandicapRecordBytes + 16];
    Record() { std::memset(bytes, 0xCD, sizeof bytes); }
    Obj obj() { return Obj(static_cast<void*>(bytes)); }
};
Record default_record() {
    Record r;
    sim::handicap_default(r.obj(), hm().image());
    return r;
}

TEST(Handicap, StrengthBranchesByTuneSum) {
    const int c = 3;
    const Strengths s{c};
    struct Case {
        int P, H;
        float want;
    };
    const Case cases[] = {
        {10, 10, s.S(10, 10)},                          // 20: the corners' blend
        {14, 6, s.S(14, 6)},                            // P beyond 10 scales past T2
        {12, 9, Strengths::lerp(s.T(3), s.T(4), 0.1f)}, // 21: t = 0.1
        {15, 15, s.T(4)},                               // 30: T4 exactly
        {40, 3, s.T(4)},                                // beyond 30 saturates
        {0, 0, s.T(0)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(sim::handicap_strength(hm().image(), c, k.P, k.H), k.want) << k.P << "+" << k.H;
    // Another course index reads other strengths.
    EXPECT_EQ(sim::handicap_strength(hm().image(), 5, 0, 0), hm().tables.strength[0][5]);
}

TEST(Handicap, GhostOfAStoredRun) {
    const int c = 2;
    const Strengths s{c};
    const int32_t sp[3] = {18, 9, 4}, sh[3] = {10, 8, 3};
    // Slot absent (or outside the three slots): exactly the default fill.
    {
        const bool present[3] = {true, false, true};
        const Record want = default_record();
        for (int pos : {1, 3, -1}) {
            Record r;
            sim::handicap_ghost_recorded(r.obj(), hm().image(), c, 10, 10, sp, sh, 3, pos, present);
            EXPECT_EQ(std::memcmp(r.bytes, want.bytes, sim::kHandicapRecordBytes), 0) << pos;
        }
    }
    // Slot 0 against the player and slot 2 (slot 1 absent): two rows, the phantom set with the boosted row.
    const bool present[3] = {true, false, true};
    Record r;
    sim::handicap_ghost_recorded(r.obj(), hm().image(), c, 10, 10, sp, sh, 3, 0, present);
    const float g = s.S(18, 10), L0 = s.S(10, 10), L1 = s.S(4, 3);
    const float mean = ((g + L0) + L1) / 3.0f;
    EXPECT_EQ(r.obj().f32(0), (1.0f * (L0 / mean)) * (L1 / mean));
    EXPECT_EQ(r.obj().i32(0x10C), 2);
    // The rows are those of the phantom row block with the boost, own strength g.
    {
        alignas(8) uint8_t rows[3 * 88];
        int32_t count = -1;
        const float others[2] = {L0, L1};
        sim::handicap_rows_phantom(Obj(static_cast<void*>(rows)), &count, hm().image(), c, g, others, 2, true);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(std::memcmp(rows, r.bytes + 4, sizeof rows), 0);
    }
    // g lies above the middle strength: the upper pair R2 -> boosted Q2 (position 5 = 6500, position 10
    // raised by 6500), then toward the stronger or weaker row by the distance |N - M|.
    {
        const float M = s.norm(g), N = s.norm(L0), O = s.O();
        ASSERT_GT(M, O);
        const float t = Strengths::c01((M - O) / (1.0f - O));
        const uint32_t A = M > N ? 0x60800 : 0x60780;
        const float d = std::fabs(N - M);
        for (int k : {0, 5, 10}) {
            float q = img_f32(0x60710 + 4 * k);
            if (k == 5) q = 6500.0f;
            if (k == 10) q = q + 6500.0f;
            const float base = Strengths::lerp(img_f32(0x606A0 + 4 * k), q, t);
            EXPECT_EQ(r.obj().f32(4 + 4 * k), Strengths::lerp(base, img_f32(A + 4 * k), d)) << k;
        }
        EXPECT_EQ(r.obj().f32(4 + 88 * 2), img_f32(0x603A0));  // the third row stays default
    }
    // The factor block: toward the neutral values by the distance to the player.
    {
        const float W = s.norm(g), V = s.norm(L0), d = std::fabs(V - W);
        const float A1 = W * 0.0f + 1.0f, A3 = W * 6e-3f + 0.0f, A5 = W * -3e-3f + 0.0f;
        EXPECT_EQ(r.obj().f32(0x110), A1 + (1.0f - A1) * d);
        EXPECT_EQ(r.obj().f32(0x114), A1 + (1.0f - A1) * d);
        EXPECT_EQ(r.obj().f32(0x118), A3 + (0.0f - A3) * d);
        EXPECT_EQ(r.obj().f32(0x120), A5 + (0.0f - A5) * d);
        EXPECT_NE(r.obj().f32(0x118), 0.0f);
    }
}

TEST(Handicap, RowsOfThePhantomSetWithAndWithoutBoost) {
    const int c = 2;
    const Strengths s{c};
    const float own = s.S(16, 10), others[1] = {s.S(2, 2)};
    alignas(8) uint8_t plain[3 * 88], boosted[3 * 88];
    int32_t n1 = 0, n2 = 0;
    sim::handicap_rows_phantom(Obj(static_cast<void*>(plain)), &n1, hm().image(), c, own, others, 1, false);
    sim::handicap_rows_phantom(Obj(static_cast<void*>(boosted)), &n2, hm().image(), c, own, others, 1, true);
    EXPECT_EQ(n1, 1);
    EXPECT_EQ(n2, 1);
    // Only positions 5 and 10 of the upper row differ.
    for (int k = 0; k < 22; ++k) {
        const bool same = std::memcmp(plain + 4 * k, boosted + 4 * k, 4) == 0;
        EXPECT_EQ(same, k != 5 && k != 10) << k;
    }
    // n beyond three rows is limited to three.
    const float many[5] = {own, own, own, own, own};
    int32_t n3 = 0;
    sim::handicap_rows_phantom(Obj(static_cast<void*>(plain)), &n3, hm().image(), c, own, many, 5, false);
    EXPECT_EQ(n3, 3);
}

TEST(Handicap, GhostOfAGeneratedRun) {
    const int32_t sp[3] = {6, 14, 0}, sh[3] = {5, 11, 0};
    const bool present[3] = {true, true, false};
    // Course index 1 lowers the ratio by 0.035; others do not.
    for (int c : {1, 3}) {
        const Strengths s{c};
        Record r;
        sim::handicap_ghost_generated(r.obj(), hm().image(), c, 12, 4, sp, sh, 2, 1, present, false);
        const float g = s.S(14, 11), L0 = s.S(12, 4), L1 = s.S(6, 5);
        const float mean = ((g + L0) + L1) / 3.0f;
        float ratio = (1.0f * (L0 / mean)) * (L1 / mean);
        if (c == 1) ratio = ratio + -0.035f;
        EXPECT_EQ(r.obj().f32(0), ratio) << c;
        EXPECT_EQ(r.obj().i32(0x10C), 2);
        const float W = s.norm(g);
        const float slope5 = std::bit_cast<float>(std::bit_cast<uint32_t>(0.03f) + 5u);
        const float want[5] = {W * 0.3f + 0.7f, W * 0.6f + 0.4f, W * 0.0f + 0.0f, W * 0.035f + -0.05f,
                               W * slope5 + -0.15f};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(r.obj().f32(0x110 + 4 * k), want[k]) << k;
        // The battle set's rows: row 0 starts from the battle pair, not the phantom pair.
        Record b;
        sim::handicap_ghost_recorded(b.obj(), hm().image(), c, 12, 4, sp, sh, 2, 1, present);
        EXPECT_NE(r.obj().f32(4), b.obj().f32(4));
    }
    // The tutorial: its own row and factors, one row, ratio 1, whatever the slots.
    Record t;
    sim::handicap_ghost_generated(t.obj(), hm().image(), 3, 12, 4, sp, sh, 2, 2, present, true);
    EXPECT_EQ(t.obj().f32(0), 1.0f);
    EXPECT_EQ(t.obj().i32(0x10C), 1);
    EXPECT_EQ(std::memcmp(t.bytes + 4, hm().image().at(0x60C30).data(), 88), 0);
    EXPECT_EQ(std::memcmp(t.bytes + 0x110, hm().image().at(0x60768).data(), 20), 0);
    EXPECT_EQ(t.obj().f32(4 + 88), img_f32(0x603A0));
}

TEST(Handicap, RivalOfTheTargetMode) {
    const int c = 3;
    const Strengths s{c};
    // The ratio is limited to [0.4, 2]; course index 1 lowers it by 0.035 first.
    struct Case {
        int c, P, H, rP, rH;
    };
    for (const Case k : {Case{3, 10, 10, 10, 10}, Case{1, 10, 10, 10, 10}, Case{3, 15, 15, 0, 0},
                         Case{3, 0, 0, 15, 15}}) {
        const Strengths sk{k.c};
        Record r;
        sim::handicap_target_rival(r.obj(), hm().image(), k.c, k.P, k.H, k.rP, k.rH, false, false);
        const float q = sk.S(k.P, k.H) / ((sk.S(k.rP, k.rH) + sk.S(k.P, k.H)) * 0.5f) - (k.c == 1 ? 0.035f : 0.0f);
        const float want = q > 2.0f ? 2.0f : (q < 0.4f ? 0.4f : q);
        EXPECT_EQ(r.obj().f32(0), want) << k.c << " " << k.P << " " << k.rP;
        EXPECT_EQ(r.obj().i32(0x10C), 0);  // rows stay default
    }
    // A weak rival keeps +0x11C at -0.02; a strong one adds 0.005 x its position above the middle.
    {
        Record weak, strong;
        sim::handicap_target_rival(weak.obj(), hm().image(), c, 10, 10, 2, 2, false, false);
        sim::handicap_target_rival(strong.obj(), hm().image(), c, 10, 10, 15, 13, false, false);
        EXPECT_EQ(weak.obj().f32(0x11C), -0.02f);
        const float Wr = s.norm(s.S(15, 13)), O = s.O();
        ASSERT_GT(Wr, O);
        EXPECT_EQ(strong.obj().f32(0x11C), -0.02f + Strengths::c01((Wr - O) / (1.0f - O)) * 0.005f);
        EXPECT_EQ(strong.obj().f32(0x110), 1.0f);
        EXPECT_EQ(strong.obj().f32(0x120), -0.09f);
    }
    // No handicap: the default fill; the tutorial: its row and factors.
    {
        Record off;
        sim::handicap_target_rival(off.obj(), hm().image(), c, 10, 10, 15, 13, true, false);
        const Record want = default_record();
        EXPECT_EQ(std::memcmp(off.bytes, want.bytes, sim::kHandicapRecordBytes), 0);
        Record tut;
        sim::handicap_target_rival(tut.obj(), hm().image(), c, 10, 10, 15, 13, true, true);
        EXPECT_EQ(tut.obj().i32(0x10C), 1);
        EXPECT_EQ(std::memcmp(tut.bytes + 0x110, hm().image().at(0x60768).data(), 20), 0);
    }
}

TEST(Handicap, RivalTuneWritesTheRivalAndItsRecord) {
    const int c = 3;
    const Strengths s{c};
    std::vector<uint8_t> rival(0x500, 0xEE);
    const Obj o(static_cast<void*>(rival.data()));
    const float u = sim::handicap_target_rival_tune(o, hm().image(), c, 10, 10, 14, 9, false, false);
    const float want_u = Strengths::c01((s.S(14, 9) - s.T(0)) * s.F());
    EXPECT_EQ(u, want_u);
    EXPECT_EQ(o.f32(0x478), u);
    EXPECT_EQ(o.f32(0x2E0), u * 0.0f + 11.5f);
    EXPECT_EQ(o.f32(0x2E4), u * 1.125f + 21.25f);
    EXPECT_EQ(o.f32(0x2E8), u * 0.375f + 31.125f);
    EXPECT_EQ(o.f32(0x2EC), 41.0625f - u * 0.625f);
    EXPECT_EQ(o.f32(0x2F0), u * 0.875f + 51.5f);
    Record r;
    sim::handicap_target_rival(r.obj(), hm().image(), c, 10, 10, 14, 9, false, false);
    EXPECT_EQ(std::memcmp(o.at(0x318).data(), r.bytes, sim::kHandicapRecordBytes), 0);
    // The tutorial measures the rival with the player's tune.
    EXPECT_EQ(sim::handicap_target_rival_tune(o, hm().image(), c, 10, 10, 14, 9, false, true),
              Strengths::c01((s.S(10, 10) - s.T(0)) * s.F()));
}

TEST(Handicap, TargetCarByGrade) {
    const int c = 2;
    const Strengths s{c};
    const float sP = s.S(10, 10), sT = s.S(13, 12);
    // The grade's blend c: 48 and below give +0 (never -0), 288 gives 1.
    struct Case {
        int grade;
        float c;
    };
    for (const Case k : {Case{48, 0.0f}, Case{20, 0.0f}, Case{168, (168.0f + -48.0f) * 4.166667e-3f},
                         Case{288, 1.0f}, Case{400, 1.0f}}) {
        Record r;
        sim::handicap_target_car(r.obj(), hm().image(), c, 10, 10, 13, 12, k.grade, false, false);
        EXPECT_EQ(r.obj().f32(0), sP / ((sT + sP) * 0.5f));
        EXPECT_EQ(r.obj().i32(0x10C), 0);
        EXPECT_EQ(std::bit_cast<uint32_t>(r.obj().f32(0x11C)), std::bit_cast<uint32_t>(k.c * 0.0123f + 0.0f))
            << k.grade;
        EXPECT_EQ(r.obj().f32(0x120), k.c * -0.0456f + 0.0f);
        EXPECT_EQ(r.obj().f32(0x110), 1.0f);
        // The level set: row 0 blends the two distance rows by c; +0x144 from its own bytes.
        Record l;
        sim::handicap_target_car(l.obj(), hm().image(), c, 10, 10, 13, 12, k.grade, true, false);
        EXPECT_EQ(l.obj().f32(0), 1.0f);
        EXPECT_EQ(l.obj().i32(0x10C), 1);
        for (int p : {0, 7, 21})
            EXPECT_EQ(l.obj().f32(4 + 4 * p), Strengths::lerp(img_f32(0x60B20 + 4 * p), img_f32(0x60BB0 + 4 * p), k.c));
        EXPECT_EQ(l.obj().f32(0x144), 17.5f);
    }
    // The tutorial: its row and factors; the ratio is the plain quotient.
    Record t;
    sim::handicap_target_car(t.obj(), hm().image(), c, 10, 10, 13, 12, 100, true, true);
    EXPECT_EQ(t.obj().f32(0), sP / sT);
    EXPECT_EQ(t.obj().i32(0x10C), 1);
    EXPECT_EQ(std::memcmp(t.bytes + 4, hm().image().at(0x60C30).data(), 88), 0);
    EXPECT_EQ(std::memcmp(t.bytes + 0x110, hm().image().at(0x60768).data(), 20), 0);
}

}  // namespace
}  // namespace vl::test
