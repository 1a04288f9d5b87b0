/*
 * Turns the distances of up to four cars into one pace factor per car, and fades four player
 * inputs into an output record. On each update the cars are sorted by distance, one shared
 * progress value is taken from the leader, and each car's gaps then pass through curves, progress
 * terms and a time limit into its block. The faders inside the blocks keep their phase and timer
 * between updates, so skipped or repeated calls change the result. The reactive part is separate:
 * it sets an on flag, then advances its own counter.
 */
#include "sim/rules/pace_comp.h"

#include "sim/frame/obj_float.h"
#include "sim/rules/rules_view.h"

namespace vl::sim {

namespace {

using namespace view_rva;
using namespace view;

constexpr int kSlots = 4;     // the list's arrays hold four block pointers
constexpr int kMaxRows = 3;   // a handicap record has three rows, a block three faders
constexpr int kRowBytes = 88;

using objf::f32;
using objf::put;
// A NaN fails both comparisons and comes out unchanged.
Mf clamp01(Mf v) { return v > 1.0f ? Mf(1.0f) : (v < 0.0f ? Mf(0.0f) : v); }
Mf frame_step(const RulesEnv& env) { return env.image.f32(rva::kFrameStep); }

// A gap curve {lo, hi, base, centre, slope}.
Mf curve(Obj c, Mf d) {
    const Mf lo = f32(c, 0), hi = f32(c, 4);
    // At d equal to the centre the value is base + 1, and a positive slope lowers it as the gap
    // grows. With base 0.1, centre 1000 and slope 0.0001, a gap of 2000 gives 1.1 - 0.1 = 1.0.
    const Mf v = (f32(c, 8) + 1.0f) - ((d - f32(c, 12)) * f32(c, 16));
    if (v > hi) return hi;
    if (lo > v) return lo;
    return v;
}

int32_t list_count(Obj L) {
    const int32_t n = L.i32(hlist_f::kCount);
    // Rejects counts that the fixed gap array or the list's own arrays could not hold. A negative
    // count gets through, so callers return on n < 1.
    if (n > kSlots || n > L.i32(hlist_f::kCapacity)) throw SeqMissing("pace compensation list of " + std::to_string(n));
    return n;
}

Obj block_at(Obj array, int i) { return need(array.ptr(8 * i), "pace compensation entry without a block"); }

}  // namespace

// A four-phase cycle, 0 to 1 to 2 to 3 and back to 0, with the timer restarted at each change. The
// value belongs to the phase found on entry; a new phase first shows in the next call.
float comp_term(const RulesEnv& env, Obj F, float gap) {
    using namespace fader_f;
    const Obj p = need(F.ptr(kParams), "fader without its row");
    const Mf hold = f32(p, 0), fade = f32(p, 4);
    const Mf d = gap;
    const Mf t = f32(F, kTimer) + frame_step(env);
    put(F, kTimer, t);
    Mf value = f32(F, kValue);
    int32_t next = -1;
    switch (F.i32(kPhase)) {
        case 0:  // on
            value = 1.0f;
            // The timer runs on while the gap is negative, so once hold has passed the fade begins
            // on the first call with a gap of 0 or more.
            if (d >= 0.0f && t >= hold) next = 1;
            break;
        case 1:  // fading out
            value = Mf(1.0f) - t / fade;
            if (t >= fade) next = 2;
            break;
        case 2:  // off
            value = 0.0f;
            if (!(d >= 0.0f) && t >= hold) next = 3;
            break;
        case 3:  // fading in
            value = t / fade;
            if (t >= fade) next = 0;
            break;
        default: break;
    }
    put(F, kValue, value);
    if (next >= 0) {
        F.set_i32(kPhase, next);
        put(F, kTimer, 0.0f);
    }
    return value.v;
}

// The gaps array must hold at least as many values as the record has rows. Each call adds one
// frame step to the block's time, so it must run once per block and frame.
void comp_entry(const RulesEnv& env, Obj B, const float* gaps, float progress) {
    using namespace hblock_f;
    const Obj R = need(B.ptr(kRecord), "handicap block without its record");
    const int32_t m = R.i32(0x10C);
    if (m > kMaxRows) throw SeqMissing("handicap record of " + std::to_string(m) + " rows");
    // 1.
    put(B, kTime, f32(B, kTime) + frame_step(env));
    Mf g;
    if (m <= 0) {
        // 2.
        for (int off : {kG1, kG2, kG3, kPace}) put(B, off, 1.0f);
        g = 0.0f;
    } else {
        // 3, 4. The gap terms: the faded blend of curves A and B, the least of curves C and D.
        Mf G1 = 0.0f, G2 = 2.0f, G3 = 2.0f;
        for (int i = 0; i < m; ++i) {
            const Obj row = R.at(4 + kRowBytes * i);
            const Mf d = gaps[i];
            const Mf vA = curve(row.at(0x08), d), vB = curve(row.at(0x1C), d);
            const Mf M = comp_term(env, B.at(kFaders + kFaderSize * i), d.v);
            // The fader picks the curve: M = 1 gives A, M = 0 gives B. Because its phase follows
            // the sign of the gap, a car that gets ahead moves gradually to B.
            const Mf b = vB + (vA - vB) * M;
            if (!(G1 > b)) G1 = b;
            if (const Mf c = curve(row.at(0x30), d); !(c > G2)) G2 = c;
            if (const Mf e = curve(row.at(0x44), d); !(e > G3)) G3 = e;
        }
        put(B, kG1, G1);
        put(B, kG2, G2);
        put(B, kG3, G3);
        // 5.
        Mf K0 = ((G1 + -1.0f) + 1.0f) + (G2 + -1.0f);
        // The two terms add up around 1 and G3 caps the sum: G1 = 1.1 and G2 = 0.95 make 1.05,
        // which a G3 of 1.02 cuts to 1.02, leaving g = 0.02.
        if (!(K0 > G3)) K0 = G3;
        // An intermediate value; the last step overwrites kPace with the final factor.
        put(B, kPace, K0);
        g = K0 + -1.0f;
    }
    // 6. Progress terms.
    const Mf x = progress;
    const Mf f0 = f32(R, 0x110), f1 = f32(R, 0x114), f2 = f32(R, 0x118), f3 = f32(R, 0x11C), f4 = f32(R, 0x120);
    const Mf P1 = f0 + (x * x) * (f1 - f0);
    // A quadratic Bezier in x with control values f2, f3 and f4: f2 at the start, f4 at the goal,
    // and 0.25 f2 + 0.5 f3 + 0.25 f4 halfway.
    const Mf P2 = ((Mf(1.0f) - x) * (Mf(1.0f) - x)) * (f2 - f3) + (f3 + ((f4 - f3) * x) * x);
    const Mf K1 = P2 + (g * P1 + 1.0f);
    // 7. Only inside the progress window.
    const Mf a = f32(R, 0x144), b = f32(R, 0x148);
    // With a below b, the weight rises from 0 at a to 1 at b and stays 1 beyond. For a = 0.1, b =
    // 0.3 and x = 0.2 it is 0.5, so a K1 of 1.2 becomes 1.1.
    const Mf w = clamp01((x - a) * (Mf(1.0f) / (b - a)));
    const Mf K2 = (K1 + -1.0f) * w + 1.0f;
    // 8. The bump over the progress corners.
    const Mf c0 = f32(R, 0x128), c1 = f32(R, 0x12C), c2 = f32(R, 0x130), c3 = f32(R, 0x134);
    // A trapezoid: up from c0 to c1, flat to c2, down to c3. The corners must ascend; where two
    // are equal, the tests skip the slope between them and its division by zero.
    Mf D;
    if (c0 > x) D = 0.0f;
    else if (c1 > x) D = clamp01((x - c0) / (c1 - c0));
    else if (c2 > x) D = 1.0f;
    else if (c3 <= x) D = 0.0f;
    else D = Mf(1.0f) - clamp01((x - c2) / (c3 - c2));
    Mf K3 = K2 + D * f32(R, 0x124);
    if (K3 > 2.0f) K3 = 2.0f;
    else if (K3 < 0.35f) K3 = 0.35f;
    // 9. Time since the start.
    Mf T = Mf(1.0f) - (f32(B, kTime) - f32(R, 0x140)) * f32(R, 0x13C);
    // Example: an onset of 10, a rate of 0.02 and a time of 20 give 0.8, which a floor of 0.9
    // lifts to 0.9. Before the onset the result would pass 1 and is capped.
    if (T > 1.0f) T = 1.0f;
    else if (f32(R, 0x138) > T) T = f32(R, 0x138);
    // 10.
    put(B, kPace, f32(R, 0) * (K3 * T));
}

void comp_sort(Obj L) {
    using namespace hlist_f;
    const int32_t n = list_count(L);
    const Obj E = L.ptr(kEntries), S = L.ptr(kSorted);
    if (n < 1) return;
    need(E, "pace compensation list without entries");
    need(S, "pace compensation list without its sorted array");
    // Refilled from the entries on every call, so the last order has no influence and cars at
    // equal distance stay in entry order.
    for (int i = 0; i < n; ++i) S.set_ptr(8 * i, block_at(E, i));
    for (int a = 0; a <= n - 2; ++a)
        for (int j = n - 1; j >= a + 1; --j) {
            const Obj hi = S.ptr(8 * j), lo = S.ptr(8 * (j - 1));
            // Larger distances move to the front: 100, 300, 200 becomes 300, 100, 200 after the
            // first pass and 300, 200, 100 after the second.
            if (f32(hi, hblock_f::kDistance) > f32(lo, hblock_f::kDistance)) {
                S.set_ptr(8 * j, lo);
                S.set_ptr(8 * (j - 1), hi);
            }
        }
}

void compensate_update(const RulesEnv& env) {
    using namespace hlist_f;
    const Obj L = need(env.image.ptr(kHandicapList), "pace compensation without its list");
    const int32_t n = list_count(L);
    if (n < 1) return;
    // 1, 2.
    comp_sort(L);
    const Obj E = L.ptr(kEntries), S = L.ptr(kSorted);
    // 3. Progress of the leading car that is not a rival.
    Obj leader = S.ptr(0);
    // If no block has either of the two low kind bits, the foremost car remains the leader.
    for (int i = 0; i < n; ++i)
        if (S.ptr(8 * i).i32(hblock_f::kKind) & 3) {
            leader = S.ptr(8 * i);
            break;
        }
    const Mf start = f32(L, kStart);
    const Mf x = clamp01((f32(leader, hblock_f::kDistance) - start) / (f32(L, kGoal) - start));
    // 4.
    for (int k = 0; k < n; ++k) S.ptr(8 * k).set_i32(hblock_f::kPlace, k);
    // 5. Each block's gaps to the others, in entry order; a shorter list leaves the later gaps as they were.
    float gaps[kSlots] = {};
    for (int i = 0; i < n; ++i) {
        const Obj u = block_at(E, i);
        int k = 0;
        for (int j = 0; j < n; ++j) {
            const Obj c = E.ptr(8 * j);
            if (c == u || !c) continue;
            // Positive when u is ahead of c. Indexing by entry order and not by place keeps each
            // handicap row tied to the same opponent: entry 1 of 4 gets its gaps from entries 0, 2
            // and 3.
            gaps[k++] = (f32(u, hblock_f::kDistance) - f32(c, hblock_f::kDistance)).v;
        }
        comp_entry(env, u, gaps, x.v);
    }
}

void exec_reactive(const RulesEnv& env, uint32_t m) {
    const Obj img = env.image;
    const Obj Q = img.ptr(kReactive);
    if (!Q) return;
    const int32_t e = emode5(img);
    // The first matching test wins. A mask with none of these bits leaves the flag as it was, and
    // the update below runs in either case.
    if (e == 1 || e == 2) Q.set_u8(reactive_f::kOn, 0);
    else if (m & 0x748u) Q.set_u8(reactive_f::kOn, 0);
    else if (m & 6u) Q.set_u8(reactive_f::kOn, 1);
    reactive_update(env, player_of(img).at(0xDD0));
}

void reactive_update(const RulesEnv& env, Obj r) {
    using namespace reactive_f;
    const Obj Q = need(env.image.ptr(kReactive), "reactive step without its record");
    const bool on = Q.u8(kOn) != 0;
    // 1.
    const int32_t c = Q.i32(kCounter);
    const int32_t now = static_cast<int32_t>(static_cast<uint32_t>(c) + 1u);
    Q.set_i32(kCounter, now);
    // While on, kOnAt moves along and kOffAt stays at the last off update, and the other way
    // round. The distance to the frozen mark is the time since the switch.
    Q.set_i32(on ? kOnAt : kOffAt, now);
    const Mf r0 = f32(r, 0), r1 = f32(r, 4), r2 = f32(r, 8), r3 = f32(r, 12);
    // 2. Every second update.
    if ((c & 1) == 0) {
        const Mf prev = f32(Q, kKick);
        // Outputs are made on every second update only, so the stronger of the last two r3 values
        // is used and a peak on the skipped update still counts.
        const Mf k = mabs(prev) > mabs(r3) ? prev : r3;
        const auto since = [&](int at) {
            return clamp01(Mf(static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(now) - Q.u32(at)))) * 0.01f);
        };
        // A full fade takes 100 updates: 25 updates after the last off one, u is 0.25.
        const Mf u = on ? since(kOffAt) : Mf(1.0f) - since(kOnAt);
        const auto unit = [](Mf v) { return v > 1.0f ? Mf(1.0f) : (v < -1.0f ? Mf(-1.0f) : v); };
        put(Q, kOut, unit(u * r0));
        // This output rests at 0.3 and the next at 0.5, not at 0. With r1 = 0.9 and u = 0.5 the
        // result is 0.6.
        put(Q, kOut + 4, clamp01(u * (r1 + -0.3f) + 0.3f));
        put(Q, kOut + 8, clamp01(u * (r2 + -0.5f) + 0.5f));
        put(Q, kOut + 12, unit(k * u));
    }
    // 3.
    put(Q, kKick, r3);
}

}  // namespace vl::sim
