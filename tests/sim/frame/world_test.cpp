/*
 * Checks that binding a World to a loaded module image gives its records the right addresses,
 * values and callbacks. The shared fixture writes a small module with known numbers, loads it and
 * keeps the image base, and its tests bind a World of their own to that base. Some records are
 * filled once by bind and then point into the image, while others are built by value on request
 * from what the image's pointer slots hold at that moment. An allocation hook has to be set before
 * bind. The last test stands apart and needs no module.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fixtures/pe_kit.h"
#include "fixtures/temp_dir.h"
#include "sim/course/course_ops.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"

using namespace vl::sim;
using vl::test::ModuleKit;
using vl::test::TempDir;

namespace {

// Drops the pointer's type so that float, integer and table pointers can all be compared with base
// + offset in bytes.
template <class T>
uint8_t* addr(T* p) {
    return reinterpret_cast<uint8_t*>(p);
}

// A module with distinctive values in the globals that the records point at.
class WorldBind : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleKit k;
        // The values differ from one another, so a record pointer bound to the neighbouring global
        // four bytes away reads a wrong number instead of passing by chance.
        k.put_f32(0x28BC0C, 0.375f);      // grip assist
        k.put_u32(0x29A5F8, 0x13579BDF);  // random state
        k.put_f32(0x29AD50, 0.0125f);     // frame time
        k.put_f32(0x29AD54, 77.5f);       // frame rate
        k.put_f32(0x29AD58, 1.75f);       // time scale
        k.put_f32(0x29AD5C, 0.0625f);     // frame step
        k.put_f32(0x29B598, -321.5f);     // listener x
        // Keeps the table contents that were written, so the tests can compare them entry by entry
        // with what the records reach.
        sound = vl::test::add_sound_tables(k);
        k.put_i32(0x29ADB0, 2);           // link peers
        // A fatal failure here keeps the test body from running, so no test binds a World to an
        // image that did not load.
        ASSERT_TRUE(dll.load(k.write_to(dir), nullptr));
        img = dll.base();
    }
    // Members are destroyed in reverse order, so dll goes before the directory that holds its
    // file.
    TempDir dir;
    DllImage dll;
    Obj img;
    vl::test::SoundTables sound;
};

TEST_F(WorldBind, RecordsHoldImageAddressesAndOperations) {
    SimHeap heap;
    World w;
    // The hook is set before bind, which would otherwise install the default one. The heap is
    // declared before the World and so outlives it.
    w.alloc = SimHeap::alloc_fn;
    w.alloc_user = &heap;
    w.bind(img);
    uint8_t* const base = img.data();

    struct Entry {
        const char* name;
        uint8_t* got;
        uint32_t rva;
    };
    // An offset of 0 means the record holds the image base itself. Several records share one
    // global: env, exec and traffic all point at 0x29AD5C, so a change there is seen by all three.
    const Entry entries[] = {
        {"env grip assist", addr(w.env.grip_assist), 0x28BC0C},
        {"env frame step", addr(w.env.frame_step), 0x29AD5C},
        {"env time scale", addr(w.env.time_scale), 0x29AD58},
        {"env frame rate", addr(w.env.frame_rate), 0x29AD54},
        {"env image", w.env.image.data(), 0},
        {"exec image", w.exec.image.data(), 0},
        {"exec frame step", addr(w.exec.frame_step), 0x29AD5C},
        {"exec random state", addr(w.exec.random_state), 0x29A5F8},
        {"ghost frame rate", addr(w.ghost.frame_rate), 0x29AD54},
        {"traffic frame time", addr(w.traffic.frame_time), 0x29AD50},
        {"traffic time scale", addr(w.traffic.time_scale), 0x29AD58},
        {"traffic frame step", addr(w.traffic.frame_step), 0x29AD5C},
        {"traffic listener", addr(w.traffic.listener), 0x29B598},
        {"traffic list a", w.traffic.list_a.data(), 0x29B150},
        {"traffic list b", w.traffic.list_b.data(), 0x29B160},
        {"traffic models", w.traffic.models.data(), 0x28C760},
        {"traffic engine curve", w.traffic.engine_curve.data(), vl::test::SoundTables::kEngineCurve},
        {"traffic pitch table", addr(w.traffic.pitch_table), 0x59290},
        {"traffic image", w.traffic.image.data(), 0},
        {"traffic side table", w.traffic.side_table.data(), 0x282048},
        {"rules image", w.rules.image.data(), 0},
    };
    for (const auto& e : entries) EXPECT_EQ(e.got, base + e.rva) << e.name;
    EXPECT_EQ(w.image, img);

    // Reading through the records reaches the module's values.
    EXPECT_EQ(*w.env.grip_assist, 0.375f);
    EXPECT_EQ(*w.exec.random_state, 0x13579BDFu);
    EXPECT_EQ(*w.traffic.frame_time, 0.0125f);
    EXPECT_EQ(*w.ghost.frame_rate, 77.5f);
    EXPECT_EQ(*w.env.time_scale, 1.75f);
    EXPECT_EQ(*w.env.frame_step, 0.0625f);
    EXPECT_EQ(w.traffic.listener[0], -321.5f);
    for (int i = 0; i < 257; ++i) ASSERT_EQ(w.traffic.pitch_table[i], sound.pitch[i]) << i;
    // The curve is reached by byte offset, hence 4 * i: entry 128 is the float at byte 512. ASSERT
    // stops at the first wrong entry instead of reporting each one.
    for (int i = 0; i < 129; ++i) ASSERT_EQ(w.traffic.engine_curve.f32(4 * i), sound.engine_curve[i]) << i;

    // The env record carries itself as user, while exec, traffic and rules carry the World.
    EXPECT_EQ(w.env.user, &w.env);
    EXPECT_EQ(w.env.course_curvature, &native_course_curvature);
    EXPECT_EQ(w.env.road_align_assist, &native_road_align_assist);
    EXPECT_EQ(w.env.wall_collide, &native_wall_collide);
    EXPECT_EQ(w.env.attitude, &native_attitude);

    EXPECT_EQ(w.exec.user, &w);
    EXPECT_EQ(w.exec.side, &x_side);
    EXPECT_EQ(w.exec.marker, &x_marker);
    EXPECT_EQ(w.exec.joint, &x_joint);
    EXPECT_EQ(w.exec.road_to_world, &x_r2w);
    EXPECT_EQ(w.exec.track, &x_track);
    EXPECT_EQ(w.exec.shape_wall, &x_shape_wall);
    EXPECT_EQ(w.exec.error, nullptr) << "the World sets no error callback";
    // ghost_exec is a separate record with the same bytes as exec, so its user is the World too.
    EXPECT_EQ(std::memcmp(&w.exec, &w.ghost_exec, sizeof(ExecEnv)), 0);

    EXPECT_EQ(w.ghost.exec, &w.ghost_exec);
    EXPECT_EQ(w.ghost.env, &w.env);

    EXPECT_EQ(w.traffic.user, &w);
    EXPECT_EQ(w.traffic.advance, &t_advance);
    EXPECT_EQ(w.traffic.frame, &t_frame);
    EXPECT_EQ(w.traffic.follow, &t_follow);
    EXPECT_EQ(w.traffic.road_to_world, &t_r2w);
    EXPECT_EQ(w.traffic.walls, &t_walls);
    EXPECT_EQ(w.traffic.course, &t_course);
    EXPECT_EQ(w.traffic.locate, &t_locate);
    EXPECT_EQ(w.traffic.alloc, &t_alloc);

    EXPECT_EQ(w.rules.user, &w);
    EXPECT_EQ(w.rules.area_call, &u_vcall);
    EXPECT_EQ(w.rules.area_call_f, &u_vcall_f);
    EXPECT_EQ(w.rules.heading, &u_heading);
    EXPECT_EQ(w.rules.zone, &u_zone);
}

TEST_F(WorldBind, RivalEnvDiffersInExactlyThreeEntries) {
    World w;
    w.bind(img);
    // Reads the first 80 bytes of each record as ten 8-byte words, which relies on 64-bit
    // pointers. Word 1 is the record's own address, words 6 and 7 are set for the player but null
    // for the rival, and the other seven must match. Moving a field in the record shifts these
    // indices.
    uint64_t player[10], rival[10];
    std::memcpy(player, &w.env, sizeof player);
    std::memcpy(rival, &w.rival, sizeof rival);
    for (int i = 0; i < 10; ++i) {
        if (i == 1) {
            EXPECT_EQ(rival[i], reinterpret_cast<uintptr_t>(&w.rival));
        } else if (i == 6 || i == 7) {
            EXPECT_EQ(rival[i], 0u) << i;
            EXPECT_NE(player[i], 0u) << i;
        } else {
            EXPECT_EQ(rival[i], player[i]) << i;
        }
    }
}

TEST_F(WorldBind, EngineCurvePointerIsReadWhenBound) {
    World w;
    w.bind(img);
    const Obj curve = w.traffic.engine_curve;
    // bind has already copied the pointer stored in this slot, so redirecting the slot changes
    // nothing until bind runs again.
    img.set_ptr(0x598C0, img.at(0x60000));
    EXPECT_EQ(w.traffic.engine_curve, curve);
    w.bind(img);
    EXPECT_EQ(w.traffic.engine_curve, img.at(0x60000));
}

TEST_F(WorldBind, AllocationHookIsKeptOrDefaulted) {
    World bare;
    bare.bind(img);
    EXPECT_EQ(bare.alloc, &default_alloc);
    // Even a request for 0 bytes must give a block whose first byte can be read and is zero. It is
    // released with std::free, so the default hook has to allocate from the C heap.
    void* p = bare.traffic.alloc(bare.traffic.user, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(p)[0], 0);
    std::free(p);

    SimHeap heap;
    World w;
    w.alloc = SimHeap::alloc_fn;
    w.alloc_user = &heap;
    w.bind(img);
    EXPECT_EQ(w.alloc, &SimHeap::alloc_fn);
    EXPECT_EQ(w.alloc_user, &heap);
    // Both routes, the World's own allocate and the traffic callback, must reach the same heap,
    // which records each size under the block's address.
    const Obj a = w.allocate(3624);
    void* b = w.traffic.alloc(w.traffic.user, 0x680);
    ASSERT_EQ(heap.blocks().size(), 2u);
    EXPECT_EQ(heap.blocks().at(a.addr()), 3624u);
    EXPECT_EQ(heap.blocks().at(reinterpret_cast<uintptr_t>(b)), 0x680u);
}

TEST_F(WorldBind, ByValueRecordsSeeTheCurrentPointers) {
    World w;
    w.bind(img);
    const RivalEnv before = w.rival_env();
    for (const Obj& car : before.rival_car) EXPECT_FALSE(car);

    // Give every pointer slot a distinct object.
    uint8_t objects[40];
    const auto object = [&](int i) { return Obj(static_cast<void*>(&objects[i])); };
    // The order matches the collide array below, and later checks use the same indices: slots[7]
    // is 0x29B438, which receives object 7 and must come back as rival_car[0].
    const uint32_t slots[] = {0x29B3E0, 0x29B420, 0x29B428, 0x29B430, 0x29B398, 0x29B3A0, 0x29B3A8,
                              0x29B438, 0x29B440, 0x29B448, 0x29B300, 0x29B308, 0x29B310, 0x29B400,
                              0x29B408, 0x29B410, 0x29ADB8, 0x29B348, 0x29B2F8};
    // The slots are filled after bind and without a second one, so the calls below pass only if
    // they read the slots when called.
    for (int i = 0; i < 19; ++i) img.set_ptr(slots[i], object(i));

    const CollideSources c = w.collide_sources();
    const Obj collide[19] = {c.player,         c.ghost_car[0],    c.ghost_car[1],    c.ghost_car[2],
                             c.ghost_driver[0], c.ghost_driver[1], c.ghost_driver[2], c.rival_car[0],
                             c.rival_car[1],    c.rival_car[2],    c.rival_brain[0],  c.rival_brain[1],
                             c.rival_brain[2],  c.link_car[0],     c.link_car[1],     c.link_car[2],
                             c.target,          c.traffic,         c.link_extra};
    for (int i = 0; i < 19; ++i) EXPECT_EQ(collide[i], object(i)) << std::hex << slots[i];

    const RivalEnv r = w.rival_env();
    // The rival's record gets the rival env, not the player's.
    EXPECT_EQ(r.env, &w.rival);
    EXPECT_EQ(r.player, object(0));
    EXPECT_EQ(r.traffic, object(17));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.rival_car[k], object(7 + k));
    EXPECT_EQ(addr(r.weave), img.data() + 0x598E0);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(r.weave[i], sound.weave[i]) << i;
    EXPECT_EQ(r.image, img);
    EXPECT_EQ(r.heading, &r_heading);
    EXPECT_EQ(r.move, &r_move);
    EXPECT_EQ(r.frame, &r_frame);
    EXPECT_EQ(r.road_to_world, &r_r2w);
    EXPECT_EQ(r.body, &r_body);
    EXPECT_EQ(r.track, &r_track);
    EXPECT_EQ(r.init, &r_init);

    const TrafficParticipants t = w.participants();
    EXPECT_EQ(t.player, object(0));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t.ghost_car[k], object(1 + k));
    EXPECT_EQ(t.target, object(16));
    // link_cars is the address of the slot array in the image, not a copy of its pointers. Byte 8
    // is the second slot, 0x29B408, which is slots[14] and so holds object 14.
    EXPECT_EQ(t.link_cars, img.at(0x29B400));
    EXPECT_EQ(t.link_cars.ptr(8), object(14));
    EXPECT_EQ(t.link_peers, 2);
    // Here the rate is a plain number taken at the call, whereas the ghost record holds a pointer
    // to it.
    EXPECT_EQ(t.frame_rate, 77.5f);
}

TEST(SeqMissing, NamesThePartThatIsNotNative) {
    const SeqMissing e("kova_ReplayPath_Seek");
    // Reading the text through the base class shows that a handler for std::runtime_error gets the
    // whole message, although the constructor is given just the name.
    const std::runtime_error& base = e;
    EXPECT_STREQ(base.what(), "vl::sim::seq_exec: kova_ReplayPath_Seek is not native (and no DLL fallback)");
}

}  // namespace
