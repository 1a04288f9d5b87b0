/*
 * Turns the tune values P and H of the cars into strengths for a course, and from these fills a
 * handicap record: a ratio, up to three rows of 22 floats with their count, and a block of
 * factors. Each strength is scaled to 0 to 1 between the course's weakest and strongest values;
 * that position picks the rows to blend, and the gap to the other car sets how far the blend moves
 * on. The record builders start from the default record, so an early return leaves valid neutral
 * contents. The tables are read from the module image, and the order of operands is kept so that
 * rounding and NaN results stay the same.
 */
#include "sim/car/car_handicap.h"

#include <algorithm>
#include <bit>

#include "sim/car/car_float.h"
#include "sim/car/car_params.h"

namespace vl::sim {

namespace {

using namespace carf;

constexpr int kRowFloats = 22;
constexpr int kRowBytes = 88;
constexpr int64_t kDefaultRow = 0x603A0;
constexpr int64_t kStrength = 0x607D8;  // five blocks of 0x80 bytes: 10 f32 by course, then a row at +0x28
constexpr int64_t kTutorialRow = 0x60C30;
constexpr int64_t kTutorialFactors = 0x60768;  // 20 bytes: the whole factor block
constexpr int64_t kLevelTail = 0x60548;        // 8 bytes replacing record +0x144

// The rows a kind interpolates: R1 -> Q1 up to the middle strength, R2 -> Q2 above it, then toward the row of
// a stronger or a weaker-or-equal car.
struct RowSet {
    int64_t R1, Q1, R2, Q2, stronger, weaker;
};
// Q1 and R2 are the same row, so the blend does not jump where the lower half meets the upper one.
constexpr RowSet kBattle{0x60410, 0x60480, 0x60480, 0x604F0, 0x605C0, 0x60550};
constexpr RowSet kPhantom{0x60630, 0x606A0, 0x606A0, 0x60710, 0x60800, 0x60780};

Mf lerp(Mf a, Mf b, Mf t) { return a + (b - a) * t; }

// A row of 22 floats, read from the image or held as a modified copy.
struct Row {
    Mf v[kRowFloats];
    static Row read(const ModuleView& img, int64_t rva) {
        Row r;
        for (int k = 0; k < kRowFloats; ++k) r.v[k] = img.f32(rva + 4 * k);
        return r;
    }
};

struct Course {
    const ModuleView& img;
    int32_t c;
    // c is not checked here and has to be 0 to 9: index 10 would already read the row at +0x28 of
    // the block.
    Mf T(int k) const { return img.f32(kStrength + 0x80 * k + 4 * static_cast<int64_t>(c)); }

