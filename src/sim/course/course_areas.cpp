/*
 * Walks a course stored as a graph of linked areas, builds the route processors that steer those
 * walks, and fills in the links and list counts of the area records. A route walk wraps its
 * processor in a Proc, whose kind comes from the function table word, and a switch on that kind
 * picks a list entry or a link of the current area. Peeks leave the cursor alone, while steps
 * rewrite its area and index together. make_area_processor copies links into its lists as they
 * stand, so links set later do not reach a list already built.
 */
#include "sim/course/course_areas.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "sim/course/course_float.h"
#include "sim/course/course_ops.h"
#include "sim/frame/numerics.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/seq_parts.h"

namespace vl::sim {

namespace {

using namespace area_f;

constexpr int kListCap = 96;           // a built list: 96 pointers (768 bytes)
constexpr int kWalkLimit = 1 << 20;    // steps after which a walk is taken as one that never ends

// Processor head: +0 table word, +8 list pointer (or i32 side), +0x10 i32 count.
constexpr int kHeadList = 0x08;
constexpr int kHeadSide = 0x08;
constexpr int kHeadCount = 0x10;
// Cursor: +0 area, +8 i32 index.
constexpr int kCurArea = 0x00;
constexpr int kCurIndex = 0x08;

std::string hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
    return b;
}

// Turns a null area into SeqMissing before a field is read through it, so the link helpers below
// can be chained without a test at each step.
Obj need(Obj area) {
    if (!area) throw SeqMissing("course walk onto a null area");
    return area;
}

// Entry idx of a processor's list; cap is the number of entries the list holds.
Obj entry(Obj list, int32_t idx, int32_t cap) {
    // The index is tested before the read, so a step off either end throws and does not return a
    // neighbouring word. The entry itself may still be null.
    if (idx < 0 || idx >= cap || !list)
        throw SeqMissing("course route list entry " + std::to_string(idx) + " outside its list");
    return list.ptr(8 * idx);
}

struct Proc {
    int kind;
    Obj p;
    Obj list() const { return p.ptr(kHeadList); }
    // Only the list kinds have a count (the branch and side objects end before +0x10).
    int32_t count() const { return kind <= kFixedRoute ? p.i32(kHeadCount) : 0; }
    // The loop route walks the route table's own null-terminated list; the others a 96-entry copy.
    int32_t cap() const { return kind == kLoopRoute ? (count() < 0 ? 0 : count()) + 1 : kListCap; }
    // For a loop route of 5 areas the indices 0 to 5 can be read, 5 being the closing null; for
    // the built lists it is 0 to 95, whatever the count.
    Obj at(int32_t idx) const { return entry(list(), idx, cap()); }
    // Valid for the side route alone: in the list kinds the same offset holds the list pointer.
    int32_t side() const { return p.i32(kHeadSide); }
};

Proc proc(Obj processor, Obj image) { return Proc{area_kind(processor, image), processor}; }

Obj pred(Obj a, int k) { return need(a).ptr(k ? kPred1 : kPred0); }
Obj succ(Obj a, int k) { return need(a).ptr(k ? kSucc1 : kSucc0); }

// The side route picks its side only where the area has two links.
Obj side_prev(Obj a, int32_t side) { return pred(a, 1) ? pred(a, side != 0) : pred(a, 0); }
Obj side_next(Obj a, int32_t side) { return succ(a, 1) ? succ(a, side != 0) : succ(a, 0); }

Obj prev_of(const Proc& P, Obj cur) {
    const int32_t i = cur.i32(kCurIndex), n = P.count();
    const Obj A = cur.ptr(kCurArea);
    switch (P.kind) {
        // Inside the list the entry decides; elsewhere the area's own link 0 takes over, so a
        // listed walk can run on past both ends. With n = 5, i = 3 gives entry 2, while i = 0 and
        // i = 5 give predecessor 0.
        case kListedRoute: return (i >= 1 && i < n) ? P.at(i - 1) : pred(A, 0);
        // Wraps at the start: with n = 5, index 0 gives entry 4 and index 3 gives entry 2.
        case kLoopRoute: return P.at((i < 1 ? n : i) - 1);
        case kFixedRoute: return P.at(i - 1);
        // Index 8 is the mark fwd_of leaves when the area was entered over its predecessor link 1,
        // so the way back uses that same link.
        case kBranchRoute: return pred(A, i == 8);
        default: return side_prev(A, P.side());
    }
}

Obj next_of(const Proc& P, Obj cur) {
    const int32_t i = cur.i32(kCurIndex), n = P.count();
    const Obj A = cur.ptr(kCurArea);
    switch (P.kind) {
        case kListedRoute: return (i >= 0 && i <= n - 2) ? P.at(i + 1) : succ(A, 0);
        case kLoopRoute: return i < n - 1 ? P.at(i + 1) : P.at(0);
        // At the last entry the peek goes one area beyond the list, although has_next_of answers
        // no there.
        case kFixedRoute: return i != n - 1 ? P.at(i + 1) : need(P.at(i)).ptr(kSucc0);
        case kBranchRoute: return succ(A, i == 2);
        default: return side_next(A, P.side());
    }
}

bool has_next_of(const Proc& P, Obj cur) {
    const int32_t i = cur.i32(kCurIndex), n = P.count();
    switch (P.kind) {
        case kFixedRoute: return i != n - 1 && P.at(i + 1);
        case kBranchRoute: {
            const Obj A = cur.ptr(kCurArea);
            // Of the two steps only back_of sets 1 or 2, so after a step forward (4 or 8) the
            // answer is no even where a successor link exists.
            if (i == 1) return static_cast<bool>(succ(A, 0));
            if (i == 2) return static_cast<bool>(succ(A, 1));
            return false;
        }
        default: return static_cast<bool>(next_of(P, cur));
    }
}

// Callers work out the new area before this runs, so a step that throws leaves the cursor as it
// was.
void set_cursor(Obj cur, Obj area, int32_t idx) {
    cur.set_ptr(kCurArea, area);
    cur.set_i32(kCurIndex, idx);
}

void back_of(const Proc& P, Obj cur) {
    const int32_t i = cur.i32(kCurIndex), n = P.count();
    switch (P.kind) {
        // The index keeps counting outside the list: from 0 it becomes -1 with an area taken from
        // a link, and the next step forward brings it back to 0.
        case kListedRoute: set_cursor(cur, prev_of(P, cur), i - 1); break;
        case kLoopRoute: {
            const int32_t j = (i < 1 ? n : i) - 1;
            set_cursor(cur, P.at(j), j);
            break;
        }
        case kFixedRoute: set_cursor(cur, P.at(i - 1), i - 1); break;
        case kBranchRoute: {
            const Obj A = cur.ptr(kCurArea);
            const Obj p = need(prev_of(P, cur));
            // Records which successor link of p leads back to A, 2 for link 1 and otherwise 1, so
            // that next_of returns to the area just left and not to the other arm of a fork.
            set_cursor(cur, p, p.ptr(kSucc1) == A ? 2 : 1);
            break;
        }
        // The side route chooses by links and side alone and reads no index, so the index stays 0.
        default: set_cursor(cur, prev_of(P, cur), 0); break;
    }
}

void fwd_of(const Proc& P, Obj cur) {
    const int32_t i = cur.i32(kCurIndex), n = P.count();
    switch (P.kind) {
        case kListedRoute: set_cursor(cur, next_of(P, cur), i + 1); break;
        case kLoopRoute: {
            const int32_t j = i >= n - 1 ? 0 : i + 1;
            set_cursor(cur, P.at(j), j);
            break;
        }
        case kFixedRoute: set_cursor(cur, P.at(i + 1), i + 1); break;
        case kBranchRoute: {
            const Obj A = cur.ptr(kCurArea);
            const Obj s = need(next_of(P, cur));
            // Counterpart of the mark in back_of: 8 when the new area knows A as its predecessor
            // 1, else 4. Without it a step back at a merge could take the wrong arm.
            set_cursor(cur, s, s.ptr(kPred1) == A ? 8 : 4);
            break;
        }
        default: set_cursor(cur, next_of(P, cur), 0); break;
    }
}

// Counts the steps of one call, whose counter starts at 0. Without it a loop route whose areas all
// have length 0 would never use up the distance in area_seek.
void walk_guard(int& steps) {
    if (++steps > kWalkLimit) throw SeqMissing("course walk that does not end");
}

// Copies a listed list into the buffer from source Q, which holds at most `source_cap` entries (steps 1 to 4
// of the listed list); returns the seed.
uint32_t build_listed(Obj list, int32_t& count, Obj source, int64_t source_cap, uint32_t seed) {
    const Obj first = source && source_cap > 0 ? source.ptr(0) : Obj();
    if (!first) throw SeqMissing("course route with an empty area list");
    auto put = [&](Obj a) { list.set_ptr(8 * count++, a); };
    count = 0;
    // The predecessor goes in first, so source entry q lands at list index q + 1 and a cursor on
    // the first area has an entry to step back to. It may be null.
    put(first.ptr(kPred0));
    bool source_ended = false;
    for (int q = 0;; ++q) {
        // Reached when the source's readable memory runs out before a null was seen and before the
        // list was full.
        if (q >= source_cap) throw SeqMissing("course route area list without an end");
        const Obj a = source.ptr(8 * q);
        if (!a) {
            source_ended = true;
            break;
        }
        put(a);
        // Stops at 95 entries, one predecessor and 94 from the source, which keeps the last of the
        // 96 slots for the closing null. The extension by successors is then skipped, as the list
        // is full.
        if (count - 1 == 94) break;
    }
    if (source_ended) {
        while (count - 1 < 94) {
            const Obj e = list.ptr(8 * (count - 1));
            // Where the road has no successor, the pass before has just stored a null; it ends the
            // list here but is included in the count.
            if (!e) break;
            if (!e.ptr(kSucc1)) {
                put(e.ptr(kSucc0));
            } else {
                // A draw is taken only at a fork, so the same seed over the same links gives the
                // same route. A value of exactly 0.5 takes successor 1.
                const float v = lcg_draw(seed);
                put(v <= 0.5f ? e.ptr(kSucc1) : e.ptr(kSucc0));
            }
        }
    }
    list.set_ptr(8 * count, Obj());
    return seed;
}

Obj area_entry(Obj image, int32_t n) {
    if (n < 0 || n >= course_rva::kAreaCount)
        throw SeqMissing("course area " + std::to_string(n) + " outside the module's table");
    return image.ptr(course_rva::kAreaTable + 8 * n);
}

void apply_links(Obj image, Obj table) {
    if (!table) return;  // a variant without its own table
    const int64_t rows = table_room(table.addr(), 20);
    for (int e = 0;; ++e) {
        if (e >= rows) throw SeqMissing("course link table without an end");
        // A row is five i32: the area's number, then predecessors 0 and 1 and successors 0 and 1,
        // also given as numbers. A row for area 0 ends the table.
        const Obj row = table.at(20 * e);
        const int32_t n = row.i32(0);
        if (n == 0) return;
        const Obj a = area_entry(image, n);
        if (!a) throw SeqMissing("course link of area " + std::to_string(n) + ", which does not exist");
        // A link number 0 is no area (whatever the table's entry 0 holds).
        auto link = [&](int off) { return row.i32(off) == 0 ? Obj() : area_entry(image, row.i32(off)); };
        // All four links are overwritten, with null where the row has 0, so a row in a table
        // applied later replaces the area's earlier links completely.
        a.set_ptr(kPred0, link(4));
        a.set_ptr(kPred1, link(8));
        a.set_ptr(kSucc0, link(12));
        a.set_ptr(kSucc1, link(16));
    }
}

}  // namespace

