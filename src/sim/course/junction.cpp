/*
 * Extends a fixed route past each fork and fills the HUD records about forks. jct_update samples
 * the car positions and the player's lateral intent, and once the leader passes the line it holds
 * the sample in the own link block until the peers have reached the same stage; the averaged
 * sample then picks the successor that jct_advance appends. The state word in the image and the
 * link blocks carry this exchange from one update to the next. branch_choice instead writes its
 * choice into the tracker's cursor index, and the remaining functions read the route, cursor and
 * area links to produce their records.
 */
#include "sim/course/junction.h"

#include <cstring>

#include "sim/course/course_areas.h"
#include "sim/course/course_float.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/globals.h"
#include "sim/frame/obj_float.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"
#include "sim/rules/race_state.h"

namespace vl::sim {

namespace {

using namespace jct_rva;

constexpr int kTracker = 0x788;  // the player car's tracker
constexpr int kSampleAt = 0x3C;  // the junction sample in the own link block
// 0x3C plus the 36 bytes of JunctionSample is 0x60, so the result word follows the sample
// directly; growing the sample would overwrite it.
constexpr int kResultAt = 0x60;

using objf::f32;

// jct_update ends by writing its result here, so the block is needed even with no peers; a null
// one raises SeqMissing.
Obj own_block(Obj img) {
    const Obj b = img.ptr(rva::kOwnLinkBlock);
    if (!b) throw SeqMissing("junction without the own link block");
    return b;
}

// The slot with the greatest position; a later slot wins only when strictly greater.
int leader(const JunctionSample& s) {
    // Positions {500, 900, 900, 0} give slot 1. Machines that hold equal samples scan the slots in
    // the same order and so name the same leader.
    int m = 0;
    for (int k = 1; k < 4; ++k)
        if (Mf(s.position[k]) > s.position[m]) m = k;
    return m;
}

// True when each of the n peers reports state a or b, and also when n is 0.
bool peers_all(Obj img, int32_t n, int a, int b) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = peer_block(img, i).i32(peer_f::kJunction);
        if (r != a && r != b) return false;
    }
    return true;
}

uint64_t call(const RulesEnv& env, Obj proc, int slot, Obj cursor) { return env.area_call(env.user, proc, slot, cursor); }

// The block number of an area, 0 for none.
int32_t block_of(Obj a, int off) { return a ? a.i32(off) : 0; }

}  // namespace

// Appends the chosen successor of the last listed area, then runs on through areas with a single
// successor, so the list stops at the next fork. The list holds at most 96 entries, and a full one
// is left alone.
void jct_advance(Obj J, bool second) {
    int32_t n = J.i32(0x10);
    const Obj L = J.ptr(8);
    if (n > 95) return;
    if (n < 1) throw SeqMissing("fixed route without areas");
    const Obj last = L.ptr(8 * (n - 1));
    if (!last) return;  // a list that ended on no area stays ended
    L.set_ptr(8 * n, last.ptr(second ? area_f::kSucc1 : area_f::kSucc0));
    ++n;
    while (n <= 95) {
        const Obj e = L.ptr(8 * (n - 1));
        // A null entry is stored and counted before the loop stops on it. It marks the end of the
        // route, and later calls return early when they find it last.
        if (!e || e.ptr(area_f::kSucc1)) break;
        L.set_ptr(8 * n, e.ptr(area_f::kSucc0));
        ++n;
    }
    J.set_i32(0x10, n);
}

// Sums the own sample with those of n peers and divides by n + 1. The eight floats are the four
// positions and, directly behind them, the four intents, so the field order of JunctionSample
// matters; the line is not averaged. Own intent 0.5 and one peer's 0.1 give 0.3.
void link_average(const RulesEnv& env, float* sample) {
    const Obj img = env.image;
    const int32_t n = link_peers(img);
    for (int32_t i = 0; i < n; ++i) {
        const Obj b = peer_block(img, i);
        for (int k = 0; k < 8; ++k) sample[k] = (Mf(sample[k]) + b.f32(peer_f::kPositions + 4 * k)).v;
    }
    const Mf div = static_cast<float>(n + 1);
    for (int k = 0; k < 8; ++k) sample[k] = (Mf(sample[k]) / div).v;
}

