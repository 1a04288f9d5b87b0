/*
 * Puts the file entries into a call table, drives four frames of sampling and habit observation
 * through it, then asks the same table for the end-of-race texts.
 */
#include "sim/frame/part_install.h"

#include <gtest/gtest.h>

#include "race_files_harness.h"
#include "sim/files/habit_block.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/seq_parts.h"

namespace {

using race_files_test::Obj;
using race_files_test::RaceImage;

// With the race files installed, a frame that samples, observes and ends stays native.
TEST(FileParts, InstalledEntriesRunNatively) {
    // A copy, so the install below changes this test's table alone.
    vl::sim::SeqParts p = vl::sim::native_seq_parts();
    vl::sim::install_file_parts(p);
    RaceImage r;
    r.player();
    const Obj B = r.sampling(4);
    const Obj H = r.alloc(vl::sim::observe_f::kSize);
    // habit_observe gets only the world and reaches H through this pointer.
    r.img.set_ptr(vl::sim::kHabitObservationRva, H);
    for (int f = 0; f < 4; ++f) {
        const Obj rec = r.alloc(52);
        EXPECT_NO_THROW(p.sampling_point(r.world, rec));
        EXPECT_TRUE(p.sampling_store(r.world, rec));
        EXPECT_NO_THROW(p.habit_observe(r.world));
    }
    // Sampling keeps two records from four frames, while the observation counts all four.
    EXPECT_EQ(B.i32(vl::sim::sampling_f::kCount), 2);
    EXPECT_EQ(H.i32(vl::sim::observe_f::kFrames), 4);
    EXPECT_FALSE(p.sampling_file(r.world).empty());
    EXPECT_EQ(p.carryover_text(r.world), "");  // not a story race
}

}  // namespace
