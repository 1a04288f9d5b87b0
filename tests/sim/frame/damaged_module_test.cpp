// A logic module whose headers are whole but whose contents are damaged, raced natively: a pointer of the
// module's that leaves the image and the race heap, or a value outside what the logic takes (a length that is
// not finite, a count past its table), is a part that is not native. Init fails with the part's text (the race
// then goes to the logic host program or does not load), or Exec stops at the frame that meets it; nothing
// reads past the race's memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fixtures/car_kit.h"
#include "fixtures/input_scripts.h"
#include "fixtures/pe_kit.h"
#include "fixtures/race_kit.h"
#include "fixtures/trace_stream.h"

namespace {

using vl::test::CarTables;
using vl::test::CourseKit;
using vl::test::ModuleKit;
using vl::test::PeKit;
using vl::test::RaceKit;
using vl::test::RaceMode;

constexpr uint32_t kLength = 0x40, kSegmentArray = 0x48, kSegmentCount = 0x50;  // fields of an area record

uint32_t u32_at(const std::vector<uint8_t>& b, size_t off) {
    uint32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
}

// Random bytes over [from, to) of the file.
void scramble(std::vector<uint8_t>& file, size_t from, size_t to, uint64_t seed) {
    std::mt19937_64 gen(seed);
    for (size_t i = from; i < to && i < file.size(); ++i) file[i] = static_cast<uint8_t>(gen());
}

// A race kit's module changed in its tables (`tables`) or as a file (`file`), then raced natively for `steps`
// steps at most; `text`: what the failure names.
struct Damage {
    std::string what;
    std::function<void(ModuleKit&)> tables;
    std::function<void(std::vector<uint8_t>&)> file;
    std::string text = "a pointer that leaves the module image and the race heap (0x";
};

vl::test::NativeRun race_on(const Damage& d, RaceMode mode = RaceMode::menus, int steps = 240) {
    RaceKit kit(mode);
    if (d.tables) d.tables(kit.module());
    const std::string& path = kit.module_path();
    if (d.file) {
        std::vector<uint8_t> bytes = kit.module().build();
        d.file(bytes);
        vl::test::write_bytes(path, bytes);
    }
    return vl::test::run_native_race(kit, vl::test::script_steering_sine(steps, 240, 0.125f));
}

std::vector<Damage> init_damages() {
    std::vector<Damage> out;
    for (uint64_t seed : {1, 2, 3, 4, 5})
        out.push_back({"headers kept, the rest random (seed " + std::to_string(seed) + ")", nullptr,
                       [seed](std::vector<uint8_t>& f) { scramble(f, PeKit::kHeadersSize, f.size(), seed); }});
    for (uint64_t seed : {1, 2})
        out.push_back({".data random (seed " + std::to_string(seed) + ")", nullptr, [seed](std::vector<uint8_t>& f) {
                           const size_t h = PeKit::section_header(2);  // .text, .rdata, .data, .reloc
                           const uint32_t raw = u32_at(f, h + 0x14), size = u32_at(f, h + 0x10);
                           scramble(f, raw, raw + size, seed);
                       }});
    out.push_back({"area 2's length +inf",
                   [](ModuleKit& k) {
                       k.put_f32(CourseKit::area_rva(2) + kLength, std::numeric_limits<float>::infinity());
                   },
                   nullptr, "course area 2 of length inf"});
    out.push_back({"area 1's segment count INT_MAX",
                   [](ModuleKit& k) { k.put_i32(CourseKit::area_rva(1) + kSegmentCount, INT32_MAX); }, nullptr,
                   "course area segment list of 2147483647 entries past the end of its table"});
    out.push_back({"area 2's segment count INT_MIN",
                   [](ModuleKit& k) { k.put_i32(CourseKit::area_rva(2) + kSegmentCount, INT32_MIN); }, nullptr,
                   "course area segment count -2147483648"});
    // A curve of the car's tables, {i32 n, +8 pointer to n + 1 samples}, whose count is far past its samples.
    out.push_back({"the first yaw term's curve of 2^24 steps",
                   [](ModuleKit& k) { k.put_i32(CarTables::kCurves + 0x100, 1 << 24); }, nullptr,
                   "stepped curve of 16777217 entries past the end of its table"});
    return out;
}

TEST(DamagedModule, InitFailsAsNotNativeNamingTheDamagedPart) {
    for (const Damage& d : init_damages()) {
        SCOPED_TRACE(d.what);
        const vl::test::NativeRun run = race_on(d);
        EXPECT_EQ(run.steps, 0);
        EXPECT_TRUE(run.records.empty()) << "Init delivered frame 0";
        EXPECT_NE(run.failure.find(" not native"), std::string::npos) << run.failure;
        EXPECT_NE(run.failure.find(d.text), std::string::npos) << run.failure;
    }
}

// A value that only a later frame meets: the race starts, and Exec stops at that frame as a part that is not
// native does (no End record follows).
TEST(DamagedModule, ExecStopsAtTheFrameThatMeetsADamagedValue) {
    const Damage d{"area 3's segments at an address outside the race", [](ModuleKit& k) {
                       k.put_u64(CourseKit::area_rva(3) + kSegmentArray, 0x4141414141414141ull);
                   }};
    const vl::test::NativeRun run = race_on(d, RaceMode::time_attack, 3000);
    EXPECT_GT(run.steps, 0);
    EXPECT_NE(run.failure.find("a pointer that leaves the module image and the race heap"), std::string::npos)
        << run.failure;
    ASSERT_FALSE(run.records.empty());
    EXPECT_EQ(run.records.front().frame, 0u);
    for (const vl::test::TraceRecord& r : run.records) EXPECT_NE(r.kind, vl::kTraceEnd);
}

}  // namespace
