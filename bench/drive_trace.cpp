// Trace stream throughput against a plain buffered copy of the same bytes, timed side by side in each
// iteration: the writer against stdio writing each record's bytes through a buffer of the writer's size;
// the file and pipe readers against reading the same bytes through a buffer of the reader's size into
// memory. The counter "ratio" is our throughput over the copy's (1.0 = as fast as copying the bytes).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/trace_io.h"
#include "fixtures/input_scripts.h"
#include "fixtures/trace_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ten seconds of a race as the logic writes it: kind 3 and every getter each frame, rivals and traffic
// shown, a few optional records (about 12 KiB a frame).
const std::vector<vl::test::TraceRecord>& race() {
    static const auto records = [] {
        std::vector<vl::test::TraceRecord> out;
        const auto inputs = vl::test::input_payloads(vl::test::script_steering_sine(600, 120));
        for (uint32_t f = 0; f <= 600; ++f) {
            vl::test::FrameSpec s;
            s.frame = f;
            s.first = f ? inputs[f - 1] : std::vector<uint8_t>(1128, 1);
            s.my_car = true;
            s.rivals_true = 0xE;
            s.se_rivals_true = 0x6;
            s.se_others_true = 0xF0;
            s.answered = {37, 40};
            auto fr = vl::test::frame_records(s);
            out.insert(out.end(), fr.begin(), fr.end());
        }
        return out;
    }();
    return records;
}
const std::vector<uint8_t>& race_bytes() {
    static const auto bytes = vl::test::trace_bytes(race());
    return bytes;
}

std::string temp_path(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(::getpid());
}

void report(benchmark::State& state, double ours, double copy, size_t bytes) {
    const double mb = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MB/s"] = mb / ours;
    state.counters["copy_MB/s"] = mb / copy;
    state.counters["ratio"] = copy / ours;
}

// Record by record into /dev/null: the writer's own cost against stdio copying each record's bytes.
void BM_TraceWrite(benchmark::State& state) {
    const auto& records = race();
    const auto& bytes = race_bytes();
    double ours = 0, copy = 0;
    std::vector<char> vbuf(vl::TraceWriter::kBufferBytes);
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            vl::TraceWriter w(::open("/dev/null", O_WRONLY | O_CLOEXEC), true);
            w.header();
            for (const auto& r : records)
                w.record(r.kind, r.sub, r.frame, r.payload.data(), static_cast<uint32_t>(r.payload.size()));
            benchmark::DoNotOptimize(w.close());
        }
        auto t1 = Clock::now();
        {
            std::FILE* f = std::fopen("/dev/null", "wb");
            std::setvbuf(f, vbuf.data(), _IOFBF, vbuf.size());
            size_t at = 8;
            std::fwrite(bytes.data(), 1, 8, f);
            for (const auto& r : records) {  // the same pieces: each record's header and payload
                std::fwrite(bytes.data() + at, 1, 12, f);
                std::fwrite(bytes.data() + at + 12, 1, r.payload.size(), f);
                at += 12 + r.payload.size();
            }
            std::fclose(f);
        }
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    report(state, ours, copy, bytes.size());
}
BENCHMARK(BM_TraceWrite)->Unit(benchmark::kMillisecond);

// A trace log file (in the page cache) read record by record against copying it into memory.
void BM_TraceReadFile(benchmark::State& state) {
    const std::string path = temp_path("vl-bench-trace-");
    vl::test::write_bytes(path, race_bytes());
    std::vector<uint8_t> chunk(vl::TraceReader::kBufferBytes);
    std::vector<uint8_t> copy_to(race_bytes().size());
    double ours = 0, copy = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        uint64_t sum = 0;
        {
            vl::TraceReader in;
            in.open_file(path);
            in.read_header();
            vl::RecordView r;
            while (in.next(r) == vl::TraceReader::Next::record) sum += r.header.length ^ reinterpret_cast<uintptr_t>(r.payload);
        }
        auto t1 = Clock::now();
        {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            std::setvbuf(f, nullptr, _IONBF, 0);
            size_t n, at = 0;
            while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
                std::memcpy(copy_to.data() + at, chunk.data(), n);
                at += n;
            }
            std::fclose(f);
            sum += copy_to[at - 1];
        }
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(sum);
        ours += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    std::remove(path.c_str());
    report(state, ours, copy, race_bytes().size());
}
BENCHMARK(BM_TraceReadFile)->Unit(benchmark::kMillisecond);

// A live stream through a pipe, frame by frame, against copying the same bytes out of a pipe into memory.
void BM_TraceReadPipe(benchmark::State& state) {
    const auto& bytes = race_bytes();
    std::vector<uint8_t> chunk(vl::TraceReader::kBufferBytes);
    std::vector<uint8_t> copy_to(bytes.size());
    auto feed = [&](int fd) {
        std::thread([fd, &bytes] {
            size_t at = 0;
            while (at < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at));
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            ::close(fd);
        }).detach();
    };
    double ours = 0, copy = 0;
    for (auto _ : state) {
        int p[2];
        if (::pipe(p) != 0) return;
        auto t0 = Clock::now();
        feed(p[1]);
        uint64_t sum = 0;
        {
            vl::TraceReader in(p[0], vl::TraceReader::Mode::live);
            in.read_header();
            auto sink = [&](uint16_t, uint16_t, uint32_t, const uint8_t* pl, uint32_t n) { sum += n ^ reinterpret_cast<uintptr_t>(pl); };
            while (in.read_frame(sink) == vl::TraceReader::Frame::complete) {
            }
        }
        ::close(p[0]);
        auto t1 = Clock::now();
        if (::pipe(p) != 0) return;
        feed(p[1]);
        ssize_t n;
        size_t at = 0;
        while ((n = ::read(p[0], chunk.data(), chunk.size())) > 0) {
            std::memcpy(copy_to.data() + at, chunk.data(), static_cast<size_t>(n));
            at += static_cast<size_t>(n);
        }
        sum += copy_to[at - 1];
        ::close(p[0]);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(sum);
        ours += std::chrono::duration<double>(t1 - t0).count();
        copy += std::chrono::duration<double>(t2 - t1).count();
    }
    report(state, ours, copy, bytes.size());
}
BENCHMARK(BM_TraceReadPipe)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
