// The frame of the native sequence (Init, Exec, End and the getters' records) on a synthetic module, driven
// through the model of the other parts. The expected record sequences come from the trace fixture, which
// builds frames from the record format alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "drive/config_play.h"
#include "fixtures/input_scripts.h"
#include "fixtures/pe_kit.h"
#include "fixtures/seq_model.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/seq_exec.h"
#include "sim/frame/seq_missing.h"

extern char** environ;

using vl::ConfigPlay;
using vl::sim::NativeSequence;
using vl::sim::Obj;
namespace rva = vl::sim::rva;
using namespace vl::test;

namespace {

struct Collect {
    std::vector<TraceRecord> records;
    vl::RecordSink sink() {
        return [this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            records.push_back({kind, sub, frame, n ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}});
        };
    }
};

using Shape = std::vector<std::tuple<uint16_t, uint16_t, uint32_t, size_t>>;
Shape shape(const std::vector<TraceRecord>& r) {
    Shape s;
    for (const TraceRecord& x : r) s.emplace_back(x.kind, x.sub, x.frame, x.payload.size());
    return s;
}

// What the model's getters answer at a frame (see seq_model.cpp).
std::set<uint16_t> model_answers(uint32_t frame) {
    std::set<uint16_t> a = {13, 14, 15, 16, 34, 40};
    for (uint16_t k : {11, 12, 19, 20, 21, 22, 25, 26, 27, 28, 29, 30, 31})
        if ((frame + k) % 3 != 0) a.insert(k);
    if (frame % 5 == 2) a.insert(37);
    if (frame % 7 == 3) a.insert(39);
    return a;
}

FrameSpec model_frame(uint32_t frame, std::vector<uint8_t> first, uint16_t rivals = 0, bool link = false) {
    FrameSpec s;
    s.frame = frame;
    s.first = std::move(first);
    s.my_car = true;
    s.answered = model_answers(frame);
    s.rivals_true = rivals;
    s.link = link;
    return s;
}

class SeqFrame : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = write_model_module(dir_);
        vl::sim::set_work_dir(dir_.path());
    }
    void TearDown() override { vl::sim::set_work_dir(""); }

    // A loaded sequence, Init run on the configuration.
    bool start(NativeSequence& seq, const ConfigPlay& config, Collect* out = nullptr) {
        if (!seq.load(module_, nullptr)) return false;
        Collect ignore;
        return seq.init(config.bytes.data(), (out ? out : &ignore)->sink());
    }
    Obj image(const NativeSequence& seq) const { return Obj(seq.image()); }

    TempDir dir_;
    std::string module_;
    ScopedSeqParts parts_{model_parts()};
};

TEST_F(SeqFrame, InitWritesTheConfigurationThePlayerCarTheGettersAndTheFrameEnd) {
    NativeSequence seq;
    Collect c;
    const ConfigPlay config = ConfigPlay::builtin();
    ASSERT_TRUE(start(seq, config, &c)) << seq.error();
    ASSERT_TRUE(seq.running());

    // Kind 1 carries the configuration with five fresh 64 KiB link buffers of the race heap.
    ASSERT_GE(c.records.size(), 2u);
    ASSERT_EQ(c.records[0].kind, 1);
    const std::vector<uint8_t> sent(seq.configuration(), seq.configuration() + 1128);
    EXPECT_EQ(c.records[0].payload, sent);
    std::set<uint64_t> buffers;
    for (int i = 0; i < 5; ++i) {
        uint64_t p;
        std::memcpy(&p, sent.data() + 72 + 8 * i, 8);
        ASSERT_TRUE(seq.heap().blocks().count(p)) << i;
        EXPECT_EQ(seq.heap().blocks().at(p), 0x10000u);
        buffers.insert(p);
    }
    EXPECT_EQ(buffers.size(), 5u);
    EXPECT_EQ(seq.link_buffer(-1), Obj(sent.data()).ptr(72).data());
    EXPECT_EQ(seq.link_buffer(3), Obj(sent.data()).ptr(104).data());
    EXPECT_EQ(seq.link_buffer(4), nullptr);
    EXPECT_EQ(seq.link_buffer(-2), nullptr);
    // The rest of the configuration is the caller's.
    EXPECT_EQ(std::memcmp(sent.data(), config.bytes.data(), 72), 0);
    EXPECT_EQ(std::memcmp(sent.data() + 112, config.bytes.data() + 112, 1128 - 112), 0);

    // Kind 3 is the player car object as it stands after Init.
    const Obj car = image(seq).ptr(rva::kPlayerCar);
    ASSERT_TRUE(car);
    ASSERT_EQ(c.records[1].kind, 3);
    EXPECT_EQ(std::memcmp(c.records[1].payload.data(), car.data(), 3624), 0);

    // The getters in the host's order, with the kind-23 summary (payload included).
    const auto expected = frame_records(model_frame(0, sent));
    EXPECT_EQ(shape(c.records), shape(expected));
    ASSERT_EQ(c.records.back().kind, 23);
    EXPECT_EQ(c.records.back().payload, expected.back().payload);
}