    // The strength of a pair of tunes (the tune sum wraps as the module's 32-bit addition does).
    Mf strength(int32_t P, int32_t H) const {
        const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(P) + static_cast<uint32_t>(H));
        // Above a sum of 20 only the sum counts: P = 12 and H = 13 give t = 0.5, halfway from T(3)
        // to T(4), and from 30 on the result stays at T(4).
        if (sum >= 21) {
            Mf t = itof(static_cast<uint32_t>(sum - 20)) * 0.1f;
            if (t > 1.0f) t = 1.0f;
            return lerp(T(3), T(4), t);
        }
        // Up to a sum of 20 the four values are the corners of a square: T(0) at 0/0, T(1) at H =
        // 10, T(2) at P = 10 and T(3) at 10/10. P = 5 with H = 0 lies halfway between T(0) and
        // T(2).
        const Mf h = itof(H) * 0.1f, p = itof(P) * 0.1f;
        return lerp(lerp(T(0), T(1), h), lerp(T(2), T(3), h), p);
    }
    Mf F() const { return Mf(1.0f) / (T(4) - T(0)); }
    // Maps T(0) to 0 and T(4) to 1, and limits whatever lies outside.
    Mf norm(Mf x) const { return clamp01(F() * (x - T(0))); }
    // The square's formula written out for p = h = 1. It comes to T(3) apart from rounding, so
    // replacing it by T(3) could change the last bits.
    Mf mid() const {
        const Mf lo = T(0) + (T(1) - T(0)), hi = T(2) + (T(3) - T(2));
        return lo + (hi - lo);
    }
    Mf O() const { return clamp01(F() * (mid() - T(0))); }
    // The same product as O() with its operands swapped; the order can matter only for NaN
    // operands.
    Mf O_target() const { return clamp01((mid() - T(0)) * F()); }
};

// Covers the whole record from +0x000 to +0x14B without a gap, so nothing of an earlier use
// survives. A row count of 0 marks that no row was worked out.
void fill_default(Obj record, const ModuleView& img) {
    record.set_f32(0x000, 1.0f);
    for (int k = 0; k < 3; ++k) img.copy(record.at(0x004 + kRowBytes * k), kDefaultRow, kRowBytes);
    record.set_i32(0x10C, 0);
    img.copy(record.at(0x110), 0x60340, 16);
    img.copy(record.at(0x120), 0x60350, 4);
    img.copy(record.at(0x124), 0x60358, 20);
    img.copy(record.at(0x138), 0x60370, 12);
    img.copy(record.at(0x144), 0x60398, 8);
}

// The mean includes the own strength s. With s = 100 and one opponent at 120 the mean is 110 and
// the ratio about 1.09: above 1 against a stronger opponent, exactly 1 without any.
Mf mean_ratio(Mf s, const Mf* L, int n) {
    if (n < 1) return 1.0f;
    Mf sum = s;
    for (int i = 0; i < n; ++i) sum = sum + L[i];
    const Mf mean = sum / itof(n + 1);
    Mf ratio = 1.0f;
    for (int i = 0; i < n; ++i) ratio = ratio * (L[i] / mean);
    return ratio;
}

// Rows 0 .. n - 1 (from `rows`, 88 bytes apart) against the others' strengths; the rest keep the default row.
// Q2 is passed as a row because the phantom set may use a modified copy.
void rows_into(Obj rows, const ModuleView& img, const Course& co, Mf s, const Mf* L, int n, const RowSet& set,
               const Row& Q2) {
    const Mf O = co.O();
    for (int i = 0; i < n; ++i) {
        // With O = 0.5, M = 0.25 and N = 0.75, t is 0.5: the base lies halfway from R1 to Q1 and
        // then moves half of the way to the weaker row, as d is 0.5.
        const Mf M = co.norm(s), N = co.norm(L[i]);
        Mf t;
        const Row* Q;
        int64_t R;
        // Declared outside the branch because Q may point to it until the row has been written.
        Row Q1;
        if (M <= O) {
            t = M / O;
            R = set.R1;
            Q1 = Row::read(img, set.Q1);
            Q = &Q1;
        } else {
            t = (M - O) / (Mf(1.0f) - O);
            R = set.R2;
            Q = &Q2;
        }
        t = clamp01(t);
        // Equal strengths pick the weaker row, but d is then 0 and the base row stays as it is.
        const int64_t A = M > N ? set.stronger : set.weaker;
        const Mf d = mabs(N - M);
        for (int k = 0; k < kRowFloats; ++k) {
            const Mf base = lerp(img.f32(R + 4 * k), Q->v[k], t);
            put(rows, kRowBytes * i + 4 * k, lerp(base, img.f32(A + 4 * k), d));
        }
    }
    // Needed for handicap_rows_phantom, whose caller passes bare rows that fill_default has not
    // touched.
    for (int i = n; i < 3; ++i) img.copy(rows.at(kRowBytes * i), kDefaultRow, kRowBytes);
}

void rows_common(Obj record, const ModuleView& img, const Course& co, Mf s, const Mf* L, int n, const RowSet& set) {
    rows_into(record.at(0x004), img, co, s, L, n, set, Row::read(img, set.Q2));
    record.set_i32(0x10C, n);
}

// The phantom set's upper row as the ghost of a stored run uses it.
Row boosted_q2(const ModuleView& img) {
    Row q = Row::read(img, kPhantom.Q2);
    q.v[5] = 6500.0f;
    q.v[10] = q.v[10] + 6500.0f;
    return q;
}

void handicap_battle(Obj record, const ModuleView& img, const Course& co, int32_t P, int32_t H, Obj opp_p,
                     Obj opp_h, int32_t count) {
    fill_default(record, img);
    // Three opponents at most: the record has three rows.
    const int n = std::clamp(count, 0, 3);
    const Mf s = co.strength(P, H);
    Mf L[3];
    for (int i = 0; i < n; ++i) L[i] = co.strength(opp_p.i32(4 * i), opp_h.i32(4 * i));
    put(record, 0, mean_ratio(s, L, n));
    rows_common(record, img, co, s, L, n, kBattle);
}

void handicap_target(Obj record, const ModuleView& img, const Course& co, int32_t P, int32_t H, int32_t tP,
                     int32_t tH, bool level_set, bool tutorial) {
    fill_default(record, img);
    // The tutorial keeps the default record with a row count of 0, unlike the ghost and rival
    // kinds, which load fixed tutorial values.
    if (tutorial) return;
    record.set_i32(0x10C, 1);
    if (level_set) {
        img.copy(record.at(0x144), kLevelTail, 8);
        img.copy(record.at(0x004), 0x60AC0, kRowBytes);
        return;
    }
    const Mf sP = co.strength(P, H), sT = co.strength(tP, tH);
    // The target's strength against the mean of both: 90 for the player and 110 for the target
    // give 1.1.
    put(record, 0, sT / ((sP + sT) * 0.5f));
    const Mf O = co.O_target();
    const Mf M = co.norm(sP), N = co.norm(sT);
    const bool low = M <= O;
    const Mf t = low ? clamp01(M / O) : clamp01((M - O) / (Mf(1.0f) - O));
    // The rows of strength blocks T1, T2 and T3.
    const int64_t from = low ? 0x60880 : 0x60900, to = low ? 0x60900 : 0x60980;
    const int64_t A = M > N ? 0x60A60 : 0x60A00;
    const Mf d = mabs(N - M);
    for (int k = 0; k < kRowFloats; ++k) {
        const Mf base = lerp(img.f32(from + 4 * k), img.f32(to + 4 * k), t);
        put(record, 0x004 + 4 * k, lerp(base, img.f32(A + 4 * k), d));
    }
}

void handicap_phantom(Obj record, const ModuleView& img, const Course& co, int32_t P, int32_t H, const int32_t* sp,
                      const int32_t* sh, int n, const bool* present, bool off) {
    fill_default(record, img);
    if (off) return;
    const Mf s = co.strength(P, H);
    // The strengths of present slots are packed to the front, so a row's number is not its slot
    // number.
    Mf L[3];
    int len = 0;
    for (int k = 0; k < n && k < 3; ++k)
        if (present[k]) L[len++] = co.strength(sp[k], sh[k]);
    put(record, 0, mean_ratio(s, L, len));
    rows_common(record, img, co, s, L, len, kPhantom);
}

// The ghost kinds' own strength g and the list: the player first, then the other present slots in order.
struct GhostList {
    Mf g;
    Mf L[3];
    int n = 0;
};
// pos must have passed ghost_slot, as it indexes the arrays unchecked. The ghost itself is left
// out of the list, and the player has to stay at L[0], where handicap_ghost_recorded looks for its
// strength.
GhostList ghost_list(const Course& co, int32_t P, int32_t H, const int32_t* sp, const int32_t* sh, int len,
                     int pos, const bool* present) {
    GhostList gl;
    gl.g = co.strength(sp[pos], sh[pos]);
    gl.L[gl.n++] = co.strength(P, H);
    for (int r = 0; r < len && gl.n < 3; ++r)
        if (r != pos && present[r]) gl.L[gl.n++] = co.strength(sp[r], sh[r]);
    return gl;
}

// The tutorial's fixed row and factors.
void tutorial_fill(Obj record, const ModuleView& img) {
    img.copy(record.at(0x004), kTutorialRow, kRowBytes);
    img.copy(record.at(0x110), kTutorialFactors, 20);
    record.set_i32(0x10C, 1);
    record.set_f32(0x000, 1.0f);
}

// The ghost kinds serve phantom slots 0 .. 2; a slot outside them is no ghost.
bool ghost_slot(int32_t pos, const bool* present) { return pos >= 0 && pos < 3 && present[pos]; }

}  // namespace