int area_kind(Obj processor, Obj image) {
    if (!processor) throw SeqMissing("course walk without a route processor");
    // The subtraction is unsigned: a table word below the image wraps to a huge value and ends in
    // the default case.
    const uint64_t rva = processor.u64(0) - image.addr();
    switch (rva) {
        case course_rva::kListedTable: return kListedRoute;
        case course_rva::kLoopTable: return kLoopRoute;
        case course_rva::kFixedTable: return kFixedRoute;
        case course_rva::kBranchTable: return kBranchRoute;
        case course_rva::kSideTable: return kSideRoute;
        default: throw SeqMissing("course area function table at RVA " + hex(rva));
    }
}

uint32_t area_proc_size(int kind) {
    switch (kind) {
        case kBranchRoute: return 8;
        case kSideRoute: return 16;
        default: return 24;
    }
}

Obj area_prev(Obj processor, Obj cursor, Obj image) { return prev_of(proc(processor, image), cursor); }
Obj area_next(Obj processor, Obj cursor, Obj image) { return next_of(proc(processor, image), cursor); }
bool area_has_next(Obj processor, Obj cursor, Obj image) { return has_next_of(proc(processor, image), cursor); }
void area_back(Obj processor, Obj cursor, Obj image) { back_of(proc(processor, image), cursor); }
void area_fwd(Obj processor, Obj cursor, Obj image) { fwd_of(proc(processor, image), cursor); }

