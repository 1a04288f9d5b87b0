/*
 * Checks the race heap's block records and the loading of a module image into a sequence. The heap
 * tests allocate directly and compare the returned addresses with the heap's own map of address to
 * requested size. The load tests write small module files through a fixture, load them and read
 * the image back by offset. A load, whether it succeeds or fails, leaves the sequence with a state
 * whose heap has no blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/pe_kit.h"
#include "fixtures/temp_dir.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/sim_heap.h"

using vl::sim::NativeSequence;
using vl::sim::Obj;
using vl::sim::SimHeap;
using vl::test::ModuleKit;
using vl::test::TempDir;

namespace {

TEST(SimHeap, BlocksAreZeroFilledAndRecordedByAddress) {
    SimHeap heap;
    void* empty = heap.alloc(0);
    ASSERT_NE(empty, nullptr);
    static_cast<uint8_t*>(empty)[0] = 0x5A;  // the one byte is usable
    void* big = SimHeap::alloc_fn(&heap, 3624);
    ASSERT_NE(big, nullptr);
    for (int i = 0; i < 3624; ++i) ASSERT_EQ(static_cast<uint8_t*>(big)[i], 0) << i;
    void* small = heap.alloc(24);

    ASSERT_EQ(heap.blocks().size(), 3u);
    EXPECT_EQ(heap.blocks().at(reinterpret_cast<uintptr_t>(empty)), 0u);  // recorded with the requested size
    EXPECT_EQ(heap.blocks().at(reinterpret_cast<uintptr_t>(big)), 3624u);
    EXPECT_EQ(heap.blocks().at(reinterpret_cast<uintptr_t>(small)), 24u);
    // Starting from 0 makes the first comparison reject a null address too; after that each key
    // must be strictly above the one before it.
    uint64_t last = 0;
    for (const auto& [address, size] : heap.blocks()) {
        EXPECT_GT(address, last);
        last = address;
    }
}

// The next race's heap may take the mapping of the last one: its blocks are zero where the last race wrote.
TEST(SimHeap, TheNextHeapsBlocksAreZeroWhereTheLastRaceWrote) {
    std::vector<uint64_t> written;
    {
        SimHeap heap;
        for (int i = 0; i < 8; ++i) {
            auto* p = static_cast<uint8_t*>(heap.alloc(4096));
            std::memset(p, 0xA5, 4096);
            written.push_back(reinterpret_cast<uintptr_t>(p));
        }
        // Has to run inside this scope, while the heap and its arena still exist.
        for (uint64_t a : written) EXPECT_TRUE(heap.arena().holds(a)) << "handed out of its mapping";
    }
    // Created only after the first heap is destroyed, so that its mapping can be reused. Reuse is
    // not asserted, since the system may choose another address.
    SimHeap next;
    for (int i = 0; i < 8; ++i) {
        const auto* p = static_cast<const uint8_t*>(next.alloc(4096));
        for (int k = 0; k < 4096; ++k) ASSERT_EQ(p[k], 0) << i << " " << k;
    }
}

class NativeSequenceLoad : public ::testing::Test {
protected:
    // The marker is stored directly and its complement behind a pointer, so a test can tell which
    // file was loaded and whether the pointer leads into the loaded image: 0xA1A1A1A1 gives
    // 0x5E5E5E5E at the target.
    std::string module(uint32_t marker, const std::string& name) {
        ModuleKit k;
        k.put_u32(0x28B000, marker);
        k.put_ptr(0x28B008, 0x60000);
        k.put_u32(0x60000, marker ^ 0xFFFFFFFF);
        return k.write_to(dir, name);
    }
    TempDir dir;
};

TEST_F(NativeSequenceLoad, LoadsTheImageIntoANewState) {
    NativeSequence seq;
    EXPECT_FALSE(seq.has_state());
    std::string error = "untouched";
    ASSERT_TRUE(seq.load(module(0xA1A1A1A1, "a.dll"), &error));
    EXPECT_EQ(error, "untouched");
    ASSERT_TRUE(seq.has_state());
    const Obj img(seq.image());
    EXPECT_EQ(img.u32(0x28B000), 0xA1A1A1A1u);
    EXPECT_EQ(img.ptr(0x28B008).u32(0), 0x5E5E5E5Eu);
    EXPECT_GE(seq.image_size(), 0x29F000u);
    EXPECT_TRUE(seq.heap().blocks().empty());
    EXPECT_FALSE(seq.running());
    EXPECT_EQ(seq.frame(), 0u);
}

TEST_F(NativeSequenceLoad, SecondLoadReplacesImageAndHeap) {
    NativeSequence seq;
    ASSERT_TRUE(seq.load(module(0xA1A1A1A1, "a.dll"), nullptr));
    for (int i = 0; i < 5; ++i) ASSERT_NE(seq.heap().alloc(100 + i), nullptr);
    // Used only before the second load, which replaces the heap.
    SimHeap* first_heap = &seq.heap();
    ASSERT_EQ(first_heap->blocks().size(), 5u);

    ASSERT_TRUE(seq.load(module(0xB2B2B2B2, "b.dll"), nullptr));
    // The first heap's blocks are gone with it (the leak checker sees any that are not).
    EXPECT_TRUE(seq.heap().blocks().empty());
    const Obj img(seq.image());
    EXPECT_EQ(img.u32(0x28B000), 0xB2B2B2B2u);
    EXPECT_EQ(img.ptr(0x28B008).u32(0), 0x4D4D4D4Du);
}

TEST_F(NativeSequenceLoad, FailedLoadKeepsAnEmptyStateAndTheMessage) {
    NativeSequence seq;
    ASSERT_TRUE(seq.load(module(1, "a.dll"), nullptr));
    // Gives the old heap a block, so the empty list after the failed load shows that this heap was
    // dropped too.
    seq.heap().alloc(8);
    vl::test::write_text(dir.file("bad.dll"), std::string(600, 'x'));
    std::string error;
    EXPECT_FALSE(seq.load(dir.file("bad.dll"), &error));
    EXPECT_EQ(error, dir.file("bad.dll") + ": not a PE file");
    EXPECT_EQ(seq.error(), error);
    // A state alone does not mean a usable image: after a failed load has_state() is true while
    // image() is null.
    ASSERT_TRUE(seq.has_state());
    EXPECT_EQ(seq.image(), nullptr);
    EXPECT_EQ(seq.image_size(), 0u);
    EXPECT_TRUE(seq.heap().blocks().empty());

    EXPECT_FALSE(seq.load(dir.file("missing.dll"), nullptr));  // the sequence keeps its own copy
    EXPECT_EQ(seq.error(), "cannot open " + dir.file("missing.dll"));
}

}  // namespace
