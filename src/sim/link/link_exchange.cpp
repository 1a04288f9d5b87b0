/*
 * Exchanges state blocks with the peers and decides what the simulation sees of them. For each
 * peer it holds the latest block, the one before and a copy in use, which link_receive refreshes
 * and link_extrapolate then moves forward in time in place, so they must run in that order.
 * link_handshake takes a peer's state from 0 over 1 to 2, and at 2 link_receive treats it as
 * connected. For the opposite direction link_record describes the player's car and
 * link_send_fields adds frames, echoes, tokens and the check sum. link_init must come first, as it
 * sets the peer count, the peer areas and the table of traffic entries.
 */
#include "sim/link/link_exchange.h"

#include <cstring>
#include <string>

#include "sim/car/car_float.h"
#include "sim/course/course_geometry.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_missing.h"

namespace vl::sim {

using namespace carf;

namespace link {

// Loops over peers take their end from here, so a bad count stops them before a peer area is
// addressed.
int32_t peer_count(Obj image) {
    const int32_t n = image.i32(rva::kLinkPeerCount);
    if (n < 0 || n > kMaxPeers) throw SeqMissing("link peer count " + std::to_string(n));
    return n;
}

// The number picks a slot in the per-PCB arrays of a block, so it is checked before an offset is
// formed from it.
int32_t own_pcb(Obj image) {
    const int32_t p = image.i32(kOwnPcb);
    if (p < 0 || p >= kPcbCount) throw SeqMissing("link PCB number " + std::to_string(p));
    return p;
}

// Starts at byte 4 because the first four bytes hold the sum itself. Bytes count as signed: 1, 2
// and 0xFF add up to 2. The total wraps at 32 bits, and sender and receiver must compute it alike.
uint32_t block_sum(Obj block) {
    uint32_t sum = 0;
    for (uint32_t i = 4; i < kBlockBytes; ++i) sum += static_cast<uint32_t>(static_cast<int32_t>(block.i8(i)));
    return sum;
}

}  // namespace link

using namespace link;

namespace {

// Module constants of the delay and lag steps.
constexpr uint32_t kHalf = 0x2820F8;
constexpr uint32_t kDelayStepFactor = 0x2828F8;
constexpr uint32_t kDelayStepMin = 0x2828FC;
constexpr uint32_t kLagNear = 0x2820B8, kLagMid = 0x2820BC, kLagFar = 0x2821AC, kLagJump = 0x282220;
constexpr uint32_t kLagStepNear = 0x2828F4, kLagStepMid = 0x2828F0, kLagStepFar = 0x2820C4;
constexpr uint32_t kLeadFrames = 0x282164;
constexpr uint32_t kRadToUnits = 0x58FDC;
constexpr uint32_t kEntryCounts = 0x5D3B0;  // i32 by peer count: traffic entries each peer sends

bool link_mode(int32_t mode) { return mode == 4 || mode == 8; }

int32_t bounded_pcb(int32_t p, const char* what) {
    if (p < 0 || p >= kPcbCount) throw SeqMissing(std::string(what) + " PCB number " + std::to_string(p));
    return p;
}

void step_token(Obj P, Obj config, int32_t p) {
    if (p < 1) return;  // PCB 0 keeps whatever the area held
    uint32_t x = config.u32(0x3C);
    // The shared seed is advanced once per PCB number, so each PCB takes its token from a
    // different place in the sequence; PCB 2 uses the second value, shifted right by one.
    for (int32_t k = 0; k < p; ++k) x = lcg_next(x);
    P.set_u32(kToken, x >> 1);
}

void init_peer(Obj image, Obj config, Obj P, int i, int32_t n, int32_t own) {
    const int32_t p = bounded_pcb(config.i32(0x10C + 4 * i), "peer");
    P.set_i32(kPeerPlayer, config.i32(0x118 + 4 * i));
    P.set_i32(kPeerPcb, p);
    // The receive buffer is chosen by the peer's PCB number, not by its index i.
    P.set_ptr(0x000, config.ptr(0x50 + 8 * p));
    const int32_t entries = image.i32(kEntryCounts + 4 * static_cast<uint32_t>(n));
    // The table gives entries per peer for this peer count, capped at what one block holds.
    P.set_i32(kPeerEntries, entries < kMaxEntries ? entries : kMaxEntries);
    P.set_u8(kMatching, config.u8(0xFD) != 0 ? 1 : 0);
    // Serial 0 marks an entry as unused, so no extra car is activated before a block has arrived.
    for (int m = 0; m < kMaxEntries; ++m) P.set_u32(kInUse + kEntries + kEntryBytes * m + 0x30, 0);
    P.set_i32(kLowestFrame, 0);
    // The byte belongs to the stored check sum, so a block left in the buffer no longer matches
    // unless that byte was 0 already.
    if (const Obj buffer = P.ptr(0x000)) buffer.set_u8(0, 0);
    for (uint32_t b : {kLatest, kBefore, kInUse}) P.set_u8(b, 0);
    step_token(P, config, p);
    P.set_i32(kState, 0);
    static constexpr int32_t kFrames[5] = {-3, -2, -1, 0, 1};
    for (int k = 0; k < 5; ++k) P.set_i32(kHistory + 4 * k, kFrames[k]);
    P.set_f32(kLag, 0.0f);
    P.set_i32(kLagState, 0);
    P.set_f32(kDelay, 1.0f);
    P.set_i32(kInUse + 0x34, 0);
    P.set_i32(kInUse + 0x24 + 4 * own, 0);
}

// The traffic entries of every peer's block in use, peer by peer, then a null.
void build_entry_table(Obj image, int32_t n) {
    // The total is checked in a first pass, so an oversized one throws before any slot of the
    // table is written.
    int32_t total = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t e = peer_area(image, i).i32(kPeerEntries);
        if (e > 0) total += e;
    }
    if (total > kMaxEntries) throw SeqMissing("link traffic entry total " + std::to_string(total));
    int32_t at = 0;
    for (int i = 0; i < n; ++i) {
        const Obj P = peer_area(image, i);
        for (int32_t m = 0; m < P.i32(kPeerEntries); ++m) {
            // The pointers lead into the copies in use, so they stay valid for the whole race
            // while link_receive replaces the data behind them.
            image.set_ptr(kEntryTable + 8 * at, P.at(kInUse + kEntries + kEntryBytes * m));
            image.set_i32(kEntryCount, ++at);
        }
    }
    // The closing null follows the last entry, so the table needs room for kMaxEntries + 1
    // pointers.
    image.set_u64(kEntryTable + 8 * at, 0);
}

// The local vector (x, y, z) through the four-row matrix at car +0xA04.
void through_body(Obj car, Mf x, Mf y, Mf z, Obj out) {
    for (int c = 0; c < 3; ++c) {
        const Mf v = f32(car, 0xA34 + 4 * c) +
                     ((x * f32(car, 0xA04 + 4 * c) + y * f32(car, 0xA14 + 4 * c)) + z * f32(car, 0xA24 + 4 * c));
        put(out, 4 * c, v);
    }
}

// Both finishes of the own block: frames, echoes, tokens and the check.
void finish_block(Obj image, Obj B) {
    const int32_t own = own_pcb(image);
    const uint32_t o = 4 * static_cast<uint32_t>(own);
    const uint32_t f = image.u32(rva::kLinkFrame);
    B.set_u32(0x034, f);
    // The own slot holds the own frame, and a peer's slot the frame of its block in use. A peer
    // that subtracts the echo of its own frame from its current frame gets the round trip in
    // frames.
    B.set_u32(0x024 + o, f);
    const int32_t n = peer_count(image);
    for (int i = 0; i < n; ++i) {
        const Obj P = peer_area(image, i);
        const uint32_t q = 4 * static_cast<uint32_t>(bounded_pcb(P.i32(kPeerPcb), "peer"));
        // Hands back the token this peer sent, in the slot where its link_handshake looks for it.
        B.set_u32(0x004 + q, P.u32(kInUse + 0x014 + o));
        B.set_u32(0x014 + q, P.u32(kToken));
        B.set_u32(0x024 + q, P.u32(kInUse + 0x034));
    }
    // The sum covers all bytes from +0x004 on, so it has to be written last.
    B.set_u32(0x000, block_sum(B));
}

void copy_block(Obj to, Obj from) { std::memmove(to.data(), from.data(), kBlockBytes); }

// Which of the two held blocks a connected peer with delay matching uses.
uint32_t chosen_block(Obj P, uint32_t f, uint32_t o) {
    // Both differences are round trips in frames, one per held block. Exactly 1 is preferred, the
    // older block first; then an older echo below 1 selects the older block and a latest echo
    // above 1 the latest. With f = 100 and echoes 97 and 98 they are 3 and 2, so the latest is
    // used. The smoothed delay decides only when the older gives more than 1 and the latest less
    // than 1.
    const int32_t d1 = static_cast<int32_t>(f - P.u32(kBefore + 0x024 + o));
    const int32_t d2 = static_cast<int32_t>(f - P.u32(kLatest + 0x024 + o));
    if (d1 == 1) return kBefore;
    if (d2 == 1) return kLatest;
    if (d1 < 1) return kBefore;
    if (d2 > 1) return kLatest;
    return f32(P, kDelay) <= Mf(1.0f) ? kBefore : kLatest;
}

void ease_delay(Obj image, Obj P, uint32_t f, uint32_t o) {
    const uint32_t d = f - P.u32(kInUse + 0x024 + o);
    // The difference is unsigned, so an echo ahead of f wraps to a huge value and is dropped
    // together with round trips above 5 frames.
    if (d > 5) return;
    const Mf target = f32(image, kHalf) * itof(d);
    const Mf now = f32(P, kDelay);
    const Mf diff = mabs(target - now);
    // The step shrinks with the distance but not below the minimum; once it exceeds the distance,
    // the delay lands on the target instead of swinging around it.
    const Mf step = mmax(f32(image, kDelayStepFactor) * diff, f32(image, kDelayStepMin));
    if (step > diff) put(P, kDelay, target);
    else if (now > target) put(P, kDelay, now - step);
    else put(P, kDelay, now + step);
}

// Smooths the age g of the block in use into the lag, with three states. State 0 adopts g, state 1
// follows it in limited steps, and state 2 holds while the frame number stands still. old4 is the
// frame in use four calls ago; equality with the present one means that no newer block came into
// use.
void ease_lag(Obj image, Obj P, Mf g, int32_t old4) {
    const int32_t frame = P.i32(kInUse + 0x034);
    switch (P.i32(kLagState)) {
        case 0:
            put(P, kLag, g);
            P.set_i32(kLagState, 1);
            break;
        case 1: {
            const Mf e = f32(P, kLag);
            const Mf diff = mabs(g - e);
            Mf step = 0.0f;
            bool jump = false;
            // The bands are tested from near to far, so the thresholds have to rise in that order.
            // Beyond kLagJump the lag takes g at once, and between kLagFar and kLagJump it still
            // uses the far step.
            if (f32(image, kLagNear) > diff) step = f32(image, kLagStepNear);
            else if (f32(image, kLagMid) > diff) step = f32(image, kLagStepMid);
            else if (f32(image, kLagFar) > diff) step = f32(image, kLagStepFar);
            else if (f32(image, kLagJump) < diff) jump = true;
            else step = f32(image, kLagStepFar);
            if (jump || step > diff) put(P, kLag, g);
            else if (e > g) put(P, kLag, e - step);
            else put(P, kLag, e + step);
            if (frame == old4) P.set_i32(kLagState, 2);
            break;
        }
        case 2:
            // With the lag equal to g the extra time in link_extrapolate is zero, so a silent
            // peer's car is not pushed further with each frame.
            put(P, kLag, g);
            if (frame != old4) P.set_i32(kLagState, 0);
            break;
        default: break;
    }
}

// Moves the car record and the traffic entries of the block in use on by T seconds.
void extrapolate_block(Obj image, Obj P, Mf T) {
    const Mf c = f32(image, kHalf);
    const Obj r = P.at(kInUse + kCarRecord);
    // Adds velocity and acceleration over T. With c = 0.5, a velocity of 10, an acceleration of 4
    // and T = 0.5 the move is (4 x 0.5 x 0.5 + 10) x 0.5 = 5.5.
    for (int k = 0; k < 2; ++k)
        put(r, 0x10 + 4 * k, f32(r, 0x10 + 4 * k) + ((f32(r, 0x64 + 4 * k) * T) * c + f32(r, 0x58 + 4 * k)) * T);
    put(r, 0x18, f32(r, 0x18) + ((T * f32(r, 0x6C)) * c + f32(r, 0x60)) * T);
    put(r, 0x40, T * f32(r, 0x44) + f32(r, 0x40));
    const int32_t turn = trunc32_or0((T * f32(r, 0x70)) * f32(image, kRadToUnits));
    // The angle wraps at 16 bits, as a full turn should: 65000 plus 1000 becomes 464.
    r.set_u16(0x02, static_cast<uint16_t>(r.u16(0x02) + static_cast<uint32_t>(turn)));
    const int32_t entries = P.i32(kPeerEntries);
    for (int32_t m = 0; m < entries && m < kMaxEntries; ++m) {
        const Obj E = P.at(kInUse + kEntries + kEntryBytes * m);
        if (E.u32(0x30) == 0) continue;
        // Traffic moves by velocity alone, as these entries supply no acceleration here.
        put(E, 0x0C, f32(E, 0x0C) + f32(E, 0x38) * T);
        put(E, 0x10, f32(E, 0x10) + f32(E, 0x3C) * T);
        put(E, 0x14, T * f32(E, 0x40) + f32(E, 0x14));
    }
}

}  // namespace

