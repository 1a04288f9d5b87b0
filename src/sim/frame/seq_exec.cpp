/*
 * Runs one frame of a race by calling the entries of the parts table in a fixed order over the
 * module image. Input is latched first, then drivers decide, cars move, shapes are updated, and
 * collisions and walls follow; sound, statistics and story steps come last. The steps pass results
 * on through module memory, the World and a few locals, so moving one changes what later ones
 * read. Steps of a car or of traffic are skipped when its pointer is null. A SeqMissing thrown
 * midway leaves the earlier steps' writes in place.
 */
#include "base/switches.h"
#include "sim/frame/seq_exec.h"

#include <cstdio>
#include <cstdlib>

#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/seq_parts.h"
#include "sim/others/map_runner.h"

namespace vl::sim {

namespace {

// Peer i's copy of a field lies at the field's offset plus 2032 * i, so the state of peer 2 is at
// 0x29BE20 + 4064.
constexpr uint32_t kPeerStride = 2032;
constexpr uint32_t kPeerState = 0x29BE20;     // u32 per peer; 2 = linked
constexpr uint32_t kPeerSlot = 0x29BE28;      // i32 per peer: its slot index
constexpr uint32_t kOwnSlot = 0x29AD98;       // i32
constexpr uint32_t kReplayPaths = 0x29B490;   // 4 pointers
constexpr uint32_t kSamplingBlock = 0x29B480;
constexpr uint32_t kDriveStats = 0x29B4B0;
constexpr uint32_t kZones = 0x29B468;
constexpr int kMaxPeers = 3;
constexpr int kLinkSlots = 4;
// Records start at +0x18 and take 0x2A8 bytes each: 0x18 + 6 * 0x2A8 = 0x1008, so a seventh would
// overlap the flags.
constexpr int kExtraCars = 6;                 // car records that fit before the flag bytes at +0x1008

// Entry k, from 0, of a row of 8-byte pointers; the result is null where there is no object.
Obj ptr3(Obj image, uint32_t first, int k) { return image.ptr(first + 8 * k); }

bool collide_log_on() {
    // The switch is read at the first call only; a later change has no effect.
    static const bool on = switch_set("VL_COLLIDE_LOG");
    return on;
}

void collide_log(Obj image, Obj set) {
    const int32_t count = set.i32(0xC);
    const int32_t capacity = set.i32(0x8);
    const Obj list = set.ptr(0);
    // Stops at the smaller of count and capacity, so a count above the capacity does not lead past
    // the list.
    for (int32_t i = 0; i < count && i < capacity; ++i) {
        const Obj s = list.ptr(8 * i);
        if (!s || s.u8(0) == 0) continue;
        std::fprintf(stderr, "collide: frame %d shape %d kind %d #%d at %.0f %.0f %.0f hit kind %d #%d push %.1f %.1f\n",
                     image.i32(rva::kExecFrame), i, s.i32(0xB0), s.i32(0xB4), s.f32(0x1C8), s.f32(0x1CC),
                     s.f32(0x1D0), s.i32(4), s.i32(8), s.f32(0x18), s.f32(0x20));
    }
}

// The link extra cars object: count at +0x1010, one flag byte per car at +0x1008 + i.
int32_t extra_count(Obj x) {
    const int32_t n = x.i32(0x1010);
    if (n < 0 || n > kExtraCars) throw SeqMissing("link extra car count " + std::to_string(n));
    return n;
}

int32_t link_slot(int32_t s) {
    // The own link block has three runs of four words, at 4, 0x14 and 0x24. Slot 4 would land in
    // the following run, or from the last run in the frame word at 0x34.
    if (s < 0 || s >= kLinkSlots) throw SeqMissing("link slot " + std::to_string(s));
    return s;
}

void reset_listener(Obj image) {
    image.clear(rva::kListener, 12);
    image.clear(0x29B5B0, 0x29B63C - 0x29B5B0);
    // In each group of three the words lie 20 bytes apart, the diagonal of rows of four floats, so
    // the zeroed block ends up with two sets of unit axes.
    for (uint32_t at : {0x29B5B0u, 0x29B5C4u, 0x29B5D8u, 0x29B5F0u, 0x29B604u, 0x29B618u}) image.set_f32(at, 1.0f);
}

// Step 30: the route number and value of the zone table at the car's course distance.
void zone_step(World& w, Obj player) {
    const Obj z = player.ptr(0x918);
    if (!z) return;
    const float d = fp::sub(player.f32(0x958), player.f32(0x908));
    const int32_t count = z.i32(0x148);
    const Obj table = z.ptr(0x140);
    if (count < 1 || !table) {  // a table the module never has: no zone
        seq_parts().zone_sound(w, 0, 0.0f);
        return;
    }
    // The search and the interpolation read entries at plain offsets, which are not tested one by
    // one, so the whole table is tested once beforehand.
    need_table(table.addr(), count, 12, "zone table");
    uint32_t lo = 0;
    if (count >= 2) {
        uint32_t hi = static_cast<uint32_t>(count) - 1;
        // Needs entries ascending by their first float, and ends where start < d <= next start.
        // With starts 0, 100 and 250, d = 100 stays in entry 0 and d = 175 gives entry 1. A d
        // below the first start also gives entry 0, one beyond the last start the last entry.
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (d > table.f32(12 * (mid + 1))) lo = mid + 1;
            else hi = mid;
        }
    }
    const Obj e = table.at(12 * lo);
    const uint32_t flag = e.u32(4);
    float value = 0.0f;
    if (flag != 0) {
        if (lo + 1 < static_cast<uint32_t>(count)) {
            const Obj n = table.at(12 * (lo + 1));
            // Linear between two entries: d = 175 between starts 100 and 250 is halfway, so values
            // 30 and 60 give 45.
            value = fp::add(e.f32(8), fp::mul(fp::div(fp::sub(d, e.f32(0)), fp::sub(n.f32(0), e.f32(0))),
                                                 fp::sub(n.f32(8), e.f32(8))));
        } else {
            value = e.f32(8);  // the last entry has no successor to interpolate toward
        }
    }
    seq_parts().zone_sound(w, flag, value);
}

// Step 23: the frame fields and check sum of the own link block.
void own_link_block(World& w, Obj b, Obj traffic) {
    const SeqParts& p = seq_parts();
    const Obj img = w.image;
    p.link_record(w, b.at(0x210));
    if (traffic) p.traffic_record(traffic, b.at(0x78));
    // Taken before the race rules of steps 25 and 26, so a state change made there reaches the
    // block in the next frame.
    b.set_i32(0x38, img.i32(rva::kRaceState));
    const int32_t own = link_slot(img.i32(kOwnSlot));
    const uint32_t f = img.u32(rva::kLinkFrame);
    b.set_u32(0x34, f);
    b.set_u32(0x24 + 4 * own, f);
    const int32_t peers = img.i32(rva::kLinkPeerCount);
    for (int32_t i = 0; i < peers && i < kMaxPeers; ++i) {
        const int32_t s = link_slot(img.i32(kPeerSlot + kPeerStride * i));
        // Reads the peer's word for our own slot and stores it under the peer's slot; the next two
        // words are stored under the peer's slot too.
        b.set_u32(4 + 4 * s, img.u32(0x29BBA4 + kPeerStride * i + 4 * own));
        b.set_u32(0x14 + 4 * s, img.u32(0x29BE24 + kPeerStride * i));
        b.set_u32(0x24 + 4 * s, img.u32(0x29BBC4 + kPeerStride * i));
    }
    // Adds bytes 4 to 651 as signed values (0xFF counts as -1) and leaves out the sum's own word.
    // It has to come last, since a later write to those bytes would no longer match the sum.
    uint32_t sum = 0;
    for (int i = 4; i < 652; ++i) sum += static_cast<uint32_t>(static_cast<int32_t>(b.i8(i)));
    b.set_u32(0, sum);
}

}  // namespace

