/*
 * Gathers the module's memory state into one list and streams it to a file. The heap blocks are
 * already in the shared list g_blocks. write_snapshot adds the link buffers to it, turns it into
 * references for the format writer and sends the bytes through OutFileSink into an OutFile. The
 * link buffers must be allocated by then, which patch_config does.
 */
#include "snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "outfile.h"
#include "runtime.h"
#include "sim/frame/snapshot_format.h"
#include "startup.h"

namespace vl::kova {

namespace {

bool append_block(void* block, uint64_t len) {
    // The capacity starts at 256 entries and doubles. The realloc result goes into a local first,
    // so a failed growth leaves the list and its count intact.
    if (g_nblocks == g_cblocks) {
        const size_t cap = g_cblocks ? g_cblocks * 2 : 256;
        auto* grown = static_cast<Block*>(std::realloc(g_blocks, cap * sizeof(Block)));
        if (!grown) return false;
        g_blocks = grown;
        g_cblocks = cap;
    }
    g_blocks[g_nblocks++] = {reinterpret_cast<uint64_t>(block), len};
    return true;
}

// The output file as the format writer's sink (it latches a failed write itself).
struct OutFileSink final : sim::SnapshotSink {
    explicit OutFileSink(OutFile& file) : f(file) {}
    void put(const void* bytes, size_t n) override { f.write(bytes, n); }

    OutFile& f;
};

}  // namespace

bool write_snapshot(const char* path, const Module& module, std::string& error) {
    for (uint8_t* buf : g_link_buf) {
        if (!append_block(buf, kLinkBufBytes)) {
            error = "out of memory";
            return false;
        }
    }
    if (!sim::snapshot_data_fits(module.size, kDataRva, kDataBytes)) {
        error = "the module image does not hold the data section the snapshot needs";
        return false;
    }
    std::unique_ptr<sim::SnapshotBlockRef[]> blocks(new (std::nothrow) sim::SnapshotBlockRef[g_nblocks]);
    if (!blocks) {
        error = "out of memory";
        return false;
    }
    for (size_t i = 0; i < g_nblocks; ++i)
        blocks[i] = {reinterpret_cast<const void*>(g_blocks[i].addr), g_blocks[i].len};
    OutFile f;
    if (!f.open(path)) {
        error = "cannot open the --snapshot file";
        return false;
    }
    // Single writes are not checked here, because a failed one surfaces at commit below.
    OutFileSink sink(f);
    sim::snapshot_put(sink, module.base, static_cast<uint32_t>(module.size), kDataRva, kDataBytes,
                      {blocks.get(), g_nblocks});
    const auto count = static_cast<uint32_t>(g_nblocks);
    if (!f.commit()) {
        error = "writing the --snapshot file failed";
        return false;
    }
    // The count includes the five link buffers, so 300 heap blocks are logged as 305.
    std::fprintf(stderr, "kova_rire: snapshot after frame 0: .data + %u blocks -> %s\n", count, path);
    return true;
}

}  // namespace vl::kova
