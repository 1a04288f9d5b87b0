// The bytes of a snapshot file ("KOSN", laid out as snapshot.h describes), put out by one writer for both
// sides: the native side's snapshot_write and kova_rire's writer after frame 0, which compiles this file from
// here (as it does module_math.cpp) and sends the bytes through its own all-or-nothing output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vl::sim {

// What the writer is handed for one block (only the low 32 bits of the length are written).
struct SnapshotBlockRef {
    const void* bytes = nullptr;
    uint64_t length = 0;
};

// Takes the file's bytes in order; it keeps its own record of a failed write.
class SnapshotSink {
public:
    virtual void put(const void* bytes, size_t n) = 0;

protected:
    ~SnapshotSink() = default;
};

// Whether the data section [data_rva, data_rva + data_size) lies inside an image of image_size bytes. The
// writers ask before they open their file, so that a refused snapshot leaves no file behind.
bool snapshot_data_fits(uint64_t image_size, uint32_t data_rva, uint32_t data_size);

// Puts the whole file for an image (its own address as the image base; its data section must fit) and its
// blocks (each block's own address as its old address).
void snapshot_put(SnapshotSink& sink, const uint8_t* image, uint32_t image_size, uint32_t data_rva,
                  uint32_t data_size, std::span<const SnapshotBlockRef> blocks);

}  // namespace vl::sim