uint64_t area_call(Obj processor, int slot, Obj cursor, Obj image) {
    const Proc P = proc(processor, image);
    switch (slot) {
        case 8: return cursor.ptr(kCurArea).addr();
        case 16: return prev_of(P, cursor).addr();
        case 24: return next_of(P, cursor).addr();
        // The has-next answer as an address, nonzero for yes, by the same rules as has_next_of.
        case 32: {
            const int32_t i = cursor.i32(kCurIndex);
            if (P.kind == kFixedRoute) return i == P.count() - 1 ? 0 : P.at(i + 1).addr();
            if (P.kind == kBranchRoute) {
                const Obj A = cursor.ptr(kCurArea);
                return i == 1 ? succ(A, 0).addr() : i == 2 ? succ(A, 1).addr() : 0;
            }
            return next_of(P, cursor).addr();
        }
        case 40: back_of(P, cursor); return cursor.ptr(kCurArea).addr();
        case 48: fwd_of(P, cursor); return cursor.ptr(kCurArea).addr();
        case 56: return static_cast<uint64_t>(P.kind);
        default: throw SeqMissing("course area call slot " + std::to_string(slot));
    }
}

uint64_t native_area_call(Obj image, Obj processor, int slot, Obj cursor) {
    return area_call(processor, slot, cursor, image);
}