TEST_F(SeqFrame, ExecWritesInputCarGettersAndEndWritesKind4Once) {
    NativeSequence seq;
    ASSERT_TRUE(start(seq, ConfigPlay::builtin()));
    const auto inputs = input_payloads(script_steering_sine(12, 8));
    for (uint32_t f = 1; f <= inputs.size(); ++f) {
        Collect c;
        const Obj car = image(seq).ptr(rva::kPlayerCar);
        const std::vector<uint8_t> before(car.data(), car.data() + 3624);
        ASSERT_TRUE(seq.exec(inputs[f - 1].data(), c.sink())) << seq.error();
        const auto expected = frame_records(model_frame(f, inputs[f - 1]));
        ASSERT_EQ(shape(c.records), shape(expected)) << "frame " << f;
        EXPECT_EQ(c.records[0].payload, inputs[f - 1]);
        EXPECT_EQ(c.records.back().payload, expected.back().payload) << "frame " << f;
        EXPECT_EQ(c.records[1].payload, before);  // the car as the frame found it
        EXPECT_NE(std::memcmp(before.data(), car.data(), 3624), 0);
        EXPECT_EQ(image(seq).u32(rva::kExecFrame), f);
    }
    EXPECT_EQ(seq.frame(), 12u);

    Collect end;
    seq.end(end.sink());
    seq.end(end.sink());
    ASSERT_EQ(end.records.size(), 1u);
    EXPECT_EQ(end.records[0], (TraceRecord{4, 0, 12, {}}));
    Collect after;
    EXPECT_FALSE(seq.exec(inputs[0].data(), after.sink()));
    EXPECT_TRUE(after.records.empty());
}

