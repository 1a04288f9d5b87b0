/*
 * Reads a race snapshot into memory, installs one into a new module image and heap, and writes one
 * out. File bytes pass through the bounds-checked Reader into a Snapshot; snapshot_apply then
 * copies the data section, allocates the blocks anew and rewrites the words that held old
 * addresses. The rewriting needs the complete table of old and new block addresses, so it comes
 * after all the copying. The blocks belong to the SnapshotHeap and go at the next application, so
 * nothing may still use them by then.
 */
#include "sim/frame/snapshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/paths.h"

namespace vl::sim {

namespace {

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Sequential little-endian reads; a field that runs past the end reads as 0 and marks the file truncated.
struct Reader {
    const std::vector<uint8_t>& f;
    // Never passes f.size(), so the subtractions in the length tests cannot wrap. Truncation moves
    // it to the end, which makes later non-empty reads fail too.
    size_t pos = 0;
    bool truncated = false;

    uint64_t field(unsigned width) {
        if (f.size() - pos < width) {
            truncated = true;
            pos = f.size();
            return 0;
        }
        uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) v |= static_cast<uint64_t>(f[pos + i]) << (8 * i);
        pos += width;
        return v;
    }
    // Copies n bytes when they lie within the file; else marks truncation and leaves `out` as it was.
    void bytes(uint64_t n, std::vector<uint8_t>& out) {
        if (f.size() - pos < n) {
            truncated = true;
            pos = f.size();
            return;
        }
        out.assign(f.begin() + static_cast<std::ptrdiff_t>(pos), f.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
};

// A stdio file as the snapshot writer's sink; the first short write is latched.
struct FileSink final : SnapshotSink {
    explicit FileSink(FILE* file) : f(file) {}
    void put(const void* bytes, size_t n) override { ok = ok && (n == 0 || std::fwrite(bytes, 1, n, f) == n); }

    FILE* f;
    bool ok = true;
};

struct MapEntry {
    uint64_t old_address;
    uint64_t length;
    uint8_t* block;
};

// The rewrite of one word by the two tests, old image first.
struct Rebaser {
    uint64_t base, size, new_image;
    const std::vector<MapEntry>& map;  // sorted by old address
    uint64_t remapped = 0, rebased = 0;
    uint64_t lowest = 0, highest = 0;  // the span of the old blocks, ends included: most words lie outside it

    Rebaser(uint64_t b, uint64_t s, uint64_t n, const std::vector<MapEntry>& m) : base(b), size(s), new_image(n), map(m) {
        if (map.empty()) return;
        lowest = map.front().old_address;
        for (const MapEntry& e : map)
            highest = std::max(highest, e.old_address > UINT64_MAX - e.length ? UINT64_MAX : e.old_address + e.length);
    }

    // With an old block of 0x20 bytes at 0x5000 now at 0x9000, the value 0x5008 becomes 0x9008 and
    // the end address 0x5020 becomes 0x9020, while 0x5021 stays. If another old block starts at
    // 0x5020, the search finds that one: a start wins over the end of the block before.
    void word(uint8_t* at) {
        uint64_t v;
        std::memcpy(&v, at, 8);
        // The image's end is excluded, unlike a block's. Comparing the difference avoids an
        // overflow in base + size.
        if (v >= base && v - base < size) {
            v = new_image + (v - base);
            ++rebased;
        } else {
            if (map.empty() || v < lowest || v > highest) return;
            auto it = std::upper_bound(map.begin(), map.end(), v,
                                       [](uint64_t x, const MapEntry& e) { return x < e.old_address; });
            if (it == map.begin()) return;
            --it;
            if (v - it->old_address > it->length) return;  // past the block's end
            v = reinterpret_cast<uintptr_t>(it->block) + (v - it->old_address);
            ++remapped;
        }
        std::memcpy(at, &v, 8);
    }
    void range(uint8_t* p, uint64_t n) {
        // Fewer than 8 bytes at the end are left alone: of 20 bytes, the words at 0 and 8 are
        // tested.
        for (uint64_t off = 0; off + 8 <= n; off += 8) word(p + off);
    }
};

}  // namespace

bool Snapshot::read(const std::string& path, std::string* error) {
    FILE* f = fopen_read(path);
    if (!f) return fail(error, "cannot open " + path);
    std::vector<uint8_t> file;
    uint8_t chunk[0x10000];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.insert(file.end(), chunk, chunk + got);
    std::fclose(f);
    return parse(file, path, error);
}

bool Snapshot::parse(const std::vector<uint8_t>& file, const std::string& path, std::string* error) {
    if (file.size() <= 7 || std::memcmp(file.data(), "KOSN", 4) != 0)
        return fail(error, path + " is not a snapshot (KOSN)");
    Reader r{file, 4};
    if (r.field(4) != 1) return fail(error, "unknown snapshot version");
    image_base = r.field(8);
    image_size = static_cast<uint32_t>(r.field(4));
    data_rva = static_cast<uint32_t>(r.field(4));
    const uint64_t d = r.field(4);
    if (!r.truncated) r.bytes(d, data);
    const uint64_t n = r.field(4);
    blocks.clear();
    // Nothing is reserved for the count the file gives, so one that is too large just ends the
    // loop at the first missing byte.
    while (!r.truncated && blocks.size() < n) {
        Block b;
        b.address = r.field(8);
        const uint64_t length = r.field(4);
        if (!r.truncated) r.bytes(length, b.bytes);
        blocks.push_back(std::move(b));
    }
    if (r.truncated) return fail(error, "truncated snapshot");
    return true;
}

SnapshotHeap::SnapshotHeap() : heap_(std::make_unique<SimHeap>()) {}

SnapshotHeap::~SnapshotHeap() = default;

void SnapshotHeap::release() {
    if (blocks_.empty()) return;
    blocks_.clear();
    heap_.reset();  // its mapping is the next heap's
    heap_ = std::make_unique<SimHeap>();
}

bool snapshot_apply(const Snapshot& snapshot, uint8_t* image, uint64_t image_size, SnapshotHeap& heap,
                    std::string* error) {
    const uint64_t d = snapshot.data.size();
    if (static_cast<uint64_t>(snapshot.data_rva) + d > image_size)
        return fail(error, "the snapshot's .data is outside the image");
    uint8_t* data = image + snapshot.data_rva;
    if (d) std::memcpy(data, snapshot.data.data(), d);

    heap.release();
    std::vector<MapEntry> map;
    map.reserve(snapshot.blocks.size());
    for (const Snapshot::Block& b : snapshot.blocks) {
        const uint64_t length = b.bytes.size();
        // The 16 extra bytes keep a pointer to the old block's end inside its new block, not at
        // the start of a neighbour.
        uint8_t* block = static_cast<uint8_t*>(heap.heap_->alloc(length + 16));
        // By now the data section is overwritten and the earlier blocks are gone, so the false
        // return, which promises that nothing changed, cannot be used.
        if (!block) throw std::bad_alloc();
        if (length) std::memcpy(block, b.bytes.data(), length);
        map.push_back(MapEntry{b.address, length, block});
        heap.blocks_.push_back(block);
    }
    // Of blocks with equal old addresses the last in the file wins the lookup, as the stable sort
    // keeps their order. heap.blocks_ stays in file order.
    std::stable_sort(map.begin(), map.end(),
                     [](const MapEntry& a, const MapEntry& b) { return a.old_address < b.old_address; });

    Rebaser r(snapshot.image_base, snapshot.image_size, reinterpret_cast<uintptr_t>(image), map);
    // Each word may be passed over only once: a rewritten value can happen to lie in an old range
    // and would then be moved again.
    r.range(data, d);
    for (const MapEntry& e : map) r.range(e.block, e.length);
    heap.remapped_ += r.remapped;
    heap.rebased_ += r.rebased;
    return true;
}

bool snapshot_write(const std::string& path, const uint8_t* image, uint32_t image_size, uint32_t data_rva,
                    uint32_t data_size, const std::vector<SnapshotBlockRef>& blocks, std::string* error) {
    // Tested before the open, because "wb" empties a file already at the path.
    if (!snapshot_data_fits(image_size, data_rva, data_size))
        return fail(error, "the snapshot's .data is outside the image");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail(error, "cannot open " + path);
    FileSink sink(f);
    snapshot_put(sink, image, image_size, data_rva, data_size, blocks);
    // A short write shows at the writes or the flush; either makes the file unusable.
    bool ok = sink.ok;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) return fail(error, "cannot write " + path);
    return true;
}

}  // namespace vl::sim