// The fourth word of each 16-byte row from 0x29B5F0 on; reset_listener leaves these zero as well.
bool seq_garbage_rva(uint32_t rva) { return rva == 0x29B5FC || rva == 0x29B60C || rva == 0x29B61C || rva == 0x29B62C; }

void seq_exec(World& w, const uint8_t* input_bytes) {
    const SeqParts& p = seq_parts();
    const Obj img = w.image;
    const Obj input(input_bytes);

    // 1. Scratch resets.
    img.set_u32(0x29E890, img.u32(0x29E890) | 1u);
    // These resets also happen in a frame that returns below because the race is not initialised.
    img.set_u32(0x29DE80, 0);
    img.set_u64(0x29E888, 0);
    img.set_u8(0x29CE80, 0);
    img.set_u8(0x29DE7F, 0);
    // 2, 3.
    if (img.u8(rva::kInitialised) == 0) return;
    // The course presentation's marker is moved with the pad by module code that has no native counterpart:
    // Init placed it natively, and from the first frame on the race goes to the logic host program.
    if (const Obj runner = img.ptr(kMapRunnerRva)) p.map_runner_move(runner, input, img);
    // Counts frames spent waiting for the link too, unlike kLinkFrame, which advances only after
    // the wait.
    img.set_u32(rva::kExecFrame, img.u32(rva::kExecFrame) + 1);

    // Read once for the whole frame: a step that replaced one of these pointers would not be
    // noticed until the next frame. Rival, ghost and link cars are read again in each loop.
    const Obj own_block = img.ptr(rva::kOwnLinkBlock);
    const Obj traffic = img.ptr(rva::kTraffic);
    const Obj player = img.ptr(rva::kPlayerCar);
    const Obj target = img.ptr(rva::kTargetCar);
    const Obj extra = img.ptr(rva::kLinkExtraCars);
    const Obj input_state = img.ptr(rva::kInputState);

    // 4. Link wait: while a peer is not linked yet, the frame only exchanges link data.
    const int32_t peers = img.i32(rva::kLinkPeerCount);
    // Checked before the loop below, which steps 2032 bytes per peer. A count of zero or less
    // means no peers and no waiting.
    if (peers > kMaxPeers) throw SeqMissing("link peer count " + std::to_string(peers));
    bool waiting = false;
    for (int32_t i = 0; i < peers; ++i) waiting = waiting || img.u32(kPeerState + kPeerStride * i) != 2;
    if (waiting) {
        if (!own_block) throw SeqMissing("link without its own block");
        p.link_receive(w);
        p.link_handshake(w);
        // The records are still written to the own block, but the frame returns before input,
        // rules and motion, so the race stands still.
        p.link_record(w, own_block.at(0x210));
        if (traffic) p.traffic_record(traffic, own_block.at(0x78));
        p.link_send_fields(w);
        return;
    }

    // 5. Input.
    p.latch_input(input_state, input);
    p.pedal_deadzone(input_state);
    p.exec_post_latch(w.rules, input);
    // 6, 7. Rival brains and ghost drivers.
    for (int k = 0; k < 3; ++k)
        if (const Obj brain = ptr3(img, rva::kRivalBrain1, k)) p.rival_think(brain, ptr3(img, rva::kRivalCar1, k), w.rival_env());
    for (int k = 0; k < 3; ++k)
        if (const Obj driver = ptr3(img, rva::kGhostDriver1, k)) p.ghost_driver_think(driver, ptr3(img, rva::kGhostCar1, k), img);
    // 8 to 10. Traffic lanes, race rules, spawning.
    if (traffic) p.traffic_lane_keep(traffic);
    p.exec_pre_rules(w.rules);
    p.race_state_machine(w.rules);
    // The race state is read after race_state_machine, so spawning goes by the state that step
    // leaves.
    if (traffic) p.traffic_exec_spawn(traffic, w.participants(), img.i32(rva::kRaceState), w.traffic);
    // 11 to 15. Motion.
    if (player) p.update_dynamics(player, input_state, w.env);
    for (int k = 0; k < 3; ++k) {
        const Obj car = ptr3(img, rva::kGhostCar1, k);
        const Obj driver = ptr3(img, rva::kGhostDriver1, k);
        // A ghost car moves only with its driver, whereas a rival car without a brain is still
        // moved, with a null control object.
        if (car && driver) p.ghost_control(car, driver.at(0x150), w.ghost);
    }
    for (int k = 0; k < 3; ++k) {
        if (const Obj car = ptr3(img, rva::kRivalCar1, k)) {
            const Obj brain = ptr3(img, rva::kRivalBrain1, k);
            p.rival_car_move(car, brain ? brain.at(0x84) : Obj(), w.rival_env());
        }
    }
    if (target) p.target_move(w, target);
    if (traffic) p.traffic_update_cars(traffic, w.traffic);
    // 16. Link cars.
    p.link_receive(w);
    // Advanced before extrapolation and before own_link_block, which writes this new number into
    // the own block.
    img.set_u32(rva::kLinkFrame, img.u32(rva::kLinkFrame) + 1);
    p.link_extrapolate(w);
    for (int k = 0; k < 3; ++k)
        if (ptr3(img, rva::kLinkCar1, k)) p.link_car_matrix(w, k);
    if (extra) {
        p.link_extra_assign(w);
        p.link_extra_matrices(w);
    }
    // 17. A replay path (left by the module's own Init) has no native counterpart.
    for (int k = 0; k < 4; ++k)
        if (ptr3(img, kReplayPaths, k)) throw SeqMissing("kova_ReplayPath_Seek");
    // 18. Shapes.
    if (player) p.my_shape_update(player);
    for (int k = 0; k < 3; ++k)
        if (const Obj car = ptr3(img, rva::kGhostCar1, k)) p.ghost_shape_update(car, w.ghost);
    for (int k = 0; k < 3; ++k)
        if (const Obj car = ptr3(img, rva::kRivalCar1, k)) p.rival_pre_collide(car);
    for (int k = 0; k < 3; ++k) {
        if (const Obj c = ptr3(img, rva::kLinkCar1, k)) {
            const Obj s = c.ptr(0x298);
            p.shape_update(c.at(0x28), c.at(0x2A0), s.at(0x10), s.at(0x58));
        }
    }
    if (target) {
        // Multiplied unsigned so that an overflow wraps instead of being undefined, then read as
        // signed. With 5 at +0x1C and 10 at +0x38 the limit is 40, and the shape is updated only
        // while the float at +0xF8 is below it.
        const uint32_t samples = static_cast<uint32_t>(target.i32(0x1C) - 1) * static_cast<uint32_t>(target.i32(0x38));
        if (target.f32(0xF8) < static_cast<float>(static_cast<int32_t>(samples)))
            p.shape_update(target.at(0x540), target.at(0x7AC), target.at(0x7EC), target.at(0xB00));
    }
    if (traffic) p.traffic_update_shapes(traffic);
    if (extra) {
        for (int32_t i = 0; i < extra_count(extra); ++i) {  // the count is read again after each call
            if (!extra.u8(0x1008 + i)) continue;
            const Obj s = extra.ptr(0x248 + 0x2A8 * i);
            p.shape_update(extra.at(0x38 + 0x2A8 * i), extra.at(0x250 + 0x2A8 * i), s.at(0xC), s.at(0x38));
        }
    }
    // 19. Collisions.
    const Obj set = img.ptr(rva::kCollisionSet);
    // All shape updates come before this and all impulses after it, so every car is collided at
    // its position of this frame.
    p.collide_list(set, w.collide_sources());
    p.collide_pairs(set);
    if (collide_log_on() && set) collide_log(img, set);
    // 20. Impulses.
    if (player) p.collision_impulse(player);
    for (int k = 0; k < 3; ++k)
        if (const Obj car = ptr3(img, rva::kGhostCar1, k)) p.ghost_impulse(car, w.ghost);
    for (int k = 0; k < 3; ++k)
        if (const Obj car = ptr3(img, rva::kRivalCar1, k)) p.rival_post_collide(car);
    if (target) p.target_post_collide(w, target);
    if (traffic) p.traffic_apply_impulse(traffic);
    // 21. Obstacles and walls.
    if (player) p.update_0c0(player, w.exec);
    for (int k = 0; k < 3; ++k)
        if (const Obj car = ptr3(img, rva::kGhostCar1, k)) p.ghost_0c0(car, w.ghost);
    for (int k = 0; k < 3; ++k)
        if (const Obj car = ptr3(img, rva::kRivalCar1, k)) p.rival_shape_walls(car, w.exec);
    if (target) p.target_walls(w, target);
    if (traffic) p.traffic_integrate(traffic, w.traffic);
    // 22. Road contact and follow-up moves.
    if (player) p.update_478(player, w.exec);
    for (int k = 0; k < 3; ++k) {
        const Obj g = ptr3(img, rva::kGhostCar1, k);
        // A nonzero byte at +0xE68 takes the ghost out of road contact and sound for the frame;
        // its earlier steps have run already.
        if (!g || g.u8(0xE68) != 0) continue;
        p.ghost_state(g, w.ghost);
        p.update_478(g.at(8), w.ghost_exec);
        p.ghost_sound(g, w.ghost);
    }
    if (traffic) p.traffic_move(traffic, w.traffic);
    if (extra) {
        for (int32_t i = 0; i < extra_count(extra); ++i)
            if (extra.u8(0x1008 + i)) p.link_extra_move(w, extra.at(0x18 + 0x2A8 * i));
    }
    // 23. Own link block.
    if (own_block) own_link_block(w, own_block, traffic);
    // 24. Finishing steps.
    for (int k = 0; k < 3; ++k)
        if (const Obj car = ptr3(img, rva::kRivalCar1, k)) p.rival_car_finish(car, w.rival_env());
    for (int k = 0; k < 3; ++k)
        if (const Obj car = ptr3(img, rva::kLinkCar1, k)) p.link_car_sound(w, car);
    if (target) p.target_finish(w, target);
    // 25, 26. Race rules.
    p.exec_frame_tail(w.rules);
    const int32_t state = img.i32(rva::kRaceState);
    // One bit per state: state 1 gives 2 and skips compensate_update, state 2 gives 4 and runs the
    // statistics. A state outside 0 to 31, where the shift would be undefined or miss the mask,
    // gives 0. The mask is kept to the end of the frame, even if a later step changes the state.
    const uint32_t m = state >= 0 && state < 32 ? 1u << state : 0u;
    if (!(m & 2u)) p.compensate_update(w.rules);
    p.exec_sections(w.rules, m);
    // 27. Sampling.
    if (img.ptr(kSamplingBlock)) {
        // Zeroed each frame, so a field that sampling_point leaves alone reads as 0. The record is
        // gone at the end of this block, so nothing may keep its address.
        alignas(8) uint8_t record[52] = {};
        const Obj r(static_cast<void*>(record));
        p.sampling_point(w, r);
        p.sampling_store(w, r);
    }
    // 28. Statistics while racing.
    if (m & 4u) {
        p.exec_wall_stats(w.rules);
        if (player) p.drive_stats_update(img.ptr(kDriveStats), player.at(0xC0), player.at(0xAAC), player.at(0xA04));
        if (traffic) p.habit_observe(w);
    }
    // 29. Sound listener.
    const Obj config = img.ptr(rva::kConfig);
    // Only the low five bits count, so 0x22 matches as well. This case also skips the sound steps
    // of traffic and extra cars, but not the zone sound.
    if (config && (config.u32(0x70) & 0x1F) == 2) {
        reset_listener(img);
    } else {
        if (player) {
            const float p304 = player.f32(0x304);
            const float p98 = player.f32(0x98);
            float v[3];
            // The inner product is taken first; another grouping could round differently and
            // change the result.
            for (int j = 0; j < 3; ++j) v[j] = fp::mul(p304, fp::mul(p98, player.f32(0xAAC + 4 * j)));
            p.listener_update(w, player.at(0xA94), player.at(0xA04), v);
        }
        if (traffic) p.traffic_sound_slots(traffic, w.traffic);
        if (extra) p.link_extra_sound(w);
    }
    // 30. Zone sound.
    if (img.ptr(kZones) && player) zone_step(w, player);
    // 31. Reactive feel, play log, story.
    p.exec_reactive(w.rules, m);
    if (img.ptr(rva::kPlayLog)) p.play_log_update(w.rules);
    p.exec_story(w.rules, m);
}

}  // namespace vl::sim
