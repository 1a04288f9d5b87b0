// The native race sequence's own costs, each beside a plain baseline in the same run:
// - applying a snapshot (data section and heap blocks re-created, every word tested and rebased) against
//   copying the same bytes into place;
// - one frame (Exec's steps and the getters' records, with the test model standing in for the car, course
//   and rules code) against appending records of the same kinds and sizes to a buffer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/trace.h"
#include "drive/config_play.h"
#include "fixtures/input_scripts.h"
#include "fixtures/seq_model.h"
#include "fixtures/temp_dir.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/seq_exec.h"
#include "sim/frame/seq_records.h"
#include "sim/frame/snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;

// A snapshot shaped like the module's: 0x14000 bytes of data and 200 blocks of 24 bytes to 64 KiB, with
// one word in eight a pointer into the image or a block.
vl::sim::Snapshot make_snapshot() {
    std::mt19937_64 gen(7);
    vl::sim::Snapshot s;
    s.image_base = 0x180000000ull;
    s.image_size = 0x2A0000;
    s.data_rva = 0x28B000;
    uint64_t at = 0x7F0000000000ull;
    for (int i = 0; i < 200; ++i) {
        const size_t length = i % 10 == 0 ? 0x10000 : 24 + 8 * (gen() % 400);
        s.blocks.push_back({at, std::vector<uint8_t>(length)});
        at += length + 16 + (gen() % 4) * 16;
    }
    auto fill = [&](std::vector<uint8_t>& bytes) {
        for (size_t off = 0; off + 8 <= bytes.size(); off += 8) {
            uint64_t v = gen();
            if (v % 8 == 0) {
                const auto& b = s.blocks[gen() % s.blocks.size()];
                v = b.address + gen() % (b.bytes.size() + 1);
            } else if (v % 8 == 1) {
                v = s.image_base + gen() % s.image_size;
            }
            std::memcpy(bytes.data() + off, &v, 8);
        }
    };
    s.data.resize(0x14000);
    fill(s.data);
    for (auto& b : s.blocks) fill(b.bytes);
    return s;
}

void BM_SnapshotApply(benchmark::State& state) {
    const vl::sim::Snapshot s = make_snapshot();
    std::vector<uint8_t> image(s.image_size);
    double apply_us = 0, copy_us = 0;
    size_t bytes = s.data.size();
    for (const auto& b : s.blocks) bytes += b.bytes.size();
    for (auto _ : state) {
        vl::sim::SnapshotHeap heap;
        const auto t0 = Clock::now();
        vl::sim::snapshot_apply(s, image.data(), image.size(), heap, nullptr);
        const auto t1 = Clock::now();
        std::memcpy(image.data() + s.data_rva, s.data.data(), s.data.size());
        std::vector<std::unique_ptr<uint8_t[]>> copies;
        for (const auto& b : s.blocks) {
            copies.emplace_back(new uint8_t[b.bytes.size() + 16]());
            std::memcpy(copies.back().get(), b.bytes.data(), b.bytes.size());
        }
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(copies.data());
        apply_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        copy_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["apply_us"] = apply_us / n;
    state.counters["copy_us"] = copy_us / n;
    state.counters["ratio"] = copy_us > 0 ? apply_us / copy_us : 0;
    state.SetBytesProcessed(static_cast<int64_t>(n * static_cast<double>(bytes)));
}
BENCHMARK(BM_SnapshotApply)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state) {
    vl::test::TempDir dir;
    const vl::sim::SeqParts parts = vl::test::model_parts();
    vl::test::ScopedSeqParts scoped(parts);
    vl::sim::set_work_dir(dir.path());
    vl::sim::NativeSequence seq;
    if (!seq.load(vl::test::write_model_module(dir), nullptr) ||
        !seq.init_state(vl::ConfigPlay::builtin().bytes.data())) {
        state.SkipWithError("no native race");
        return;
    }
    const auto inputs = vl::test::script_steering_sine(600, 60);
    std::vector<uint8_t> out, baseline;
    out.reserve(1 << 16);
    baseline.reserve(1 << 16);
    struct Shape {
        uint16_t kind, sub;
        uint32_t length;
    };
    std::vector<Shape> shapes;
    const vl::RecordSink sink = [&](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
        vl::trace_append(out, kind, sub, frame, p, n);
        if (shapes.size() < 64) shapes.push_back({kind, sub, n});
    };
    seq.exec(inputs[0].bytes(), sink);  // one frame for the shape of the baseline
    const std::vector<uint8_t> payload(4096, 0x5A);
    double frame_us = 0, copy_us = 0;
    size_t i = 1;
    for (auto _ : state) {
        out.clear();
        baseline.clear();
        const auto t0 = Clock::now();
        seq.exec(inputs[i++ % inputs.size()].bytes(), sink);
        const auto t1 = Clock::now();
        for (const Shape& s : shapes) vl::trace_append(baseline, s.kind, s.sub, 1, payload.data(), s.length);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(baseline.data());
        frame_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        copy_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_us"] = frame_us / n;
    state.counters["records_us"] = copy_us / n;
    state.counters["ratio"] = copy_us > 0 ? frame_us / copy_us : 0;
    vl::sim::set_work_dir("");
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
