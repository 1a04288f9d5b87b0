// The in-race link: every frame each machine writes a 652-byte block about its own car, its traffic and its
// view of the link at the start of its own link buffer; the race session carries it to the other machines and
// delivers theirs into the peer buffers between frames. Here the blocks are checked, a two-step token
// handshake is answered, one of a peer's last two blocks is chosen so that all machines see each other with
// the same delay, and the chosen block is extrapolated to the present.
//
// State lives in the image: the link globals at 0x29AD60..0x29ADB0 and one 0x7F0-byte peer area per peer at
// 0x29B670. Peer counts and PCB numbers come from the configuration and are bounded at Init; a value out of
// range refuses the race natively (SeqMissing), so nothing reads outside the areas or a block.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

namespace link {

inline constexpr int kMaxPeers = 3;          // peer areas in the image (and link cars)
inline constexpr int kPcbCount = 4;          // PCB numbers 0..3: slots of the by-PCB fields of a block
inline constexpr int kMaxEntries = 6;        // traffic entries of a block, and of the peers' entry table
inline constexpr uint32_t kBlockBytes = 0x28C;
inline constexpr uint32_t kCarRecord = 0x210;   // in a block
inline constexpr uint32_t kEntries = 0x078;     // in a block, 0x44 bytes each
inline constexpr uint32_t kEntryBytes = 0x44;

// Image fields.
inline constexpr uint32_t kEntryTable = 0x29AD60;  // 7 pointers
inline constexpr uint32_t kOwnPcb = 0x29AD98;
inline constexpr uint32_t kEntryCount = 0x29AD9C;
inline constexpr uint32_t kOwnPlayer = 0x29ADAC;
inline constexpr uint32_t kPeerAreas = 0x29B670;
inline constexpr uint32_t kPeerAreaBytes = 0x7F0;

// Peer area fields.
inline constexpr uint32_t kLatest = 0x008;
inline constexpr uint32_t kBefore = 0x294;
inline constexpr uint32_t kInUse = 0x520;
inline constexpr uint32_t kLowestFrame = 0x7AC;
inline constexpr uint32_t kState = 0x7B0;
inline constexpr uint32_t kToken = 0x7B4;
inline constexpr uint32_t kPeerPcb = 0x7B8;
inline constexpr uint32_t kPeerPlayer = 0x7BC;
inline constexpr uint32_t kPeerEntries = 0x7C0;
inline constexpr uint32_t kMatching = 0x7C4;
inline constexpr uint32_t kDelay = 0x7C8;
inline constexpr uint32_t kHistory = 0x7CC;  // 5 x i32, newest first
inline constexpr uint32_t kLag = 0x7E0;
inline constexpr uint32_t kExtraTime = 0x7E4;
inline constexpr uint32_t kLagState = 0x7E8;

// Peer area i (0..kMaxPeers - 1).
inline Obj peer_area(Obj image, int i) { return image.at(kPeerAreas + kPeerAreaBytes * static_cast<uint32_t>(i)); }

// The peer count of the image, refused (SeqMissing) outside 0..kMaxPeers.
int32_t peer_count(Obj image);
// The own PCB number of the image, refused outside 0..3.
int32_t own_pcb(Obj image);

// The check of a block: the sum of bytes +4..+0x28B taken as signed 8-bit values.
uint32_t block_sum(Obj block);

}  // namespace link

// Init's set-up of the link from the race's configuration (SConfigPlay). Refuses (SeqMissing) a peer count
// outside 0..3, a PCB number outside 0..3 or a traffic entry total above six.
void link_init(World& w, Obj config);
// Takes in the peers' blocks: keeps the latest valid one and chooses the block in use.
void link_receive(World& w);
// Advances the token handshake of every peer.
void link_handshake(World& w);
// Writes the own car record (124 bytes) from the player car.
void link_record(World& w, Obj record);
// Finishes the own block while the handshake runs (everything of a racing frame's finish but the race state).
void link_send_fields(World& w);
// Delay estimate, lag and the extrapolation of every peer's block in use.
void link_extrapolate(World& w);

}  // namespace vl::sim