float area_call_f(Obj processor, int slot, Obj cursor, float x, Obj image) {
    const Proc P = proc(processor, image);
    if (slot != 64 && slot != 72) throw SeqMissing("course area call slot " + std::to_string(slot) + " with a float");
    const int32_t n = P.count(), i = cursor.i32(kCurIndex);
    // A fixed list of 96 was cut by its size before its last entry was tested for an end or a
    // fork, so it does not show where the road ends; like the other kinds it answers FLT_MAX.
    if (P.kind != kFixedRoute || n > 95) return FLT_MAX;
    Mf s = x;
    // Adds the lengths from the current area up to the one before the last. With n = 4, i = 1, x =
    // 20 and lengths of 100 the sum is 220, to which the line's position within entry 3 is added.
    for (int32_t j = i; j <= n - 2; ++j) s = s + area_length(P.at(j));
    const Obj last = need(i >= n - 1 ? P.at(i) : P.at(n - 1));
    return (s + last.f32(slot == 64 ? kLineA : kLineB)).v;
}

float area_seek(Obj processor, Obj cursor, Obj T, float d_in, Obj image) {
    const Proc P = proc(processor, image);
    const int32_t n = P.count();
    Mf d = d_in;
    int steps = 0;
    switch (P.kind) {
        case kListedRoute:
        case kLoopRoute: {
            int32_t j = cursor.i32(kCurIndex);
            // The search runs forward from the cursor's index, clamped into the list. An area that
            // occurs twice resolves to the first occurrence from there on, and one that lies only
            // before the cursor counts as not found.
            if (j > n - 1) j = n - 1;
            if (j < 0) j = 0;
            for (; j < n; ++j)
                if (P.at(j) == T) break;
            if (j >= n) {
                set_cursor(cursor, P.at(0), 0);
                return 0.0f;
            }
            if (P.kind == kListedRoute) {
                // A distance equal to the length already moves on, so the result stays below the
                // length of the area reached: d = 250 over lengths of 100 ends two entries further
                // with 50 left.
                while (area_length(P.at(j)) <= d) {
                    walk_guard(steps);
                    d = d - area_length(P.at(j));
                    // Past the last entry the rest of the distance is dropped and the cursor stays
                    // on that entry at 0.
                    if (++j == n) {
                        set_cursor(cursor, P.at(n - 1), n - 1);
                        return 0.0f;
                    }
                }
            } else if (d >= 0.0f) {
                while (area_length(P.at(j)) <= d) {
                    walk_guard(steps);
                    d = d - area_length(P.at(j));
                    j = j >= n - 1 ? 0 : j + 1;
                }
            } else {
                // Steps back first, then adds the length of the area entered. With n = 5, j = 0
                // and d = -30, j becomes 4 and, if that area is 100 long, d becomes 70.
                while (d < 0.0f) {
                    walk_guard(steps);
                    j = (j < 1 ? n : j) - 1;
                    d = d + area_length(P.at(j));
                }
            }
            set_cursor(cursor, P.at(j), j);
            return d.v;
        }
        case kFixedRoute: {
            int32_t j;
            // A list of fewer than 96 is searched from the back, so a repeated area resolves to
            // its last occurrence and an absent one to the last entry. A full list is searched
            // forward from index 1, which is also its fallback.
            if (n < 96) {
                j = n - 1;
                for (int32_t k = n - 1; k >= 0; --k)
                    if (P.at(k) == T) {
                        j = k;
                        break;
                    }
            } else {
                j = 1;
                for (int32_t k = 1; k <= n - 1; ++k)
                    if (P.at(k) == T) {
                        j = k;
                        break;
                    }
            }
            const Mf end = Mf(area_length(T)) - 10.0f;
            // The distance is held within the area and not carried into the next one: with a
            // length of 300, d = 295 gives 290 and d = -5 gives 0.
            const Mf r = end < d ? end : (d < 0.0f ? Mf(0.0f) : d);
            set_cursor(cursor, P.at(j), j);
            return r.v;
        }
        case kBranchRoute: {
            const Mf end = Mf(area_length(T)) - 153000.0f;
            // The upper bound is tested first, so it wins over the lower one in an area too short
            // for both.
            const Mf r = end < d ? end : (d >= 153000.0f ? d : Mf(153000.0f));
            set_cursor(cursor, T, 0);
            return r.v;
        }
        default: {
            const int32_t side = P.side();
            while (d < 0.0f) {
                walk_guard(steps);
                T = need(side_prev(T, side));
                d = d + area_length(T);
            }
            while (d >= area_length(T)) {
                walk_guard(steps);
                T = need(side_next(T, side));
                d = d - area_length(T);  // the length of the area moved to, as the module does
            }
            set_cursor(cursor, T, 0);
            return d.v;
        }
    }
}