void jct_update(const RulesEnv& env) {
    const Obj img = env.image;
    const Obj J = img.ptr(kFixedProc);
    const Obj P = img.ptr(rva::kPlayerCar);
    if (!J || !P) return;
    const Obj T = P.at(kTracker);
    // 1, 2. The player's sample.
    JunctionSample s;
    s.line = env.area_call_f(env.user, T.ptr(trk::kProcessor), 64, T.at(trk::kCursor), T.f32(trk::kBase));
    const int32_t own = own_slot(img);
    s.position[own] = T.f32(trk::kDistance);
    const Mf left = f32(T, trk::kLeftC);
    // x runs from 0 at the left edge to 1 at the right, and 2x - 1 maps it to -1..+1. With edges
    // -400 and 600, lateral 350 gives x = 0.75 and intent 0.5. A car beyond an edge falls outside
    // that range, as nothing is clamped.
    const Mf x = (f32(T, trk::kLateral) - left) / (f32(T, trk::kRightC) - left);
    s.intent[own] = ((x + x) + -1.0f).v;
    // 3. The link cars' positions.
    const int32_t peers = link_peers(img);
    for (int k = 0; k < 3; ++k) {
        const Obj c = img.ptr(rva::kLinkCar1 + 8 * k);
        if (!c) continue;
        // A link car whose byte at 8 is zero counts as position 0; slots without a car keep their
        // initial 0.
        s.position[peer_slot(img, k)] = c.u8(8) ? c.ptr(0x298).f32(0x40) : 0.0f;
    }
    // 4. Near the goal the route closes and follows the end choice.
    const Obj S = img.ptr(rva::kSplitLines);
    const int32_t sections = S ? S.i32(split_f::kCount) : 0;
    if (sections >= 1) {
        const Mf last = S.ptr(split_f::kEnds).f32(4 * (sections - 1));
        const Mf line = s.line;
        // Holds while the line is less than 500000 from the last section end, on either side. Each
        // update in this window appends one more fork's worth of areas, until the list is full or
        // ends on a null entry.
        if (line - 500000.0f < last && last < line + 500000.0f) {
            img.set_u8(kClosed, 1);
            jct_advance(J, img.u8(kEndChoice) & 1);
        }
    }
    // 5, 6.
    int32_t result;
    switch (img.i32(kState)) {
        case 1:
            if (Mf(s.position[leader(s)]) > s.line) {
                img.set_i32(kState, 2);
                // The sample is frozen at the crossing. State 2 decides from this copy, not from
                // the positions of the later update in which the peers are ready.
                std::memcpy(own_block(img).at(kSampleAt).data(), &s, sizeof s);
                result = 2;
            } else {
                result = 1;
            }
            break;
        case 2:
            // A peer may already have decided and moved on to 3, so 3 counts as ready too; waiting
            // for 2 alone could miss it.
            if (peers == 0 || peers_all(img, peers, 2, 3)) {
                img.set_i32(kState, 3);
                JunctionSample saved;
                std::memcpy(&saved, own_block(img).at(kSampleAt).data(), sizeof saved);
                link_average(env, saved.position);
                const int32_t n = J.i32(0x10);
                if (n <= 95) {
                    const int m = leader(saved);
                    const Obj A = n >= 1 ? J.ptr(8).ptr(8 * (n - 1)) : Obj();
                    // The leader's averaged intent must be strictly greater than the area's decide
                    // value to take successor 1; an equal value takes successor 0. With a decide
                    // value of 0.2, intent 0.5 goes to successor 1. Without a last area nothing is
                    // appended, yet the state still becomes 3.
                    if (A) jct_advance(J, Mf(saved.intent[m]) > A.f32(area_f::kDecide));
                }
                result = 3;
            } else {
                result = 2;
            }
            break;
        case 3:
            // Watching resumes only when no peer is left in state 2, since such a peer still needs
            // to see this machine at 2 or 3.
            if (peers == 0 || peers_all(img, peers, 1, 3)) {
                img.set_i32(kState, 1);
                result = 1;
            } else {
                result = 3;
            }
            break;
        default:
            // Any other value, such as an initial 0, starts the cycle at watching.
            img.set_i32(kState, 1);
            result = 1;
            break;
    }
    // 7.
    own_block(img).set_i32(kResultAt, result);
}