float handicap_strength(Obj image, int32_t course, int32_t P, int32_t H) {
    const ModuleView img(image);
    return Course{img, course}.strength(P, H).v;
}

void handicap_default(Obj record, Obj image) { fill_default(record, ModuleView(image)); }

// rows needs room for three rows, 264 bytes, even when n is smaller, because the unused ones are
// filled too. *count receives n limited to 0 to 3.
void handicap_rows_phantom(Obj rows, int32_t* count, Obj image, int32_t course, float own, const float* others,
                           int32_t n, bool boost) {
    const ModuleView img(image);
    const Course co{img, course};
    const int len = std::clamp(n, 0, 3);
    Mf L[3];
    for (int i = 0; i < len; ++i) L[i] = others[i];
    rows_into(rows, img, co, own, L, len, kPhantom, boost ? boosted_q2(img) : Row::read(img, kPhantom.Q2));
    *count = len;
}

void handicap_ghost_recorded(Obj record, Obj image, int32_t course, int32_t P, int32_t H, const int32_t* slot_p,
                             const int32_t* slot_h, int32_t len, int32_t pos, const bool* present) {
    const ModuleView img(image);
    const Course co{img, course};
    fill_default(record, img);
    if (!ghost_slot(pos, present)) return;
    const GhostList gl = ghost_list(co, P, H, slot_p, slot_h, std::clamp(len, 0, 3), pos, present);
    put(record, 0, mean_ratio(gl.g, gl.L, gl.n));
    rows_into(record.at(0x004), img, co, gl.g, gl.L, gl.n, kPhantom, boosted_q2(img));
    record.set_i32(0x10C, gl.n);
    // The factors start from values for the ghost's own position W and move toward 1, 1, 0, 0, 0
    // as the player's position V gets further away. With W = 1 and V = 0.5, +0x118 goes from 0.006
    // to 0.003.
    const Mf W = co.norm(gl.g), V = co.norm(gl.L[0]), d = mabs(V - W);
    // The products with 0 do not change a finite result but let a NaN in W through, so they are
    // not dead terms.
    const Mf A1 = W * 0.0f + 1.0f, A3 = W * 6e-3f + 0.0f, A4 = W * 0.0f + 0.0f, A5 = W * -3e-3f + 0.0f;
    const Mf one = A1 + (Mf(1.0f) - A1) * d;
    put(record, 0x110, one);
    put(record, 0x114, one);
    put(record, 0x118, A3 + (Mf(0.0f) - A3) * d);
    put(record, 0x11C, A4 + (Mf(0.0f) - A4) * d);
    put(record, 0x120, A5 + (Mf(0.0f) - A5) * d);
}