TEST_F(SeqFrame, RefusesWithTheSequencesTexts) {
    struct Case {
        const char* name;
        int32_t mode;
        bool load;
        const char* error;
    };
    const Case cases[] = {
        {"mode 9", 9, true, "Init: eMode 9 is not one of the DLL's"},
        {"mode -1", -1, true, "Init: eMode -1 is not one of the DLL's"},
        {"no image", 3, false, "NativeSequence: no DLL image (load() first)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NativeSequence seq;
        if (k.load) {
            ASSERT_TRUE(seq.load(module_, nullptr));
        }
        ConfigPlay config = ConfigPlay::builtin();
        config.set_i32(vl::cfg::kMode, k.mode);
        Collect c;
        EXPECT_FALSE(seq.init(config.bytes.data(), c.sink()));
        EXPECT_EQ(seq.error(), k.error);
        EXPECT_TRUE(c.records.empty());
        EXPECT_FALSE(seq.running());
    }
    // A failed load leaves no image either.
    NativeSequence failed;
    EXPECT_FALSE(failed.load(dir_.file("missing.dll"), nullptr));
    EXPECT_FALSE(failed.init_state(ConfigPlay::builtin().bytes.data()));
    EXPECT_EQ(failed.error(), "NativeSequence: no DLL image (load() first)");

    // One race per object: after a race, and after a failed Init (whose half-built image would otherwise be
    // taken as initialised).
    NativeSequence seq;
    ASSERT_TRUE(start(seq, ConfigPlay::builtin()));
    EXPECT_FALSE(seq.init_state(ConfigPlay::builtin().bytes.data()));
    EXPECT_EQ(seq.error(), "NativeSequence: one race per object");
    NativeSequence again;
    ASSERT_TRUE(again.load(module_, nullptr));
    ConfigPlay bad = ConfigPlay::builtin();
    bad.set_i32(vl::cfg::kMode, vl::kModeNone);  // a mode whose Init keeps the race field block
    bad.set_i32(vl::cfg::kRaceField, 400);  // outside the race field table: not native
    EXPECT_FALSE(again.init_state(bad.bytes.data()));
    EXPECT_EQ(again.error(), "Init: race field 400 is outside the module's table (not native)");
    EXPECT_FALSE(again.init_state(ConfigPlay::builtin().bytes.data()));
    EXPECT_EQ(again.error(), "NativeSequence: one race per object");
    // A new load makes a new race possible.
    ASSERT_TRUE(again.load(module_, nullptr));
    EXPECT_TRUE(again.init_state(ConfigPlay::builtin().bytes.data())) << again.error();
}

TEST_F(SeqFrame, UnwrittenPayloadBytesCarryTheFillByte) {
    NativeSequence seq;
    ASSERT_TRUE(seq.load(module_, nullptr));
    seq.set_fill(0xCD);
    Collect c;
    ASSERT_TRUE(seq.init(ConfigPlay::builtin().bytes.data(), c.sink()));
    auto find = [&](uint16_t kind, uint16_t sub) -> const TraceRecord& {
        for (const TraceRecord& r : c.records)
            if (r.kind == kind && r.sub == sub) return r;
        ADD_FAILURE() << "no kind " << kind;
        return c.records.front();
    };
    const TraceRecord& state = find(10, 0);  // the model writes bytes 0..5
    EXPECT_EQ(state.payload[6], 0xCD);
    EXPECT_EQ(state.payload[7], 0xCD);
    EXPECT_NE(state.payload[0], 0xCD);
    for (uint16_t sub : {1, 2, 3})
        EXPECT_EQ(find(17, sub).payload, std::vector<uint8_t>(364, 0xCD)) << "absent rival " << sub;
    const TraceRecord& effect = find(14, 0);  // the model writes bytes 0..3
    EXPECT_EQ(std::vector<uint8_t>(effect.payload.begin() + 4, effect.payload.end()), std::vector<uint8_t>(212, 0xCD));
    for (uint16_t sub = 4; sub <= 15; ++sub) EXPECT_EQ(find(18, sub).payload, std::vector<uint8_t>(364, 0xCD));
}

TEST_F(SeqFrame, LinkModeWritesTheOwnBufferRightBeforeTheFrameEnd) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "link play" : "no link");
        NativeSequence seq;
        ASSERT_TRUE(seq.load(module_, nullptr));
        seq.set_link_mode(link);
        ASSERT_TRUE(seq.init_state(ConfigPlay::builtin().bytes.data()));
        std::memset(seq.link_buffer(-1), 0x6B, 1400);
        seq.link_buffer(-1)[1399] = 0x01;
        seq.link_buffer(-1)[1400] = 0x02;  // past what the record carries
        Collect c;
        ASSERT_TRUE(seq.frame0(c.sink()));
        const auto input = input_payloads(script_full_throttle(1))[0];
        ASSERT_TRUE(seq.exec(input.data(), c.sink()));
        const auto expected0 = frame_records(model_frame(0, std::vector<uint8_t>(seq.configuration(), seq.configuration() + 1128), 0, link));
        const auto expected1 = frame_records(model_frame(1, input, 0, link));
        auto expected = expected0;
        expected.insert(expected.end(), expected1.begin(), expected1.end());
        ASSERT_EQ(shape(c.records), shape(expected));
        for (size_t i = 0; i < c.records.size(); ++i) {
            if (c.records[i].kind != 38) continue;
            EXPECT_EQ(c.records[i + 1].kind, 23);
            std::vector<uint8_t> want(1400, 0x6B);
            want[1399] = 0x01;
            EXPECT_EQ(c.records[i].payload, want);
        }
        EXPECT_EQ(c.records.back().payload, expected.back().payload);
    }
}