void link_init(World& w, Obj c) {
    const Obj image = w.image;
    // Outside the link modes the count is 0, which makes the per-frame functions that loop over
    // peers return early or do nothing.
    const int32_t n = link_mode(c.i32(0x70)) ? c.i32(0x108) : 0;
    if (n < 0 || n > kMaxPeers) throw SeqMissing("link peer count " + std::to_string(n));
    const int32_t own = bounded_pcb(c.i32(0x104), "own");
    image.set_ptr(rva::kOwnLinkBlock, c.ptr(0x48));
    image.set_i32(kOwnPcb, own);
    image.set_i32(kOwnPlayer, c.i32(0x100));
    image.set_i32(rva::kLinkPeerCount, n);
    image.set_i32(rva::kLinkFrame, 1);
    for (int i = 0; i < n; ++i) init_peer(image, c, peer_area(image, i), i, n, own);
    if (const Obj buffer = c.ptr(0x48)) buffer.set_u8(0, 0);
    // build_entry_table writes the count only when it adds an entry, so it must be zero
    // beforehand.
    image.set_i32(kEntryCount, 0);
    build_entry_table(image, n);
}

void link_receive(World& w) {
    const Obj image = w.image;
    const int32_t n = peer_count(image);
    if (n == 0) return;
    const uint32_t f = image.u32(rva::kLinkFrame);
    const uint32_t o = 4 * static_cast<uint32_t>(own_pcb(image));
    for (int i = 0; i < n; ++i) {
        const Obj P = peer_area(image, i);
        const bool connected = P.i32(kState) == 2;
        // The latest block moves to the older place before a new one can replace it. If nothing
        // valid arrives, both places then hold the same block.
        if (connected) copy_block(P.at(kBefore), P.at(kLatest));
        const Obj raw = P.ptr(0x000);
        // The pointer is tested first, as the other two conditions read through it. A damaged
        // block or one below the lowest accepted frame leaves the held copies as they are.
        const bool valid = raw && raw.u32(0) == block_sum(raw) && raw.i32(0x034) >= P.i32(kLowestFrame);
        if (valid) copy_block(P.at(kLatest), raw);
        if (!connected) {
            // Until the handshake is complete, a valid block goes into use directly, without a
            // choice between two.
            if (valid) copy_block(P.at(kInUse), P.at(kLatest));
            continue;
        }
        const uint32_t chosen = P.u8(kMatching) ? chosen_block(P, f, o) : kLatest;
        // The copy is renewed from an untouched block each frame, which discards the last
        // extrapolation; otherwise a connected peer's moves would add up.
        copy_block(P.at(kInUse), P.at(chosen));
    }
}