void handicap_ghost_generated(Obj record, Obj image, int32_t course, int32_t P, int32_t H, const int32_t* slot_p,
                              const int32_t* slot_h, int32_t len, int32_t pos, const bool* present, bool tutorial) {
    const ModuleView img(image);
    const Course co{img, course};
    fill_default(record, img);
    // Comes before the slot check, so the tutorial gets its fixed values even when the slot is
    // absent.
    if (tutorial) {
        tutorial_fill(record, img);
        return;
    }
    if (!ghost_slot(pos, present)) return;
    const GhostList gl = ghost_list(co, P, H, slot_p, slot_h, std::clamp(len, 0, 3), pos, present);
    Mf ratio = mean_ratio(gl.g, gl.L, gl.n);
    if (course == 1) ratio = ratio + -0.035f;
    put(record, 0, ratio);
    rows_common(record, img, co, gl.g, gl.L, gl.n, kBattle);
    const Mf W = co.norm(gl.g);
    // Five ulps above 0.03: the module's constant.
    constexpr float kSlope5 = std::bit_cast<float>(std::bit_cast<uint32_t>(0.03f) + 5u);
    // The factors rise in a straight line with the ghost's strength: from 0.7, 0.4, 0, -0.05 and
    // -0.15 at W = 0 to 1, 1, 0, -0.015 and about -0.12 at W = 1.
    put(record, 0x110, W * 0.3f + 0.7f);
    put(record, 0x114, W * 0.6f + 0.4f);
    put(record, 0x118, W * 0.0f + 0.0f);
    put(record, 0x11C, W * 0.035f + -0.05f);
    put(record, 0x120, W * kSlope5 + -0.15f);
}

