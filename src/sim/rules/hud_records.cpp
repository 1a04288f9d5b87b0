/*
 * Fills the HUD and result records from raw byte offsets in the world image and its car objects.
 * Getters tied to a mode, a state or the player car check it and return false when the record does
 * not apply. Gaps between cars are player progress minus opponent progress, so a positive gap
 * means the player leads. In play they come from the cars or the running rank block; the two
 * result getters read the frozen block, which must be filled before them.
 */
#include "sim/rules/hud_records.h"

#include <cfloat>

#include "sim/course/junction.h"
#include "sim/frame/obj_float.h"
#include "sim/rules/race_state.h"
#include "sim/rules/rules_view.h"

namespace vl::sim {

namespace {

using namespace view_rva;
using namespace view;

constexpr uint32_t kResultStates = 0x148;  // 3, 6 and 8
constexpr float kNoDistance = FLT_MAX;

using objf::f32;
using objf::put;
using objf::V3;
using objf::v3;
Obj out_obj(uint8_t* out) { return Obj(static_cast<void*>(out)); }

bool in_result(Obj img) { return (state_mask(race_state(img)) & kResultStates) != 0; }

// (float)truncate(v) x scale, or the most negative integer times scale when v leaves the 32-bit range (the
// module's conversion gives that integer).
Mf truncated(Mf v, float scale, float out_of_range) {
    // The range test comes first because converting a float outside the 32-bit range to an integer
    // is undefined in C++.
    return fp::fits32(v.v) ? Mf(static_cast<float>(static_cast<int32_t>(v.v))) * scale : Mf(out_of_range);
}

Mf frozen_progress(Obj img, int k) { return f32(img, kFrozen + 4 * k); }

// Progress of each kind of car (the race rules' own), refusing a car without its start record.
Obj started(Obj car, int start_at) { return need(car.ptr(start_at) ? car : Obj(), "car without its start record"); }
Mf progress_of_player(Obj c) { return player_progress(started(c, 0x168)); }
Mf progress_of_rival(Obj c) { return rival_progress(started(c, 0x100)); }
Mf progress_of_target(Obj c) { return target_progress(started(c, 0x5E8)); }
Mf progress_of_ghost(Obj c) { return ghost_progress(started(c, 0x170)); }
Mf progress_of_link(Obj c) {
    if (c.u8(8)) need(c.ptr(0x298), "link car without its motion record");
    return link_car_progress(started(c, 0xD0));
}

// The engine-speed ratio of the meter.
Mf meter_ratio(Obj P) {
    const Obj engine = need(P.ptr(0x358), "meter without the engine data");
    // The factor 9.549296 is 60 / (2 pi), from radians per second to revolutions per minute. 800
    // rad/s is about 7639 rpm, which over 8500 gives 0.90.
    return (f32(P, 0x364) * 9.549296f) / f32(engine, 0x8C);
}

}  // namespace

// Up to a ratio of 0.1 the needle follows a curve that starts at 0.05 and meets the straight part
// at 0.1 (0.05 + 0.05), so there is no jump. A ratio of 0.05 shows 0.0625.
float meter_needle(float rf) {
    const Mf r = rf;
    if (r < 0.0f) return 0.05f;
    if (r > 1.0f) return 1.0f;
    if (r > 0.1f) return r.v;
    return ((r * r) * 5.0f + 0.05f).v;
}

int32_t rev_lamps(float rf) {
    const Mf r = rf;
    // Lamps come on between ratios 0.77 and about 0.86: 0.80 gives 2.33, so 2 lamps. The two
    // constants are what the formula yields at ratios 0 and 1; the limits below then bring them to
    // 0 and 7.
    Mf h = r < 0.0f ? Mf(-59.888866f) : (r > 1.0f ? Mf(17.888884f) : (r - 0.77f) * 77.77775f);
    if (h < 0.0f) h = 0.0f;
    else if (h > 7.0f) h = 7.0f;
    return fp::trunc32(h.v);
}

bool get_play_state(const RulesEnv& env, uint8_t* out) {
    const Obj o = out_obj(out);
    o.set_i32(0, race_state(env.image));
    o.set_u8(4, 1);
    o.set_u8(5, 1);
    return true;
}

bool get_2d_info_meter(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    const Obj P = img.ptr(rva::kPlayerCar);
    if (!P) return false;
    const Obj o = out_obj(out);
    const Mf r = meter_ratio(P);
    o.set_u8(0, 1);
    o.set_i32(4, img.i32(kToggle));
    // Millimetres per second times 0.0036 is km/h: 50000 shows as 180.
    put(o, 8, f32(P, 0xAE8) * 0.0036f);
    put(o, 0xC, Mf(meter_needle(r.v)) * 0.96f + 0.04f);
    o.set_u32(0x10, P.u32(0x400));
    uint32_t gear;
    if (P.i32(0x3A0) != 0) gear = P.u32(0x3A8);
    else if (img.i32(kPrevState) == 1) gear = img.u32(kLatchedGear);
    else gear = input_state_of(img).u32(0xC);
    o.set_u32(0x14, gear);
    // Above a ratio of 0.86 the flag blinks, on for three frames out of five (remainders 2, 3 and
    // 4).
    o.set_u8(0x18, img.i32(rva::kExecFrame) % 5 >= 2 && meter_ratio(P) > 0.86f ? 1 : 0);
    o.set_i32(0x1C, rev_lamps(r.v));
    return true;
}

bool get_2d_info_race(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    const Obj o = out_obj(out);
    o.set_u32(0, img.u32(kCountdown));
    o.set_u32(4, img.u32(kClock));
    if (img.u8(kWallRetire)) {
        const Mf left = Mf(4.0f) - f32(img, kWallTimer);
        put(o, 0x1C, left < 0.0f ? Mf(0.0f) : left);
    } else {
        put(o, 0x1C, 4.0f);
    }
    o.set_u8(0x20, img.u8(kWallFlags) || img.u8(kWallFlags + 1) || img.u8(kWallFlags + 2) ? 1 : 0);
    // The distances start as FLT_MAX, so an absent car keeps a value that can be told from a real
    // distance.
    for (int k = 0; k < 4; ++k) o.set_f32(0xC + 4 * k, kNoDistance);
    const Obj S = img.ptr(rva::kSplitLines);
    // Without the split table the call still succeeds, but the time at 8 stays unwritten and the
    // distances stay at FLT_MAX.
    if (!S) return true;
    const Obj cfg = config_of(img);
    // The shown time: hundredths rounded down, unless the configuration asks for the exact time.
    const Mf e = f32(S, 0x18);
    // 12.3456 is cut to 12.34 and stored as 12.3405; the extra 0.0005 keeps float error from
    // dropping it to 12.33 when it is cut again.
    Mf t = cfg.u8(0x34) ? e : truncated(e * 100.0f, 0.01f, -21474836.0f) + 0.0005f;
    // Under these conditions the configuration word at 0x78 is added in thousandths: with 7 there,
    // 12.3405 becomes 12.3475.
    if ((cfg.i32(0x70) & 0x1F) == 3 && img.i32(kLatchedGear) == 6 && f32(input_state_of(img), 8) > 0.9f)
        t = (truncated((t + 0.0005f) * 100.0f, 0.01f, -21474836.0f) + Mf(static_cast<float>(cfg.i32(0x78))) * 0.001f) +
            0.0005f;
    put(o, 8, t);
    const Mf goal = last_section_end(S);
    const Obj P = player_of(img);
    // Distance still to go; it turns negative once the car is past the end of the last section.
    put(o, 0xC, goal - progress_of_player(P));
    const auto opponent = [&](int k, Mf progress) { put(o, 0x10 + 4 * k, goal - progress); };
    switch (cfg.i32(0x70)) {
        case 3:
            for (int k = 0; k < 3; ++k)
                if (const Obj r = triple(img, rva::kRivalCar1, k)) opponent(k, progress_of_rival(r));
            break;
        case 4:
        case 8:
            for (int k = 0; k < 3; ++k)
                if (const Obj c = triple(img, rva::kLinkCar1, k)) opponent(k, progress_of_link(c));
            break;
        case 6:
            if (const Obj t6 = img.ptr(rva::kTargetCar)) opponent(0, progress_of_target(t6));
            else if (const Obj r = triple(img, rva::kRivalCar1, 0)) opponent(0, progress_of_rival(r));
            break;
        case 7:
            for (int k = 0; k < 3; ++k)
                if (const Obj g = triple(img, rva::kGhostCar1, k)) opponent(k, progress_of_ghost(g));
            break;
        default: break;
    }
    return true;
}

bool get_play_result(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    if (!in_result(img)) return false;
    const Obj o = out_obj(out);
    o.clear(0, 0x15);
    o.clear(0x18, 8);
    // 2.
    const int32_t rank = img.i32(kFrozen + kRankRank);
    o.set_i32(0, rank);
    const Obj S = img.ptr(rva::kSplitLines);
    if (S) o.set_u32(4, S.u32(0x18));
    // 3. The smallest lead over the opponents (starting from the player's own progress).
    const Mf P0 = frozen_progress(img, 0);
    // With 5000 for the player and 5600, 4200 and 0 for the others, the leads are -600, 800 and
    // 5000, and m ends at -600.
    Mf m = P0;
    for (int k = 1; k <= 3; ++k)
        if (m > P0 - frozen_progress(img, k)) m = P0 - frozen_progress(img, k);
    // 4.
    if (emode5(img) == 6) {
        // Cut to whole tens toward zero: 127 becomes 120 and 7 becomes 0. When the lead is cut to
        // 0, a rank of 0 is reported as 1.
        m = truncated(m * 0.1f, 10.0f, -21474836480.0f);
        put(o, 0xC, m);
        if (m == 0.0f && rank == 0) o.set_i32(0, 1);
    } else {
        put(o, 0xC, m);
    }
    // 5. The sampled values up to the goal.
    if (const Obj B = img.ptr(kSampling)) {
        const int32_t count = B.i32(0x1C);
        if (count > B.i32(0x18)) throw SeqMissing("sampling block of " + std::to_string(count) + " records");
        const Mf goal = last_section_end(need(S, "sampling without the split-line table"));
        const Mf rate = Mf(static_cast<float>(B.i32(0x38))) / 60.0f;
        const Obj samples = B.ptr(0x10);
        Mf sum = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const Obj s = samples.at(52 * static_cast<std::ptrdiff_t>(i));
            // Samples are taken to be in order of progress: the first one past the goal ends the
            // sum, and later ones are not looked at.
            if (f32(s, 0) > goal) break;
            sum = sum + rate * f32(s, 0x24);
        }
        put(o, 8, sum);
    }
    // 6, 7.
    const Mf run = f32(player_of(img), 0x958) - f32(img, kStoryBase);
    put(o, 0x10, run < 0.0f ? Mf(0.0f) : run);
    o.set_u8(0x14, (race_state(img) & 0x1F) == 8 ? 1 : 0);
    // 8. Wall verdict.
    const Obj W = need(img.ptr(kWallStats), "play result without the wall statistics");
    const Mf wsum = f32(W, 0);
    const int32_t wcount = W.i32(4);
    int32_t wall = 0;
    // Either high limit alone gives 1, but -1 needs both values low: a sum of 10000 with a count
    // of 10 gives 0.
    if (wsum > 300000.0f || wcount > 30) wall = 1;
    else if (wsum < 20000.0f && wcount < 7) wall = -1;
    o.set_i32(0x18, wall);
    // 9. Impact verdict.
    const Mf impacts = f32(need(img.ptr(kImpactStats), "play result without the impact statistics"), 0x14);
    o.set_i32(0x1C, impacts < 3500.0f ? -1 : (impacts >= 7500.0f ? 1 : 0));
    return true;
}