TEST_F(SeqFrame, BlobsArePlacedAndStalePointersCleared) {
    NativeSequence seq;
    ASSERT_TRUE(seq.load(module_, nullptr));
    ConfigPlay config = ConfigPlay::builtin();
    config.set_u64(vl::cfg::kTrailAddr, 0xDEADBEEF00ull);  // left by the process that wrote the record
    config.set_i32(vl::cfg::kTrailSize, 77);
    config.set_u64(vl::cfg::kPhantomHabitAddr + 48 * 3, 0x1234);
    config.set_i32(vl::cfg::kPhantomHabitSize + 48 * 3, 5);
    config.set_i32(vl::cfg::kPhantomRunSize, 9);  // no address: stays
    seq.add_config_blob(1120, 1124, {1, 2, 3});
    seq.add_config_blob(1121, 1000, {4, 5});    // its pointer would run past the record: ignored
    seq.add_config_blob(1000, 1125, {6});       // its size would: ignored
    seq.add_config_blob(816, 812, {});          // an empty blob gets a one-byte block
    ASSERT_TRUE(seq.init_state(config.bytes.data())) << seq.error();
    const Obj cfg(seq.configuration());
    EXPECT_EQ(cfg.u64(vl::cfg::kTrailAddr), 0u);
    EXPECT_EQ(cfg.i32(vl::cfg::kTrailSize), 0);
    EXPECT_EQ(cfg.u64(vl::cfg::kPhantomHabitAddr + 48 * 3), 0u);
    EXPECT_EQ(cfg.i32(vl::cfg::kPhantomHabitSize + 48 * 3), 0);
    // The pointer at 1120 is written whole, then its upper half by the size at 1124, as the module lays it.
    EXPECT_EQ(cfg.u32(1124), 3u);
    bool found = false;
    for (const auto& [address, size] : seq.heap().blocks()) {
        const Obj b(address);
        if (size == 3 && b.u8(0) == 1 && b.u8(1) == 2 && b.u8(2) == 3) {
            found = true;
            EXPECT_EQ(cfg.u32(1120), static_cast<uint32_t>(address));
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(cfg.u32(1000), config.u32(1000));
    const Obj empty = cfg.ptr(816);
    ASSERT_TRUE(empty);
    EXPECT_EQ(seq.heap().blocks().at(empty.addr()), 0u);
    EXPECT_EQ(cfg.i32(812), 0);
    // The race's own copy of the configuration holds the same blob addresses.
    EXPECT_EQ(image(seq).ptr(rva::kConfig).ptr(816), empty);
}

// The calls of one frame, in the module's order, for a race with a story rival in slot 1, a rival brain
// without its car in slot 3 and a ghost car without its driver.
TEST_F(SeqFrame, ExecCallsThePartsInTheModulesOrder) {
    NativeSequence seq;
    ConfigPlay config = ConfigPlay::builtin();
    config.set_i32(vl::cfg::kStoryRivals, 1);
    ASSERT_TRUE(start(seq, config));
    const Obj img = image(seq);
    ASSERT_TRUE(img.ptr(rva::kRivalCar1));
    img.set_ptr(rva::kRivalBrain1 + 16, seq.world().allocate(168));
    img.set_ptr(rva::kGhostCar1 + 8, seq.world().allocate(3760));

    std::vector<std::string> calls;
    g_model_calls = &calls;
    const auto input = input_payloads(script_full_throttle(1))[0];
    vl::sim::seq_exec(seq.world(), input.data());
    g_model_calls = nullptr;
    const std::vector<std::string> expected = {
        "latch_input", "pedal_deadzone", "exec_post_latch",
        "rival_think", "rival_think",                      // slot 1, and slot 3's brain alone
        "exec_pre_rules", "race_state_machine",
        "update_dynamics", "rival_car_move",
        "link_receive", "link_extrapolate",
        "my_shape_update", "ghost_shape_update", "rival_pre_collide",
        "collide_list", "collide_pairs",
        "collision_impulse", "ghost_impulse", "rival_post_collide",
        "update_0c0", "ghost_0c0", "rival_shape_walls",
        "update_478", "ghost_state", "update_478", "ghost_sound",
        "link_record",
        "rival_car_finish",
        "exec_frame_tail", "exec_sections",              // race state 1: no pace compensation
        "listener_update", "zone_sound",
        "exec_reactive", "play_log_update", "exec_story"};
    EXPECT_EQ(calls, expected);
}

TEST_F(SeqFrame, ExecStopsEarlyBeforeInitAndWhileALinkPeerIsNotLinked) {
    NativeSequence seq;
    ASSERT_TRUE(start(seq, ConfigPlay::builtin()));
    const Obj img = image(seq);
    const auto input = input_payloads(script_full_throttle(1))[0];
    std::vector<std::string> calls;
    g_model_calls = &calls;

    // Not initialised: the scratch resets and nothing else.
    img.set_u8(rva::kInitialised, 0);
    img.set_u32(0x29E890, 0x10);
    img.set_u32(0x29DE80, 7);
    img.set_u64(0x29E888, 7);
    img.set_u8(0x29CE80, 7);
    img.set_u8(0x29DE7F, 7);
    vl::sim::seq_exec(seq.world(), input.data());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(img.u32(rva::kExecFrame), 0u);
    EXPECT_EQ(img.u32(0x29E890), 0x11u);
    EXPECT_EQ(img.u32(0x29DE80) + img.u64(0x29E888) + img.u8(0x29CE80) + img.u8(0x29DE7F), 0u);

    // One peer in state 1: the link wait only.
    img.set_u8(rva::kInitialised, 1);
    img.set_i32(rva::kLinkPeerCount, 1);
    img.set_u32(0x29BE20, 1);
    vl::sim::seq_exec(seq.world(), input.data());
    EXPECT_EQ(calls, (std::vector<std::string>{"link_receive", "link_handshake", "link_record", "link_send_fields"}));
    EXPECT_EQ(img.u32(rva::kExecFrame), 1u);
    g_model_calls = nullptr;
}

TEST_F(SeqFrame, AReplayPathOrAMissingPartStopsTheSequence) {
    {
        NativeSequence seq;
        ASSERT_TRUE(start(seq, ConfigPlay::builtin()));
        image(seq).set_ptr(0x29B4A0, seq.world().allocate(0x600));
        Collect c;
        const auto input = input_payloads(script_full_throttle(1))[0];
        EXPECT_FALSE(seq.exec(input.data(), c.sink()));
        EXPECT_EQ(seq.error(), "vl::sim::seq_exec: kova_ReplayPath_Seek is not native (and no DLL fallback)");
        EXPECT_EQ(shape(c.records), (Shape{{2, 0, 1, 24}, {3, 0, 1, 3624}}));
        EXPECT_FALSE(seq.running());
        Collect end;
        seq.end(end.sink());
        EXPECT_TRUE(end.records.empty());
    }
    // Link state the module never has (a slot index past the four slots, more peers than peer areas) stops
    // the frame instead of writing outside the link block or the peer areas.
    for (auto [at, value, text] : {std::tuple{0x29AD98u, 7, "link slot 7"}, std::tuple{rva::kLinkPeerCount, 4, "link peer count 4"}}) {
        NativeSequence seq;
        ASSERT_TRUE(start(seq, ConfigPlay::builtin()));
        image(seq).set_i32(at, value);
        Collect c;
        const auto input = input_payloads(script_full_throttle(1))[0];
        EXPECT_FALSE(seq.exec(input.data(), c.sink()));
        EXPECT_EQ(seq.error(), std::string("vl::sim::seq_exec: ") + text + " is not native (and no DLL fallback)");
    }
    {
        vl::sim::SeqParts parts = model_parts();
        // An entry the module has but our code does not: the frame stops and says which one.
        parts.get_2d_info_story = [](const vl::sim::RulesEnv&, uint8_t*) -> bool {
            throw vl::sim::SeqMissing("get_2d_info_story");
        };
        ScopedSeqParts scoped(parts);
        NativeSequence seq;
        ASSERT_TRUE(seq.load(module_, nullptr));
        ASSERT_TRUE(seq.init_state(ConfigPlay::builtin().bytes.data()));
        Collect c;
        EXPECT_FALSE(seq.frame0(c.sink()));
        EXPECT_EQ(seq.error(), "vl::sim::seq_exec: get_2d_info_story is not native (and no DLL fallback)");
        EXPECT_FALSE(seq.running());
    }
    {
        // The program's own table with one Init part taken out: that part stops Init.
        vl::sim::SeqParts parts = vl::sim::native_seq_parts();
        parts.link_init = [](vl::sim::World&, vl::sim::Obj) { throw vl::sim::SeqMissing("link_init"); };
        ScopedSeqParts native(parts);
        NativeSequence seq;
        Collect c;
        EXPECT_FALSE(start(seq, ConfigPlay::builtin(), &c));
        EXPECT_EQ(seq.error(), "vl::sim::seq_exec: link_init is not native (and no DLL fallback)");
        EXPECT_TRUE(c.records.empty());
    }
}

TEST_F(SeqFrame, ZoneSoundInterpolatesTheCarsZoneTable) {
    vl::sim::SeqParts parts = model_parts();
    parts.update_dynamics = [](Obj, Obj, const vl::sim::Env&) {};  // the car stays where the test puts it
    ScopedSeqParts scoped(parts);
    NativeSequence seq;
    ASSERT_TRUE(start(seq, ConfigPlay::builtin()));
    const Obj img = image(seq);
    const Obj car = img.ptr(rva::kPlayerCar);
    // The model's table: keys -1, 40, 90, 1e9; flags 0, 3, 5, 0; values 0.25, 0.5, 0.75, 1.0.
    struct Case {
        float d;
        uint32_t route;
        float value;
    };
    const Case cases[] = {
        {20.0f, 0, 0.0f},                       // first entry, flag 0
        {65.0f, 3, 0.5f + (25.0f / 50.0f) * 0.25f},
        {90.0f, 3, 0.5f + (50.0f / 50.0f) * 0.25f},  // a key itself belongs to the entry before it
        {100.0f, 5, 0.75f + (10.0f / (1.0e9f - 90.0f)) * 0.25f},
    };
    const auto input = input_payloads(script_full_throttle(1))[0];
    for (const Case& k : cases) {
        SCOPED_TRACE(k.d);
        car.set_f32(model_car::kAreaStart, 5000.0f);
        car.set_f32(model_car::kDistance, 5000.0f + k.d);
        vl::sim::seq_exec(seq.world(), input.data());
        EXPECT_EQ(img.u32(kModelGlobals + 8), k.route);
        EXPECT_EQ(img.f32(kModelGlobals + 12), k.value);
    }
}

TEST_F(SeqFrame, EndingModeKeepsTheListenerStillAndTheLinkBlockCarriesItsSum) {
    NativeSequence seq;
    ConfigPlay config = ConfigPlay::builtin();
    config.set_i32(vl::cfg::kMode, vl::kModeEnding);
    ASSERT_TRUE(start(seq, config));
    const Obj img = image(seq);
    for (uint32_t at = 0x29B598; at < 0x29B63C; at += 4) img.set_u32(at, 0x41414141);
    const Obj block = img.ptr(rva::kOwnLinkBlock);
    std::memset(block.data(), 0xFF, 652);
    std::vector<std::string> calls;
    g_model_calls = &calls;
    const auto input = input_payloads(script_full_throttle(1))[0];
    vl::sim::seq_exec(seq.world(), input.data());
    g_model_calls = nullptr;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "listener_update"), 0);
    for (uint32_t at = 0x29B598; at < 0x29B5A4; at += 4) EXPECT_EQ(img.f32(at), 0.0f) << std::hex << at;
    for (uint32_t at = 0x29B5B0; at < 0x29B63C; at += 4) {
        const bool one = at == 0x29B5B0 || at == 0x29B5C4 || at == 0x29B5D8 || at == 0x29B5F0 || at == 0x29B604 ||
                         at == 0x29B618;
        EXPECT_EQ(img.f32(at), one ? 1.0f : 0.0f) << std::hex << at;
        if (vl::sim::seq_garbage_rva(at)) {
            EXPECT_EQ(img.u32(at), 0u);
        }
    }
    // The frame wrote its fields into the block; every other byte is still 0xFF.
    int64_t sum = 0;
    for (int i = 4; i < 652; ++i) sum += static_cast<int8_t>(block.u8(i));
    EXPECT_EQ(block.u32(0), static_cast<uint32_t>(sum));
    EXPECT_EQ(block.i32(0x38), img.i32(rva::kRaceState));
    EXPECT_EQ(block.u32(0x34), img.u32(rva::kLinkFrame));
    int ff = 0;
    for (int i = 0x3C; i < 0x210; ++i) ff += block.u8(i) == 0xFF;
    EXPECT_EQ(ff, 0x210 - 0x3C);
}