uint32_t straight_list(Obj head, Obj list, Obj source, uint32_t seed) {
    int32_t count = 0;
    seed = build_listed(list, count, source, table_room(source.addr(), 8), seed);
    head.set_i32(kHeadCount, count);
    return seed;
}

// The head stores the address of out's list storage or, for a loop route, of the route's own list.
// That memory must stay in place for as long as the processor is used.
void make_area_processor(AreaProcessor& out, Obj image, Obj config, Obj rival) {
    const Obj head(static_cast<void*>(out.head));
    const Obj list(static_cast<void*>(out.list));
    head.clear(0, sizeof out.head);
    const int32_t r = config.i32(0x450);
    if (r < 0 || r >= course_rva::kRouteCount)
        throw SeqMissing("course route " + std::to_string(r) + " outside the module's table");
    const Obj route = image.at(course_rva::kRouteTable + 24 * r);
    const Obj source = route.ptr(0);
    const int32_t kind = route.i32(8);
    auto table = [&](uint32_t rva) { head.set_u64(0, image.addr() + rva); };
    switch (kind) {
        case 2:
        case 3: {
            table(course_rva::kListedTable);
            head.set_ptr(kHeadList, list);
            if (kind == 2) straight_list(head, list, source, 0);
            else if (rival) straight_list(head, list, rival.ptr(0x20), 0);
            else {
                // A two-entry source on the stack: the start area and the zeroed null after it.
                // build_listed copies the pointers, so the list does not refer to it later; the
                // entries after the start area come from successor links, with forks drawn from
                // the seed at +0x3C.
                alignas(8) uint8_t one[16] = {};
                const Obj single(static_cast<void*>(one));
                single.set_ptr(0, need(area_entry(image, config.i32(0x454))));
                int32_t count = 0;
                build_listed(list, count, single, 2, config.u32(0x3C));
                head.set_i32(kHeadCount, count);
            }
            return;
        }
        case 4: {
            table(course_rva::kFixedTable);
            head.set_ptr(kHeadList, list);
            const Obj S = need(area_entry(image, config.i32(0x454)));
            list.set_ptr(0, S.ptr(kPred0));
            list.set_ptr(8, S);
            int32_t count = 2;
            while (count <= 95) {
                const Obj last = list.ptr(8 * (count - 1));
                if (!last || last.ptr(kSucc1)) break;  // stop after a null, or at a fork
                list.set_ptr(8 * count++, last.ptr(kSucc0));
            }
            head.set_i32(kHeadCount, count);
            return;
        }
        case 5: table(course_rva::kBranchTable); return;
        case 6:
        case 7:
            table(course_rva::kSideTable);
            head.set_i32(kHeadSide, kind - 6);
            return;
        default: {
            table(course_rva::kLoopTable);
            int32_t count = 0;
            const int64_t cap = source ? table_room(source.addr(), 8) : 0;
            while (count < cap && source.ptr(8 * count)) ++count;
            // A null source has cap 0 and falls through to the empty-list error below; this one
            // needs memory that was read to its limit without a null.
            if (count == cap && cap > 0) throw SeqMissing("course route area list without an end");
            if (count == 0) throw SeqMissing("course route with an empty area list");
            head.set_ptr(kHeadList, source);
            head.set_i32(kHeadCount, count);
            return;
        }
    }
}