bool get_reactive_param(const RulesEnv& env, uint8_t* out) {
    const Obj R = env.image.ptr(kReactive);
    if (!R) return false;
    const Obj o = out_obj(out);
    for (int k = 0; k < 4; ++k) o.set_u32(4 * k, R.u32(0x14 + 4 * k));
    return true;
}

bool get_info_my_car_place(const RulesEnv& env, uint8_t* out) {
    const Obj o = out_obj(out);
    const Obj P = env.image.ptr(rva::kPlayerCar);
    if (!P) {
        o.clear(0, 8);
        return false;
    }
    o.set_i32(0, need(P.ptr(0x918), "place without the player's area").i32(0));
    put(o, 4, f32(P, 0x958) - f32(P, 0x908));
    return true;
}

bool get_2d_info_sign(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    const Obj o = out_obj(out);
    o.set_i32(0, img.i32(kToggle));
    const Obj P = player_of(img);
    int32_t sign = 0;
    const Obj A = P.ptr(0x918);
    const Obj list = A ? A.ptr(0x110) : Obj();
    if (list) {
        const Mf d = f32(P, 0x958) - f32(P, 0x908);
        int branch = 0;  // worked out when an entry asks for one
        // A 16-byte entry holds start, end, sign and branch. A zero sign ends the list, so every
        // list must carry that terminator. The first entry that fits wins.
        for (Obj e = list; e.i32(8) != 0; e = e.at(16)) {
            // The range includes its start but not its end: where one entry ends at 2000 and the
            // next begins there, only the second fits at 2000.
            if (!(f32(e, 0) <= d && d < f32(e, 4))) continue;
            const int32_t want = e.i32(12);
            if (want != 0) {
                // The branch is looked up only when an entry in range names one, then kept for the
                // entries that follow.
                if (branch == 0) branch = tracker_branch(env, P.at(0x788));
                if (want != branch) continue;
            }
            sign = e.i32(8);
            break;
        }
    }
    o.set_i32(4, sign);
    return true;
}

