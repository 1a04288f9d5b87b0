// What the traffic hands out each frame: the 68-byte link record of every slot (into the in-race link's own
// block), and the display and effect records of one traffic car for the display getters; and the words of the
// traffic object that carry no defined value, which comparisons of traffic objects leave out.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

inline constexpr int kTrafficLinkRecordBytes = 68;
// The in-race link block holds six traffic entries (+0x78 up to its car record at +0x210); it lies at the start
// of a 64 KiB link buffer.
inline constexpr int kLinkTrafficEntries = 6;
inline constexpr uint32_t kLinkBufferBytes = 0x10000;
static_assert(0x78 + 12 * kTrafficLinkRecordBytes <= kLinkBufferBytes, "twelve slots' records fit the link buffer");

void traffic_record(Obj traffic, Obj out);
void traffic_disp(Obj slot, uint8_t* out);
void traffic_effect(Obj slot, uint8_t* out);

namespace traffic {
// offset: a byte offset into the traffic object.
bool garbage_byte(uint32_t offset);
}  // namespace traffic

}  // namespace vl::sim
