// File layer figures, each against its baseline in the same run:
// - load of a cached file and of an uncached file against a plain read() (and a copy of the content);
// - gunzip_each of 64 members of 256 KiB with 0 (caller only), 1, 2, 4 and all pool workers against a
//   single-threaded zlib loop;
// - parallel_for cost per index with a trivial body, against a plain loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/files.h"
#include "data/folders.h"
#include "data/workers.h"
#include "fixtures/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

template <class F>
double time_us(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Content that compresses about as well as model and texture data (a few to one).
Bytes sample_content(size_t size, unsigned seed) {
    Bytes b(size);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i % 251 < 128) ? (i * 3) & 0xFF : rng() & 0x1F);
    return b;
}

// Each timed operation allocates its result and frees it at once, so that none of them is favoured by
// the allocator reusing memory another one freed.
size_t plain_read(const std::string& path) {
    std::unique_ptr<uint8_t[]> buf;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    ::fstat(fd, &st);
    const size_t n = static_cast<size_t>(st.st_size);
    buf.reset(new uint8_t[n]);
    const ssize_t got = ::read(fd, buf.get(), n);
    benchmark::DoNotOptimize(buf.get());
    ::close(fd);
    return static_cast<size_t>(got);
}

void BM_LoadAgainstRead(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    vl::test::TempDir root, outside;
    vl::set_game_root(root.path());
    const Bytes content = sample_content(size, 1);
    const std::string text(content.begin(), content.end());
    const std::string cached = root.file("data/cached.bin"), uncached = outside.file("uncached.bin");
    vl::test::write_text(cached, text);
    vl::test::write_text(uncached, text);
    vl::drop_file_caches();
    benchmark::DoNotOptimize(vl::load(cached));
    double t_read = 0, t_hit = 0, t_miss = 0, t_copy = 0;
    for (auto _ : state) {
        t_read += time_us([&] { benchmark::DoNotOptimize(plain_read(uncached)); });
        t_hit += time_us([&] { benchmark::DoNotOptimize(vl::load(cached)); });
        t_miss += time_us([&] { benchmark::DoNotOptimize(vl::load(uncached)); });
        t_copy += time_us([&] {
            Bytes copy(content);
            benchmark::DoNotOptimize(copy.data());
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_us"] = t_read / n;
    state.counters["hit_us"] = t_hit / n;
    state.counters["miss_us"] = t_miss / n;
    state.counters["copy_us"] = t_copy / n;
    state.counters["hit/read"] = t_hit / t_read;
    state.counters["hit/copy"] = t_hit / t_copy;
    state.counters["miss/read"] = t_miss / t_read;
    vl::drop_file_caches();
    vl::set_game_root("");
}
BENCHMARK(BM_LoadAgainstRead)->Arg(4 << 10)->Arg(256 << 10)->Arg(4 << 20)->Arg(24 << 20)->Unit(benchmark::kMicrosecond);

constexpr int kMembers = 64;
constexpr size_t kMemberSize = 256 << 10;

const std::vector<Bytes>& gzip_members() {
    static const std::vector<Bytes> members = [] {
        std::vector<Bytes> m;
        for (int i = 0; i < kMembers; ++i) m.push_back(vl::gzip_bytes(sample_content(kMemberSize, 100 + i)));
        return m;
    }();
    return members;
}

// The baseline: zlib inflating each member into a buffer of the known size, one after another.
double zlib_loop_us(const std::vector<Bytes>& in) {
    return time_us([&] {
        for (const Bytes& gz : in) {
            Bytes out(kMemberSize);
            z_stream zs{};
            inflateInit2(&zs, 31);
            zs.next_in = const_cast<Bytef*>(gz.data());
            zs.avail_in = static_cast<uInt>(gz.size());
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            inflate(&zs, Z_FINISH);
            inflateEnd(&zs);
            benchmark::DoNotOptimize(out.data());
        }
    });
}

void BM_GunzipEach(benchmark::State& state) {
    const int workers = state.range(0) < 0 ? vl::wanted_worker_count(nullptr, std::thread::hardware_concurrency())
                                           : static_cast<int>(state.range(0));
    vl::WorkerPool pool(workers);
    const std::vector<Bytes>& members = gzip_members();
    double t_zlib = 0, t_ours = 0;
    for (auto _ : state) {
        std::vector<Bytes> in = members;  // copied outside the timed parts
        t_zlib += zlib_loop_us(members);
        t_ours += time_us([&] { benchmark::DoNotOptimize(vl::gunzip_each(std::move(in), pool)); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pool_workers"] = pool.workers();
    state.counters["zlib_loop_ms"] = t_zlib / n / 1000;
    state.counters["gunzip_each_ms"] = t_ours / n / 1000;
    state.counters["speedup"] = t_zlib / t_ours;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMembers * static_cast<int64_t>(kMemberSize));
}
BENCHMARK(BM_GunzipEach)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParallelForPerIndex(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<std::atomic<uint32_t>> sink(n);
    const std::function<void(size_t)> body = [&](size_t i) { sink[i].store(static_cast<uint32_t>(i), std::memory_order_relaxed); };
    vl::worker_count();  // the pool exists before timing
    double t_pool = 0, t_loop = 0;
    for (auto _ : state) {
        t_pool += time_us([&] { vl::parallel_for(n, body); });
        t_loop += time_us([&] {
            for (size_t i = 0; i < n; ++i) body(i);
        });
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(n);
    state.counters["workers"] = vl::worker_count();
    state.counters["ns_per_index"] = t_pool * 1000 / calls;
    state.counters["loop_ns_per_index"] = t_loop * 1000 / calls;
    state.counters["call_us"] = t_pool / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParallelForPerIndex)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