// A peer advances when it echoes the token sent to it. With token 500 the first match sets state 1
// and changes the token to 501; state 2 needs 501 to come back, which shows that the peer has read
// a newer block of ours.
void link_handshake(World& w) {
    const Obj image = w.image;
    const int32_t n = peer_count(image);
    if (n == 0) return;
    const uint32_t o = 4 * static_cast<uint32_t>(own_pcb(image));
    for (int i = 0; i < n; ++i) {
        const Obj P = peer_area(image, i);
        const Obj raw = P.ptr(0x000);
        if (!raw) continue;
        const uint32_t t = raw.u32(0x004 + o);
        if (P.u32(kToken) != t) continue;
        if (P.i32(kState) == 0) {
            P.set_i32(kState, 1);
            P.set_u32(kToken, t + 1);
        } else if (P.i32(kState) == 1) {
            P.set_i32(kState, 2);
        }
    }
}

// Writes the player's car into record r in the layout that extrapolate_block and the link car
// functions read. Without a player car r is left untouched.
void link_record(World& w, Obj r) {
    const Obj image = w.image;
    const Obj car = image.ptr(rva::kPlayerCar);
    if (!car) return;
    const Mf k = f32(image, rva::kFrameRate);
    mat_to_angle_rec(r, car.as<const float>(0x48C));
    r.set_u16(0x0C, car.u16(0x4E4));
    for (int j = 0; j < 3; ++j) r.set_u32(0x10 + 4 * j, car.u32(0x4CC + 4 * j));
    r.set_u16(0x1C, car.u16(0x618));
    r.set_u16(0x1E, car.u16(0x61C));
    for (int j = 0; j < 4; ++j) {
        r.set_u32(0x20 + 4 * j, car.u32(0x654 + 4 * j));
        r.set_u32(0x30 + 4 * j, car.u32(0x664 + 4 * j));
    }
    put(r, 0x40, f32(car, 0x958));
    // The change since the previous value times the frame rate gives a rate per second: 0.5 at 60
    // frames per second is 30. The receiver multiplies it by T to carry +0x40 forward.
    put(r, 0x44, k * (f32(car, 0x958) - f32(car, 0x98C)));
    put(r, 0x48, f32(car, 0x990));
    put(r, 0x4C, f32(car, 0x954));
    r.set_u8(0x50, f32(car, 0xB14) > Mf(0.2f) ? 1 : 0);
    r.set_u8(0x51, car.u8(0x471) == 0 ? 1 : 0);
    put(r, 0x54, f32(car, 0xC8C));
    const Mf a = f32(car, 0x744);
    const Mf u = f32(car, 0x304) * f32(car, 0xAC);
    const Mf v = f32(car, 0x304) * f32(car, 0xB8);
    // The vector written at +0x58 is used by the receiver as velocity and the one at +0x64 as
    // acceleration, so both must be in the same axes as the position.
    through_body(car, u * (a * f32(car, 0x754)), v * (f32(car, 0x730) * f32(car, 0x728)), (a * f32(car, 0x750)) * u,
                 r.at(0x58));
    through_body(car, u * (u * (a * f32(car, 0x764))), v * (v * (f32(car, 0x734) * f32(car, 0x728))),
                 u * (u * (a * f32(car, 0x760))), r.at(0x64));
    put(r, 0x70, k * f32(car, 0xA90));
    put(r, 0x74, f32(car, 0x4D0) - f32(car, 0x96C));
    const Obj area = car.ptr(0x918);
    r.set_u32(0x78, area ? area.u32(0) : 0);
}

