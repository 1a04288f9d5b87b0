// The snapshot file: reading (with its refusals), applying with the rebasing rules at the edges of the old
// ranges, writing, and a native race continued from a snapshot of itself.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/config_play.h"
#include "fixtures/input_scripts.h"
#include "fixtures/seq_model.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"
#include "sim/files/work_files.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/globals.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/seq_exec.h"
#include "sim/frame/seq_records.h"
#include "sim/frame/snapshot.h"

using vl::sim::Snapshot;
using vl::sim::SnapshotHeap;
using namespace vl::test;

namespace {

// A snapshot file built from the format alone.
struct Kosn {
    std::vector<uint8_t> b;
    Kosn& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Kosn& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Kosn& u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Kosn& bytes(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Kosn& header(uint64_t base, uint32_t size, uint32_t rva, const std::vector<uint8_t>& data, uint32_t version = 1) {
        return raw("KOSN").u32(version).u64(base).u32(size).u32(rva).u32(static_cast<uint32_t>(data.size())).bytes(data);
    }
    Kosn& block(uint64_t address, const std::vector<uint8_t>& contents) {
        return u64(address).u32(static_cast<uint32_t>(contents.size())).bytes(contents);
    }
};

void put64(std::vector<uint8_t>& v, size_t at, uint64_t x) { std::memcpy(v.data() + at, &x, 8); }
uint64_t get64(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}

class SnapshotFile : public ::testing::Test {
protected:
    std::string file(const std::vector<uint8_t>& bytes, const std::string& name = "s.kosn") {
        const std::string path = dir_.file(name);
        write_bytes(path, bytes);
        return path;
    }
    TempDir dir_;
};

TEST_F(SnapshotFile, ReadRefusesWhatIsNotAWholeSnapshot) {
    const std::vector<uint8_t> data(16, 0xAB);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;  // empty: read succeeds
        size_t blocks;
    };
    const std::string path = dir_.file("s.kosn");
    const Case cases[] = {
        {"seven bytes", std::vector<uint8_t>{'K', 'O', 'S', 'N', 1, 0, 0},
         path + " is not a snapshot (KOSN)", 0},
        {"another magic", Kosn{}.raw("KOVA").u32(1).u64(0).u32(0).u32(0).u32(0).u32(0).b, path + " is not a snapshot (KOSN)", 0},
        {"magic and version only", Kosn{}.raw("KOSN").u32(1).b, "truncated snapshot", 0},
        {"version 2", Kosn{}.header(0x10000, 0x100, 0x20, data, 2).u32(0).b, "unknown snapshot version", 0},
        {"data section cut short", [&] { auto k = Kosn{}.header(0x10000, 0x100, 0x20, data); k.b.resize(k.b.size() - 1); return k.b; }(),
         "truncated snapshot", 0},
        {"no block count", Kosn{}.header(0x10000, 0x100, 0x20, data).b, "truncated snapshot", 0},
        {"a block past the end",
         [&] {
             auto k = Kosn{}.header(0x10000, 0x100, 0x20, data).u32(3).block(0x5000, {1, 2, 3}).u64(0x6000).u32(40);
             k.b.resize(k.b.size() + 39);
             return k.b;
         }(),
         "truncated snapshot", 2},
        {"no blocks", Kosn{}.header(0x10000, 0x100, 0x20, data).u32(0).b, "", 0},
        {"trailing bytes", Kosn{}.header(0x10000, 0x100, 0x20, data).u32(1).block(0x5000, {7}).raw("more").b, "", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        file(k.bytes);
        Snapshot s;
        std::string error;
        EXPECT_EQ(s.read(path, &error), k.error.empty());
        EXPECT_EQ(error, k.error);
        EXPECT_EQ(s.blocks.size(), k.blocks);
    }
    // The block during which the file ended is kept, empty; the one before it whole.
    file(cases[6].bytes);
    Snapshot s;
    EXPECT_FALSE(s.read(path, nullptr));
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[0].address, 0x5000u);
    EXPECT_EQ(s.blocks[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(s.blocks[1].address, 0x6000u);
    EXPECT_TRUE(s.blocks[1].bytes.empty());
    EXPECT_EQ(s.data, data);

    std::string error;
    EXPECT_FALSE(s.read(dir_.file("missing.kosn"), &error));
    EXPECT_EQ(error, "cannot open " + dir_.file("missing.kosn"));
}

// Rebasing at the edges of the old ranges.
TEST_F(SnapshotFile, ApplyRewritesWordsThatFallInTheOldRanges) {
    const uint64_t base = 0x180000000ull, size = 0x3000;
    const uint64_t x = 0x70000000, y = 0x70000100, past = base + size, inside = base + 0x1000;
    std::vector<uint8_t> data(8 * 9 + 5, 0);
    put64(data, 0, base);             // the old image base: rebased
    put64(data, 8, base + size);      // just past the old image: a block begins there
    put64(data, 16, x + 24);          // X's end: remapped into its 16 zero bytes
    put64(data, 24, x + 25);          // past X's end: kept
    put64(data, 32, inside + 4);      // in the old image and in a block: rebased
    put64(data, 40, 0);               // kept
    put64(data, 48, 17);              // kept
    put64(data, 56, base - 1);        // kept
    put64(data, 64, y + 16);          // Y's last byte
    std::memcpy(data.data() + 72, "\x00\x00\x00\x80\x01", 5);  // a tail shorter than a word: copied, never rewritten
    std::vector<uint8_t> bx(24, 0), by(17, 0xEE);
    put64(bx, 0, y + 3);
    put64(bx, 8, base + 0x10);
    put64(by, 8, x);
    by[16] = 0x42;
    const auto bytes = Kosn{}
                           .header(base, size, 0x100, data)
                           .u32(4)
                           .block(y, by)      // file order differs from address order
                           .block(x, bx)
                           .block(past, std::vector<uint8_t>(8, 0x11))
                           .block(inside, std::vector<uint8_t>(8, 0x22))
                           .b;
    Snapshot s;
    ASSERT_TRUE(s.read(file(bytes), nullptr));

    std::vector<uint8_t> image(0x100 + data.size(), 0xC3);
    SnapshotHeap heap;
    ASSERT_TRUE(snapshot_apply(s, image.data(), image.size(), heap, nullptr));
    ASSERT_EQ(heap.block_count(), 4u);
    const uint64_t new_y = reinterpret_cast<uintptr_t>(heap.block(0));
    const uint64_t new_x = reinterpret_cast<uintptr_t>(heap.block(1));
    const uint64_t new_past = reinterpret_cast<uintptr_t>(heap.block(2));
    const uint64_t img = reinterpret_cast<uintptr_t>(image.data());
    const uint8_t* d = image.data() + 0x100;
    EXPECT_EQ(get64(d + 0), img);
    EXPECT_EQ(get64(d + 8), new_past);
    EXPECT_EQ(get64(d + 16), new_x + 24);
    EXPECT_EQ(get64(d + 24), x + 25);
    EXPECT_EQ(get64(d + 32), img + 0x1004);
    EXPECT_EQ(get64(d + 40), 0u);
    EXPECT_EQ(get64(d + 48), 17u);
    EXPECT_EQ(get64(d + 56), base - 1);
    EXPECT_EQ(get64(d + 64), new_y + 16);
    EXPECT_EQ(std::memcmp(d + 72, "\x00\x00\x00\x80\x01", 5), 0);
    EXPECT_EQ(image[0xFF], 0xC3);  // outside the data section: untouched
    // Inside the blocks, and each block followed by 16 zero bytes.
    EXPECT_EQ(get64(heap.block(1) + 0), new_y + 3);
    EXPECT_EQ(get64(heap.block(1) + 8), img + 0x10);
    EXPECT_EQ(get64(heap.block(0) + 8), new_x);
    EXPECT_EQ(heap.block(0)[16], 0x42);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(heap.block(1)[24 + i], 0) << i;
    EXPECT_EQ(heap.rebased(), 3u);   // data 0 and 32, block X's second word
    EXPECT_EQ(heap.remapped(), 5u);  // data 8, 16, 64, X's first word, Y's second
}

TEST_F(SnapshotFile, ApplyKeepsImageAndHeapWhenTheDataDoesNotFitAndAddsUpItsCounts) {
    const uint64_t base = 0x10000;
    std::vector<uint8_t> data(16, 0);
    put64(data, 0, base + 8);
    put64(data, 8, 0x900000);
    const auto first = Kosn{}.header(base, 0x100, 0x30, data).u32(1).block(0x900000, {1, 2, 3, 4, 5, 6, 7, 8}).b;
    std::vector<uint8_t> image(0x40, 0x5A);  // the data ends exactly at the image's end
    Snapshot s;
    ASSERT_TRUE(s.read(file(first, "a.kosn"), nullptr));
    SnapshotHeap heap;
    ASSERT_TRUE(snapshot_apply(s, image.data(), image.size(), heap, nullptr));
    EXPECT_EQ(heap.block_count(), 1u);
    EXPECT_EQ(heap.rebased(), 1u);
    EXPECT_EQ(heap.remapped(), 1u);

    // One byte too long for the image: nothing changes.
    const std::vector<uint8_t> before = image;
    const uint8_t* block = heap.block(0);
    Snapshot big;
    ASSERT_TRUE(big.read(file(Kosn{}.header(base, 0x100, 0x31, data).u32(0).b, "b.kosn"), nullptr));
    std::string error;
    EXPECT_FALSE(snapshot_apply(big, image.data(), image.size(), heap, &error));
    EXPECT_EQ(error, "the snapshot's .data is outside the image");
    EXPECT_EQ(image, before);
    ASSERT_EQ(heap.block_count(), 1u);
    EXPECT_EQ(heap.block(0), block);

    // A second application replaces the blocks; the counts go on.
    ASSERT_TRUE(snapshot_apply(s, image.data(), image.size(), heap, nullptr));
    EXPECT_EQ(heap.block_count(), 1u);
    EXPECT_EQ(heap.rebased(), 2u);
    EXPECT_EQ(heap.remapped(), 2u);
}

TEST_F(SnapshotFile, WriteReadsBackAndReportsAFailedWrite) {
    std::vector<uint8_t> image(0x200);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> a = {1, 2, 3}, b(70000, 9);
    const std::vector<vl::sim::SnapshotBlockRef> refs = {{a.data(), a.size()}, {b.data(), b.size()}};
    const std::string path = dir_.file("w.kosn");
    ASSERT_TRUE(vl::sim::snapshot_write(path, image.data(), 0x200, 0x40, 0x100, refs, nullptr));
    Snapshot s;
    ASSERT_TRUE(s.read(path, nullptr));
    EXPECT_EQ(s.image_base, reinterpret_cast<uintptr_t>(image.data()));
    EXPECT_EQ(s.image_size, 0x200u);
    EXPECT_EQ(s.data_rva, 0x40u);
    EXPECT_EQ(s.data, std::vector<uint8_t>(image.begin() + 0x40, image.begin() + 0x140));
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[0].address, reinterpret_cast<uintptr_t>(a.data()));
    EXPECT_EQ(s.blocks[1].bytes, b);

    std::string error;
    EXPECT_FALSE(vl::sim::snapshot_write(dir_.file("no/such/folder.kosn"), image.data(), 0x200, 0x40, 0x100, refs, &error));
    EXPECT_EQ(error, "cannot open " + dir_.file("no/such/folder.kosn"));
    // A device that takes no bytes: every write fails, and the writer says so instead of reporting success.
    if (FILE* full = std::fopen("/dev/full", "wb")) {
        std::fclose(full);
        EXPECT_FALSE(vl::sim::snapshot_write("/dev/full", image.data(), 0x200, 0x40, 0x100, refs, &error));
        EXPECT_EQ(error, "cannot write /dev/full");
    }
    EXPECT_FALSE(vl::sim::snapshot_write(path, image.data(), 0x200, 0x180, 0x100, refs, &error));
    EXPECT_EQ(error, "the snapshot's .data is outside the image");
}

// A native race written as a snapshot after frame 0 and applied to a fresh image of the same module goes on
// exactly as the race itself: same records, frame for frame.
TEST_F(SnapshotFile, ANativeRaceContinuesFromItsOwnSnapshot) {
    ScopedSeqParts parts(model_parts());
    vl::sim::set_work_dir(dir_.path());
    const std::string module = write_model_module(dir_);
    vl::sim::NativeSequence race;
    ASSERT_TRUE(race.load(module, nullptr));
    ASSERT_TRUE(race.init(vl::ConfigPlay::builtin().bytes.data(), [](auto...) {}));

    std::vector<vl::sim::SnapshotBlockRef> refs;
    for (const auto& [address, length] : race.heap().blocks())
        refs.push_back({reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), length});
    const std::string path = dir_.file("race.kosn");
    ASSERT_TRUE(vl::sim::snapshot_write(path, race.image(), static_cast<uint32_t>(race.image_size()), 0x28B000, 0x14000,
                                        refs, nullptr));

