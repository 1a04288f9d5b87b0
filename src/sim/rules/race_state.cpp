/*
 * Advances a race through its phases, working on values in the module image. race_state_machine
 * steps the clocks, adds granted time, refreshes progress and ranks, then picks the next state and
 * runs its entry action. exec_sections feeds it by moving the section index that the goal test
 * reads and by leaving granted time in kPending. A result is kept by copying the live rank block
 * to a frozen one, which link play then averages with the peers' views. Entry 0 of a rank block is
 * the player, entries 1 to 3 are the opponents.
 */
#include "sim/rules/race_state.h"

#include <cstring>
#include <string>

#include "sim/course/course_float.h"
#include "sim/frame/globals.h"
#include "sim/frame/obj_float.h"
#include "sim/frame/seq_missing.h"

namespace vl::sim {

namespace {

using namespace rules_rva;

using objf::f32;

// The race's game mode; mode tests go through the low five bits as masks.
int32_t game_mode(Obj img) {
    const Obj cfg = img.ptr(rva::kConfig);
    if (!cfg) throw SeqMissing("race rules without the race's configuration");
    return cfg.i32(0x70);
}
bool mode_in(Obj img, uint32_t mask) { return ((1u << (game_mode(img) & 0x1F)) & mask) != 0; }
constexpr uint32_t bit(int m) { return 1u << m; }

Obj player_of(Obj img) {
    const Obj p = img.ptr(rva::kPlayerCar);
    if (!p) throw SeqMissing("race rules without the player car");
    return p;
}

Obj split_table(Obj img) {
    const Obj s = img.ptr(rva::kSplitLines);
    if (!s) throw SeqMissing("race rules without the split-line table");
    return s;
}

// The last section end (the goal); the table has at least one section.
Mf last_end(Obj S) {
    const int32_t n = S.i32(split_f::kCount);
    if (n < 1) throw SeqMissing("split-line table without sections");
    return f32(S.ptr(split_f::kEnds), 4 * (n - 1));
}

Obj car3(Obj img, uint32_t first, int k) { return img.ptr(first + 8 * k); }

void freeze(Obj img) {
    img.set_u8(kFrozen, 1);
    std::memcpy(img.at(kFrozenBlock).data(), img.at(kRanks).data(), rank_f::kSize);
}

// A clock that runs down in its state and never stays negative.
void run_down(Obj img, uint32_t word, bool running, Mf dt) {
    Mf v = f32(img, word);
    if (running) v = v - dt;
    if (v < 0.0f) v = 0.0f;
    img.set_f32(word, v.v);
}

// Goal test; full: the test of every mode but 6 and 7 (section index at the end, or an opponent past the goal).
bool goal_test(Obj img, bool full) {
    const Obj S = split_table(img);
    // exec_sections raises the index to the count when the last end is passed. A table with a
    // count of 0 reports the goal here, before last_end could throw.
    if (S.i32(split_f::kNext) >= S.i32(split_f::kCount)) return true;
    if (!full) return false;
    const Mf goal = last_end(S);
    for (int k = 1; k < 4; ++k)
        if (f32(img, kRanks + 4 * k) > goal) return true;
    return false;
}

bool goal_by_mode(Obj img) { return goal_test(img, !mode_in(img, bit(6) | bit(7))); }

}  // namespace

float player_progress(Obj p) { return (f32(p, 0x958) - f32(p.ptr(0x168), 0x28)).v; }
float rival_progress(Obj r) { return (f32(r, 0x768) - f32(r.ptr(0x100), 0x28)).v; }
float link_car_progress(Obj c) {
    // While byte 8 is zero the distance counts as 0 and the pointer at 0x298 is not read, so the
    // result is the negative starting distance.
    const Mf d = c.u8(8) ? f32(c.ptr(0x298), 0x40) : Mf(0.0f);
    return (d - f32(c.ptr(0xD0), 0x28)).v;
}
float target_progress(Obj t) { return (f32(t, 0x4E8) - f32(t.ptr(0x5E8), 0x28)).v; }
float ghost_progress(Obj g) { return (f32(g, 0x960) - f32(g.ptr(0x170), 0x28)).v; }

int32_t link_peers(Obj img) {
    const int32_t n = img.i32(rva::kLinkPeerCount);
    if (n > 3) throw SeqMissing("link peer count " + std::to_string(n));
    return n < 0 ? 0 : n;
}

static int32_t checked_slot(int32_t s) {
    if (s < 0 || s > 3) throw SeqMissing("link slot " + std::to_string(s));
    return s;
}

int32_t own_slot(Obj img) { return checked_slot(img.i32(kOwnSlot)); }
Obj peer_block(Obj img, int32_t i) { return img.at(kPeerBlocks + kPeerStride * i); }
int32_t peer_slot(Obj img, int32_t i) { return checked_slot(peer_block(img, i).i32(peer_f::kSlot)); }

void race_state_init(const RulesEnv& env, bool wall_retire, int32_t initial_state, float limit) {
    const Obj img = env.image;
    img.set_f32(kLimit, limit);
    img.set_i32(kState, initial_state);
    img.set_u8(kWallRetire, wall_retire ? 1 : 0);
    img.set_u32(kPrevPrevState, 0);
    img.set_u32(kWallTimer, 0);
    img.set_f32(kClock, 3.0f);
    // This range covers kTime7, kCountdown, kTime9 and kPrevState and ends just before
    // kWallRetire, so the flag set above survives. The countdown below must be written after it.
    img.clear(kTime7, 0x29B54C - kTime7);
    img.set_u8(kFrozen, 0);
    // The wall flags, kGoalPass, kTime4 and the frozen progress values are cleared too; the frozen
    // order and rank stay.
    img.clear(kTime8, 0x29B518 - kTime8);
    img.clear(kRanks, 16);
    if (initial_state == 1) {
        img.set_f32(kCountdown, 4.0f);
        img.set_f32(kClock, split_table(img).ptr(split_f::kTimes).f32(0));
    }
}

// Orders the four entries by falling progress; on a tie the higher link slot leads. Entries
// without a peer take the own slot, so ties among them keep entry order. Without peers, progress
// 100, 250, 80, 250 gives order 1, 3, 0, 2 and ranks 2, 0, 3, 1.
void rank_sort(const RulesEnv& env, uint8_t* block) {
    const Obj img = env.image, b(static_cast<void*>(block));
    const int32_t own = img.i32(kOwnSlot), peers = img.i32(rva::kLinkPeerCount);
    int32_t slot[4];
    slot[0] = own;
    for (int k = 1; k < 4; ++k) slot[k] = peers >= k ? peer_block(img, k - 1).i32(peer_f::kSlot) : own;
    int32_t order[4] = {0, 1, 2, 3};
    auto before = [&](int32_t a, int32_t c) {
        const Mf pa = f32(b, 4 * a), pc = f32(b, 4 * c);
        return pa > pc || (pa == pc && slot[c] < slot[a]);
    };
    static constexpr int kPairs[6][2] = {{2, 3}, {1, 2}, {0, 1}, {2, 3}, {1, 2}, {2, 3}};
    for (const auto& pr : kPairs)
        if (before(order[pr[1]], order[pr[0]])) std::swap(order[pr[0]], order[pr[1]]);
    for (int n = 0; n < 4; ++n) {
        b.set_i32(rank_f::kOrder + 4 * n, order[n]);
        // An entry number outside 0..3 cannot arise: order is a permutation of 0..3.
        b.set_i32(rank_f::kRank + 4 * order[n], n);
    }
}

void progress_update(const RulesEnv& env) {
    const Obj img = env.image;
    // Entries that get no car below stay at 0 and still take part in the ranking.
    img.clear(kRanks, 16);
    img.set_f32(kRanks, player_progress(player_of(img)));
    auto put = [&](int entry, float p) { img.set_f32(kRanks + 4 * entry, p); };
    switch (game_mode(img)) {
        case 3:
            for (int k = 0; k < 3; ++k) {
                // A rival whose byte at 8 is set keeps progress 0 here; enter_goal_wait looks at
                // just those rivals.
                const Obj r = car3(img, rva::kRivalCar1, k);
                if (r && r.u8(8) == 0) put(k + 1, rival_progress(r));
            }
            break;
        case 4:
        case 8:
            for (int k = 0; k < 3; ++k)
                if (const Obj c = car3(img, rva::kLinkCar1, k)) put(k + 1, link_car_progress(c));
            break;
        case 6:
            if (const Obj t = img.ptr(rva::kTargetCar)) put(1, target_progress(t));
            else if (const Obj r = car3(img, rva::kRivalCar1, 0)) put(1, rival_progress(r));
            break;
        case 7:
            for (int k = 0; k < 3; ++k)
                if (const Obj g = car3(img, rva::kGhostCar1, k)) put(k + 1, ghost_progress(g));
            break;
        default: break;
    }
    rank_sort(env, img.as<uint8_t>(kRanks));
}

bool goal_reached(const RulesEnv& env) { return goal_by_mode(env.image); }

void target_freeze(const RulesEnv& env) {
    const Obj img = env.image;
    if (!mode_in(img, bit(6))) return;
    // With config byte 0x1B9 set the first frozen result stands; with it clear the result is
    // frozen afresh on each call once a car is past the goal.
    if (img.ptr(rva::kConfig).u8(0x1B9) && img.u8(kFrozen)) return;
    if (goal_test(img, true)) freeze(img);
}

void enter_goal_wait(const RulesEnv& env) {
    const Obj img = env.image;
    img.set_f32(kTime7, 0.0f);
    if (mode_in(img, bit(6))) {
        // target_freeze may already have kept the moment the first car reached the goal, and a
        // second freeze would overwrite it.
        if (!img.u8(kFrozen)) freeze(img);
        return;
    }
    const Mf p = player_progress(player_of(img));
    freeze(img);
    uint8_t ahead = 0;
    for (int k = 0; k < 3; ++k) {
        const Obj r = car3(img, rva::kRivalCar1, k);
        // These rivals are missing from the ranks, so their progress is compared directly; the
        // flag is set when the player is ahead of at least one.
        if (r && r.u8(8) && p > rival_progress(r)) ahead = 1;
    }
    img.set_u8(kGoalPass, ahead);
}

void link_view(const RulesEnv& env, uint8_t* out, const uint8_t* by_slot) {
    const Obj img = env.image, o(static_cast<void*>(out)), s(static_cast<const void*>(by_slot));
    const int32_t n = link_peers(img);
    o.clear(0, 16);
    o.set_u32(0, s.u32(4 * own_slot(img)));
    // With own slot 2 and peers in slots 0 and 1, out becomes by_slot[2], by_slot[0], by_slot[1],
    // 0.
    for (int32_t j = 0; j < n; ++j) o.set_u32(4 * (1 + j), s.u32(4 * peer_slot(img, j)));
}

// Replaces the frozen progress by the mean of the own view and the views in the n peer blocks,
// then ranks again because the mean can change the order. With one peer, 1000 here and 1010 there
// become 1005. The sums build up in the frozen block itself, so it must hold the own unaveraged
// result on entry.
void enter_goal(const RulesEnv& env) {
    const Obj img = env.image;
    if (!mode_in(img, bit(4) | bit(8))) return;
    const int32_t n = link_peers(img);
    const Obj frozen = img.at(kFrozenBlock);
    for (int32_t i = 0; i < n; ++i) {
        alignas(8) uint8_t v[rank_f::kSize] = {};
        link_view(env, v, peer_block(img, i).as<uint8_t>(peer_f::kProgress));
        rank_sort(env, v);
        const Obj vo(static_cast<void*>(v));
        for (int k = 0; k < 4; ++k) frozen.set_f32(4 * k, (f32(frozen, 4 * k) + f32(vo, 4 * k)).v);
    }
    const Mf r = Mf(1.0f) / static_cast<float>(n + 1);
    for (int k = 0; k < 4; ++k) frozen.set_f32(4 * k, (f32(frozen, 4 * k) * r).v);
    rank_sort(env, frozen.data());
}

void link_result(const RulesEnv& env, uint8_t* out) {
    const Obj img = env.image, o(static_cast<void*>(out));
    o.clear(0, 16);
    o.set_u8(16, img.u8(kFrozen));
    o.set_u32(4 * own_slot(img), img.u32(kFrozenBlock));
    const int32_t n = link_peers(img);
    for (int32_t i = 0; i < n; ++i) o.set_u32(4 * peer_slot(img, i), img.u32(kFrozenBlock + 4 * (i + 1)));
}

void race_state_machine(const RulesEnv& env) {
    const Obj img = env.image;
    const int32_t s = img.i32(kState);
    const Mf dt = f32(img, rva::kFrameStep);
    // 1. Clocks.
    run_down(img, kClock, s == 2, dt);
    run_down(img, kCountdown, s == 1, dt);
    // 2. Time in the waiting states.
    const uint32_t time_word = s == 4 ? kTime4 : s == 7 ? kTime7 : s == 8 ? kTime8 : s == 9 ? kTime9 : 0;
    if (time_word) img.set_f32(time_word, (f32(img, time_word) + dt).v);
    // 3. Wall timer.
    if (img.u8(kWallFlags) || img.u8(kWallFlags + 1) || img.u8(kWallFlags + 2))
        img.set_f32(kWallTimer, (f32(img, kWallTimer) + dt).v);
    else
        img.set_f32(kWallTimer, 0.0f);
    // 4. Time granted at a section end.
    if (s == 1 || s == 2) {
        const Obj S = split_table(img);
        // Added after the clock has run down, so a section end rescues a clock that reached 0:
        // 0.01 left, a step of 0.016 and 30 granted give 30, and state 2 goes on. Zeroing kPending
        // keeps the grant from being added again on the next call.
        img.set_f32(kClock, (f32(img, kClock) + f32(S, split_f::kPending)).v);
        S.set_f32(split_f::kPending, 0.0f);
    }
    // 5.
    progress_update(env);
    // 6. Next state.
    const bool link = mode_in(img, bit(4) | bit(8)) && link_peers(img) >= 1;
    // The tests in a case run in order and a later one overrides an earlier one. In state 2 a goal
    // reached as the clock runs out gives 7, not 4, and progress beyond kLimit gives 10 even at
    // the goal.
    int32_t e = s;
    switch (s) {
        case 1: e = f32(img, kCountdown) > 0.0f ? 1 : 2; break;
        case 2:
            target_freeze(env);
            e = 2;
            if (f32(img, kWallTimer) >= 4.0f && img.u8(kWallRetire)) e = 3;
            if (!(f32(img, kClock) > 0.0f)) e = 4;
            if (goal_by_mode(img)) e = 7;
            if (f32(img, kRanks) > f32(img, kLimit)) e = 10;
            break;
        case 4:
            // Time up becomes final after 3.5 in this state or once the player's value at 0xAE4 is
            // below the bound; before that a clock above 0 returns the race to state 2.
            if (f32(img, kTime4) >= 3.5f || f32(player_of(img), 0xAE4) < 277.77777f) e = 5;
            else e = f32(img, kClock) > 0.0f ? 2 : 4;
            if (goal_by_mode(img)) e = 7;
            break;
        case 5:
            // Without link peers this choice is overwritten by 6 below. With them, 6 is taken once
            // the peers all report 5 or 6, even at the goal.
            e = goal_by_mode(img) ? 7 : 5;
            if (link) {
                bool all = true;
                for (int32_t i = 0; i < link_peers(img); ++i) {
                    const int32_t ps = peer_block(img, i).i32(peer_f::kRaceState);
                    all = all && (ps == 5 || ps == 6);
                }
                if (all) e = 6;
            } else {
                e = 6;
            }
            break;
        case 7:
            e = 8;
            if (link)
                for (int32_t i = 0; i < link_peers(img); ++i)
                    if (peer_block(img, i).u8(peer_f::kFinished) == 0) e = 7;
            break;
        case 9: e = 8; break;
        // States without a case, such as 6, 8 and 10, hold until something else writes kState.
        default: break;
    }
    // 7. Entry actions.
    if (e != s) {
        // The entry actions use the ranks from step 5 of the same call, and they run while kState
        // still holds the old state.
        if (e == 6) freeze(img);
        else if (e == 7) enter_goal_wait(env);
        else if (e == 8) enter_goal(env);
    }
    // 8.
    img.set_i32(kState, e);
    img.set_i32(kPrevPrevState, img.i32(kPrevState));
    img.set_i32(kPrevState, s);
    // 9. The frozen result by link slot into the own link block.
    if (const Obj own = img.ptr(rva::kOwnLinkBlock)) {
        alignas(8) uint8_t r[17];
        link_result(env, r);
        std::memcpy(own.at(0x64).data(), r, 16);
        own.set_u8(0x74, r[16]);
    }
}

void exec_sections(const RulesEnv& env, uint32_t mask) {
    const Obj img = env.image;
    const Obj S = img.ptr(rva::kSplitLines);
    if ((mask & bit(1)) || !S) return;
    const int32_t i = S.i32(split_f::kNext), n = S.i32(split_f::kCount);
    const Mf dt = f32(img, rva::kFrameStep);
    if (n < 1) return;  // a table without sections has nothing to pass
    if (i < 0) throw SeqMissing("split-line index " + std::to_string(i));
    if (i < n) {
        const Mf d = player_progress(player_of(img));
        const Mf e = f32(S.ptr(split_f::kEnds), 4 * i);
        if (d > e) {
            const Mf prev = f32(S, split_f::kPrevious);
            // Share of the step that had gone by when the line was crossed. From 95 to 105 with
            // the end at 100 it is 0.5, so a step of 0.02 after 10.0 elapsed records 10.01.
            // Standing still gives 0 and avoids dividing by zero.
            const Mf f = d - prev == 0.0f ? Mf(0.0f) : (e - prev) / (d - prev);
            S.ptr(split_f::kSplits).set_f32(4 * i, (dt * f + f32(S, split_f::kElapsed)).v);
            S.set_f32(split_f::kPending, S.ptr(split_f::kTimes).f32(4 * i));
            S.set_i32(split_f::kNext, i + 1);
        }
        // The split above needs the time at the start of the step, so dt is added after it.
        S.set_f32(split_f::kElapsed, (f32(S, split_f::kElapsed) + dt).v);
        S.set_f32(split_f::kPrevious, d.v);
    } else {
        S.set_f32(split_f::kElapsed, S.ptr(split_f::kSplits).f32(4 * (n - 1)));
    }
}

void exec_frame_tail(const RulesEnv& env) {
    const Obj img = env.image;
    const Obj p = player_of(img);
    // The oldest flag is written first, so that a value moves back one place before it is
    // overwritten.
    img.set_u8(kWallFlags + 2, img.u8(kWallFlags + 1));
    img.set_u8(kWallFlags + 1, img.u8(kWallFlags));
    img.set_u8(kWallFlags, p.u8(0xADD));
    p.set_u32(0x30C, p.u32(0x958));
    for (int k = 0; k < 3; ++k) {
        const Obj g = car3(img, rva::kGhostCar1, k);
        if (g && g.u8(0xE68) == 0) g.set_u32(0x314, g.u32(0x960));
    }
    for (int k = 0; k < 3; ++k) {
        const Obj r = car3(img, rva::kRivalCar1, k);
        if (r && r.u8(0x945) == 0) r.set_u32(0x2A4, r.u32(0x768));
    }
    for (int k = 0; k < 3; ++k)
        if (const Obj c = car3(img, rva::kLinkCar1, k)) c.set_u32(0x274, c.ptr(0x298).u32(0x40));
    if (const Obj t = img.ptr(rva::kTargetCar)) {
        // Multiplied as unsigned so that a large product wraps instead of overflowing a signed
        // int. With 101 and 2 the limit is 200, and the previous distance follows only while the
        // value at 0xF8 is below it.
        const uint32_t samples = static_cast<uint32_t>(t.i32(0x1C) - 1) * static_cast<uint32_t>(t.i32(0x38));
        if (t.f32(0xF8) < static_cast<float>(static_cast<int32_t>(samples))) t.set_u32(0x78C, t.u32(0x4E8));
    }
}

void exec_story(const RulesEnv& env, uint32_t mask) {
    const Obj img = env.image;
    const Obj R = img.ptr(kStory);
    if (!R) return;
    const Mf b = f32(img, kStoryBase);
    const Obj p = player_of(img);
    R.set_f32(4, ((f32(p, 0x958) - b) * 0.001f).v);
    for (int k = 0; k < 3; ++k)
        if (const Obj r = car3(img, rva::kRivalCar1, k)) R.set_f32(8 + 4 * k, ((f32(r, 0x768) - b) * 0.001f).v);
    R.set_i32(0x18, p.u8(0xC0) && p.i32(0xC4) < 4 ? p.i32(0xC4) : 0);
    // Byte 0x3C closes the record: it becomes 1 when the player leads the frozen order or more
    // than 1.4 has passed in state 8. Until then these fields are rewritten on each call in states
    // 7 and 8; afterwards they stay.
    if ((mask & (bit(7) | bit(8))) && R.u8(0x3C) == 0) {
        R.set_u8(0x3C, img.i32(kFrozenBlock + rank_f::kOrder) == 0 || f32(img, kTime8) > 1.4f ? 1 : 0);
        R.set_u8(0x3D, img.u8(kGoalPass));
        R.set_i32(0x40, img.i32(kFrozenBlock + rank_f::kOrder));
        R.set_i32(0x44, img.i32(kFrozenBlock + rank_f::kOrder + 4));
    }
}

}  // namespace vl::sim