// Returns 3 only when the next area is successor 1 and not also successor 0; a missing area or an
// undecided next one gives 2.
int tracker_branch(const RulesEnv& env, Obj T) {
    const Obj proc = T.ptr(trk::kProcessor), cur = T.at(trk::kCursor);
    const Obj a(call(env, proc, 8, cur)), nxt(call(env, proc, 32, cur));
    if (!a) return 2;
    if (nxt == a.ptr(area_f::kSucc0)) return 2;
    return nxt == a.ptr(area_f::kSucc1) ? 3 : 2;
}

void branch_choice(const RulesEnv& env) {
    const Obj img = env.image;
    const Obj P = img.ptr(rva::kPlayerCar);
    if (!img.ptr(kBranchProc) || !P) return;
    const Obj T = P.at(kTracker);
    const Obj A = T.ptr(trk::kCursor);
    const Mf d = f32(T, trk::kDistance) - f32(T, trk::kBase);
    const Mf l = f32(T, trk::kChordLat);
    const int32_t idx = T.i32(trk::kIndex);
    // The index holds choice bits here: 1 and 2 for the successors, 4 and 8 for the predecessors.
    // In an area of length 1000000 the end zone starts above 850000 and the start zone lies below
    // 150000. In an area short enough for the zones to overlap, the end zone wins.
    if (d > Mf(area_length(A)) - 150000.0f) {
        // The choice is made once on entering the zone and kept, even if the car then changes
        // sides. Writing it replaces the whole index, which drops any bits of the other end. Side
        // 2 needs a second successor.
        if ((idx & 3) == 0) T.set_i32(trk::kIndex, l >= 0.0f && A.ptr(area_f::kSucc1) ? 2 : 1);
    } else if (d < 150000.0f) {
        if ((idx & 0xC) == 0) T.set_i32(trk::kIndex, l >= 0.0f && A.ptr(area_f::kPred1) ? 8 : 4);
    } else {
        T.set_i32(trk::kIndex, 0);
    }
}

// Finds the blocks for the branches not taken: out[0] at the area's start, out[1] at its end. Each
// is 0 where there is no other branch.
void jct_blocks(const RulesEnv& env, Obj proc, int32_t* out, Obj cursor) {
    const Obj F(call(env, proc, 8, cursor)), H(call(env, proc, 16, cursor)), I(call(env, proc, 32, cursor));
    if (!F) throw SeqMissing("junction blocks without an area");
    int32_t entering;
    if (const Obj p1 = F.ptr(area_f::kPred1)) {
        const Obj p0 = F.ptr(area_f::kPred0);
        // Two roads merge into F, so the block belongs to the predecessor the car did not come
        // from.
        entering = block_of(p0 != H ? p0 : p1, area_f::kBlockOut);
    } else {
        const Obj p0 = F.ptr(area_f::kPred0);  // the course's first area may have none
        const Obj o = p0 ? p0.ptr(area_f::kSucc0) : Obj();
        // With one predecessor, the other branch is its successor that is not F. If that
        // predecessor has no second successor, block_of turns the null into 0.
        entering = !p0 ? 0 : o == F ? block_of(p0.ptr(area_f::kSucc1), area_f::kBlockIn) : block_of(o, area_f::kBlockIn);
    }
    int32_t leaving = 0;
    // Until the next area is known neither branch counts as not taken, so leaving stays 0.
    if (I) {
        if (const Obj s1 = F.ptr(area_f::kSucc1)) {
            const Obj s0 = F.ptr(area_f::kSucc0);
            leaving = block_of(s0 != I ? s0 : s1, area_f::kBlockIn);
        } else {
            const Obj s0 = F.ptr(area_f::kSucc0);
            const Obj r = s0 ? s0.ptr(area_f::kPred0) : Obj();
            leaving = !s0 ? 0 : r == F ? block_of(s0.ptr(area_f::kPred1), area_f::kBlockOut) : block_of(r, area_f::kBlockOut);
        }
    }
    out[0] = entering;
    out[1] = leaving;
}

