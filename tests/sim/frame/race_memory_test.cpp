// The memory a native race may reach: while its logic runs, a pointer out of a module object must lead into the
// image, a block of the race heap or an object the logic lent it for a while, and a table whose length comes
// from the module must lie in the image or block that holds it; outside a race nothing is tested.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/frame/obj.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/sim_heap.h"

namespace {

using vl::sim::need_table;
using vl::sim::Obj;
using vl::sim::RaceMemory;
using vl::sim::RaceScope;
using vl::sim::ScratchObject;
using vl::sim::SeqMissing;
using vl::sim::SimHeap;

// A 4 KiB image and a heap with one 64-byte block.
struct Race {
    Race() {
        memory.set_image(image.data(), image.size());
        memory.add_heap(&heap.index(), heap.arena());
    }
    std::vector<uint8_t> image = std::vector<uint8_t>(0x1000);
    SimHeap heap;
    Obj img{image.data()}, block{heap.alloc(64)};
    RaceMemory memory;
};

std::string what_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const SeqMissing& e) {
        return e.what();
    }
    return "";
}

TEST(RaceMemory, APointerThatLeavesTheImageAndTheHeapIsNotNative) {
    Race r;
    uint8_t outside[16] = {};
    r.img.set_ptr(0, r.img.at(0x800));
    r.img.set_ptr(8, r.block.at(8));
    r.img.set_ptr(16, Obj(outside));
    r.img.set_ptr(24, r.img.at(0x1000));  // the image's end
    r.img.set_ptr(32, r.block.at(64));    // the block's end
    EXPECT_EQ(r.img.ptr(16).data(), outside) << "outside a race nothing is tested";

    const RaceScope scope(r.memory);
    EXPECT_EQ(r.img.ptr(0), r.img.at(0x800));
    EXPECT_EQ(r.block.ptr(0), Obj()) << "null";
    r.block.set_ptr(0, r.img);
    EXPECT_EQ(r.block.ptr(0), r.img) << "read out of a heap block";
    EXPECT_EQ(r.img.ptr(8), r.block.at(8));
    EXPECT_EQ(r.img.ptr(24), r.img.at(0x1000));
    EXPECT_EQ(r.img.ptr(32), r.block.at(64));
    const std::string text = what_of([&] { r.img.ptr(16); });
    EXPECT_EQ(text.rfind("vl::sim::seq_exec: a pointer that leaves the module image and the race heap (0x", 0), 0u)
        << text;
    EXPECT_NE(text.find(") is not native (and no DLL fallback)"), std::string::npos) << text;
    {
        const ScratchObject lent(outside, sizeof outside);
        EXPECT_EQ(r.img.ptr(16).data(), outside) << "an object the logic lent for a while";
    }
    EXPECT_THROW(r.img.ptr(16), SeqMissing) << "and no longer";
    r.img.set_u64(40, r.img.addr() - 1);
    EXPECT_THROW(r.img.ptr(40), SeqMissing) << "just before the image";
}

TEST(RaceMemory, AModuleTableIsBoundedByTheImageOrBlockHoldingIt) {
    Race r;
    EXPECT_NO_THROW(need_table(r.img.at(0xF00).addr(), 1 << 20, 16, "table")) << "outside a race nothing is bounded";
    const RaceScope scope(r.memory);
    EXPECT_NO_THROW(need_table(r.img.at(0xF00).addr(), 16, 16, "table"));
    EXPECT_NO_THROW(need_table(r.img.at(0xF00).addr(), -5, 16, "table")) << "a count below zero takes no room";
    EXPECT_EQ(what_of([&] { need_table(r.img.at(0xF00).addr(), 17, 16, "area list"); }),
              "vl::sim::seq_exec: area list of 17 entries past the end of its table is not native (and no DLL "
              "fallback)");
    EXPECT_NO_THROW(need_table(r.block.addr(), 4, 16, "table"));
    EXPECT_THROW(need_table(r.block.addr(), 5, 16, "table"), SeqMissing) << "past its block";
    EXPECT_THROW(need_table(r.block.at(64).addr(), 1, 1, "table"), SeqMissing);
    uint8_t outside[16] = {};
    EXPECT_THROW(need_table(reinterpret_cast<uintptr_t>(outside), 1, 1, "table"), SeqMissing);
}

}  // namespace
