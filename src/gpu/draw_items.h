// Draw items: one per NUD polygon of a model file (a NUD, or an XMD container of NUD entries, possibly
// gzip-compressed), with its material, the GPU buffers and range to draw, its bounds, and for polygons with
// bone data a CPU copy of its vertices. All items of one file share one vertex buffer and one index buffer,
// each item's range starting on a 256-byte boundary. The CPU half (prepare_items) runs on any thread; the
// GPU half on the render thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/nud.h"
#include "platform/gfx.h"

namespace vl {

// Decides per NUD object (entry id, object name) whether its polygons become items.
using DrawItemFilter = std::function<bool(uint32_t index, const std::string& object_name)>;

struct DrawItem {
    std::string name;           // the NUD object's name
    uint32_t index = 0;         // the XMD entry's id, else the NUD blob's ordinal in the file
    NudMaterial material;       // the polygon's first material (empty when it has none)
    gfx::Buffer vertex_buffer;  // shared by every item of the file
    gfx::Buffer index_buffer;
    int32_t vertex_offset = 0;  // bytes
    int32_t index_offset = 0;   // bytes
    int32_t index_count = 0;
    std::array<float, 3> centroid{};
    std::array<float, 4> model_sphere{};   // the file's bounding sphere (x, y, z, radius)
    std::array<float, 3> box_min{};
    std::array<float, 3> box_max{};
    std::array<float, 4> object_sphere{};  // the object's bounding sphere
    uint16_t object_flags = 0;
    int16_t object_bone = -1;
    uint32_t poly_index_count = 0;         // as stored in the polygon's record
    std::vector<Vertex> skin_vertices;     // only for polygons with bone data
    std::vector<uint8_t> bones;            // one bone number per vertex, likewise
};

// Bindings with the item's vertex and index range; its textures and samplers are the caller's.
inline gfx::Bindings item_bindings(const DrawItem& item) {
    gfx::Bindings b;
    b.vertex_buffers[0] = item.vertex_buffer;
    b.vertex_buffer_offsets[0] = item.vertex_offset;
    b.index_buffer = item.index_buffer;
    b.index_buffer_offset = item.index_offset;
    return b;
}

// A draw item before packing: the buffer ids still 0, with the polygon's own lists.
struct PreparedItem {
    DrawItem item;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

// A native buffer handle of the platform glue, released when its holder goes.
struct NativeBuffer {
    std::shared_ptr<const void> handle;
    uint64_t size = 0;
};

// One file's items and their packed data. Move-only.
struct PreparedFile {
    std::vector<PreparedItem> items;
    std::vector<uint8_t> vertex_bytes;
    std::vector<uint8_t> index_bytes;
    NativeBuffer native_vertex, native_index;

    PreparedFile() = default;
    PreparedFile(PreparedFile&&) noexcept = default;
    PreparedFile& operator=(PreparedFile&&) noexcept = default;
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;
};

// Any thread: parses and decodes the file's bytes and packs every accepted polygon. Blobs that do not
// parse, objects the filter rejects and polygons that do not decode or are empty are skipped.
PreparedFile prepare_items(std::span<const uint8_t> bytes, const DrawItemFilter& filter);
// Render thread: the file's two GPU buffers (taking over its native buffers when it has them, else from its
// packed data); the packed data and the native handles are then let go.
void make_file_buffers(PreparedFile& file, gfx::Buffer& vertex_buffer, gfx::Buffer& index_buffer);

// Render thread: the items of a model file, taken from the model prefetch cache when it holds the file (a
// file prepared ahead keeps the filter it was prefetched with), else loaded now. Empty when the file is
// missing, empty or holds no drawable polygon.
std::vector<DrawItem> load_draw_items(const std::string& path, const DrawItemFilter& filter);

}  // namespace vl
