/*
 * Trades fixed-size blocks with peer processes through FIFOs and keeps every block received, so
 * that a frame can be given the blocks of an earlier exchange. link_setup fixes the peer count, on
 * which the size of a history entry depends, so it comes before the other calls. A null stream
 * means that part is off, and the per-frame functions then return at once.
 */
#include "link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loader.h"
#include "startup.h"

namespace vl::kova {

namespace {

std::FILE* g_lin = nullptr;
std::FILE* g_lout = nullptr;
std::FILE* g_ldump = nullptr;
// Peer i's block goes to link buffer 1 + g_slot[i].
int32_t g_slot[3] = {};
// One entry per exchange: the peers' blocks in peer order.
uint8_t* g_lhist = nullptr;
// Length and capacity count whole entries, not bytes.
size_t g_lhist_n = 0;
size_t g_lhist_cap = 0;

template <class T>
T field(const uint8_t* record, size_t off) {
    T v;
    std::memcpy(&v, record + off, sizeof v);
    return v;
}

[[noreturn]] void link_fatal(const char* message) {
    std::fprintf(stderr, "kova_rire: fatal: %s\n", message);
    std::exit(1);
}

// The stride of the history: two peers give 2 * 652 = 1304 bytes.
size_t entry_bytes() { return static_cast<size_t>(g_npeer) * kLinkBlockBytes; }

// Copies `size` bytes from the area an image pointer points to, or zeros when it is null.
void dump_pointed(uint32_t rva, size_t size, uint8_t* out) {
    // The module runs in this process, so the pointer stored in its image can be followed
    // directly.
    uint64_t p;
    std::memcpy(&p, g_base + rva, 8);
    if (p) std::memcpy(out, reinterpret_cast<const void*>(p), size);
    else std::memset(out, 0, size);
}

}  // namespace

// The 32-bit product wraps, and its upper half spreads neighbouring frame numbers over 0..99.
// Frame 1 gives 0x9E37 = 40503, hence 3: it is dropped at a loss of 4 percent and kept at 3.
bool link_frame_dropped(uint32_t frame, int32_t loss_percent) {
    if (loss_percent <= 0) return false;
    const uint32_t h = (frame * 0x9E3779B1u) >> 16;
    return static_cast<int32_t>(h % 100) < loss_percent;
}

bool link_setup(const uint8_t* config, uint64_t image_size, std::string& error) {
    if (!g_link_in || !g_link_out) return true;
    g_npeer = field<int32_t>(config, 264);
    if (g_npeer < 1 || g_npeer > 3) {
        error = "link: Battle.nRivalNum is not 1..3";
        return false;
    }
    // The slots choose link buffers 1..4: bounded here, before any peer block is copied with them.
    for (int i = 0; i < g_npeer; ++i) {
        g_slot[i] = field<int32_t>(config, 268 + 4 * i);
        if (g_slot[i] < 0 || g_slot[i] > 3) {
            error = "link: a peer slot of the battle block is not 0..3";
            return false;
        }
    }
    // Opening a FIFO waits until the other end is opened too. Of two hosts one must therefore open
    // its input first and the other its output, or both would wait for good.
    const bool in_first = field<int32_t>(config, 260) != 0 && g_npeer == 1;
    if (in_first) {
        g_lin = std::fopen(g_link_in, "rb");
        if (g_lin) g_lout = std::fopen(g_link_out, "wb");
    } else {
        g_lout = std::fopen(g_link_out, "wb");
        if (g_lout) g_lin = std::fopen(g_link_in, "rb");
    }
    if (!g_lin || !g_lout) {
        error = "link: cannot open the FIFOs";
        return false;
    }
    if (g_link_dump) {
        // Every place the dump reads lies below the end of the third peer's link area.
        if (image_size < kLinkAreasRva + uint64_t{3} * 2032) {
            error = "link: the module image does not hold the link areas";
            return false;
        }
        g_ldump = std::fopen(g_link_dump, "wb");
        if (!g_ldump) {
            error = "cannot open the --link-dump file";
            return false;
        }
    }
    return true;
}

void link_apply(uint32_t frame) {
    if (!g_lout) return;
    // Signed 64-bit arithmetic lets the first frames go negative: with a delay of 3, frame 2 gives
    // -1 and copies nothing, while frame 10 takes entry 7. A skipped frame leaves the link buffers
    // as they were.
    const int64_t d = int64_t{frame} - g_link_delay;
    if (d < 0 || static_cast<uint64_t>(d) >= g_lhist_n) return;
    if (link_frame_dropped(frame, g_link_loss)) return;
    const uint8_t* entry = g_lhist + static_cast<size_t>(d) * entry_bytes();
    // Buffer 0 is the block this host sends, so slots 0..3 are shifted to buffers 1..4.
    for (int i = 0; i < g_npeer; ++i) std::memcpy(g_link_buf[1 + g_slot[i]], entry + i * kLinkBlockBytes, kLinkBlockBytes);
}

void link_dump(uint32_t frame) {
    if (!g_ldump) return;
    // One entry is built whole and written at once, so that a failed write is seen and reported once.
    static uint8_t entry[4 + 3 * kLinkDumpPeerBytes + kLinkDumpTailBytes];
    uint8_t* p = entry;
    std::memcpy(p, &frame, 4);
    p += 4;
    const size_t areas = static_cast<size_t>(g_npeer) * 2032;
    std::memcpy(p, g_base + kLinkAreasRva, areas);
    p += areas;
    for (int i = 0; i < g_npeer; ++i, p += 736) dump_pointed(kPeerAreaPtrsRva + 8 * i, 736, p);
    dump_pointed(kOwnAreaPtrRva, 652, p);
    p += 652;
    dump_pointed(kBigAreaPtrRva, 4120, p);
    p += 4120;
    // The entry shrinks with the peer count: one peer gives 4 + 2032 + 736 + 652 + 4120 = 7544
    // bytes.
    const auto size = static_cast<size_t>(p - entry);
    if (std::fwrite(entry, 1, size, g_ldump) != size) {
        std::fprintf(stderr, "kova_rire: cannot write %s\n", g_link_dump);
        std::fclose(g_ldump);
        g_ldump = nullptr;
    }
}

void link_exchange() {
    if (!g_lout) return;
    // Sending comes before reading, since hosts that all read first would wait for blocks nobody
    // had sent. The flush pushes the block out of the stdio buffer for the same reason.
    if (std::fwrite(g_link_buf[0], 1, kLinkBlockBytes, g_lout) != kLinkBlockBytes || std::fflush(g_lout) != 0)
        link_fatal("link: write failed");
    if (g_lhist_n == g_lhist_cap) {
        const size_t cap = g_lhist_cap ? g_lhist_cap * 2 : 4096;
        auto* grown = static_cast<uint8_t*>(std::realloc(g_lhist, cap * entry_bytes()));
        if (!grown) link_fatal("out of memory");
        g_lhist = grown;
        g_lhist_cap = cap;
    }
    uint8_t* entry = g_lhist + g_lhist_n * entry_bytes();
    // Waits until the peers' blocks have all arrived, which keeps the hosts in step; a short read
    // means the stream ended or failed.
    if (std::fread(entry, 1, entry_bytes(), g_lin) != entry_bytes()) link_fatal("link: the other side stopped");
    ++g_lhist_n;
}

void link_close() {
    if (g_ldump) {
        // Buffered data may only reach the disk here, so the close can report a write error that
        // fwrite did not.
        if (std::fclose(g_ldump) != 0) std::fprintf(stderr, "kova_rire: cannot write %s\n", g_link_dump);
        g_ldump = nullptr;
    }
    if (g_lout) {
        std::fclose(g_lout);
        g_lout = nullptr;
    }
}

}  // namespace vl::kova