// The record belongs to the rival, so the ratio has the player's strength on top. Only the ratio
// and the five factors are worked out; the rows stay at the default with a count of 0.
void handicap_target_rival(Obj record, Obj image, int32_t course, int32_t P, int32_t H, int32_t rival_p,
                           int32_t rival_h, bool no_handicap, bool tutorial) {
    const ModuleView img(image);
    const Course co{img, course};
    fill_default(record, img);
    if (tutorial) {
        tutorial_fill(record, img);
        return;
    }
    if (no_handicap) return;
    const Mf sR = co.strength(rival_p, rival_h), sP = co.strength(P, H);
    const Mf q = sP / ((sR + sP) * 0.5f) - Mf(course == 1 ? 0.035f : 0.0f);
    // Limits the ratio to 0.4 to 2, with a NaN passing through. Strengths of 110 for the player
    // and 90 for the rival give 1.1, or 1.065 on course 1.
    put(record, 0, q > 2.0f ? Mf(2.0f) : q < 0.4f ? Mf(0.4f) : q);
    const Mf O = co.O_target(), Wr = co.norm(sR);
    Mf c, D4;
    // c falls from 1 to 0 when Wr crosses the middle, but D4 is 0 below it, so the fourth factor
    // holds at -0.02 and then rises to -0.015 without a jump.
    if (Wr <= O) {
        c = clamp01(Wr / O);
        D4 = 0.0f;
    } else {
        c = clamp01((Wr - O) / (Mf(1.0f) - O));
        D4 = 0.005f;
    }
    const Mf A[5] = {1.0f, 1.0f, 0.0f, -0.02f, -0.09f};
    const Mf D[5] = {0.0f, 0.0f, 0.0f, D4, 0.0f};
    for (int k = 0; k < 5; ++k) put(record, 0x110 + 4 * k, A[k] + c * D[k]);
}

float handicap_target_rival_tune(Obj rival, Obj image, int32_t course, int32_t P, int32_t H, int32_t rival_p,
                                 int32_t rival_h, bool no_handicap, bool tutorial) {
    const ModuleView img(image);
    const Course co{img, course};
    // In the tutorial the rival takes the player's tune, so u and the five values from +0x2E0
    // follow the player. no_handicap affects only the record at +0x318.
    if (tutorial) rival_p = P, rival_h = H;
    const Mf u = clamp01((co.strength(rival_p, rival_h) - co.T(0)) * co.F());
    const auto g = [&](int64_t rva) { return Mf(img.f32(rva)); };
    put(rival, 0x478, u);
    put(rival, 0x2E0, u * 0.0f + g(0x59278));
    put(rival, 0x2E4, u * g(0x282574) + g(0x5912C));
    put(rival, 0x2E8, u * g(0x282568) + g(0x59130));
    put(rival, 0x2EC, g(0x59134) - u * g(0x28256C));
    put(rival, 0x2F0, u * g(0x282570) + g(0x59138));
    handicap_target_rival(rival.at(0x318), image, course, P, H, rival_p, rival_h, no_handicap, tutorial);
    return u.v;
}

