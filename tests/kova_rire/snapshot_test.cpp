// The snapshot kova_rire writes after frame 0: the stand-in's data section and its live heap blocks with
// the five link buffers, read back by the native side's reader and applied to a fresh image.
#include <gtest/gtest.h>

#include <map>

#include "fixtures/input_scripts.h"
#include "fixtures/trace_stream.h"
#include "kova_util.h"
#include "sim/frame/snapshot.h"
#include "standin_layout.h"

namespace vl::kova {
namespace {

using test::KovaGame;
using test::KovaProcess;

// A race of one step with --snapshot: the snapshot and the trace.
struct SnapshotRace {
    KovaGame g;
    test::RunResult run;
    std::vector<test::TraceRecord> trace;
    explicit SnapshotRace(const std::string& path) {
        auto args = g.args();
        args.insert(args.end(), {"--snapshot", path});
        KovaProcess p(args, g.tmp.path());
        p.read_frames(1);
        const auto input = test::input_payloads(test::script_full_throttle(1))[0];
        p.write(std::string(input.begin(), input.end()));  // its Exec frees a block after the snapshot
        p.read_frames(2);
        run = p.finish();
        trace = test::parse_trace({run.out.begin(), run.out.end()});
    }
    const test::TraceRecord* find(uint16_t kind, uint32_t frame) const {
        for (const auto& r : trace)
            if (r.kind == kind && r.frame == frame) return &r;
        return nullptr;
    }
};

TEST(KovaSnapshot, HoldsTheDataSectionAndEveryBlockLiveAfterFrameZero) {
    VL_NEED_STANDIN();
    SnapshotRace race("snap.bin");
    ASSERT_EQ(race.run.status, 0) << race.run.err;
    sim::Snapshot snap;
    std::string error;
    ASSERT_TRUE(snap.read(race.g.work + "/snap.bin", &error)) << error;

    const auto pe = test::PeBytes::read(race.g.dll);
    EXPECT_EQ(snap.image_base, STANDIN_IMAGE_BASE);
    EXPECT_EQ(snap.image_size, pe.get<uint32_t>(pe.pe() + 80)) << "SizeOfImage";
    EXPECT_EQ(snap.data_rva, STANDIN_DATA_RVA);
    ASSERT_EQ(snap.data.size(), sizeof(StandinData));
    StandinData d;
    std::memcpy(&d, snap.data.data(), sizeof d);
    EXPECT_EQ(d.head.self, STANDIN_IMAGE_BASE + STANDIN_DATA_RVA);
    EXPECT_EQ(d.head.exec_count, 0) << "taken right after frame 0";

    // Every block the module holds after frame 0 (the one it freed during Init is gone; the one its first
    // Exec frees is still there), then the five link buffers that kind 1 points to.
    std::map<uint64_t, size_t> blocks;
    for (const auto& b : snap.blocks) blocks[b.address] = b.bytes.size();
    const std::map<uint64_t, size_t> module_blocks = {{d.head.block_new0, 1},
                                                      {d.head.block_crt, 40},
                                                      {d.head.late_block, STANDIN_LATE_BYTES},
                                                      {d.player_car, STANDIN_CAR_BYTES},
                                                      {d.head.peer_area, STANDIN_PEER_AREA_BYTES}};
    ASSERT_EQ(snap.blocks.size(), module_blocks.size() + 5);
    for (size_t i = 0; i < module_blocks.size(); ++i)
        EXPECT_EQ(module_blocks.count(snap.blocks[i].address), 1u) << i;
    const auto* init = race.find(1, 0);
    ASSERT_NE(init, nullptr);
    for (int i = 0; i < 5; ++i) {
        const auto& b = snap.blocks[module_blocks.size() + i];
        EXPECT_EQ(b.address, test::le(init->payload.data() + 72 + 8 * i, 8)) << "link buffer " << i;
        EXPECT_EQ(b.bytes.size(), 65536u);
    }
    EXPECT_EQ(std::string(snap.blocks[module_blocks.size()].bytes.begin(),
                          snap.blocks[module_blocks.size()].bytes.begin() + 3),
              "LNK");
    EXPECT_FALSE(blocks.count(d.head.init_freed) && blocks[d.head.init_freed] == STANDIN_INIT_FREED_BYTES);
    const auto* car = race.find(3, 0);
    ASSERT_NE(car, nullptr);
    for (const auto& b : snap.blocks) {
        if (b.address != d.player_car) continue;
        EXPECT_EQ(b.bytes, car->payload) << "the car as frame 0 traced it";
    }
    EXPECT_NE(race.run.err.find("kova_rire: snapshot after frame 0: .data + 10 blocks -> snap.bin\n"), std::string::npos)
        << race.run.err;

    // Applied to a fresh image, the module's own pointers lead to the same places there.
    std::vector<uint8_t> image(snap.image_size);
    sim::SnapshotHeap heap;
    ASSERT_TRUE(sim::snapshot_apply(snap, image.data(), image.size(), heap, &error)) << error;
    StandinData applied;
    std::memcpy(&applied, image.data() + STANDIN_DATA_RVA, sizeof applied);
    EXPECT_EQ(applied.head.self, reinterpret_cast<uint64_t>(image.data()) + STANDIN_DATA_RVA);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(applied.player_car), car->payload.data(), car->payload.size()), 0);
}

TEST(KovaSnapshot, UnwritableSnapshotEndsBeforeAnyTraceReachesTheParent) {
    VL_NEED_STANDIN();
    SnapshotRace race("no/such/folder/snap.bin");
    EXPECT_EQ(race.run.status, 1);
    EXPECT_TRUE(race.run.out.empty()) << race.run.out.size() << " bytes reached the parent";
    EXPECT_NE(race.run.err.find("kova_rire: fatal: cannot open the --snapshot file\n"), std::string::npos)
        << race.run.err;
}

}  // namespace
}  // namespace vl::kova