namespace {

// The number of leading entries of `size` bytes that pass `below`; the entry that fails it must lie in the
// list's memory.
template <class Below>
int32_t leading_count(Obj list, int size, int area, Below below) {
    if (!list) return 0;
    const int64_t room = table_room(list.addr(), static_cast<uint32_t>(size));
    int64_t c = 0;
    while (c < room && c < INT32_MAX && below(list.at(size * c))) ++c;
    if (c == room || c == INT32_MAX)
        throw SeqMissing("course area " + std::to_string(area) + "'s list without an entry that ends it");
    return static_cast<int32_t>(c);
}

}  // namespace

void course_area_counts(Obj image) {
    static constexpr int kEntrySize[area_f::kRangeLists] = {16, 16, 4, 12, 12, 32, 32, 16, 12, 16, 12, 12, 12};
    for (int n = 0; n < course_rva::kAreaCount; ++n) {
        const Obj a = image.ptr(course_rva::kAreaTable + 8 * n);
        if (!a) continue;
        const int32_t segs = a.i32(kSegCount);
        for (int z : {kZonesA, kZonesB})
            a.set_i32(z + 8, leading_count(a.ptr(z), 16, n, [segs](Obj e) { return e.i32(0) < segs; }));
        const float len = a.f32(kLength);
        // An infinite length would let each finite distance pass the test below, so the count
        // would run over the entry meant to end the list; NaN would let none pass.
        if (!std::isfinite(len))
            throw SeqMissing("course area " + std::to_string(n) + " of length " + std::to_string(len));
        for (int k = 0; k < area_f::kRangeLists; ++k) {
            const int h = kRanges + 16 * k;
            // Entries of these lists begin with an f32 distance. In an area 800 long, leading
            // distances of 0, 120, 480 and 900 give a count of 3, the fourth being the end mark.
            a.set_i32(h + 8, leading_count(a.ptr(h), kEntrySize[k], n, [len](Obj e) { return e.f32(0) < len; }));
        }
    }
}

