// Native races of a linked versus race joined in one process: two connect, race to the goal, and each shows
// the other's car where the other last reported it and ends with the other's finish in its result; the same
// pair run again gives the same streams. Three race to the goal alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "fixtures/input_scripts.h"
#include "sim/link/link_exchange.h"
#include "sim/link/linked_pair.h"

namespace link_test {
namespace {

// A versus race's goal lies at least 6,000,000 units from the start. The races run until every machine is
// past its goal; this many steps (short of the clock, which runs out after 21,600) only stops a race that
// would never get there.
constexpr int kMaxSteps = 20000;
// The second pair, which shows that the race runs alike, runs this prefix: the handshake, the count-down and
// 3,400 racing frames.
constexpr int kPrefix = 3800;

// Full throttle and a slow weave across the lanes, wide enough to get around the traffic a car runs into (a
// car that stays in its lane is held behind a traffic car at the traffic's pace).
std::vector<vl::CGameInput> race_inputs(int steps) { return vl::test::script_steering_sine(steps, 600, 0.25f); }

// The words as they travel: compared as bits, so that a word that is not a number matches its copy.
using Position = std::array<uint32_t, 3>;

// An other-car display record (kind 18) of a car being shown, and the car's position in it.
bool shown_car(const TraceRecord& r) {
    return r.kind == vl::kTraceOtherDisp && r.payload.size() >= 0x48 && r.payload[4] == 1;
}
Position position(const TraceRecord& r) {
    Position p;
    std::memcpy(p.data(), r.payload.data() + 0x008 + 48, sizeof p);
    return p;
}

// The first other-car record number of a side's link extra cars: they follow its own traffic slots.
int extra_sub(const LinkedSide& s) {
    const vl::sim::Obj extras = vl::sim::Obj(s.seq.image()).ptr(vl::sim::rva::kLinkExtraCars);
    return extras ? 4 + extras.i32(0x1014) : 16;
}

// The records of the prefix's frames, without the End record that closes a stream.
std::vector<TraceRecord> prefix(std::vector<TraceRecord> records) {
    std::erase_if(records, [](const TraceRecord& r) { return r.frame > kPrefix || r.kind == vl::kTraceEnd; });
    return records;
}

TEST(LinkedRace, TwoMachinesRaceToTheGoalShowingEachOtherAndRunAlike) {
    LinkedPair pair;
    pair.run(race_inputs(kMaxSteps));
    for (const LinkedSide& s : pair.side) {
        ASSERT_EQ(s.failure, "") << "after " << s.steps << " steps";
        EXPECT_TRUE(s.finished) << "state " << s.state << " after " << s.steps << " steps";
        EXPECT_EQ(s.state, 8);  // past the goal, the other one too
        ASSERT_GT(s.steps, kPrefix);
        ASSERT_FALSE(s.records.empty());
        EXPECT_EQ(s.records.back().kind, vl::kTraceEnd);
    }
    // Both stayed connected throughout: the last link record carries a link frame well past the handshake.
    for (const LinkedSide& s : pair.side) {
        const TraceRecord* link = find(s.records, vl::kTraceLink, static_cast<uint32_t>(s.steps));
        ASSERT_TRUE(link);
        int32_t frame;
        std::memcpy(&frame, link->payload.data() + 0x34, 4);
        EXPECT_GT(frame, s.steps - 10);
    }
    EXPECT_EQ(pair.side[0].steps, pair.side[1].steps);
    // Each one's result holds the other's finish: the frozen ranks are first (0) and second, each one's margin
    // over the other is the other's negated, the one ahead is first, and both report the race ended.
    int32_t rank[2];
    float margin[2];
    for (int m = 0; m < 2; ++m) {
        const TraceRecord* result = find(pair.side[m].records, vl::kTracePlayResult, static_cast<uint32_t>(pair.side[m].steps));
        ASSERT_TRUE(result && result->payload.size() >= 0x18) << m;
        std::memcpy(&rank[m], result->payload.data(), 4);
        margin[m] = f32_at(*result, 0xC);
        EXPECT_EQ(result->payload[0x14], 1) << m;
    }
    EXPECT_EQ(std::min(rank[0], rank[1]), 0);
    EXPECT_EQ(std::max(rank[0], rank[1]), 1);
    EXPECT_NE(margin[0], 0.0f);
    EXPECT_EQ(margin[0], -margin[1]);
    EXPECT_EQ(rank[0] == 0, margin[0] > 0.0f);
    // From the first racing frames on, each shows the other's car where the other's own display had it a frame
    // earlier (no delay matching); the rotation travels in a shorter form and is rebuilt.
    for (int m = 0; m < 2; ++m) {
        const auto& mine = pair.side[m].records;
        const auto& theirs = pair.side[1 - m].records;
        const uint32_t last = static_cast<uint32_t>(std::min(pair.side[0].steps, pair.side[1].steps));
        int differing = 0;
        for (uint32_t f = 8; f <= last; ++f) {
            const TraceRecord* peer = find(mine, vl::kTraceRivalDisp, f, 1);
            const TraceRecord* own = find(theirs, vl::kTraceMyCarDisp, f - 1);
            ASSERT_TRUE(peer && own) << f;
            for (size_t j = 0; j < 3; ++j)
                if (f32_at(*peer, 0x008 + 48 + 4 * j) != f32_at(*own, 0x008 + 48 + 4 * j) && differing++ < 5)
                    ADD_FAILURE() << "machine " << m << " frame " << f << " position word " << j;
        }
        EXPECT_EQ(differing, 0) << m;
    }

    // Each shows the other's traffic as its link extra cars (the other-car records after its own traffic
    // slots), every one where the other's own traffic car was a frame earlier.
    for (int m = 0; m < 2; ++m) {
        const int first_extra[2] = {extra_sub(pair.side[m]), extra_sub(pair.side[1 - m])};
        std::map<uint32_t, std::vector<Position>> theirs;
        for (const TraceRecord& r : pair.side[1 - m].records)
            if (shown_car(r) && r.sub < first_extra[1]) theirs[r.frame].push_back(position(r));
        int extras = 0, unmatched = 0;
        for (const TraceRecord& r : pair.side[m].records) {
            if (!shown_car(r) || r.sub < first_extra[0] || r.frame < 8) continue;
            ++extras;
            const auto& before = theirs[r.frame - 1];
            if (std::find(before.begin(), before.end(), position(r)) == before.end() && unmatched++ < 5)
                ADD_FAILURE() << "machine " << m << " frame " << r.frame << " other car " << r.sub;
        }
        EXPECT_GT(extras, 1000) << m;
        EXPECT_EQ(unmatched, 0) << m;
    }

    // The same pair again over the prefix: the same streams, but for the words that hold addresses.
    LinkedPair again;
    again.run(race_inputs(kPrefix));
    for (int m = 0; m < 2; ++m)
        EXPECT_EQ(vl::test::trace_diff(prefix(comparable(again.side[m])), prefix(comparable(pair.side[m]))), "") << m;
}

// The rival's logic writes NaNs into a traffic car it is taking off the road (tests/sim/traffic): for a frame
// its entry in the link block holds the car's position but NaN wheel heights and velocity, then a NaN position
// too, and then the entry is free. A machine that takes such blocks (delay matching on, as in the program's
// linked races: it moves the entry on by its velocity, to no place) keeps its own car out of those numbers even
// when the entry lies right where that car is: every number of its own car record in its own blocks stays
// finite, and its race runs on.
TEST(LinkedRace, ARivalsTrafficCarWithTheLogicsNaNsLeavesTheOwnCarFinite) {
    constexpr int kSteps = 2400;
    const std::vector<vl::CGameInput> inputs = race_inputs(kSteps);
    LinkedSide side[2];
    for (int m = 0; m < 2; ++m) {
        link_config(side[m].kit.config, m);
        side[m].kit.config.set_u8(vl::cfg::kLinkPlay, 1);
    }
    const vl::sim::SeqParts* installed = &vl::sim::seq_parts();
    vl::sim::set_seq_parts(nullptr);
    for (LinkedSide& s : side) {
        vl::sim::set_work_dir(s.kit.work_dir());
        ASSERT_TRUE(s.seq.load(s.kit.module_path(), nullptr)) << s.seq.error();
        s.seq.set_link_mode(true);
        ASSERT_TRUE(s.seq.init(s.kit.config.bytes.data(), s.sink())) << s.seq.error();
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr size_t kEntry = 0x78, kCar = 0x210;
    int spoilt = 0;
    for (int step = 0; step < kSteps; ++step) {
        std::memcpy(side[1].seq.link_buffer(0), side[0].seq.link_buffer(-1), kLinkRecordBytes);
        uint8_t* b = side[0].seq.link_buffer(1);
        std::memcpy(b, side[1].seq.link_buffer(-1), kLinkRecordBytes);
        const int phase = step % 200;
        if (step >= 400 && phase < 3) {
            // Where the first's own car is, as its last block has it.
            const uint8_t* own = side[0].seq.link_buffer(-1);
            const uint32_t serial = phase < 2 ? 5000u + uint32_t(step / 200) : 0u;
            std::memcpy(b + kEntry + 0x30, &serial, 4);
            std::memcpy(b + kEntry + 0x0C, own + kCar + 0x10, 12);
            for (size_t at : {0x1C, 0x20, 0x24, 0x28, 0x38, 0x3C, 0x40}) std::memcpy(b + kEntry + at, &nan, 4);
            if (phase == 1)
                for (size_t at : {0x0C, 0x10, 0x14}) std::memcpy(b + kEntry + at, &nan, 4);
            vl::sim::Obj block(static_cast<void*>(b));
            block.set_u32(0, vl::sim::link::block_sum(block));
            ++spoilt;
        }
        for (LinkedSide& s : side) {
            vl::sim::set_work_dir(s.kit.work_dir());
            ASSERT_TRUE(s.seq.exec(inputs[size_t(step)].bytes(), s.sink())) << step << ": " << s.seq.error();
        }
        const uint8_t* own = side[0].seq.link_buffer(-1);
        for (size_t at = kCar + 0x10; at < kCar + 0x78; at += 4) {
            if (at == kCar + 0x1C || at == kCar + 0x50) continue;  // two wheel angles; two flag bytes
            float v;
            std::memcpy(&v, own + at, 4);
            ASSERT_TRUE(std::isfinite(v)) << "step " << step << ", own car record +0x" << std::hex << at - kCar;
        }
    }
    vl::sim::set_seq_parts(installed);
    EXPECT_GT(spoilt, 20);
    EXPECT_GT(vl::sim::Obj(side[0].seq.image()).i32(vl::sim::rva::kLinkFrame), kSteps / 2) << "the race ran";
}

// Three machines: each reads two peers' blocks and follows two link cars, and its traffic window is led by
// whichever of the three is ahead. All three race to the goal and agree on the order: each one's frozen rank
// is its own, distinct from the others'.
TEST(LinkedRace, ThreeMachinesRaceToTheGoalAndAgreeOnTheOrder) {
    LinkedGroup<3> trio;
    trio.run(race_inputs(kMaxSteps));
    std::vector<int32_t> ranks;
    for (const LinkedSide& s : trio.side) {
        ASSERT_EQ(s.failure, "") << "after " << s.steps << " steps";
        EXPECT_EQ(s.state, 8) << "after " << s.steps << " steps";
        const TraceRecord* result = find(s.records, vl::kTracePlayResult, static_cast<uint32_t>(s.steps));
        ASSERT_TRUE(result && result->payload.size() >= 0x18);
        EXPECT_EQ(result->payload[0x14], 1);
        int32_t rank;
        std::memcpy(&rank, result->payload.data(), 4);
        ranks.push_back(rank);
    }
    std::sort(ranks.begin(), ranks.end());
    EXPECT_EQ(ranks, (std::vector<int32_t>{0, 1, 2}));
}

}  // namespace
}  // namespace link_test
