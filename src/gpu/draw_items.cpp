/*
 * Turns model file bytes into drawable items in two halves. prepare_items splits the file into
 * blobs, decodes each polygon and has pack lay all vertices and indices out in two byte arrays;
 * make_file_buffers makes one GPU buffer from each. load_draw_items joins the halves: it takes a
 * prefetched result if there is one, otherwise runs both itself, then writes the shared buffer
 * handles into every item. The items do not own those buffers; the GPU recorders active at that
 * moment do.
 */
#include "gpu/draw_items.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "data/files.h"
#include "data/prof_sinks.h"
#include "data/xmd.h"
#include "gpu/arena.h"
#include "gpu/prefetch.h"

namespace vl {

namespace {

constexpr uint64_t kAlign = 256;

// Rounds up to a multiple of kAlign: 300 becomes 512, while 0 and 256 stay as they are.
uint64_t aligned(uint64_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

struct Blob {
    uint32_t id = 0;
    std::vector<uint8_t> bytes;
};

// The file's NUD blobs with their entry ids: an XMD container's entries (gzip ones inflated), else the
// models stored back to back numbered from 0.
std::vector<Blob> blobs_of(std::span<const uint8_t> bytes) {
    std::vector<Blob> out;
    if (is_xmd(bytes)) {
        const std::vector<XmdEntry> entries = xmd_entries(bytes);
        std::vector<std::vector<uint8_t>> copies;
        // When unpacking fails the whole container gives no blobs, not just the bad entry. On
        // success copies runs parallel to entries, which the pairing by index below relies on.
        if (entries.empty() || !xmd_unpack(bytes, entries, copies)) return out;
        out.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) out.push_back({entries[i].id, std::move(copies[i])});
        return out;
    }
    std::vector<std::vector<uint8_t>> models = nud_blobs(bytes);
    out.reserve(models.size());
    for (size_t i = 0; i < models.size(); ++i) out.push_back({static_cast<uint32_t>(i), std::move(models[i])});
    return out;
}

// The list must not be empty, since the box starts from its first vertex; prepare_items drops
// empty polygons beforehand. The centroid is the mean of the vertices, not the middle of the box:
// x values 0, 0 and 3 give 1, not 1.5.
void set_bounds(DrawItem& item, const std::vector<Vertex>& vertices) {
    double sum[3] = {0, 0, 0};
    item.box_min = item.box_max = vertices.front().position;
    for (const Vertex& v : vertices) {
        for (int k = 0; k < 3; ++k) {
            item.box_min[k] = std::min(item.box_min[k], v.position[k]);
            item.box_max[k] = std::max(item.box_max[k], v.position[k]);
            sum[k] += v.position[k];
        }
    }
    for (int k = 0; k < 3; ++k) item.centroid[k] = static_cast<float>(sum[k] / double(vertices.size()));
}

// Places every item's lists at 256-byte aligned offsets of the two blobs. Items that would take the blobs
// past the reach of a 32-bit byte offset are dropped (no model of the game comes near that).
void pack(PreparedFile& f) {
    uint64_t vat = 0, iat = 0;
    size_t kept = 0;
    for (PreparedItem& p : f.items) {
        // Ends are rounded up so that the next item starts aligned: 75 indices take 300 bytes, so
        // the following range begins at 512.
        const uint64_t vend = vat + aligned(p.vertices.size() * sizeof(Vertex));
        const uint64_t iend = iat + aligned(p.indices.size() * sizeof(uint32_t));
        // Stops at the first item that does not fit, so later ones go too, even small ones. The
        // kept items are then a plain prefix, which the resize below needs.
        if (vend > uint64_t(INT32_MAX) || iend > uint64_t(INT32_MAX)) break;
        p.item.vertex_offset = static_cast<int32_t>(vat);
        p.item.index_offset = static_cast<int32_t>(iat);
        vat = vend;
        iat = iend;
        ++kept;
    }
    f.items.resize(kept);
    // Sized only now that all offsets are known; the zero fill also covers the padding between
    // ranges.
    f.vertex_bytes.assign(vat, 0);
    f.index_bytes.assign(iat, 0);
    for (PreparedItem& p : f.items) {
        std::memcpy(f.vertex_bytes.data() + p.item.vertex_offset, p.vertices.data(), p.vertices.size() * sizeof(Vertex));
        std::memcpy(f.index_bytes.data() + p.item.index_offset, p.indices.data(), p.indices.size() * sizeof(uint32_t));
        // Swapping with an empty vector gives the memory back at once, which clear() would not do.
        std::vector<Vertex>().swap(p.vertices);
        std::vector<uint32_t>().swap(p.indices);
    }
}

gfx::Buffer make_buffer(gfx::BufferType type, const std::vector<uint8_t>& bytes, const NativeBuffer& native) {
    // No bytes means no buffer: the caller gets a default handle.
    if (bytes.empty()) return {};
    gfx::BufferDesc d;
    d.type = type;
    d.data = {bytes.data(), bytes.size()};
    d.native = native.handle.get();
    d.label = type == gfx::BufferType::vertex ? "model vertices" : "model indices";
    return gfx::make_buffer(d);
}

}  // namespace

PreparedFile prepare_items(std::span<const uint8_t> bytes, const DrawItemFilter& filter) {
    PreparedFile f;
    for (Blob& blob : blobs_of(bytes)) {
        NudModel model;
        if (!nud_parse(std::move(blob.bytes), model)) continue;
        for (const NudObject& object : model.objects) {
            if (filter && !filter(blob.id, object.name)) continue;
            for (const NudPoly& poly : object.polys) {
                PreparedItem p;
                // The empty checks also protect set_bounds, which reads the first vertex.
                if (!nud_geometry(model, poly, p.vertices, p.indices) || p.vertices.empty() || p.indices.empty())
                    continue;
                DrawItem& it = p.item;
                it.name = object.name;
                it.index = blob.id;
                it.model_sphere = model.bounds;
                it.object_sphere = object.bounds;
                it.object_flags = object.raw38;
                it.object_bone = object.bone;
                it.poly_index_count = poly.index_count;
                if (!poly.materials.empty()) it.material = poly.materials.front();
                it.index_count = static_cast<int32_t>(p.indices.size());
                // Copied while p still has its vertices, since pack frees that list after copying
                // it into the shared bytes.
                if (nud_bones(model, poly, it.bones)) it.skin_vertices = p.vertices;
                set_bounds(it, p.vertices);
                f.items.push_back(std::move(p));
            }
        }
    }
    pack(f);
    return f;
}

void make_file_buffers(PreparedFile& f, gfx::Buffer& vertex_buffer, gfx::Buffer& index_buffer) {
    // Buffers uploaded ahead on a loading thread are taken over; without them the bytes are uploaded here.
    vertex_buffer = make_buffer(gfx::BufferType::vertex, f.vertex_bytes, f.native_vertex);
    index_buffer = make_buffer(gfx::BufferType::index, f.index_bytes, f.native_index);
    // Let go only after both buffers are made, because the descriptors point into these handles
    // and bytes. A second call on the same file would find no bytes and return default handles.
    f.native_vertex = {};
    f.native_index = {};
    std::vector<uint8_t>().swap(f.vertex_bytes);
    std::vector<uint8_t>().swap(f.index_bytes);
}

std::vector<DrawItem> load_draw_items(const std::string& path, const DrawItemFilter& filter) {
    std::vector<DrawItem> out;
    std::shared_ptr<KeptItems> kept;
    {
        prof::Lap wait("loader/model wait");
        kept = take_kept_items(path);
        if (!kept) wait.drop();  // not prefetched, or its job had not started: nothing was waited for
    }
    PreparedFile fresh;
    if (!kept) {
        std::vector<uint8_t> bytes;
        {
            const prof::Lap lap("loader/model file");
            bytes = load(path);
        }
        if (bytes.empty()) return out;
        const prof::Lap lap("loader/model prepare");
        // The caller's filter counts only on this path; a prefetched file comes with its items
        // already chosen.
        fresh = prepare_items(bytes, filter);
    }
    PreparedFile& f = kept ? kept->prepared : fresh;
    const bool premade = kept && kept->premade;
    if (f.items.empty()) {
        // No item will carry these buffers and no recorder has adopted them yet, so they are
        // destroyed here or they would leak.
        if (premade) {
            gfx::destroy_buffer(kept->vertex_buffer);
            gfx::destroy_buffer(kept->index_buffer);
        }
        return out;
    }
    gfx::Buffer vb, ib;
    if (premade) {
        // Made while recording was suspended: the recorders of now take them over.
        vb = kept->vertex_buffer;
        ib = kept->index_buffer;
        // Without this the recorders would not know the buffers, and releasing them would leave
        // both alive. Buffers made in the other branch are recorded by the creation hooks.
        gpu_adopt(kGpuBuffer, vb.id);
        gpu_adopt(kGpuBuffer, ib.id);
    } else {
        const prof::Lap lap("loader/model buffers");
        make_file_buffers(f, vb, ib);
    }
    out.reserve(f.items.size());
    for (PreparedItem& p : f.items) {
        p.item.vertex_buffer = vb;
        p.item.index_buffer = ib;
        out.push_back(std::move(p.item));
    }
    // The items were moved from, so the emptied shells are not left in a prefetched file that
    // others may still hold.
    f.items.clear();
    return out;
}

}  // namespace vl
