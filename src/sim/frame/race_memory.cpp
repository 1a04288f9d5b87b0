/*
 * Answers the pointer and table tests of the header once their inline range tests have failed.
 * Heap blocks are found by binary search over spans sorted by address, and the span that matched
 * last is kept so that a run of pointers into one block skips the search. A RaceScope copies the
 * image and arena ranges when it starts, so both must be set before it.
 */
#include "sim/frame/race_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/frame/seq_missing.h"

namespace vl::sim {

constinit thread_local RaceMemory* t_race_memory __attribute__((tls_model("local-exec"))) = nullptr;
// The default image range starts at 0 and covers all addresses, so outside a scope the inline
// pointer test passes without coming here.
constinit thread_local RaceRanges t_race_ranges __attribute__((tls_model("local-exec"))) = {MemSpan{0, UINT64_MAX},
                                                                                            MemSpan{}};

void BlockIndex::add(const void* block, uint64_t bytes) {
    const uint64_t a = reinterpret_cast<uintptr_t>(block);
    if (spans_.empty() || spans_.back().from < a) {  // the heap's mapping hands blocks out in address order
        spans_.push_back(MemSpan{a, bytes});
        return;
    }
    // The last start is not below a here, so the search finds an entry and at is never end().
    const auto at = std::lower_bound(spans_.begin(), spans_.end(), a,
                                     [](const MemSpan& s, uint64_t v) { return s.from < v; });
    if (at->from == a) at->size = bytes;  // the heap recorded it again
    else spans_.insert(at, MemSpan{a, bytes});
}

const MemSpan* BlockIndex::find(uint64_t a) const {
    // A span also holds its end address. Where one block ends and the next begins at 0x1020,
    // taking the last start not above a picks the second.
    auto at = std::upper_bound(spans_.begin(), spans_.end(), a,
                               [](uint64_t v, const MemSpan& s) { return v < s.from; });
    if (at == spans_.begin()) return nullptr;
    --at;
    return at->holds(a) ? &*at : nullptr;
}

void RaceMemory::set_image(const uint8_t* image, size_t size) {
    image_ = MemSpan{reinterpret_cast<uintptr_t>(image), image ? size : 0};
    last_ = MemSpan{};
}

void RaceMemory::add_heap(const BlockIndex* blocks, MemSpan arena) {
    for (const BlockIndex*& h : heaps_)
        if (!h) {
            h = blocks;
            if (arena_.size == 0) arena_ = arena;
            return;
        }
}

void RaceMemory::pop_scratch() {
    scratch_.pop_back();
    last_ = MemSpan{};  // it may have been the one found last
}

bool RaceMemory::holds_elsewhere(uint64_t a) const {
    if (last_.holds(a)) return true;
    for (const BlockIndex* h : heaps_)
        if (const MemSpan* s = h ? h->find(a) : nullptr) {
            last_ = *s;
            return true;
        }
    for (const MemSpan& s : scratch_)
        if (s.holds(a)) {
            last_ = s;
            return true;
        }
    return false;
}

uint64_t RaceMemory::room(uint64_t a) const {
    if (a == 0) return 0;
    if (image_.holds(a)) return image_.size - (a - image_.from);
    // holds_elsewhere leaves the span it found in last_, which the next line measures from.
    if (!last_.holds(a) && !holds_elsewhere(a)) return 0;
    return last_.size - (a - last_.from);
}

void race_pointer_elsewhere(uint64_t a) {
    if (a == 0 || (t_race_memory && t_race_memory->holds_elsewhere(a))) return;
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(a));
    throw SeqMissing(std::string("a pointer that leaves the module image and the race heap (") + hex + ")");
}

int64_t table_room(uint64_t a, uint32_t size) {
    if (!t_race_memory) return INT64_MAX;
    // Whole entries only: 100 bytes left hold 8 entries of 12 bytes, so a count of 9 throws.
    return static_cast<int64_t>(t_race_memory->room(a) / (size ? size : 1));
}

void need_table_elsewhere(uint64_t a, int64_t count, uint32_t size, const char* what) {
    if (count <= table_room(a, size)) return;
    throw SeqMissing(std::string(what) + " of " + std::to_string(count) + " entries past the end of its table");
}

}  // namespace vl::sim