// The first word is 0 for no fork or a closed route, 1 when undecided and past the processor's
// second distance, and 2 or 3 once successor 0 or 1 is the next area. The distance to the line is
// filled only while undecided.
bool get_2d_info_jct_select(const RulesEnv& env, uint8_t* out_bytes) {
    const Obj img = env.image, out(static_cast<void*>(out_bytes));
    const Obj J = img.ptr(kFixedProc);
    const Obj P = img.ptr(rva::kPlayerCar);
    if (!J || !P) return false;
    out.clear(0, 16);
    const Obj T = P.at(kTracker), cur = T.at(trk::kCursor);
    const Obj A(call(env, J, 8, cur));
    if (!A) throw SeqMissing("junction selection without an area");
    const Obj s1 = A.ptr(area_f::kSucc1);
    if (!s1) {
        out.set_i32(0, 0);
        return true;
    }
    const Obj s0 = A.ptr(area_f::kSucc0);
    out.set_i32(4, s0 ? s0.i32(area_f::kNumber) : 0);
    out.set_i32(8, s1.i32(area_f::kNumber));
    const Obj nxt(call(env, J, 32, cur));
    if (nxt) {
        out.set_i32(0xC, 0);
        out.set_i32(0, img.u8(kClosed) ? 0 : nxt == s0 ? 2 : 3);
    } else {
        const Obj proc = T.ptr(trk::kProcessor);
        const float base = T.f32(trk::kBase);
        const Mf dist = f32(T, trk::kDistance);
        const Mf a = env.area_call_f(env.user, proc, 64, cur, base);
        out.set_f32(0xC, (a - dist).v);
        const Mf b = env.area_call_f(env.user, proc, 72, cur, base);
        out.set_i32(0, dist > b ? 1 : 0);
    }
    return true;
}

bool get_info_jct_block_disp(const RulesEnv& env, uint8_t* out_bytes) {
    const Obj img = env.image, out(static_cast<void*>(out_bytes));
    out.clear(0, 8);
    const Obj P = img.ptr(rva::kPlayerCar);
    if (!P) return false;
    const Obj T = P.at(kTracker);
    const Obj A = T.ptr(trk::kCursor);
    if (!A) throw SeqMissing("junction blocks without an area");
    const Mf d = f32(T, trk::kDistance) - f32(T, trk::kBase);
    const Mf half = Mf(A.f32(area_f::kLength)) * 0.5f;
    const int32_t variant = img.ptr(rva::kConfig) ? img.ptr(rva::kConfig).i32(0x38) : 0;
    // Rows in these lists take precedence over the blocks derived from the area links, which are
    // used only when no row supplies one.
    Obj lists[2] = {img.ptr(kBlockLists), Obj()};
    // Only the three course variants have lists; what follows them in the image is other data.
    if (static_cast<uint32_t>(variant) <= 2) lists[1] = img.ptr(kBlockLists + 8 * variant);
    for (const Obj list : lists) {
        if (!list) continue;
        const int64_t room = table_room(list.addr(), 12);
        for (int e = 0;; ++e) {
            if (e >= room) throw SeqMissing("junction block list without an end");
            const Obj row = list.at(12 * e);
            const int32_t n = row.i32(0);
            if (n == 0) break;
            if (n != A.i32(area_f::kNumber)) continue;
            // A row holds an area number, a block for the first half and one for the second;
            // exactly halfway counts as the second. A zero block does not end the search, so a
            // later row or the other list may still supply one.
            if (half > d && row.i32(4) != 0) {
                out.set_i32(0, row.i32(4));
                return true;
            }
            if (half <= d && row.i32(8) != 0) {
                out.set_i32(4, row.i32(8));
                return true;
            }
        }
    }
    alignas(8) uint8_t cursor[16];
    // The calls get a copy of the area pointer and index, so the tracker's own cursor stays as it
    // is.
    std::memcpy(cursor, T.at(trk::kCursor).data(), sizeof cursor);
    int32_t blocks[2];
    jct_blocks(env, T.ptr(trk::kProcessor), blocks, Obj(static_cast<void*>(cursor)));
    out.set_i32(0, blocks[0]);
    out.set_i32(4, blocks[1]);
    return true;
}

