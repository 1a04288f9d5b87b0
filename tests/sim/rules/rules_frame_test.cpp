// The race rules' input latch and getters inside the native frame: the other parts come from the model of
// tests/fixtures/seq_model, the rules' operations from the program's own call table.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "drive/config_play.h"
#include "fixtures/input_scripts.h"
#include "fixtures/seq_model.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/seq_parts.h"

using vl::sim::NativeSequence;
using vl::sim::Obj;
namespace rva = vl::sim::rva;
using namespace vl::test;

namespace {

// Keeps the records of a frame in the order they arrive. The sink captures this object's address,
// so the object has to stay in place for as long as the sink may be called.
struct Collect {
    std::vector<TraceRecord> records;
    vl::RecordSink sink() {
        return [this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            // The payload bytes are copied, so they can be read after the call that delivered
            // them; with n at 0, p is not touched.
            records.push_back({kind, sub, frame, n ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{}});
        };
    }
    // Returns the first record of the kind as a view into its stored bytes, not a copy: adding to
    // records afterwards can leave the view dangling. An absent kind gives nullopt.
    std::optional<Obj> find(uint16_t kind) {
        for (TraceRecord& r : records)
            if (r.kind == kind) return Obj(static_cast<void*>(r.payload.data()));
        return std::nullopt;
    }
};

// Starts from the model's table and overwrites five entries with the native ones, so a failure
// here points to those operations or to how the frame calls them.
vl::sim::SeqParts with_rules() {
    vl::sim::SeqParts p = model_parts();
    const vl::sim::SeqParts& n = vl::sim::native_seq_parts();
    p.latch_input = n.latch_input;
    p.pedal_deadzone = n.pedal_deadzone;
    p.get_play_state = n.get_play_state;
    p.get_2d_info_meter = n.get_2d_info_meter;
    p.get_info_my_car_place = n.get_info_my_car_place;
    return p;
}

class RulesFrame : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = write_model_module(dir_);
        vl::sim::set_work_dir(dir_.path());
    }
    void TearDown() override { vl::sim::set_work_dir(""); }

    TempDir dir_;
    std::string module_;
    vl::sim::SeqParts parts_ = with_rules();
    // Built from parts_, so it must stay declared after it; destruction then runs in reverse and
    // ends this one first.
    ScopedSeqParts scoped_{parts_};
};

TEST_F(RulesFrame, LatchedInputAndRecordsFollowTheFrame) {
    NativeSequence seq;
    ASSERT_TRUE(seq.load(module_, nullptr));
    Collect init;
    ASSERT_TRUE(seq.init(vl::ConfigPlay::builtin().bytes.data(), init.sink())) << seq.error();
    const Obj img(seq.image());
    const auto inputs = input_payloads(script_steering_sine(8, 8, 0.5f));
    for (uint32_t f = 1; f <= inputs.size(); ++f) {
        // A fresh collector per frame keeps find from returning an earlier frame's record.
        Collect c;
        ASSERT_TRUE(seq.exec(inputs[f - 1].data(), c.sink())) << seq.error();
        const Obj in(static_cast<void*>(const_cast<uint8_t*>(inputs[f - 1].data())));
        const Obj X = img.ptr(rva::kInputState);
        // The latched record: steering inverted, the full accelerator through the dead zone.
        EXPECT_EQ(X.f32(0), -in.f32(8)) << f;
        EXPECT_EQ(X.f32(4), 1.0f) << f;
        EXPECT_EQ(X.f32(8), 0.0f) << f;
        // Kind 10: the race state.
        const auto state = c.find(10);
        ASSERT_TRUE(state) << f;
        // Read after exec, so the record must match the state the frame ended with.
        EXPECT_EQ(state->i32(0), img.i32(rva::kRaceState));
        EXPECT_EQ(state->u8(4), 1);
        EXPECT_EQ(state->u8(5), 1);
        // Kind 11 and 22 from the player car as the frame left it.
        const Obj P = img.ptr(rva::kPlayerCar);
        const auto meter = c.find(11);
        ASSERT_TRUE(meter) << f;
        EXPECT_EQ(meter->u8(0), 1);
        // Exact comparison: 10000 in the car's field gives about 36 in the record.
        EXPECT_EQ(meter->f32(8), P.f32(0xAE8) * 0.0036f);
        const auto place = c.find(22);
        ASSERT_TRUE(place) << f;
        EXPECT_EQ(place->i32(0), P.ptr(0x918).i32(0));
        EXPECT_EQ(place->f32(4), P.f32(0x958) - P.f32(0x908));
    }
}

}  // namespace
