// XMD containers: a small header and tables that cut one file into numbered entries (textures, models,
// layout movies). The reader only locates entries as byte ranges of the file; xmd_unpack copies chosen
// entries out and inflates the gzip ones together.
//
// Layout (little-endian): "XMD\0", 4 bytes not read, flags (bit 0 must be set, bit 1: id table present),
// entry count N (at most 100,000), then tables of N offsets, N sizes and (with bit 1) N ids, each table
// padded to a multiple of 4 entries so that it starts on a 16-byte boundary.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vl {

constexpr uint32_t kXmdMaxEntries = 100000;
constexpr uint32_t kXmdFlagValid = 1u;
constexpr uint32_t kXmdFlagIds = 2u;

struct XmdEntry {
    uint32_t id = 0;      // the id table's value, else the entry's index
    uint64_t offset = 0;  // from the start of the file
    uint64_t size = 0;
};

// At least 16 bytes beginning with "XMD" (the fourth byte is not tested).
bool is_xmd(std::span<const uint8_t> bytes);

// The entries in table order; empty when the file is not a usable container or any entry reaches past
// its end (one bad entry voids the whole container). Table values cut off by the end of the file read as
// 0. The reason for an empty list goes to why when given (a container of 0 entries leaves it alone).
std::vector<XmdEntry> xmd_entries(std::span<const uint8_t> bytes, std::string* why = nullptr);

// The upper 16 bits of an entry id above 0xFFFF: a group mask that layers of a file pick entries by.
constexpr uint32_t xmd_group_mask(uint32_t id) { return id > 0xFFFFu ? id >> 16 : 0u; }

// Entries may overlap, so copying them out could multiply a small file many times over: the copies
// together may hold at most this many times the file's size (plus kXmdCopySlack).
constexpr uint64_t kXmdCopyFactor = 4;
constexpr uint64_t kXmdCopySlack = uint64_t{64} << 20;

// Copies of the given entries' bytes, each inflated when it is gzip data (all together, in parallel when
// worthwhile); results in the order of the list. False with a reason, and nothing in out, when an entry
// lies outside the file or the copies would exceed the budget above. A damaged gzip entry gives an empty
// result in its slot.
bool xmd_unpack(std::span<const uint8_t> bytes, const std::vector<XmdEntry>& entries,
                std::vector<std::vector<uint8_t>>& out, std::string* why = nullptr);

}  // namespace vl
