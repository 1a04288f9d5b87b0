/*
 * Turns a phantom run into its file bytes and back. run_bytes lays out header, stamps and coded
 * records, and run_write puts them on disk; run_read checks the sizes before it decodes and the
 * byte sum afterwards. run_segments supplies the stamp count for a run without stamps, and a run
 * that is read back must have as many stamps as it counts. Reading does not restore the segments
 * themselves: they have to be rebuilt from the records.
 */
#include "sim/files/phantom_file.h"

#include <cstdio>
#include <cstring>

#include "sim/files/trail_file.h"
#include "sim/files/work_files.h"

namespace vl::sim {

namespace {

// Six 32-bit words: magic, merges, power, handling, stamp count, record count.
constexpr size_t kHeader = 24;

bool boundary(const PhantomRun& run, size_t k) {
    const Obj a = run.record(k), b = run.record(k + 1);
    return a.u32(run_f::kArea) != b.u32(run_f::kArea) || a.i32(run_f::kSection) != b.i32(run_f::kSection);
}

uint32_t word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool run_fail(PhantomRun& run) {
    run.merges = 0;
    run.power = 0;
    run.handling = 0;
    run.records.clear();
    run.stamps.clear();
    return false;
}

}  // namespace

int32_t run_segments(const PhantomRun& run) {
    const size_t n = run.count();
    if (n < 4) return 1;
    int32_t s = 1;
    // With 5 records the pairs (1,2) and (2,3) are compared; a change between 0 and 1 or between 3
    // and 4 opens no segment.
    for (size_t k = 1; k + 3 <= n; ++k) s += boundary(run, k) ? 1 : 0;
    return s;
}

std::vector<uint8_t> run_bytes(const PhantomRun& run) {
    const size_t n = run.count();
    if (n < 3) return {};
    std::vector<uint64_t> stamps = run.stamps;
    if (stamps.empty()) stamps.assign(static_cast<size_t>(run_segments(run)), 0);
    std::vector<uint8_t> out;
    put_u32(out, run.magic);
    put_u32(out, run.merges);
    put_u32(out, static_cast<uint32_t>(run.power));
    put_u32(out, static_cast<uint32_t>(run.handling));
    put_u32(out, static_cast<uint32_t>(stamps.size()));
    put_u32(out, static_cast<uint32_t>(n));
    for (const uint64_t s : stamps) {
        put_u32(out, static_cast<uint32_t>(s));
        put_u32(out, static_cast<uint32_t>(s >> 32));
    }
    const std::vector<uint8_t> block = code_records(run.records.data(), n, run_f::kSize);
    out.insert(out.end(), block.begin(), block.end());
    put_u32(out, static_cast<uint32_t>(byte_sum(out.data(), out.size())));
    return out;
}

bool run_write(const PhantomRun& run, const char* path) {
    const std::vector<uint8_t> bytes = run_bytes(run);
    if (bytes.empty()) return false;
    FILE* f = work_fopen(path, "wb");
    if (!f) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as a failure because
    // buffered bytes may be lost.
    return std::fclose(f) == 0 && whole;
}

bool run_read(PhantomRun& run, const char* path) {
    run.records.clear();
    run.segment_count = 0;
    std::vector<uint8_t> b;
    if (!read_work_file(path, b)) {
        // The second open tells a missing file, which leaves the old stamps and header fields in
        // place, from one that exists but could not be read.
        FILE* f = work_fopen(path, "rb");
        if (!f) return true;
        std::fclose(f);
        return run_fail(run);
    }
    run.stamps.clear();
    if (b.size() >= 4) run.magic = word(b.data());
    if (b.size() < kHeader || run.magic != kRunMagic) return run_fail(run);
    const uint32_t S = word(b.data() + 16), R = word(b.data() + 20);
    // Both counts are bounded by the bytes that follow before anything is made of them.
    const uint64_t stamp_bytes = uint64_t{S} * 8, record_bytes = uint64_t{R} * run_f::kSize;
    // The size check above keeps the subtraction from wrapping. Two stamps and three records need
    // 16 + 180 + 4 = 200 bytes after the header; surplus bytes are accepted.
    if (stamp_bytes + record_bytes + 4 > b.size() - kHeader) return run_fail(run);
    run.merges = word(b.data() + 4);
    run.power = static_cast<int32_t>(word(b.data() + 8));
    run.handling = static_cast<int32_t>(word(b.data() + 12));
    size_t at = kHeader;
    run.stamps.resize(S);
    for (uint32_t i = 0; i < S; ++i, at += 8) std::memcpy(&run.stamps[i], b.data() + at, 8);
    run.records.resize(static_cast<size_t>(record_bytes));
    decode_records(b.data() + at, R, run_f::kSize, run.records.data());
    at += static_cast<size_t>(record_bytes);
    const uint64_t sum = byte_sum(b.data(), at);
    // The sum covers the coded bytes, so a mismatch throws away records that were already decoded.
    if (uint64_t{word(b.data() + at)} != sum) return run_fail(run);
    run.segment_count = run_segments(run);
    return run.segment_count == static_cast<int32_t>(S);
}

}  // namespace vl::sim
