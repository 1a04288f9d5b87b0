// The direct link between two or more kova_rire processes on one machine: each host writes its own link
// block after every frame to its link-out FIFO and reads the peers' blocks of the same exchange from its
// link-in FIFO; the blocks reach the module's peer link buffers a configurable number of frames later,
// with a loss pattern that depends only on the frame number (so every host drops the same frames). Also
// the per-frame dump of the module's link areas.
#pragma once

#include <cstdint>
#include <string>

namespace vl::kova {

constexpr uint32_t kLinkBlockBytes = 652;  // the part of a link buffer that travels on the FIFOs

// Image offsets of the one module build that the dump copies.
constexpr uint32_t kLinkAreasRva = 0x29B670;     // per peer 2032 bytes, consecutive
constexpr uint32_t kPeerAreaPtrsRva = 0x29B400;  // per peer a pointer to 736 bytes
constexpr uint32_t kOwnAreaPtrRva = 0x29ADA0;    // pointer to 652 bytes
constexpr uint32_t kBigAreaPtrRva = 0x29B2F8;    // pointer to 4120 bytes
constexpr uint32_t kLinkDumpPeerBytes = 2032 + 736;
constexpr uint32_t kLinkDumpTailBytes = 652 + 4120;

// Opens the FIFOs (in the order the configuration record decides) and the dump file, when both
// --link-in and --link-out are given; the peers and their slots are taken from the record and bounded
// first. False with the fatal message.
bool link_setup(const uint8_t* config, uint64_t image_size, std::string& error);
// Frame n >= 1, before Exec: copies the peers' blocks of n - delay into their link buffers.
void link_apply(uint32_t frame);
// After each frame's flush: the dump entry, then the exchange (which ends the process when the link
// breaks).
void link_dump(uint32_t frame);
void link_exchange();
// At the end of the race: closes the dump file and the link-out FIFO.
void link_close();

// Whether the loss pattern drops the peers' blocks of a frame.
bool link_frame_dropped(uint32_t frame, int32_t loss_percent);

}  // namespace vl::kova
