// The snapshot file ("KOSN"): the race state the logic module holds after its own Init and frame 0 (its data
// section and every heap block it allocated, each with the address it had in the writing process), so that
// the native Exec can continue a race whose set-up has no native Init. A transfer file between two processes
// of one machine within one race, not a save format.
//
// Layout, little-endian and packed: "KOSN", u32 version 1, u64 image base, u32 image size, u32 data RVA,
// u32 D, D bytes of data; u32 N, then N blocks of {u64 old address, u32 L, L bytes}.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/frame/sim_heap.h"
#include "sim/frame/snapshot_format.h"

namespace vl::sim {

struct Snapshot {
    struct Block {
        uint64_t address = 0;
        std::vector<uint8_t> bytes;
    };

    uint64_t image_base = 0;
    uint32_t image_size = 0;
    uint32_t data_rva = 0;
    std::vector<uint8_t> data;
    std::vector<Block> blocks;

    // Fills the snapshot from the file: false with "cannot open <path>", "<path> is not a snapshot (KOSN)",
    // "unknown snapshot version" or "truncated snapshot". A failed read leaves it partly filled: not to be
    // applied.
    bool read(const std::string& path, std::string* error);
    // The same from bytes in memory (path names the file in messages).
    bool parse(const std::vector<uint8_t>& file, const std::string& path, std::string* error);
};

// The heap blocks a snapshot re-creates, owned here until the next application or destruction. Each block of
// length L is L + 16 bytes: the contents and 16 zero bytes. They come from a race heap of their own, so that the
// race continued on them has its pointers tested as any race's.
class SnapshotHeap {
public:
    SnapshotHeap();
    ~SnapshotHeap();
    SnapshotHeap(const SnapshotHeap&) = delete;
    SnapshotHeap& operator=(const SnapshotHeap&) = delete;

    size_t block_count() const { return blocks_.size(); }
    const uint8_t* block(size_t i) const { return blocks_[i]; }
    // Words rewritten to point into a re-created block / into the new image, over every application.
    uint64_t remapped() const { return remapped_; }
    uint64_t rebased() const { return rebased_; }
    // The heap the blocks live in (a new one at each application).
    const SimHeap& heap() const { return *heap_; }

private:
    friend bool snapshot_apply(const Snapshot&, uint8_t*, uint64_t, SnapshotHeap&, std::string*);
    void release();

    std::unique_ptr<SimHeap> heap_;
    std::vector<uint8_t*> blocks_;
    uint64_t remapped_ = 0;
    uint64_t rebased_ = 0;
};

// Installs the snapshot into a module image of image_size bytes and the heap: copies the data section,
// re-creates the blocks, and rewrites every whole 8-byte word of the data section and of each block whose
// value lies in the old image (rebased into the new one) or else in an old block, its end included (moved
// to the same byte of the new block). The format does not say which words are pointers, so the test is by
// value alone. False, with nothing changed, when the data section does not fit the image.
bool snapshot_apply(const Snapshot& snapshot, uint8_t* image, uint64_t image_size, SnapshotHeap& heap,
                    std::string* error);

// Writes a snapshot of an image (its own address as the image base) and a list of blocks. False with
// "cannot open <path>", "cannot write <path>" when any write or the close fails, or "the snapshot's .data is
// outside the image".
bool snapshot_write(const std::string& path, const uint8_t* image, uint32_t image_size, uint32_t data_rva,
                    uint32_t data_size, const std::vector<SnapshotBlockRef>& blocks, std::string* error);

}  // namespace vl::sim