// VL_COLLIDE_LOG is read once per process, at the first frame that collides: the test runs in a process of
// its own with it set.
TEST_F(SeqFrame, CollisionLogPrintsOneLinePerTakingShape) {
    if (!std::getenv("VL_TEST_COLLIDE_CHILD")) {
        std::string self = "/proc/self/exe";
        std::string filter = "--gtest_filter=SeqFrame.CollisionLogPrintsOneLinePerTakingShape";
        char* argv[] = {self.data(), filter.data(), nullptr};
        std::vector<std::string> extra = {"VL_TEST_COLLIDE_CHILD=1", "VL_COLLIDE_LOG="};  // set, even empty
        std::vector<char*> env;
        for (auto& e : extra) env.push_back(e.data());
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VL_COLLIDE_LOG=", 15) != 0) env.push_back(*e);
        env.push_back(nullptr);
        pid_t pid;
        ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test in its own process failed";
        return;
    }
    vl::sim::SeqParts parts = model_parts();
    parts.update_dynamics = [](Obj, Obj, const vl::sim::Env&) {};  // the shape's fields stay as set here
    ScopedSeqParts scoped(parts);
    NativeSequence seq;
    ConfigPlay config = ConfigPlay::builtin();
    config.set_i32(vl::cfg::kStoryRivals, 1);
    ASSERT_TRUE(start(seq, config));
    const Obj img = image(seq);
    // The model lists the player's contact shape and the rival's; only shapes whose first byte is set print.
    const Obj player_shape = img.ptr(rva::kPlayerCar).at(0xC0);
    player_shape.set_i32(0xB0, 2);
    player_shape.set_i32(0xB4, 7);
    player_shape.set_f32(0x1C8, 1234.4f);
    player_shape.set_f32(0x1CC, -5.6f);
    player_shape.set_f32(0x1D0, 99999.5f);
    player_shape.set_i32(4, 3);
    player_shape.set_i32(8, 1);
    player_shape.set_f32(0x18, 12.25f);
    player_shape.set_f32(0x20, -0.04f);
    const auto input = input_payloads(script_full_throttle(1))[0];
    testing::internal::CaptureStderr();
    vl::sim::seq_exec(seq.world(), input.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "collide: frame 1 shape 0 kind 2 #7 at 1234 -6 100000 hit kind 3 #1 push 12.2 -0.0\n");
}

}  // namespace