    vl::sim::DllImage image;
    ASSERT_TRUE(image.load(module, nullptr));
    Snapshot s;
    ASSERT_TRUE(s.read(path, nullptr));
    SnapshotHeap heap;
    ASSERT_TRUE(snapshot_apply(s, image.bytes(), image.size(), heap, nullptr));
    EXPECT_GT(heap.rebased() + heap.remapped(), 10u);
    vl::sim::World w;
    w.bind(image.base());

    std::vector<TraceRecord> a, b;
    auto into = [](std::vector<TraceRecord>& v) {
        return [&v](uint16_t k, uint16_t sub, uint32_t f, const uint8_t* p, uint32_t n) {
            v.push_back({k, sub, f, std::vector<uint8_t>(p, p + n)});
        };
    };
    const vl::RecordSink sink_b = into(b);
    const auto inputs = input_payloads(script_steering_sine(40, 16));
    const auto fwd = [](void* u, uint16_t k, uint16_t sub, uint32_t f, const uint8_t* p, uint32_t n) {
        (*static_cast<const vl::RecordSink*>(u))(k, sub, f, p, n);
    };
    for (uint32_t f = 1; f <= inputs.size(); ++f) {
        ASSERT_TRUE(race.exec(inputs[f - 1].data(), into(a)));
        vl::sim::seq_exec(w, inputs[f - 1].data());
        vl::sim::seq_getters(w, f, vl::sim::SeqRecord{fwd, const_cast<vl::RecordSink*>(&sink_b)}, 0, 0, nullptr);
    }
    // The race's own records without its per-frame kinds 2 and 3 (the continued side writes only the getters).
    std::vector<TraceRecord> getters;
    for (const TraceRecord& r : a)
        if (r.kind != 2 && r.kind != 3) getters.push_back(r);
    // The kind-23 counts differ by the two records not written on the continued side.
    for (TraceRecord& r : getters)
        if (r.kind == 23) {
            uint32_t c;
            std::memcpy(&c, r.payload.data() + 12, 4);
            c -= 2;
            std::memcpy(r.payload.data() + 12, &c, 4);
        }
    EXPECT_EQ(trace_diff(getters, b), "");
    // The car itself, apart from its pointers, is the same object.
    const vl::sim::Obj car_a = vl::sim::Obj(race.image()).ptr(vl::sim::rva::kPlayerCar);
    const vl::sim::Obj car_b = image.base().ptr(vl::sim::rva::kPlayerCar);
    bool in_heap = false;  // the continued race's car is its own re-created block, not the original's
    for (size_t i = 0; i < heap.block_count(); ++i) in_heap = in_heap || heap.block(i) == car_b.data();
    EXPECT_TRUE(in_heap);
    for (uint32_t off : {model_car::kParams, model_car::kEngine, model_car::kArea}) {
        car_a.set_u64(off, 0);
        car_b.set_u64(off, 0);
    }
    EXPECT_EQ(std::memcmp(car_a.data(), car_b.data(), 3624), 0);
    vl::sim::set_work_dir("");
}

}  // namespace