bool get_2d_info_time_attack(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    const Obj o = out_obj(out);
    // Cleared before the mode test, so a false return still leaves 36 zero bytes.
    o.clear(0, 36);
    if (emode5(img) != 5) return false;
    const Obj S = img.ptr(rva::kSplitLines);
    if (!S) return true;
    // With i at 9, the 8 finished sections fill words 1 to 8. A section still running puts its
    // time in word i, so i may then be at most 8.
    const int32_t i = S.i32(0x28), n = S.i32(0);
    // Splits of the sections passed (8 words fit the record), the running time of the current one.
    if (i > n || i > 9 || (i > 0 && i < n && i > 8)) throw SeqMissing("time attack split index " + std::to_string(i));
    const Obj split = S.ptr(0x20);
    o.set_i32(0, i > 0 ? i - 1 : 0);
    // Splits are running totals: with i = 3 and splits 0, 31.2 and 64.0, words 1 and 2 get 31.2
    // and 32.8, and the time since 64.0 goes to word 3.
    for (int32_t j = 0; j <= i - 2; ++j) put(o, 4 + 4 * j, f32(split, 4 * (j + 1)) - f32(split, 4 * j));
    // Before the first section end there is no split to run from: the word stays cleared.
    if (i > 0 && i < n) put(o, 4 * i, f32(S, 0x18) - f32(split, 4 * (i - 1)));
    return true;
}

