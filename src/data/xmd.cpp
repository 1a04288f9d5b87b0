/*
 * Turns the tables of an XMD container held in memory into byte ranges, then copies chosen ranges
 * out. xmd_entries accepts a list only if each range ends inside the file; xmd_unpack takes such a
 * list, or a selection from it, and passes the copies to gunzip_each. No state is kept between the
 * calls, so both need the same bytes, and xmd_unpack checks the ranges again.
 */
#include "data/xmd.h"

#include <cstring>

#include "data/files.h"

namespace vl {

namespace {

// A table value; 0 when its 4 bytes would lie beyond the end of the file.
uint32_t table_u32(std::span<const uint8_t> bytes, uint64_t at) {
    if (at + 4 > bytes.size()) return 0;
    const uint8_t* p = bytes.data() + at;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void set_why(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

}  // namespace

bool is_xmd(std::span<const uint8_t> bytes) {
    return bytes.size() >= 16 && bytes[0] == 'X' && bytes[1] == 'M' && bytes[2] == 'D';
}

std::vector<XmdEntry> xmd_entries(std::span<const uint8_t> bytes, std::string* why) {
    if (bytes.size() < 16) {
        set_why(why, "only " + std::to_string(bytes.size()) + " bytes, an XMD header needs 16");
        return {};
    }
    // Stricter than is_xmd: the fourth byte must be zero here, so a file can pass that test and
    // still be refused.
    if (std::memcmp(bytes.data(), "XMD\0", 4) != 0) {
        set_why(why, "no XMD signature");
        return {};
    }
    const uint32_t flags = table_u32(bytes, 8);
    const uint32_t n = table_u32(bytes, 12);
    if (!(flags & kXmdFlagValid)) {
        set_why(why, "XMD flags " + std::to_string(flags) + " lack bit 0");
        return {};
    }
    if (n > kXmdMaxEntries) {
        set_why(why, "XMD entry count " + std::to_string(n) + " is above " + std::to_string(kXmdMaxEntries));
        return {};
    }
    // Rounds n up to a multiple of 4: 5 entries take 8 slots, putting offsets at 16, sizes at 48
    // and ids at 80.
    const uint64_t padded = (uint64_t{n} + 3) & ~uint64_t{3};
    const uint64_t offsets = 16, sizes = 16 + 4 * padded, ids = 16 + 8 * padded;
    const bool has_ids = flags & kXmdFlagIds;
    std::vector<XmdEntry> out(n);
    for (uint32_t i = 0; i < n; ++i) {
        XmdEntry& e = out[i];
        e.offset = table_u32(bytes, offsets + 4 * uint64_t{i});
        e.size = table_u32(bytes, sizes + 4 * uint64_t{i});
        e.id = has_ids ? table_u32(bytes, ids + 4 * uint64_t{i}) : i;
        // Both values were read as 32 bits and widened, so this sum cannot wrap.
        if (e.offset + e.size > bytes.size()) {
            set_why(why, "XMD entry " + std::to_string(i) + " (offset " + std::to_string(e.offset) + ", size " +
                             std::to_string(e.size) + ") ends past the end of the " +
                             std::to_string(bytes.size()) + "-byte file");
            return {};
        }
    }
    return out;
}

bool xmd_unpack(std::span<const uint8_t> bytes, const std::vector<XmdEntry>& entries,
                std::vector<std::vector<uint8_t>>& out, std::string* why) {
    out.clear();
    // A 1 MiB file may give 68 MiB of copies: 4 times its size plus 64 MiB.
    const uint64_t budget = kXmdCopyFactor * bytes.size() + kXmdCopySlack;
    uint64_t total = 0;
    for (const XmdEntry& e : entries) {
        // Subtracting after the offset test avoids a sum that could wrap for arbitrary 64-bit
        // values in the caller's list.
        if (e.offset > bytes.size() || e.size > bytes.size() - e.offset) {
            set_why(why, "XMD entry " + std::to_string(e.id) + " lies outside the file");
            return false;
        }
        total += e.size;
        if (total > budget) {
            set_why(why, "XMD entries overlap: their copies would exceed " + std::to_string(budget) +
                             " bytes for a " + std::to_string(bytes.size()) + "-byte file");
            return false;
        }
    }
    // Copying starts only after the whole list has passed, so a refused list costs no large
    // allocation and leaves out empty.
    std::vector<std::vector<uint8_t>> copies;
    copies.reserve(entries.size());
    for (const XmdEntry& e : entries) {
        const uint8_t* p = bytes.data() + e.offset;
        copies.emplace_back(p, p + e.size);
    }
    out = gunzip_each(std::move(copies));
    return true;
}

}  // namespace vl