// All other contents of the block must be in place before this call, because it closes with the
// check sum.
void link_send_fields(World& w) {
    if (const Obj B = w.image.ptr(rva::kOwnLinkBlock)) finish_block(w.image, B);
}

void link_extrapolate(World& w) {
    const Obj image = w.image;
    const int32_t n = peer_count(image);
    if (n == 0) return;
    const uint32_t f = image.u32(rva::kLinkFrame);
    const uint32_t o = 4 * static_cast<uint32_t>(own_pcb(image));
    const Mf t60 = f32(image, rva::kFrameTime);
    for (int i = 0; i < n; ++i) {
        const Obj P = peer_area(image, i);
        // Without delay matching the block in use stays as received.
        if (!P.u8(kMatching)) continue;
        ease_delay(image, P, f, o);
        // The fourth entry is read before the shift, which would overwrite it.
        const int32_t old4 = P.i32(kHistory + 12);
        // Runs from the back because each slot takes its lower neighbour; running forward would
        // spread the first value over the whole history.
        for (int k = 4; k > 0; --k) P.set_i32(kHistory + 4 * k, P.i32(kHistory + 4 * (k - 1)));
        P.set_i32(kHistory, P.i32(kInUse + 0x034));
        const Mf g = itof(static_cast<int32_t>(f - P.u32(kInUse + 0x034)));
        ease_lag(image, P, g, old4);
        // Only the deviation from the smoothed lag counts as extra: an age of 5 frames against a
        // lag of 4 adds one frame time. Both easing steps must precede this, as the times below
        // use their results.
        put(P, kExtraTime, (g - f32(P, kLag)) * t60);
        const Mf T = f32(P, kExtraTime) + t60 * (f32(image, kLeadFrames) + f32(P, kDelay));
        extrapolate_block(image, P, T);
    }
}

}  // namespace vl::sim