bool get_2d_info_story(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    if (emode5(img) != 3) return false;
    const Obj o = out_obj(out);
    o.clear(0, 0x12);
    const Mf p = progress_of_player(player_of(img));
    for (int k = 0; k < 3; ++k) {
        const Obj car = triple(img, rva::kRivalCar1, k), brain = triple(img, rva::kRivalBrain1, k);
        if (!car || !brain) continue;
        const Mf g = p - progress_of_rival(car);
        put(o, 4 * k, g);
        const uint8_t finished = car.u8(8);
        o.set_u8(0xF + k, finished);
        const int32_t s = brain.i32(0);
        // The mask 0x7F0 covers states 4 to 10. The range test before it matters because shifting
        // by a negative amount, or by 32 or more, is undefined.
        const bool racing = s >= 0 && s < 32 && ((1u << s) & 0x7F0u) != 0;
        // In those states a finished rival is dropped once it is 180 m or more ahead; one that has
        // not finished is kept at any gap.
        o.set_u8(0xC + k, racing && (g > -180000.0f || finished == 0) ? 1 : 0);
    }
    return true;
}

bool get_2d_info_cut_in(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    if (emode5(img) != 3) return false;
    const Obj o = out_obj(out);
    const Obj P = player_of(img);
    if (const Obj C = img.ptr(kHandicapList)) {
        o.set_u32(4, C.u32(0x18));
        o.set_u32(8, C.u32(0x1C));
    } else {
        o.set_i32(4, 0);
        put(o, 8, 1000.0f);
    }
    o.set_u32(0xC, P.u32(0x990));
    o.set_u8(0x2C, 0);
    // This record is not cleared first, so an absent rival's word and byte keep the payload's
    // fill.
    for (int k = 0; k < 3; ++k) {
        if (const Obj r = triple(img, rva::kRivalCar1, k)) {
            o.set_u32(0x10 + 4 * k, r.u32(0x7A0));
            o.set_u8(0x2D + k, 0);
        }
    }
    o.set_i32(0x1C, P.i32(0xC4) < 4 ? P.i32(0xC4) : 0);
    o.set_u32(0x24, img.u32(kFrozen + kRankOrder));
    o.set_u32(0x28, img.u32(kFrozen + kRankOrder + 4));
    o.set_u8(0x20, (race_state(img) & 0x1F) == 8 ? 1 : 0);
    return true;
}

