#include "snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outfile.h"
#include "runtime.h"
#include "startup.h"

namespace vl::kova {

namespace {

bool append_block(void* block, uint64_t len) {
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

template <class T>
void put(OutFile& f, T v) {
    f.write(&v, sizeof v);
}

}  // namespace

bool write_snapshot(const char* path, const Module& module, std::string& error) {
    for (uint8_t* buf : g_link_buf) {
        if (!append_block(buf, kLinkBufBytes)) {
            error = "out of memory";
            return false;
        }
    }
    if (module.size < uint64_t{kDataRva} + kDataBytes) {
        error = "the module image does not hold the data section the snapshot needs";
        return false;
    }
    OutFile f;
    if (!f.open(path)) {
        error = "cannot open the --snapshot file";
        return false;
    }
    f.write("KOSN", 4);
    put<uint32_t>(f, 1);
    put<uint64_t>(f, reinterpret_cast<uint64_t>(module.base));
    put<uint32_t>(f, static_cast<uint32_t>(module.size));
    put<uint32_t>(f, kDataRva);
    put<uint32_t>(f, kDataBytes);
    f.write(module.base + kDataRva, kDataBytes);
    const auto count = static_cast<uint32_t>(g_nblocks);
    put<uint32_t>(f, count);
    for (size_t i = 0; i < g_nblocks; ++i) {
        const auto len = static_cast<uint32_t>(g_blocks[i].len);
        put<uint64_t>(f, g_blocks[i].addr);
        put<uint32_t>(f, len);
        f.write(reinterpret_cast<const void*>(g_blocks[i].addr), len);
    }
    if (!f.commit()) {
        error = "writing the --snapshot file failed";
        return false;
    }
    std::fprintf(stderr, "kova_rire: snapshot after frame 0: .data + %u blocks -> %s\n", count, path);
    return true;
}

}  // namespace vl::kova
