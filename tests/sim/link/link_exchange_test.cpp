// The in-race link exchange: set-up and its refusals, block checks, the handshake between two machines, the
// choice of the block in use, the delay and lag estimates and the extrapolation, and the own car record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim/frame/seq_missing.h"
#include "sim/link/link_harness.h"

namespace link_test {
namespace {

using vl::sim::SeqMissing;
namespace rva = vl::sim::rva;

std::vector<uint8_t> bytes_of(Obj o, uint32_t n) { return std::vector<uint8_t>(o.data(), o.data() + n); }

TEST(LinkInit, SetsUpEveryPeerAreaAndTheTrafficEntryTable) {
    Machine m;
    m.linked(1, {0, 3}, true, 777);
    m.peer(0).set_u32(lk::kToken, 0xABCD);  // PCB 0: the area's token stays
    vl::sim::link_init(m.world, m.cfg);

    EXPECT_EQ(m.img.ptr(rva::kOwnLinkBlock), m.own_buffer());
    EXPECT_EQ(m.img.i32(lk::kOwnPcb), 1);
    EXPECT_EQ(m.img.i32(lk::kOwnPlayer), 21);
    EXPECT_EQ(m.img.i32(rva::kLinkPeerCount), 2);
    EXPECT_EQ(m.link_frame(), 1u);

    uint32_t x = 777;
    for (int k = 0; k < 3; ++k) x = x * 1664525u + 1013904223u;
    const uint32_t tokens[2] = {0xABCD, x >> 1};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Obj P = m.peer(i);
        const int32_t pcb = i == 0 ? 0 : 3;
        EXPECT_EQ(P.i32(lk::kPeerPcb), pcb);
        EXPECT_EQ(P.i32(lk::kPeerPlayer), 10 + pcb);
        EXPECT_EQ(P.ptr(0), m.peer_buffer(pcb));
        EXPECT_EQ(P.i32(lk::kPeerEntries), 2);  // the module's count for two peers
        EXPECT_EQ(P.u8(lk::kMatching), 1);
        EXPECT_EQ(P.u32(lk::kToken), tokens[i]);
        EXPECT_EQ(P.i32(lk::kState), 0);
        EXPECT_EQ(P.f32(lk::kDelay), 1.0f);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(P.i32(lk::kHistory + 4 * k), k - 3);
    }
    // Entries of peer 0, then of peer 1, then a null.
    EXPECT_EQ(m.img.i32(lk::kEntryCount), 4);
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(m.img.ptr(lk::kEntryTable + 8 * e), m.peer(e / 2).at(lk::kInUse + lk::kEntries + 0x44 * (e % 2)));
    EXPECT_FALSE(m.img.ptr(lk::kEntryTable + 8 * 4));
}

TEST(LinkInit, OutsideALinkedModeThereAreNoPeers) {
    Machine m;
    m.linked(0, {1, 2});
    m.cfg.set_i32(0x70, 5);
    m.img.set_u64(lk::kEntryTable, 0x1111);
    vl::sim::link_init(m.world, m.cfg);
    EXPECT_EQ(m.img.i32(rva::kLinkPeerCount), 0);
    EXPECT_EQ(m.img.i32(lk::kEntryCount), 0);
    EXPECT_FALSE(m.img.ptr(lk::kEntryTable));
    EXPECT_EQ(m.link_frame(), 1u);
    // Receive and extrapolation have nothing to do.
    const auto before = bytes_of(m.peer(0), 3 * lk::kPeerAreaBytes);
    vl::sim::link_receive(m.world);
    vl::sim::link_extrapolate(m.world);
    EXPECT_EQ(bytes_of(m.peer(0), 3 * lk::kPeerAreaBytes), before);
}

TEST(LinkInit, RefusesCountsAndNumbersOutsideWhatTheImageHolds) {
    struct Case {
        const char* what;
        std::function<void(Machine&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"four peers", [](Machine& m) { m.linked(0, {1, 2, 3}); m.cfg.set_i32(0x108, 4); }, "link peer count 4"},
        {"negative peers", [](Machine& m) { m.linked(0, {1}); m.cfg.set_i32(0x108, -1); }, "link peer count -1"},
        {"own PCB", [](Machine& m) { m.linked(4, {1}); }, "own PCB number 4"},
        {"peer PCB", [](Machine& m) { m.linked(0, {1, 9}); }, "peer PCB number 9"},
        {"negative peer PCB", [](Machine& m) { m.linked(0, {-1}); }, "peer PCB number -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        c.spoil(m);
        try {
            vl::sim::link_init(m.world, m.cfg);
            ADD_FAILURE() << "accepted";
        } catch (const SeqMissing& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Three peers of a module that sends three entries each would overrun the six-entry table.
    LinkConstants many;
    many.entries[3] = 3;
    Machine m({}, many);
    m.linked(0, {1, 2, 3});
    EXPECT_THROW(vl::sim::link_init(m.world, m.cfg), SeqMissing);
}

TEST(LinkBlock, CheckAddsTheBytesAsSignedValues) {
    std::vector<uint8_t> block(lk::kBlockBytes + 1, 0xFF);
    block[lk::kBlockBytes] = 0x40;  // past the block
    EXPECT_EQ(lk::block_sum(Obj(block.data())), static_cast<uint32_t>(-648));
    block.assign(lk::kBlockBytes + 1, 0);
    block[4] = 0x7F;
    block[0x28B] = 0x80;
    block[0x28C] = 0x55;  // past the block
    EXPECT_EQ(lk::block_sum(Obj(block.data())), static_cast<uint32_t>(127 - 128));
}

TEST(LinkReceive, KeepsTheLatestValidBlockAndIgnoresDamagedOnes) {
    Machine m;
    m.linked(0, {1});
    vl::sim::link_init(m.world, m.cfg);
    const Obj raw = m.peer_buffer(1);
    const Obj P = m.peer(0);
    raw.set_i32(0x34, 5);
    raw.set_f32(0x210 + 0x40, 123.0f);
    seal(raw);
    vl::sim::link_receive(m.world);
    const auto good = bytes_of(raw, lk::kBlockBytes);
    EXPECT_EQ(bytes_of(P.at(lk::kLatest), lk::kBlockBytes), good);
    EXPECT_EQ(bytes_of(P.at(lk::kInUse), lk::kBlockBytes), good);

    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const std::vector<Case> cases = {
        {"one byte changed", [&] { raw.set_u8(0x100, raw.u8(0x100) ^ 0x10); }},
        {"last byte changed", [&] { raw.set_u8(0x28B, 1); }},
        {"frame below the lowest accepted", [&] { P.set_i32(lk::kLowestFrame, 6); raw.set_i32(0x34, 5); seal(raw); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memcpy(raw.data(), good.data(), good.size());
        P.set_i32(lk::kLowestFrame, 0);
        raw.set_f32(0x210 + 0x40, 456.0f);
        seal(raw);
        c.spoil();
        vl::sim::link_receive(m.world);
        EXPECT_EQ(bytes_of(P.at(lk::kLatest), lk::kBlockBytes), good);
        EXPECT_EQ(bytes_of(P.at(lk::kInUse), lk::kBlockBytes), good);
    }
}

// A connected peer with delay matching: the block before is the latest held, the latest the one received; the
// frames each had seen of this machine decide, then the delay estimate.
TEST(LinkReceive, AConnectedPeerUsesTheBlockThatKeepsTheDelayEven) {
    struct Case {
        int32_t d1, d2;  // this machine's frames the block before and the latest had not seen yet
        float delay;
        bool matching;
        bool before;     // the block before is chosen
    };
    const Case cases[] = {
        {1, 1, 1.0f, true, true},   {0, 1, 1.0f, true, false},  {0, 0, 1.0f, true, true},
        {-2, 3, 1.0f, true, true},  {3, 2, 1.0f, true, false},  {3, 0, 1.0f, true, true},
        {3, 0, 1.5f, true, false},  {1, 0, 1.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.d1 << " " << c.d2 << " " << c.delay << " " << c.matching);
        Machine m;
        m.linked(2, {1}, c.matching);
        vl::sim::link_init(m.world, m.cfg);
        const Obj P = m.peer(0);
        const uint32_t f = 40;
        m.img.set_u32(rva::kLinkFrame, f);
        P.set_i32(lk::kState, 2);
        P.set_f32(lk::kDelay, c.delay);
        P.set_u32(lk::kLatest + 0x24 + 8, f - c.d1);  // becomes the block before
        P.set_f32(lk::kLatest + 0x210 + 0x40, -1.0f);
        const Obj raw = m.peer_buffer(1);
        raw.set_u32(0x24 + 8, f - c.d2);
        raw.set_f32(0x210 + 0x40, -2.0f);
        seal(raw);
        vl::sim::link_receive(m.world);
        EXPECT_EQ(P.f32(lk::kBefore + 0x210 + 0x40), -1.0f);
        EXPECT_EQ(P.f32(lk::kLatest + 0x210 + 0x40), -2.0f);
        EXPECT_EQ(P.f32(lk::kInUse + 0x210 + 0x40), c.before ? -1.0f : -2.0f);
    }
}

// Two machines joined by the race session's delivery: both connect, race, and see each other's car.
TEST(LinkPair, HandshakeConnectsBothAndEachSeesTheOthersCar) {
    for (bool matching : {false, true}) {
        SCOPED_TRACE(matching ? "delay matching" : "no matching");
        Machine a, b;
        a.linked(0, {1}, matching, 99);
        b.linked(1, {0}, matching, 99);
        vl::sim::link_init(a.world, a.cfg);
        vl::sim::link_init(b.world, b.cfg);
        int ticks = 0;
        for (; ticks < 20 && !(a.connected() && b.connected()); ++ticks) {
            a.frame();
            b.frame();
            carry(a, b);
            carry(b, a);
        }
        ASSERT_TRUE(a.connected() && b.connected()) << "not connected after " << ticks << " frames";
        EXPECT_LE(ticks, 6);
        const uint32_t a_start = a.link_frame();

        std::vector<uint32_t> lags;
        for (int k = 0; k < 8; ++k) {
            a.car.set_f32(0x4CC, 100.0f * k);
            b.car.set_f32(0x4CC, -50.0f * k);
            a.frame();
            b.frame();
            // The block in use is one the other machine sent: its latest, or with matching perhaps the one before.
            const float seen_a = a.peer(0).f32(lk::kInUse + 0x210 + 0x10);
            const float seen_b = b.peer(0).f32(lk::kInUse + 0x210 + 0x10);
            if (k >= 2) {
                EXPECT_TRUE(seen_a == -50.0f * (k - 1) || (matching && seen_a == -50.0f * (k - 2))) << k << " " << seen_a;
                EXPECT_TRUE(seen_b == 100.0f * (k - 1) || (matching && seen_b == 100.0f * (k - 2))) << k << " " << seen_b;
            }
            lags.push_back(a.link_frame() - a.peer(0).u32(lk::kInUse + 0x34));
            carry(a, b);
            carry(b, a);
        }
        // Once both race the lag stays put.
        for (size_t k = 4; k < lags.size(); ++k) EXPECT_EQ(lags[k], lags[k - 1]) << k;
        EXPECT_EQ(a.link_frame(), a_start + 8);
        // Every block sent carries a right check, its frame and the race state.
        EXPECT_EQ(a.own_buffer().u32(0), lk::block_sum(a.own_buffer()));
        EXPECT_EQ(a.own_buffer().u32(0x34), a.link_frame());
        EXPECT_EQ(a.own_buffer().i32(0x38), 3);
    }
}

TEST(LinkHandshake, EachStateNeedsThePeerToEchoTheCurrentToken) {
    Machine m;
    m.linked(1, {2});
    vl::sim::link_init(m.world, m.cfg);
    const Obj P = m.peer(0);
    const Obj raw = m.peer_buffer(2);
    const uint32_t token = P.u32(lk::kToken);
    raw.set_u32(4 + 4 * 1, token + 5);
    vl::sim::link_handshake(m.world);
    EXPECT_EQ(P.i32(lk::kState), 0);
    raw.set_u32(4 + 4 * 1, token);
    vl::sim::link_handshake(m.world);
    EXPECT_EQ(P.i32(lk::kState), 1);
    EXPECT_EQ(P.u32(lk::kToken), token + 1);
    vl::sim::link_handshake(m.world);  // the old token again
    EXPECT_EQ(P.i32(lk::kState), 1);
    raw.set_u32(4 + 4 * 1, token + 1);
    vl::sim::link_handshake(m.world);
    EXPECT_EQ(P.i32(lk::kState), 2);
    EXPECT_EQ(P.u32(lk::kToken), token + 1);
}

// A peer with matching on, in-use block of frame F echoing this machine's frame E.
struct Extrapolation {
    Machine m;
    Obj P;
    Extrapolation(uint32_t f, uint32_t F, uint32_t E) {
        m.linked(0, {1}, true);
        vl::sim::link_init(m.world, m.cfg);
        m.img.set_u32(rva::kLinkFrame, f);
        P = m.peer(0);
        P.set_u32(lk::kInUse + 0x34, F);
        P.set_u32(lk::kInUse + 0x24, E);
    }
};

TEST(LinkExtrapolate, MovesThePeersCarAndTrafficOnByTheLagAndDelay) {
    Extrapolation x(30, 27, 28);  // lag 3; the peer had seen this machine 2 frames ago
    const Obj r = x.P.at(lk::kInUse + lk::kCarRecord);
    r.set_f32(0x10, 10.0f), r.set_f32(0x14, 20.0f), r.set_f32(0x18, 30.0f);
    r.set_f32(0x58, 8.0f), r.set_f32(0x5C, -4.0f), r.set_f32(0x60, 3.0f);
    r.set_f32(0x64, 4.0f), r.set_f32(0x68, 16.0f), r.set_f32(0x6C, -8.0f);
    r.set_f32(0x40, 500.0f), r.set_f32(0x44, 6.0f);
    r.set_u16(0x02, 0xFFF0);
    r.set_f32(0x70, 0.125f);
    const Obj e0 = x.P.at(lk::kInUse + lk::kEntries), e1 = e0.at(0x44), e2 = e1.at(0x44);
    for (Obj e : {e0, e1, e2}) {
        e.set_f32(0x0C, 1.0f), e.set_f32(0x10, 2.0f), e.set_f32(0x14, 3.0f);
        e.set_f32(0x38, 2.0f), e.set_f32(0x3C, 4.0f), e.set_f32(0x40, 6.0f);
    }
    e0.set_u32(0x30, 7);
    e2.set_u32(0x30, 9);
    x.P.set_i32(lk::kPeerEntries, 2);  // entry 2 is in use but beyond what the peer sends
    vl::sim::link_extrapolate(x.m.world);

    // Delay: target 0.5 x 2 = 1.0 = the estimate. Lag state 0 takes the lag at once: extra time 0.
    EXPECT_EQ(x.P.f32(lk::kDelay), 1.0f);
    EXPECT_EQ(x.P.f32(lk::kLag), 3.0f);
    EXPECT_EQ(x.P.i32(lk::kLagState), 1);
    EXPECT_EQ(x.P.f32(lk::kExtraTime), 0.0f);
    // T = 0 + 0.25 x (1 + 1) = 0.5.
    EXPECT_EQ(r.f32(0x10), 10.0f + ((4.0f * 0.5f) * 0.5f + 8.0f) * 0.5f);
    EXPECT_EQ(r.f32(0x14), 20.0f + ((16.0f * 0.5f) * 0.5f - 4.0f) * 0.5f);
    EXPECT_EQ(r.f32(0x18), 30.0f + ((0.5f * -8.0f) * 0.5f + 3.0f) * 0.5f);
    EXPECT_EQ(r.f32(0x40), 503.0f);
    EXPECT_EQ(r.u16(0x02), 0xFFF0 + 64 - 0x10000);  // 0.5 x 0.125 x 1024 units, wrapping
    EXPECT_EQ(e0.f32(0x0C), 2.0f);
    EXPECT_EQ(e0.f32(0x10), 4.0f);
    EXPECT_EQ(e0.f32(0x14), 6.0f);
    EXPECT_EQ(e1.f32(0x0C), 1.0f);  // not in use
    EXPECT_EQ(e2.f32(0x0C), 1.0f);  // beyond the peer's entries
    EXPECT_EQ(x.P.i32(lk::kHistory), 27);
    EXPECT_EQ(x.P.i32(lk::kHistory + 16), 0);
}

TEST(LinkExtrapolate, DelayEstimateEasesTowardHalfTheRoundTrip) {
    struct Case {
        uint32_t seen_ago;
        float delay, expected;
    };
    const Case cases[] = {
        {4, 1.0f, 1.25f},   // target 2: step max(0.25 x 1, 0.125) = 0.25 up
        {0, 1.0f, 0.75f},   // target 0: 0.25 down
        {2, 1.0625f, 1.0f}, // within the smallest step: the target
        {6, 1.0f, 1.0f},    // more than 5 frames: unchanged
        {0xFFFFFFFEu, 1.0f, 1.0f},  // an echo from the future counts as far away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen_ago);
        Extrapolation x(100, 99, 100 - c.seen_ago);
        x.P.set_f32(lk::kDelay, c.delay);
        vl::sim::link_extrapolate(x.m.world);
        EXPECT_EQ(x.P.f32(lk::kDelay), c.expected);
    }
}

TEST(LinkExtrapolate, LagEasesByDistanceAndSettlesWhenTheFrameRepeatsFourFramesOn) {
    struct Case {
        float lag, expected;
    };
    const Case cases[] = {  // the lag g is 5
        {4.75f, 4.8125f}, {5.75f, 5.625f}, {4.25f, 4.375f}, {6.5f, 6.25f}, {2.0f, 2.25f}, {0.5f, 5.0f}, {4.98f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lag);
        Extrapolation x(105, 100, 104);
        x.P.set_i32(lk::kLagState, 1);
        x.P.set_f32(lk::kLag, c.lag);
        vl::sim::link_extrapolate(x.m.world);
        EXPECT_FLOAT_EQ(x.P.f32(lk::kLag), c.expected);
        EXPECT_EQ(x.P.i32(lk::kLagState), 1);
    }
    // The same block frame every call: it comes round in the history's fourth place on the fifth call.
    Extrapolation x(105, 100, 104);
    std::vector<int32_t> states;
    for (int k = 0; k < 7; ++k) {
        vl::sim::link_extrapolate(x.m.world);
        states.push_back(x.P.i32(lk::kLagState));
    }
    EXPECT_EQ(states, (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 2}));
    x.P.set_u32(lk::kInUse + 0x34, 101);  // a new frame leaves the settled state
    vl::sim::link_extrapolate(x.m.world);
    EXPECT_EQ(x.P.i32(lk::kLagState), 0);
}

TEST(LinkRecord, TakesTheOwnCarRecordFromThePlayerCar) {
    Machine m;
    const Obj c = m.car;
    c.set_u16(0x4E4, 0x1234);
    for (int j = 0; j < 3; ++j) c.set_f32(0x4CC + 4 * j, 100.0f + j);
    c.set_u16(0x618, 7), c.set_u16(0x61C, 9);
    for (int j = 0; j < 4; ++j) c.set_f32(0x654 + 4 * j, 1.0f + j), c.set_f32(0x664 + 4 * j, 5.0f + j);
    c.set_f32(0x958, 1000.0f), c.set_f32(0x98C, 998.0f), c.set_f32(0x990, 1200.0f), c.set_f32(0x954, -3.0f);
    c.set_f32(0xB14, 0.25f);
    c.set_u8(0x471, 0);
    c.set_f32(0xC8C, 0.75f);
    c.set_f32(0xA90, 0.5f);
    c.set_f32(0x96C, 90.0f);
    const Obj area = m.alloc(16);
    area.set_u32(0, 0xA5EA);
    c.set_ptr(0x918, area);
    // V and A through a body matrix that swaps x and z and moves by (1, 2, 3).
    c.set_f32(0xA04 + 8, 1.0f), c.set_f32(0xA14 + 4, 1.0f), c.set_f32(0xA24, 1.0f);
    c.set_f32(0xA34, 1.0f), c.set_f32(0xA38, 2.0f), c.set_f32(0xA3C, 3.0f);
    c.set_f32(0x744, 2.0f), c.set_f32(0x304, 2.0f), c.set_f32(0xAC, 1.5f), c.set_f32(0xB8, 0.5f);
    c.set_f32(0x754, 3.0f), c.set_f32(0x730, 5.0f), c.set_f32(0x728, 2.0f), c.set_f32(0x750, 4.0f);
    c.set_f32(0x764, 1.0f), c.set_f32(0x734, 0.25f), c.set_f32(0x760, 0.5f);

    std::vector<uint8_t> out(124, 0xEE);
    const Obj r(out.data());
    vl::sim::link_record(m.world, r);
    EXPECT_EQ(r.i16(0), 0);
    EXPECT_EQ(r.i16(2), 0);
    EXPECT_EQ(r.i16(4), 0);
    EXPECT_EQ(r.i32(0x08), 4);
    EXPECT_EQ(r.u16(0x0C), 0x1234);
    EXPECT_EQ(r.f32(0x14), 101.0f);
    EXPECT_EQ(r.u16(0x1C), 7);
    EXPECT_EQ(r.u16(0x1E), 9);
    EXPECT_EQ(r.f32(0x2C), 4.0f);
    EXPECT_EQ(r.f32(0x3C), 8.0f);
    EXPECT_EQ(r.f32(0x40), 1000.0f);
    EXPECT_EQ(r.f32(0x44), 8.0f);  // 4 frames a second x 2
    EXPECT_EQ(r.f32(0x48), 1200.0f);
    EXPECT_EQ(r.f32(0x4C), -3.0f);
    EXPECT_EQ(r.u8(0x50), 1);
    EXPECT_EQ(r.u8(0x51), 1);
    EXPECT_EQ(r.f32(0x54), 0.75f);
    // u = 3, v = 1, a = 2: V local (3 x 6, 1 x 10, 8 x 3) = (18, 10, 24) -> (1 + 24, 2 + 10, 3 + 18).
    EXPECT_EQ(r.f32(0x58), 25.0f);
    EXPECT_EQ(r.f32(0x5C), 12.0f);
    EXPECT_EQ(r.f32(0x60), 21.0f);
    // A local (3 x 3 x 2, 1 x 1 x 0.5, 3 x 3 x 1) = (18, 0.5, 9) -> (10, 2.5, 21).
    EXPECT_EQ(r.f32(0x64), 10.0f);
    EXPECT_EQ(r.f32(0x68), 2.5f);
    EXPECT_EQ(r.f32(0x6C), 21.0f);
    EXPECT_EQ(r.f32(0x70), 2.0f);
    EXPECT_EQ(r.f32(0x74), 11.0f);
    EXPECT_EQ(r.u32(0x78), 0xA5EAu);
    // Bytes the record leaves alone.
    EXPECT_EQ(r.u16(0x06), 0xEEEE);
    EXPECT_EQ(r.u16(0x0E), 0xEEEE);
    EXPECT_EQ(r.u16(0x52), 0xEEEE);
    c.set_f32(0xB14, 0.2f);
    c.set_u8(0x471, 3);
    vl::sim::link_record(m.world, r);
    EXPECT_EQ(r.u8(0x50), 0);
    EXPECT_EQ(r.u8(0x51), 0);
}

}  // namespace
}  // namespace link_test