bool get_info_mirror_camera(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    const Obj P = img.ptr(rva::kPlayerCar);
    if (!P) return false;
    const Obj o = out_obj(out);
    // 1, 2. Shake at high speed from the weave table along the course.
    Mf f = ((f32(P, 0xAE8) * 0.0036f) + -220.0f) * 0.0090909088f;
    // Zero up to 220 km/h and full from 330: at 275, (275 - 220) / 110 is 0.5.
    f = f < 0.0f ? Mf(0.0f) : (f > 1.0f ? Mf(1.0f) : f);
    // The table's 1024 entries span 400 m of course and then repeat: 100 m gives index 256, and
    // 500 m gives 1280 & 1023, also 256.
    const int32_t idx = fp::trunc32_or0((((f32(P, 0x958) * 0.001f) * 0.0025f) * 1024.0f).v) & 1023;
    const Mf s = (f * f32(img, rva::kWeaveTable + 4 * idx)) * 0.18f;
    // 3, 4. The eye above the four wheel points, in 100 mm units.
    const V3 p0 = v3(P, 0x620), p1 = v3(P, 0x62C), p2 = v3(P, 0x638), p3 = v3(P, 0x644);
    const V3 R0 = v3(P, 0xA04), R1 = v3(P, 0xA14), R2 = v3(P, 0xA24), T = v3(P, 0xA34);
    const auto avg = [](Mf a, Mf b, Mf c, Mf d) { return ((((a + 0.0f) + b) + c) + d) * 0.25f; };
    const V3 a{avg(p0.x, p1.x, p2.x, p3.x), avg(p0.y, p1.y, p2.y, p3.y), avg(p0.z, p1.z, p2.z, p3.z)};
    // From the mean wheel point this adds the offset T, 1.3 m along the car's second axis and 0.7
    // m along its third, then scales to 100 mm units.
    const auto eye = [](Mf a_, Mf t, Mf r0, Mf r1, Mf r2) {
        return (a_ + (t + (r2 * 700.0f + (r1 * 1300.0f + r0 * 0.0f)))) * 0.01f;
    };
    const V3 e{eye(a.x, T.x, R0.x, R1.x, R2.x), eye(a.y, T.y, R0.y, R1.y, R2.y), eye(a.z, T.z, R0.z, R1.z, R2.z)};
    // 5. The look point.
    const auto look = [](Mf t, Mf r0, Mf r1, Mf r2) { return t + (r2 * 10.0f + (r0 * 0.0f - r1)); };
    // The shake s is taken off the look point's height only, so it tilts the view without moving
    // the eye.
    const V3 c{look(T.x, R0.x, R1.x, R2.x) + e.x, (e.y + look(T.y, R0.y, R1.y, R2.y)) - s,
               look(T.z, R0.z, R1.z, R2.z) + e.z};
    // 6, 7. The view basis.
    const V3 d{e.x - c.x, e.y - c.y, e.z - c.z};
    // d points from the look point back to the eye, so fw is the reverse of the viewing direction.
    const Mf il = Mf(1.0f) / msqrt(d.z * d.z + (d.x * d.x + d.y * d.y));
    const V3 fw{d.x * il, d.y * il, d.z * il};
    V3 r{fw.z - Mf(0.0f) * fw.y, fw.x * 0.0f - fw.z * 0.0f, Mf(0.0f) * fw.y - fw.x};
    const Mf ir = Mf(1.0f) / msqrt(r.z * r.z + (r.y * r.y + r.x * r.x));
    r = {r.x * ir, r.y * ir, r.z * ir};
    const V3 u{fw.y * r.z - fw.z * r.y, fw.z * r.x - fw.x * r.z, r.y * fw.x - fw.y * r.x};
    // 8, 9. Its inverse.
    const Mf det = (((((r.y * u.z) * fw.x + (r.x * u.y) * fw.z) + fw.y * (r.z * u.x)) - (r.z * u.y) * fw.x) -
                    (r.y * u.x) * fw.z) -
                   (u.z * r.x) * fw.y;
    Mf m[16];
    // A zero determinant has no inverse, so the basis goes out as it is, with the eye as its last
    // row.
    if (det == 0.0f) {
        const Mf rows[16] = {r.x, r.y, r.z, 0.0f, u.x, u.y, u.z, 0.0f, fw.x, fw.y, fw.z, 0.0f, e.x, e.y, e.z, 1.0f};
        for (int i = 0; i < 16; ++i) m[i] = rows[i];
    } else {
        const Mf id = Mf(1.0f) / det;
        const V3 A{u.y * fw.z - u.z * fw.y, u.z * fw.x - u.x * fw.z, u.x * fw.y - u.y * fw.x};
        const V3 B{r.y * u.z - r.z * u.y, r.z * u.x - r.x * u.z, r.x * u.y - r.y * u.x};
        const Mf rows[12] = {A.x, u.x, B.x, 0.0f, A.y, u.y, B.y, 0.0f, A.z, u.z, B.z, 0.0f};
        for (int i = 0; i < 12; ++i) m[i] = rows[i] * id;
        // The last row brings the eye to the origin: minus the eye's product with each column.
        // Column 3 holds zeros above, so its corner becomes 1.
        for (int j = 0; j < 4; ++j)
            m[12 + j] = (((-e.y) * m[4 + j] - e.x * m[j]) - e.z * m[8 + j]) + (j == 3 ? 1.0f : 0.0f);
    }
    for (int i = 0; i < 16; ++i) put(o, 4 * i, m[i]);
    o.set_u32(0x40, 0x3EE68D0Fu);
    put(o, 0x44, 5.0f);
    put(o, 0x48, 0.0f);
    put(o, 0x4C, 0.0f);
    return true;
}

