// Game-pack figures, each against its baseline in the same run:
// - game_file per call with no pack active and with 20,000 mapped pack files, from 1 and 8 threads,
//   against copying the path text (what an unmapped lookup has to return anyway);
// - unzip_to on a deflate archive of about 200 MB (written into a temporary folder at run time) against
//   zlib inflating the same entries from memory. unzip_to also writes the files: on a slow disk the
//   writes bound it (set TMPDIR to a memory file system to see the reader's own speed).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/folders.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "data/zip.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_writer.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr int kPackFiles = 20000;

// Scans without the per-pack line on the benchmark's output.
void testing_quiet_scan() {
    std::FILE* saved = std::fopen("/dev/null", "w");
    std::fflush(stderr);
    const int fd = dup(2);
    dup2(fileno(saved), 2);
    vl::installed_game_packs(true);
    std::fflush(stderr);
    dup2(fd, 2);
    close(fd);
    std::fclose(saved);
}

// A game root and one pack of 20,000 small files, made once per run.
struct PackSetup {
    vl::test::TempDir base;
    std::string root = base.file("K4X20JPA07");
    std::vector<std::string> paths;  // game paths: every second one mapped by the pack

    PackSetup() {
        const std::string pack = base.file("packs/big");
        vl::test::write_text(pack + "/pack.json", "{\"id\": \"big\"}");
        for (int i = 0; i < kPackFiles; ++i) {
            const std::string rel = "data/dir" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".nut";
            vl::test::write_text(pack + "/" + rel, "x");
            paths.push_back(root + "/" + rel);
            paths.push_back(root + "/data/dir" + std::to_string(i % 100) + "/game_only" + std::to_string(i) + ".nut");
        }
        vl::set_game_root(root);
        vl::set_game_pack_dirs({base.file("packs")});
        testing_quiet_scan();
    }
};

// Destroyed at exit, which removes the temporary folder.
PackSetup& pack_setup() {
    static PackSetup s;
    return s;
}

void BM_GameFile(benchmark::State& state) {
    PackSetup& s = pack_setup();
    if (state.thread_index() == 0 && vl::active_game_packs().empty() != (state.range(0) == 0))
        vl::use_game_packs(state.range(0) ? std::vector<std::string>{"big"} : std::vector<std::string>{});
    const size_t n = s.paths.size();
    size_t i = static_cast<size_t>(state.thread_index()) * 7919;
    double t_lookup = 0, t_copy = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < 256; ++k) benchmark::DoNotOptimize(vl::game_file(s.paths[(i + static_cast<size_t>(k)) % n]));
        t_lookup += seconds_since(t0);
        t0 = Clock::now();
        for (int k = 0; k < 256; ++k) {
            std::string copy = s.paths[(i + static_cast<size_t>(k)) % n];
            benchmark::DoNotOptimize(copy.data());
        }
        t_copy += seconds_since(t0);
        i += 256;
        calls += 256;
    }
    state.counters["mapped_files"] = benchmark::Counter(state.range(0) ? kPackFiles : 0, benchmark::Counter::kAvgThreads);
    state.counters["ns_per_call"] = benchmark::Counter(t_lookup * 1e9 / static_cast<double>(calls), benchmark::Counter::kAvgThreads);
    state.counters["copy_ns"] = benchmark::Counter(t_copy * 1e9 / static_cast<double>(calls), benchmark::Counter::kAvgThreads);
    state.counters["call/copy"] = benchmark::Counter(t_lookup / t_copy, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_GameFile)->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

// Compressible content: runs of patterned bytes mixed with noise (about 2:1 under deflate).
std::string content_piece(std::mt19937& rng, size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i / 64) % 3 ? (i * 7) & 0x3F : rng() & 0xFF);
    return s;
}

struct ZipSetup {
    vl::test::TempDir dir;
    std::string zip = dir.file("big.zip");
    std::vector<std::string> compressed;  // the raw deflate data of each entry, for the baseline
    std::vector<size_t> sizes;
    uint64_t archive_bytes = 0, content_bytes = 0;

    ZipSetup() {
        std::FILE* f = std::fopen(zip.c_str(), "wb");
        vl::test::ZipWriter w(f);
        std::mt19937 rng(7);
        constexpr size_t kEntry = 8 << 20, kPiece = 1 << 20;
        for (int e = 0; w_bytes(f) < (200u << 20); ++e) {
            size_t left = kEntry;
            w.add_streamed("data/entry" + std::to_string(e) + ".bin", [&] {
                if (left == 0) return std::string();
                left -= kPiece;
                return content_piece(rng, kPiece);
            }, 1);
            sizes.push_back(kEntry);
            content_bytes += kEntry;
        }
        w.finish();
        std::fclose(f);
        archive_bytes = fs::file_size(zip);
        // Read each entry's compressed bytes back for the baseline (local header: 30 bytes + name).
        std::string all = *vl::test::read_text(zip);
        size_t at = 0;
        for (size_t e = 0; e < sizes.size(); ++e) {
            const size_t name_len = static_cast<uint8_t>(all[at + 26]) | static_cast<uint8_t>(all[at + 27]) << 8;
            const size_t data_at = at + 30 + name_len;
            const size_t next = all.find(std::string("PK\x07\x08", 4), data_at);
            compressed.push_back(all.substr(data_at, next - data_at));
            at = next + 16;
        }
    }
    static uint64_t w_bytes(std::FILE* f) { return static_cast<uint64_t>(std::ftell(f)); }
};

double zlib_inflate_all(const ZipSetup& s) {
    std::vector<uint8_t> out(1 << 20);
    const auto t0 = Clock::now();
    for (const std::string& c : s.compressed) {
        z_stream zs{};
        inflateInit2(&zs, -15);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(c.data()));
        zs.avail_in = static_cast<uInt>(c.size());
        int r;
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            r = inflate(&zs, Z_NO_FLUSH);
            benchmark::DoNotOptimize(out.data());
        } while (r == Z_OK);
        inflateEnd(&zs);
    }
    return seconds_since(t0);
}

void BM_UnzipTo(benchmark::State& state) {
    static ZipSetup setup;  // destroyed at exit, which removes the temporary folder
    ZipSetup* s = &setup;
    double t_ours = 0, t_zlib = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string target = s->dir.file("out" + std::to_string(run++));
        auto t0 = Clock::now();
        std::string error;
        if (!vl::unzip_to(s->zip, target, &error)) state.SkipWithError(error.c_str());
        t_ours += seconds_since(t0);
        t_zlib += zlib_inflate_all(*s);
        std::error_code ec;
        fs::remove_all(target, ec);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["archive_MB"] = static_cast<double>(s->archive_bytes) / 1e6;
    state.counters["content_MB"] = static_cast<double>(s->content_bytes) / 1e6;
    state.counters["unzip_MB/s"] = static_cast<double>(s->content_bytes) / 1e6 / (t_ours / n);
    state.counters["zlib_MB/s"] = static_cast<double>(s->content_bytes) / 1e6 / (t_zlib / n);
    state.counters["unzip/zlib"] = t_zlib / t_ours;
}
BENCHMARK(BM_UnzipTo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
