// One machine of a linked race, as far as the link steps see it: a synthetic module with the link constants,
// loaded as the image with a race heap and a bound World; the race configuration with its five link buffers;
// and a player car whose fields the own car record is taken from. Two benches joined by `carry` exchange
// their blocks the way the race session does between frames.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "fixtures/pe_kit.h"
#include "sim/car/car_object.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/globals.h"
#include "sim/frame/obj.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"
#include "sim/link/link_exchange.h"

namespace link_test {

using vl::sim::Obj;
using vl::test::ModuleKit;
namespace lk = vl::sim::link;

inline constexpr uint32_t kCarried = 1400;  // what the race session carries of a link buffer

// Module constants of the delay and lag steps: round values, so that the tests can work the numbers out.
struct LinkConstants {
    float frame_time = 0.25f;       // 0x29AD50
    float frame_rate = 4.0f;        // 0x29AD54
    float half = 0.5f;              // 0x2820F8
    float delay_factor = 0.25f;     // 0x2828F8
    float delay_min = 0.125f;       // 0x2828FC
    float lag_near = 0.5f, lag_mid = 1.0f, lag_far = 2.0f, lag_jump = 4.0f;  // 0x2820B8, BC, 0x2821AC, 0x282220
    float step_near = 0.0625f, step_mid = 0.125f, step_far = 0.25f;          // 0x2828F4, 0x2828F0, 0x2820C4
    float lead = 1.0f;              // 0x282164
    float to_units = 1024.0f;       // 0x58FDC
    int32_t entries[4] = {0, 3, 2, 2};  // 0x5D3B0: traffic entries per peer, by peer count
};

inline void add_link_constants(ModuleKit& k, const LinkConstants& c) {
    k.put_f32(0x29AD50, c.frame_time);
    k.put_f32(0x29AD54, c.frame_rate);
    k.put_f32(0x2820F8, c.half);
    k.put_f32(0x2828F8, c.delay_factor);
    k.put_f32(0x2828FC, c.delay_min);
    k.put_f32(0x2820B8, c.lag_near);
    k.put_f32(0x2820BC, c.lag_mid);
    k.put_f32(0x2821AC, c.lag_far);
    k.put_f32(0x282220, c.lag_jump);
    k.put_f32(0x2828F4, c.step_near);
    k.put_f32(0x2828F0, c.step_mid);
    k.put_f32(0x2820C4, c.step_far);
    k.put_f32(0x282164, c.lead);
    k.put_f32(0x58FDC, c.to_units);
    for (int n = 0; n < 4; ++n) k.put_u32(0x5D3B0 + 4 * n, static_cast<uint32_t>(c.entries[n]));
}

struct Machine {
    vl::sim::DllImage dll;
    vl::sim::SimHeap heap;
    vl::sim::World world;
    Obj img, cfg, car;

    explicit Machine(const std::function<void(ModuleKit&)>& extra = {}, const LinkConstants& c = {}) {
        ModuleKit k;
        add_link_constants(k, c);
        if (extra) extra(k);
        std::string err;
        if (!dll.load_bytes(k.build(), "link module", &err)) ADD_FAILURE() << err;
        img = dll.base();
        world.alloc = vl::sim::SimHeap::alloc_fn;
        world.alloc_user = &heap;
        world.bind(img);
        cfg = alloc(1128);
        for (int i = 0; i < 5; ++i) cfg.set_ptr(0x48 + 8 * i, alloc(0x10000));
        car = alloc(vl::sim::kCarBytes);
        for (int i = 0; i < 4; ++i) car.set_f32(0x48C + 20 * i, 1.0f);  // identity attitude
        img.set_ptr(vl::sim::rva::kPlayerCar, car);
    }
    Obj alloc(uint64_t n) { return Obj(heap.alloc(n)); }

    // A linked versus race: this machine's PCB and player, its peers' PCBs (players 10 + PCB).
    void linked(int32_t own, std::initializer_list<int32_t> peers, bool matching = false, uint32_t seed = 0x1234567) {
        cfg.set_i32(0x70, 4);
        cfg.set_u32(0x3C, seed);
        cfg.set_u8(0xFD, matching ? 1 : 0);
        cfg.set_i32(0x100, 20 + own);
        cfg.set_i32(0x104, own);
        cfg.set_i32(0x108, static_cast<int32_t>(peers.size()));
        int i = 0;
        for (int32_t p : peers) {
            cfg.set_i32(0x10C + 4 * i, p);
            cfg.set_i32(0x118 + 4 * i, 10 + p);
            ++i;
        }
    }

    Obj own_buffer() const { return cfg.ptr(0x48); }
    Obj peer_buffer(int32_t pcb) const { return cfg.ptr(0x50 + 8 * pcb); }
    Obj peer(int i) const { return lk::peer_area(img, i); }
    uint32_t link_frame() const { return img.u32(vl::sim::rva::kLinkFrame); }

    bool connected() const {
        for (int i = 0; i < img.i32(vl::sim::rva::kLinkPeerCount); ++i)
            if (peer(i).i32(lk::kState) != 2) return false;
        return true;
    }

    // One frame's link steps in the frame's order: the handshake frame while a peer is not connected, else
    // the racing frame's receive, count, extrapolation and the finish of the own block (race state 3).
    void frame() {
        vl::sim::World& w = world;
        const Obj own = own_buffer();
        if (!connected()) {
            vl::sim::link_receive(w);
            vl::sim::link_handshake(w);
            vl::sim::link_record(w, own.at(lk::kCarRecord));
            vl::sim::link_send_fields(w);
            return;
        }
        vl::sim::link_receive(w);
        img.set_u32(vl::sim::rva::kLinkFrame, link_frame() + 1);
        vl::sim::link_extrapolate(w);
        vl::sim::link_record(w, own.at(lk::kCarRecord));
        own.set_i32(0x38, 3);
        vl::sim::link_send_fields(w);
    }
};

// The race session's delivery: the first bytes of `from`'s own buffer into `to`'s buffer for `from`'s PCB.
inline void carry(const Machine& from, const Machine& to) {
    std::memcpy(to.peer_buffer(from.cfg.i32(0x104)).data(), from.own_buffer().data(), kCarried);
}

// Makes a block's check right after a test changed it.
inline void seal(Obj block) { block.set_u32(0, lk::block_sum(block)); }

}  // namespace link_test