bool get_2d_info_target(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    if (emode5(img) != 6) return false;
    const Obj o = out_obj(out);
    o.clear(0, 8);
    Mf d = 0.0f;
    // Frozen values are used only if the configuration asks for them and the frozen flag is set;
    // the opponent is then index 1.
    if (config_of(img).u8(0x1B9) && img.u8(kFrozenFlag)) {
        d = frozen_progress(img, 0) - frozen_progress(img, 1);
    } else if (const Obj t = img.ptr(rva::kTargetCar)) {
        d = progress_of_player(player_of(img)) - progress_of_target(t);
    } else if (const Obj r = triple(img, rva::kRivalCar1, 0)) {
        d = progress_of_player(player_of(img)) - progress_of_rival(r);
    }
    const Mf m = d * 0.1f;
    if (fp::fits32(m.v)) {
        // The cut to whole tens comes before the comparison, so a lead of 7 becomes 0, counts as
        // not ahead and sets the first word to 1.
        const Mf v = Mf(static_cast<float>(static_cast<int32_t>(m.v))) * 10.0f;
        put(o, 4, v);
        if (!(v > 0.0f)) o.set_i32(0, 1);
    } else {
        put(o, 4, -21474836480.0f);
        o.set_i32(0, 1);
    }
    return true;
}

bool get_2d_info_phantom(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    if (emode5(img) != 7) return false;
    const Obj o = out_obj(out);
    o.clear(0, 16);
    o.set_u32(0, img.u32(kRanks + kRankRank));
    const Mf p = progress_of_player(player_of(img));
    for (int k = 0; k < 3; ++k)
        if (const Obj g = triple(img, rva::kGhostCar1, k)) put(o, 4 + 4 * k, p - progress_of_ghost(g));
    return true;
}

bool get_2d_info_battle(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    const int32_t e = emode5(img);
    if (e != 4 && e != 8) return false;
    const Obj o = out_obj(out);
    o.clear(0, 16);
    o.set_u32(0, img.u32(kRanks + kRankRank));
    const Mf P0 = f32(img, kRanks);
    // The block holds progress with the player first, so opponent k lands in word k, after the
    // rank.
    for (int k = 1; k <= 3; ++k) put(o, 4 * k, P0 - f32(img, kRanks + 4 * k));
    return true;
}

bool get_rival_result(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image;
    if (!in_result(img)) return false;
    const Obj o = out_obj(out);
    o.clear(0, 24);
    for (int k = 1; k <= 3; ++k) {
        // Index 0 is the player, hence the shift by one: ranks go to words 0 to 2 and gaps to
        // words 3 to 5.
        o.set_u32(4 * (k - 1), img.u32(kFrozen + kRankRank + 4 * k));
        put(o, 0xC + 4 * (k - 1), frozen_progress(img, 0) - frozen_progress(img, k));
    }
    return true;
}

}  // namespace vl::sim
