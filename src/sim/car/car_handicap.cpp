#include "sim/car/car_handicap.h"

#include <algorithm>

#include "sim/car/car_float.h"
#include "sim/car/car_params.h"

namespace vl::sim {

namespace {

using namespace carf;

constexpr int kRowFloats = 22;
constexpr int64_t kDefaultRow = 0x603A0;
constexpr int64_t kStrength = 0x607D8;  // five blocks of 0x80 bytes: 10 f32 by course, then a row at +0x28

// The rows a kind interpolates: R1 -> Q1 up to the middle strength, R2 -> Q2 above it, then toward the row of
// a stronger or a weaker-or-equal car.
struct RowSet {
    int64_t R1, Q1, R2, Q2, stronger, weaker;
};
constexpr RowSet kBattle{0x60410, 0x60480, 0x60480, 0x604F0, 0x605C0, 0x60550};
constexpr RowSet kPhantom{0x60630, 0x606A0, 0x606A0, 0x60710, 0x60800, 0x60780};

Mf lerp(Mf a, Mf b, Mf t) { return a + (b - a) * t; }

struct Course {
    const ModuleView& img;
    int32_t c;
    Mf T(int k) const { return img.f32(kStrength + 0x80 * k + 4 * static_cast<int64_t>(c)); }

    // The strength of a pair of tunes.
    Mf strength(int32_t P, int32_t H) const {
        if (P + H >= 21) {
            Mf t = itof(static_cast<uint32_t>(P + H - 20)) * 0.1f;
            if (t > 1.0f) t = 1.0f;
            return lerp(T(3), T(4), t);
        }
        const Mf h = itof(H) * 0.1f, p = itof(P) * 0.1f;
        return lerp(lerp(T(0), T(1), h), lerp(T(2), T(3), h), p);
    }
    Mf F() const { return Mf(1.0f) / (T(4) - T(0)); }
    Mf norm(Mf x) const { return clamp01(F() * (x - T(0))); }
    Mf mid() const {
        const Mf lo = T(0) + (T(1) - T(0)), hi = T(2) + (T(3) - T(2));
        return lo + (hi - lo);
    }
    Mf O() const { return clamp01(F() * (mid() - T(0))); }
    Mf O_target() const { return clamp01((mid() - T(0)) * F()); }
};

void handicap_default(Obj record, const ModuleView& img) {
    record.set_f32(0x000, 1.0f);
    for (int k = 0; k < 3; ++k) img.copy(record.at(0x004 + 88 * k), kDefaultRow, 88);
    record.set_i32(0x10C, 0);
    img.copy(record.at(0x110), 0x60340, 16);
    img.copy(record.at(0x120), 0x60350, 4);
    img.copy(record.at(0x124), 0x60358, 20);
    img.copy(record.at(0x138), 0x60370, 12);
    img.copy(record.at(0x144), 0x60398, 8);
}

Mf mean_ratio(Mf s, const Mf* L, int n) {
    if (n < 1) return 1.0f;
    Mf sum = s;
    for (int i = 0; i < n; ++i) sum = sum + L[i];
    const Mf mean = sum / itof(n + 1);
    Mf ratio = 1.0f;
    for (int i = 0; i < n; ++i) ratio = ratio * (L[i] / mean);
    return ratio;
}

// Rows 0 .. n - 1 against the others' strengths; the rest keep the default row.
void rows_common(Obj record, const ModuleView& img, const Course& co, Mf s, const Mf* L, int n, const RowSet& set) {
    const Mf O = co.O();
    for (int i = 0; i < n; ++i) {
        const Mf M = co.norm(s), N = co.norm(L[i]);
        Mf t;
        int64_t R, Q;
        if (M <= O) {
            t = M / O;
            R = set.R1, Q = set.Q1;
        } else {
            t = (M - O) / (Mf(1.0f) - O);
            R = set.R2, Q = set.Q2;
        }
        t = clamp01(t);
        const int64_t A = M > N ? set.stronger : set.weaker;
        const Mf d = mabs(N - M);
        for (int k = 0; k < kRowFloats; ++k) {
            const Mf base = lerp(img.f32(R + 4 * k), img.f32(Q + 4 * k), t);
            put(record, 0x004 + 88 * i + 4 * k, lerp(base, img.f32(A + 4 * k), d));
        }
    }
    for (int i = n; i < 3; ++i) img.copy(record.at(0x004 + 88 * i), kDefaultRow, 88);
    record.set_i32(0x10C, n);
}

void handicap_battle(Obj record, const ModuleView& img, const Course& co, int32_t P, int32_t H, Obj opp_p,
                     Obj opp_h, int32_t count) {
    handicap_default(record, img);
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
    handicap_default(record, img);
    if (tutorial) return;
    record.set_i32(0x10C, 1);
    if (level_set) {
        img.copy(record.at(0x144), 0x60548, 8);
        img.copy(record.at(0x004), 0x60AC0, 88);
        return;
    }
    const Mf sP = co.strength(P, H), sT = co.strength(tP, tH);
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
    handicap_default(record, img);
    if (off) return;
    const Mf s = co.strength(P, H);
    Mf L[3];
    int len = 0;
    for (int k = 0; k < n && k < 3; ++k)
        if (present[k]) L[len++] = co.strength(sp[k], sh[k]);
    put(record, 0, mean_ratio(s, L, len));
    rows_common(record, img, co, s, L, len, kPhantom);
}

}  // namespace

void player_handicap_from_config(Obj params, Obj image, Obj cfg, int32_t course, int32_t peers, bool target_on) {
    const Obj record = params.at(0x6B8);
    const ModuleView img(image);
    const Course co{img, course};
    const int32_t P = cfg.i32(0x24), H = cfg.i32(0x28);
    switch (cfg.i32(0x70) & 31) {
    case 0: {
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
        if (cfg.u8(0x1B9) != 0) handicap_default(record, img);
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
