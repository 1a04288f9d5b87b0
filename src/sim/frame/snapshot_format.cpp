/*
 * Puts an image's data section and a list of heap blocks into a sink as one stream, header first.
 * The sink returns no result, so the stream runs to its end even after a failed write, and the
 * caller asks the sink afterwards.
 */
#include "sim/frame/snapshot_format.h"

#include <bit>

namespace vl::sim {

// The fields go out as the processor holds them; the format is little-endian.
static_assert(std::endian::native == std::endian::little);

bool snapshot_data_fits(uint64_t image_size, uint32_t data_rva, uint32_t data_size) {
    return static_cast<uint64_t>(data_rva) + data_size <= image_size;
}

void snapshot_put(SnapshotSink& sink, const uint8_t* image, uint32_t image_size, uint32_t data_rva,
                  uint32_t data_size, std::span<const SnapshotBlockRef> blocks) {
    const auto put_u32 = [&](uint32_t v) { sink.put(&v, 4); };
    const auto put_u64 = [&](uint64_t v) { sink.put(&v, 8); };
    sink.put("KOSN", 4);
    put_u32(1);
    put_u64(reinterpret_cast<uintptr_t>(image));
    put_u32(image_size);
    put_u32(data_rva);
    put_u32(data_size);
    sink.put(image + data_rva, data_size);
    put_u32(static_cast<uint32_t>(blocks.size()));
    for (const SnapshotBlockRef& b : blocks) {
        put_u64(reinterpret_cast<uintptr_t>(b.bytes));
        // The narrowed length serves both the field and the bytes, so the two agree and the next
        // block starts where a reader expects it.
        const auto length = static_cast<uint32_t>(b.length);
        put_u32(length);
        sink.put(b.bytes, length);
    }
}

}  // namespace vl::sim
