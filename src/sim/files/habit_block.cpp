/*
 * Learns how the player drives in traffic and in contact, in two stages that work on raw objects
 * through field offsets. Each observed frame adds counts, times and impulses to the observation
 * object; habit_contact has to run first there, because the last step reads the impulse it leaves.
 * After a race habit_merge turns those totals into rates and blends them into the lasting block,
 * strongly while the block is young and more gently later. The block carries a sum of its own
 * bytes, which is written after every other field.
 */
#include "sim/files/habit_block.h"

#include <algorithm>

#include "sim/course/course_float.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/obj_float.h"
#include "sim/frame/race_memory.h"

namespace vl::sim {

namespace {

namespace hf = habit_f;
namespace of = observe_f;
namespace cf = contact_f;

constexpr uint32_t kPhantomCar1 = 0x29B420;  // 3 pointers
constexpr int kTrafficSlotCount = 0x0E8, kTrafficSlots = 0x0F0, kTrafficSlotSize = 0x680, kTrafficActive = 0x4F80;

using objf::f32;
// Adds in unsigned arithmetic, so a counter at its limit wraps instead of running into undefined
// signed overflow.
void add_i32(Obj o, int off, int32_t v) { o.set_u32(off, o.u32(off) + static_cast<uint32_t>(v)); }
// a - b of two frame numbers, without overflow.
int64_t since(int32_t a, int32_t b) { return int64_t{a} - b; }

void fill(Obj B, float base, float contact, float early) {
    B.clear(0, kHabitSize);
    B.set_u32(hf::kMagic, kHabitMagic);
    B.set_f32(hf::kBase, base);
    B.set_f32(hf::kOne, 1.0f);
    B.set_f32(hf::kContactCopies, contact);
    B.set_f32(hf::kContactCopies + 4, contact);
    B.set_f32(hf::kContactNear, contact);
    B.set_f32(hf::kContactEarly, early);
    B.set_f32(hf::kPreferred, 1150.0f);
    // The sum covers the fields set above, so it has to be taken after them.
    B.set_u32(hf::kCheck, habit_check(B));
}

// Lanes of the lane-table entry for the car's distance into its area; 0 without a table.
int32_t lanes_at(Obj car) {
    const Obj area = car.ptr(0x918);
    if (!area) return 0;
    const Obj table = area.ptr(0xE0);
    const int32_t count = area.i32(0xE8);
    if (!table || count < 1) return 0;
    // The entry's end fields are those of the entry after it, the one that ended the count.
    need_table(table.addr(), int64_t{count} + 1, 32, "course area range list");
    const Mf d = f32(car, 0x958) - f32(car, 0x908);
    int32_t lo = 0;
    // Finds the last entry that starts before d. With starts at 0, 100 and 200, d = 150 gives
    // entry 1, while d = 100 still gives entry 0 because the comparison is strict.
    if (count >= 2) {
        int32_t hi = count - 1;
        while (lo < hi) {
            const int32_t probe = (lo + hi) >> 1;
            if (d > f32(table, 32 * (probe + 1))) lo = probe + 1;
            else hi = probe;
        }
    }
    const Obj e = table.at(32 * static_cast<std::ptrdiff_t>(lo));
    // Counts lanes present at both ends of the stretch: a range of 0 to 3 here and 1 to 3 at the
    // next entry gives 3 - 1 = 2.
    return static_cast<int32_t>(static_cast<uint32_t>(std::min(e.i32(8), e.i32(0x28))) -
                                static_cast<uint32_t>(std::max(e.i32(4), e.i32(0x24))));
}

// The traffic car lies beside the near road edge on the side the player is passing it.
bool at_edge(Obj car, Obj t) {
    const Mf tl = f32(t, 0x404), pl = f32(car, 0x954);
    // Equal lateral positions give false. Both uses of lateral_slot test this first, so it never
    // has to settle a tie.
    return (f32(car, 0x964) - tl > -4600.0f && pl < tl) || (f32(car, 0x968) - tl < 4600.0f && pl > tl);
}

int32_t lateral_slot(Obj car, Obj A, Obj t, Obj T) {
    const Mf tl = f32(t, 0x404), pl = f32(car, 0x954);
    const Mf gap = pl < tl ? tl - f32(car, 0x964) : f32(car, 0x968) - tl;
    // Room left between the traffic car and the road edge, in steps of 100. With a gap of 4000 and
    // 900 at 0x1C for both cars, 4000 - 1800 - 900 - 210 = 1090, which lands in slot 10.
    const Mf x = (((gap - (f32(A, 0x1C) + f32(A, 0x1C))) - f32(T, 0x1C)) + -210.0f) * 0.01f;
    // Converting a float outside the int range is undefined, so such values leave here as slot 0.
    if (!fp::fits32(x.v)) return 0;
    return std::clamp(static_cast<int32_t>(x.v), 0, kHabitSlots - 1);
}

Mf clamp_to(Mf x, float lo, float hi) { return fp::clamp(x.v, lo, hi); }

}  // namespace

uint32_t habit_check(Obj B) {
    uint32_t s = 0;
    for (int i = 0; i < hf::kCheck; ++i) s += B.u8(i);
    return s;
}

void habit_default(Obj B) { fill(B, 0.75f, 0.5f, 0.1f); }
void habit_generated(Obj B) { fill(B, 0.7f, 0.35f, 0.1f); }

// Slot numbers act as a rank, lower first. A contact counts if its slot is at most 3 and not above
// the level held, and its slot then becomes the level.
void habit_contact(Obj K, Obj car) {
    const int32_t f = static_cast<int32_t>(K.u32(cf::kFrames) + 1);
    K.set_i32(cf::kFrames, f);
    // Cleared on each call, so a frame without a counted contact adds nothing to the sums in
    // habit_observe.
    K.set_f32(cf::kImpulse, 0.0f);
    const int32_t slot = car.i32(0xC4);
    if (car.u8(0xC0) && slot <= 3 && slot <= K.i32(cf::kLevel)) {
        const Mf u = (f32(car, 0xAAC) - f32(car, 0xE10)) - f32(car, 0xE1C);
        const Mf v = (f32(car, 0xAB0) - f32(car, 0xE14)) - f32(car, 0xE20);
        const Mf w = (f32(car, 0xAB4) - f32(car, 0xE18)) - f32(car, 0xE24);
        const Mf q = (u * u + v * v) + w * w;
        if (!(q < 0.0f)) {
            const Mf L = msqrt(q);
            Mf closing = 0.0f;
            // A shorter difference vector leaves closing at 0, yet the contact still takes the
            // level and restarts the ten-frame wait. Above the limit, only motion against the
            // vector at 0xF0 counts.
            if (L > 16666.666f) {
                const Mf inv = Mf(1.0f) / L;
                const Mf dot = (v * inv * f32(car, 0xF4) + u * inv * f32(car, 0xF0)) + w * inv * f32(car, 0xF8);
                closing = dot > 0.0f ? Mf(0.0f) : -dot;
            }
            const Mf g = Mf(1.0f) / f32(car, 0xFC);
            const bool some = f32(car, 0xFC) > 0.01f;
            const Mf f0 = some ? f32(car, 0xF0) * g : Mf(0.0f);
            const Mf f1 = some ? f32(car, 0xF4) * g : Mf(0.0f);
            const Mf f2 = some ? f32(car, 0xF8) * g : Mf(0.0f);
            const Mf m = mabs(f32(car, 0xA0C) * f2 + (f32(car, 0xA08) * f1 + f32(car, 0xA04) * f0));
            K.set_i32(cf::kLast, f);
            K.set_i32(cf::kLevel, slot);
            // Alignment m scales the impulse: closing 5000 with m = 0.5 gives 5000 * 0.6 = 3000.
            // The result is then held between 0 and 8000.
            Mf impulse = closing * (m * 0.8f + 0.2f);
            if (impulse < 0.0f) impulse = 0.0f;
            else if (impulse > 8000.0f) impulse = 8000.0f;
            K.set_f32(cf::kImpulse, impulse.v);
            K.set_f32(cf::kSum, (f32(K, cf::kSum) + impulse).v);
            if (impulse > f32(K, cf::kMax)) K.set_f32(cf::kMax, impulse.v);
        }
    }
    // After a contact counted on frame 50 the level is released on frame 60, and 0x7FFF lets any
    // slot up to 3 count again.
    if (since(f, K.i32(cf::kLast)) >= 10) K.set_i32(cf::kLevel, 0x7FFF);
}

void habit_observe(World& w) {
    const Obj img = w.image;
    const Obj H = img.ptr(kHabitObservationRva);
    const Obj car = img.ptr(rva::kPlayerCar);
    if (!H || !car) return;
    const Mf dt = f32(img, rva::kFrameTime), k = f32(img, rva::kFrameRate);
    // 1. Contact, frames, the span of distances.
    habit_contact(H.at(of::kContact), car);
    const int32_t n = static_cast<int32_t>(H.u32(of::kFrames) + 1);
    H.set_i32(of::kFrames, n);
    const Mf d = f32(car, 0x958);
    if (d < f32(H, of::kLeast)) H.set_f32(of::kLeast, d.v);
    if (d > f32(H, of::kMost)) H.set_f32(of::kMost, d.v);
    const Obj A = car.ptr(0x168);
    // 2, 3. Near a phantom car.
    bool near = false;
    for (int i = 0; i < 3; ++i) {
        const Obj r = img.ptr(kPhantomCar1 + 8 * i);
        if (!r) continue;
        const Obj R = r.ptr(0x170);
        // True when the lengthwise extents of the two cars overlap by more than 300. The phantom
        // car holds its distance and lateral position 8 bytes further on than the player car does.
        if ((d - f32(A, 0x28)) > (f32(r, 0x960) - f32(R, 0x08) + 300.0f) &&
            (f32(r, 0x960) - f32(R, 0x28) - 300.0f) > (d - f32(A, 0x08)) &&
            mabs(f32(car, 0x954) - f32(r, 0x95C)) < 8000.0f)
            near = true;
    }
    const Mf elapsed = dt * static_cast<float>(n);
    if (near && elapsed >= 4.5f) H.set_f32(of::kNearTime, (f32(H, of::kNearTime) + dt).v);
    // 4. Lanes.
    const bool multi = lanes_at(car) > 1;
    // 5. Traffic passes.
    const Obj traffic = img.ptr(rva::kTraffic);
    const int32_t slots = traffic ? traffic.i32(kTrafficSlotCount) : 0;
    auto slot_car = [&](int i) { return traffic.at(kTrafficSlots + static_cast<std::ptrdiff_t>(kTrafficSlotSize) * i); };
    for (int i = 0; i < slots; ++i) {
        if (!traffic.u8(kTrafficActive + i)) continue;
        const Obj t = slot_car(i), T = t.ptr(0xD0);
        // Compares last frame's distances with this frame's, so a pass counts in the one frame
        // where the player's rear end clears the traffic car's front end.
        const bool passed = (f32(t, 0x43C) - f32(T, 0x28)) > (f32(car, 0x98C) - f32(A, 0x08)) &&
                            (d - f32(A, 0x08)) > (f32(t, 0x408) - f32(T, 0x28)) &&
                            mabs(f32(car, 0x954) - f32(t, 0x404)) < 7500.0f;
        if (!passed) continue;
        add_i32(H, of::kPasses, 1);
        add_i32(H, multi ? of::kPassesMoreLanes : of::kPassesOneLane, 1);
        // Distance covered in this frame times the frame rate gives each car's speed; gain is the
        // player's surplus over the traffic car.
        const Mf gain = ((d - f32(car, 0x98C)) * k) - ((f32(t, 0x408) - f32(t, 0x43C)) * k);
        if (at_edge(car, t) && gain > 33333.332f) {
            add_i32(H, of::kFastPasses, 1);
            add_i32(H, of::kFastBySlot + 4 * lateral_slot(car, A, t, T), 1);
        }
    }
    // 6. A new hit with a traffic car.
    if (car.u8(0xC0) && !car.u8(0xC1) && car.i32(0xC4) >= 4 && since(n, H.i32(of::kLastHit)) >= 81 &&
        f32(car, 0xFC) > 4500.0f) {
        add_i32(H, of::kHits, 1);
        H.set_i32(of::kLastHit, n);
        add_i32(H, multi ? of::kHitsMoreLanes : of::kHitsOneLane, 1);
    }
    // 7. A new hit with an obstacle or wall.
    if (car.u8(0x114) && !car.u8(0x115) && since(n, H.i32(of::kLastWall)) >= 61 && f32(car, 0x150) > 4500.0f) {
        add_i32(H, of::kWalls, 1);
        H.set_i32(of::kLastWall, n);
    }
    // 8. Traffic cars alongside at such an event.
    if (since(n, H.i32(of::kLastAlong)) >= 91 && (n == H.i32(of::kLastHit) || n == H.i32(of::kLastWall))) {
        for (int i = 0; i < slots; ++i) {
            if (!traffic.u8(kTrafficActive + i)) continue;
            const Obj t = slot_car(i), T = t.ptr(0xD0);
            if ((d - f32(A, 0x28)) > (f32(t, 0x408) - f32(T, 0x08)) && (f32(t, 0x408) - f32(T, 0x28)) > (d - f32(A, 0x08)) &&
                at_edge(car, t)) {
                add_i32(H, of::kAlongs, 1);
                H.set_i32(of::kLastAlong, n);
                add_i32(H, of::kAlongBySlot + 4 * lateral_slot(car, A, t, T), 1);
            }
        }
    }
    // 9. Contact impulses early in the race and near phantom cars.
    const Mf impulse = f32(H, of::kContact + cf::kImpulse);
    // The first 4.5 seconds go to the early total whether or not a phantom car is near, which
    // matches the start of kNearTime above.
    if (elapsed < 4.5f) H.set_f32(of::kEarlyImpulse, (f32(H, of::kEarlyImpulse) + impulse).v);
    else if (near) H.set_f32(of::kNearImpulse, (f32(H, of::kNearImpulse) + impulse).v);
    H.set_f32(of::kLargest, H.f32(of::kContact + cf::kMax));
}

void habit_merge(Obj B, Obj H) {
    // 1. One more race; the weight C of a young block is high, from the third race on it is 0.
    const int32_t m = static_cast<int32_t>(B.u32(hf::kRaces) + 1);
    B.set_i32(hf::kRaces, m);
    // Gives 1 for the first race, 0.5 for the second and 0 after that.
    Mf C = Mf(1.5f) - Mf(static_cast<float>(m)) * 0.5f;
    if (C < 0.0f) C = 0.0f;
    // The 0.7 that habit_generated stores here therefore lasts until the first merge.
    B.set_f32(hf::kBase, 0.75f);
    B.set_f32(hf::kOne, 1.0f);
    // 2. Contact near phantom cars.
    const Mf T = f32(H, of::kNearTime);
    // Impulse per second near phantom cars; the divisor is at least 1, so a brief encounter cannot
    // inflate it.
    Mf r = f32(H, of::kNearImpulse) / (T > 1.0f ? T : Mf(1.0f));
    if (r < 0.0f) r = 0.0f;
    const Mf r3 = r * 3.0f;
    // Saturating curve from 0.15 towards 0.75: r3 = 650 gives 0.5 * 0.6 + 0.15 = 0.45.
    const Mf goal = (r3 / (r3 + 650.0f)) * 0.6f + 0.15f;
    const Mf t3 = (T < 0.0f ? Mf(0.0f) : T) * 3.0f;
    const Mf b = t3 / (t3 + 25.0f);
    const Mf lo = b * 0.5f + 0.0f, hi = b * 0.6f + 0.4f;
    // More near time means more weight. With T = 0 a first race still moves the value by 0.4 of
    // the way, but from the third race on w is 0 and the old value stays.
    const Mf w = lo + C * (hi - lo);
    B.set_f32(hf::kContactNear, (f32(B, hf::kContactNear) + w * (goal - f32(B, hf::kContactNear))).v);
    for (int i = 0; i < 2; ++i) {
        const int at = hf::kContactCopies + 4 * i;
        B.set_f32(at, (f32(B, at) + (goal - f32(B, at)) * w).v);
    }
    // 3. Contact early in the race.
    Mf e = f32(H, of::kEarlyImpulse) * 0.22222222f;
    if (e < 0.0f) e = 0.0f;
    const Mf e3 = e * 3.0f;
    const Mf goal2 = (e3 / (e3 + 600.0f)) * 0.8f + 0.0f;
    B.set_f32(hf::kContactEarly,
              (f32(B, hf::kContactEarly) + (C * 0.6f + 0.4f) * (goal2 - f32(B, hf::kContactEarly))).v);
    // 4. Traffic hits per pass, on one lane and on more.
    const int rates[2][3] = {{of::kPassesOneLane, of::kHitsOneLane, hf::kHitsOneLane},
                             {of::kPassesMoreLanes, of::kHitsMoreLanes, hf::kHitsMoreLanes}};
    for (const auto& [count_at, events_at, field] : rates) {
        const int32_t count = H.i32(count_at);
        // A race without passes of this kind says nothing about the rate, and the test also avoids
        // dividing by zero.
        if (count < 1) continue;
        const Mf old = f32(B, field);
        const Mf ratio = clamp_to(Mf(static_cast<float>(H.i32(events_at))) / static_cast<float>(count), 0.0f, 1.0f);
        // The stored rate falls faster than it rises: after 25 passes N is 0.75, so from the third
        // race on the step is 0.45 downwards and 0.1875 upwards.
        const Mf rate = ratio <= old ? 0.6f : 0.25f;
        const Mf c3 = Mf(static_cast<float>(count)) * 3.0f;
        const Mf N = c3 / (c3 + 25.0f);
        const Mf l = N * rate + 0.0f, h = N * 0.6f + 0.4f;
        const Mf wr = l + C * (h - l);
        B.set_f32(field, (old + (ratio - old) * wr).v);
    }
    // 5. Lateral slots: decayed weights, shares of fast passes.
    for (int i = 0; i < kHabitSlots; ++i) {
        const int32_t fast = H.i32(of::kFastBySlot + 4 * i);
        const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(fast) + H.u32(of::kAlongBySlot + 4 * i));
        // Decay applies before the empty-slot test, so unused slots fade too: a weight of 1 drops
        // below 0.5 after six races without events, while its share stays as it was.
        Mf weight = f32(B, hf::kWeight + 4 * i) * 0.88f + static_cast<float>(n);
        if (weight > 2.2f) weight = 2.2f;
        B.set_f32(hf::kWeight + 4 * i, weight.v);
        if (n < 1) continue;
        const Mf old = f32(B, hf::kShare + 4 * i);
        const Mf share = Mf(static_cast<float>(fast)) / static_cast<float>(n);
        const Mf n1 = static_cast<float>(n - 1);
        // Both steps reach their upper limit at three events, 0.6 for a rising share and 0.45 for
        // a falling one. In the first race C lifts either to 1, which replaces the old share.
        const Mf k1 = clamp_to(n1 * 0.12500001f + 0.35f, 0.35f, 0.6f);
        const Mf k2 = clamp_to(n1 * 0.10999999f + 0.23f, 0.23f, 0.45f);
        Mf k = share > old ? k1 : k2;
        k = k + C * (Mf(1.0f) - k);
        B.set_f32(hf::kShare + 4 * i, (old + (share - old) * k).v);
    }
    // 6. The preferred slot.
    int p = kHabitSlots;
    // The lowest slot with enough share and recent weight wins. If none qualifies, p stays 15 and
    // is stored as 14 * 100 = 1400.
    for (int i = 0; i < kHabitSlots; ++i)
        if (B.f32(hf::kShare + 4 * i) >= 0.5f && B.f32(hf::kWeight + 4 * i) > 0.5f) {
            p = i;
            break;
        }
    B.set_f32(hf::kPreferred, static_cast<float>(std::min(p, kHabitSlots - 1) * 100));
    B.set_u32(hf::kCheck, habit_check(B));
}

}  // namespace vl::sim