void course_link_areas(Obj image, int32_t variant) {
    apply_links(image, image.ptr(course_rva::kLinkTables));
    // The cast turns a negative variant into a large number, so it is skipped like one above 2.
    // The variant's table goes second because its rows must override the common ones.
    if (static_cast<uint32_t>(variant) <= 2) apply_links(image, image.ptr(course_rva::kLinkTables + 8 * variant));
}

float area_length(Obj area) { return need(area).f32(kLength); }

namespace {

// The area's segment array and count: SeqMissing for a count its array cannot hold (or whose last index
// would wrap).
struct Segments {
    Obj segs;
    int32_t count;
};
Segments segments_of(Obj area) {
    const uint64_t segs = area.u64(kSegments);
    const int32_t count = area.i32(kSegCount);
    // The module's arrays lie in its image: there the array's own range is the whole test.
    if (count >= 0 && in_race_image(segs, uint64_t{seg_f::kSize} * static_cast<uint32_t>(count)))
        return {Obj(segs), count};
    if (count == INT32_MIN) throw SeqMissing("course area segment count " + std::to_string(count));
    need_table(race_pointer(segs), count, seg_f::kSize, "course area segment list");
    return {Obj(segs), count};
}

// Segment i (0 <= i < the count) of the area's array.
Obj segment_entry(Obj area, int32_t i) {
    const uint64_t segs = area.u64(kSegments);
    // The offset is computed in 64 bits, so a large index cannot wrap it back into the array.
    const uint64_t at = segs + uint64_t{seg_f::kSize} * static_cast<uint32_t>(i);
    if (!in_race_image(at, seg_f::kSize))
        need_table(race_pointer(segs), int64_t{i} + 1, seg_f::kSize, "course area segment list");
    return Obj(at);
}

}  // namespace

int32_t segment_count(Obj area) { return segments_of(need(area)).count; }

int32_t segment_search(Obj area, float x) {
    const auto [segs, count] = segments_of(need(area));
    int32_t lo = 0, hi = count - 1;
    // Since mid < hi, entry mid + 1 is inside the array. With distances 0, 10, 20, 30, x = 15
    // gives 1, x = 10 still gives 0, and x = 99 gives 3.
    while (lo < hi) {
        const int32_t mid = static_cast<int32_t>(static_cast<uint32_t>(lo + hi) >> 1);
        if (x > segs.f32(seg_f::kSize * (mid + 1))) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

SegRef segment_at(Obj area, int32_t i) {
    Mf base = 0.0f;
    int steps = 0;
    for (;;) {
        need(area);
        const int32_t n = area.i32(kSegCount);
        // The area was tested for null at the top of this pass, which also covers a successor link
        // that ended the road.
        if (i >= 0 && i < n) return {segment_entry(area, i), base.v};
        walk_guard(steps);
        // With 50 segments and a length of 1000, i = 53 becomes segment 3 of successor 0 with base
        // 1000. An area without segments leaves i unchanged, so the guard is what ends a ring of
        // them.
        if (i >= n) {
            base = base + area.f32(kLength);
            i -= n < 0 ? 0 : n;
            area = area.ptr(kSucc0);
        } else {
            area = need(area.ptr(kPred0));
            // Count and length are those of the area entered: i = -2 into a predecessor of 40
            // segments and length 800 becomes 38 with base -800.
            i += segments_of(area).count;
            base = base - area.f32(kLength);
        }
    }
}

}  // namespace vl::sim
