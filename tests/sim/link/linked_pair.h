// Two (or more) native races of a linked versus race in one process, joined the way the race session joins
// the machines: after every frame (Init's included) each one's link record (kind 38, the first 1,400 bytes of
// its own link buffer) goes into every other one's peer buffer for its PCB, so each frame sees what the others
// sent after the frame before.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/trace.h"
#include "drive/config_play.h"
#include "fixtures/race_kit.h"
#include "fixtures/trace_stream.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/obj.h"
#include "sim/frame/seq_parts.h"

namespace link_test {

using vl::test::RaceKit;
using vl::test::RaceMode;
using vl::test::TraceRecord;

inline constexpr uint32_t kLinkRecordBytes = 1400;

// Machine `own` of `machines` (PCB and player numbers 0, 1, ...) racing the others, in their order.
inline void link_config(vl::ConfigPlay& c, int32_t own, int32_t machines = 2) {
    namespace cfg = vl::cfg;
    c.set_i32(cfg::kSelfPcb, own);
    c.set_i32(cfg::kSelfPlayer, own);
    c.set_i32(cfg::kVsRivals, machines - 1);
    for (int32_t m = 0, i = 0; m < machines; ++m) {
        if (m == own) continue;
        c.set_i32(cfg::kVsPcb + 4 * i, m);
        c.set_i32(cfg::kVsPlayer + 4 * i, m);
        std::memcpy(c.bytes.data() + cfg::kVsCar + cfg::kCarBlockBytes * i, c.bytes.data() + cfg::kPlayerCar, 36);
        ++i;
    }
}

struct LinkedSide {
    RaceKit kit{RaceMode::versus};
    vl::sim::NativeSequence seq;
    std::vector<TraceRecord> records;
    std::string failure;
    int steps = 0;
    int32_t state = -1;     // the race state after the last step
    bool finished = false;  // the race reached its end (states 6 and 8)

    vl::RecordSink sink() {
        return [this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            records.push_back({kind, sub, frame, n ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}});
        };
    }
};

template <int N>
struct LinkedGroup {
    LinkedSide side[N];

    LinkedGroup() {
        for (int m = 0; m < N; ++m) link_config(side[m].kit.config, m, N);
    }

    // Init, then one step per input on every machine until all reached the race's end or one failed; the
    // End record closes each stream that did not fail.
    void run(const std::vector<vl::CGameInput>& inputs) {
        const vl::sim::SeqParts* installed = &vl::sim::seq_parts();
        vl::sim::set_seq_parts(nullptr);
        for (LinkedSide& s : side) {
            vl::sim::set_work_dir(s.kit.work_dir());
            if (!s.seq.load(s.kit.module_path(), nullptr)) {
                s.failure = s.seq.error();
                continue;
            }
            s.seq.set_link_mode(true);
            if (!s.seq.init(s.kit.config.bytes.data(), s.sink())) s.failure = s.seq.error();
        }
        carry();
        for (const vl::CGameInput& in : inputs) {
            if (all_finished()) break;
            for (LinkedSide& s : side) step(s, in);
            if (any_failed()) break;
            carry();
        }
        for (LinkedSide& s : side)
            if (s.failure.empty()) s.seq.end(s.sink());
        vl::sim::set_seq_parts(installed);
    }

private:
    static void step(LinkedSide& s, const vl::CGameInput& in) {
        if (!s.failure.empty()) return;
        vl::sim::set_work_dir(s.kit.work_dir());
        if (!s.seq.exec(in.bytes(), s.sink())) {
            s.failure = s.seq.error();
            return;
        }
        ++s.steps;
        s.state = vl::sim::Obj(s.seq.image()).i32(vl::sim::rva::kRaceState);
        s.finished = s.finished || s.state == 6 || s.state == 8;
    }

    bool all_finished() const {
        for (const LinkedSide& s : side)
            if (!s.finished) return false;
        return true;
    }
    bool any_failed() const {
        for (const LinkedSide& s : side)
            if (!s.failure.empty()) return true;
        return false;
    }

    void carry() {
        if (any_failed()) return;
        for (int m = 0; m < N; ++m)
            for (int k = 0; k < N; ++k)
                if (k != m) std::memcpy(side[k].seq.link_buffer(m), side[m].seq.link_buffer(-1), kLinkRecordBytes);
    }
};

using LinkedPair = LinkedGroup<2>;


// Every aligned word of the records that holds an address of the race's image or heap: such words differ
// from run to run and from process to process.
inline vl::test::AddressWords address_words(const std::vector<TraceRecord>& records,
                                            const vl::sim::NativeSequence& seq) {
    const uint64_t image = reinterpret_cast<uintptr_t>(seq.image());
    const auto& blocks = seq.heap().blocks();
    const auto inside = [&](uint64_t v) {
        if (v >= image && v - image <= seq.image_size()) return true;
        auto it = blocks.upper_bound(v);
        return it != blocks.begin() && v - std::prev(it)->first <= std::prev(it)->second;
    };
    vl::test::AddressWords out;
    for (const TraceRecord& r : records) {
        for (uint32_t off = 0; off + 8 <= r.payload.size(); off += 8) {
            uint64_t v;
            std::memcpy(&v, r.payload.data() + off, 8);
            if (v != 0 && inside(v)) out.insert({r.frame, r.kind, r.sub, off});
        }
    }
    return out;
}

// A side's stream with its address words zeroed.
inline std::vector<TraceRecord> comparable(const LinkedSide& s) {
    return vl::test::without_addresses(s.records, address_words(s.records, s.seq));
}

// The first record of `kind` and `sub` in `frame`. A stream holds its records in the order of their steps,
// so the frame's are found by halving: the tests look up every frame of a race of some 15,000 steps.
inline const TraceRecord* find(const std::vector<TraceRecord>& records, uint16_t kind, uint32_t frame,
                               uint16_t sub = 0) {
    auto it = std::lower_bound(records.begin(), records.end(), frame,
                               [](const TraceRecord& r, uint32_t f) { return r.frame < f; });
    for (; it != records.end() && it->frame == frame; ++it)
        if (it->kind == kind && it->sub == sub) return &*it;
    return nullptr;
}

inline float f32_at(const TraceRecord& r, size_t off) {
    float v;
    std::memcpy(&v, r.payload.data() + off, 4);
    return v;
}

}  // namespace link_test