void handicap_target_car(Obj record, Obj image, int32_t course, int32_t P, int32_t H, int32_t target_p,
                         int32_t target_h, int32_t grade, bool level_set, bool tutorial) {
    const ModuleView img(image);
    const Course co{img, course};
    fill_default(record, img);
    const Mf sP = co.strength(P, H), sT = co.strength(target_p, target_h);
    // + 0 turns a -0 into +0.
    const Mf c = clamp01((itof(grade) + -48.0f) * 4.166667e-3f) + 0.0f;
    if (tutorial) {
        tutorial_fill(record, img);
        // Has to follow tutorial_fill, which sets the ratio to 1. This one divides by the target's
        // strength alone, not by the mean.
        put(record, 0, sP / sT);
        return;
    }
    if (level_set) {
        record.set_i32(0x10C, 1);
        for (int k = 0; k < kRowFloats; ++k)
            put(record, 0x004 + 4 * k, lerp(img.f32(0x60B20 + 4 * k), img.f32(0x60BB0 + 4 * k), c));
        img.copy(record.at(0x144), kLevelTail, 8);
        return;
    }
    put(record, 0, sP / ((sT + sP) * 0.5f));
    put(record, 0x110, c * 0.0f + 1.0f);
    put(record, 0x114, c * 0.0f + 1.0f);
    put(record, 0x118, c * 0.0f + 0.0f);
    put(record, 0x11C, c * Mf(img.f32(0x605B4)) + 0.0f);
    put(record, 0x120, c * Mf(img.f32(0x605B8)) + 0.0f);
}

// The low five bits of config +0x70 choose the kind. Where a condition fails or the kind is not
// listed, the record is not touched at all and keeps its earlier contents.
void player_handicap_from_config(Obj params, Obj image, Obj cfg, int32_t course, int32_t peers, bool target_on) {
    const Obj record = params.at(0x6B8);
    const ModuleView img(image);
    const Course co{img, course};
    const int32_t P = cfg.i32(0x24), H = cfg.i32(0x28);
    switch (cfg.i32(0x70) & 31) {
    case 0: {
        // Takes the ratio ready-made from the config and limits it to 1 to 1.4: 0.8 becomes 1 and
        // 1.6 becomes 1.4. The rest of the record is left alone.
        const Mf ratio = f32(cfg, 0x44C);
        put(record, 0, ratio > 1.4f ? Mf(1.4f) : ratio < 1.0f ? Mf(1.0f) : ratio);
        return;
    }
    case 4:
    case 8:
        if (peers >= 1 && cfg.u8(0xFC) == 0) handicap_battle(record, img, co, P, H, cfg.at(0x190), cfg.at(0x19C), cfg.i32(0x108));
        return;
    case 6:
        if (!target_on) return;
        if (cfg.u8(0x1B9) != 0) fill_default(record, img);
        else handicap_target(record, img, co, P, H, cfg.i32(0x2E0), cfg.i32(0x2E4), cfg.u8(0x2F0) != 0, cfg.u8(0x1B8) != 0);
        return;
    case 7: {
        int32_t sp[3], sh[3];
        bool present[3];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            present[k] = cfg.u8(0x348 + 0x30 * k) != 0;
            sp[k] = cfg.i32(0x350 + 0x30 * k);
            sh[k] = cfg.i32(0x354 + 0x30 * k);
            n += present[k] ? 1 : 0;
        }
        handicap_phantom(record, img, co, P, H, sp, sh, n, present, cfg.u8(0x310) != 0);
        return;
    }
    default:
        return;
    }
}

}  // namespace vl::sim