bool get_info_jct_decide_line(const RulesEnv& env, uint8_t* out_bytes) {
    const Obj img = env.image, out(static_cast<void*>(out_bytes));
    out.clear(0, 36);
    const Obj J = img.ptr(kFixedProc);
    const Obj P = img.ptr(rva::kPlayerCar);
    if (!J || !P) return false;
    const int32_t n = J.i32(0x10);
    // The line is shown only while the player is on the last listed area, the one whose successor
    // is still open. The record is already zeroed when this returns false.
    if (P.at(kTracker).i32(trk::kIndex) != n - 1 || n > 95 || img.u8(kClosed)) return false;
    if (n < 1) return false;
    const Obj A = J.ptr(8).ptr(8 * (n - 1));
    if (!A) return false;  // the route ended on no area: no line to show
    const Mf g = A.f32(area_f::kLineA), a = A.f32(area_f::kDecide);
    const int32_t i = segment_search(A, g.v);
    const Obj F = segment_at(A, i).seg;
    const SegRef N = segment_at(A, i + 1);
    const Mf nd = N.base == 0.0f ? Mf(N.seg.f32(seg_f::kDistance)) : Mf(N.seg.f32(seg_f::kDistance)) + N.base;
    // Fraction of the way from segment F to the next one: a line at 1200 between 1000 and 1500
    // gives 0.4.
    const Mf f = (g - F.f32(seg_f::kDistance)) / (nd - F.f32(seg_f::kDistance));
    struct P3 {
        Mf c0, c1, h;
    };
    auto edge = [](Obj S, int side) {
        const Mf o = S.f32(side);
        return P3{Mf(S.f32(seg_f::kCentre)) + Mf(S.f32(seg_f::kLateral)) * o,
                  Mf(S.f32(seg_f::kCentre + 4)) + Mf(S.f32(seg_f::kLateral + 4)) * o,
                  Mf(S.f32(seg_f::kHeight)) + Mf(S.f32(seg_f::kSlope)) * o};
    };
    auto mix = [](P3 a0, P3 a1, Mf w) {
        return P3{a0.c0 + (a1.c0 - a0.c0) * w, a0.c1 + (a1.c1 - a0.c1) * w, a0.h + (a1.h - a0.h) * w};
    };
    const P3 L = mix(edge(F, seg_f::kLeft), edge(N.seg, seg_f::kLeft), f);
    const P3 R = mix(edge(F, seg_f::kRight), edge(N.seg, seg_f::kRight), f);
    // The decide value uses the same -1..+1 scale as the intent, so 0.5 puts M three quarters of
    // the way from the left edge to the right.
    const P3 M = mix(L, R, (a + 1.0f) * 0.5f);
    const P3 pts[3] = {L, R, M};
    for (int k = 0; k < 3; ++k) {
        // Each point is written as second centre coordinate, height, first coordinate, scaled by
        // 0.01: (2500, 800) at height 120 becomes 8, 1.2, 25.
        out.set_f32(12 * k, (pts[k].c1 * 0.01f).v);
        out.set_f32(12 * k + 4, (pts[k].h * 0.01f).v);
        out.set_f32(12 * k + 8, (pts[k].c0 * 0.01f).v);
    }
    return true;
}

}  // namespace vl::sim
