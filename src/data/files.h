// Whole-file reads of game files: raw reads through the game-file overlay, cached loads with gzip removed,
// prefetch on the worker pool, the gzip operations, the half-float conversion and the file counters.
// Every function may be called from any thread; failures give an empty vector, never an exception.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Largest content (after gzip removal) the cache keeps, inclusive; the cache's and the kept store's budgets.
constexpr uint64_t kFileCacheMaxEntry = 25165824;
constexpr uint64_t kFileCacheBudget = 268435456;
constexpr uint64_t kPrefetchBudget = 536870912;

// Counters of the file layer; only ever increased.
extern std::atomic<uint64_t> g_files;            // files opened and read
extern std::atomic<uint64_t> g_file_bytes;       // bytes those reads returned
extern std::atomic<uint64_t> g_gunzips;          // gzip streams inflated
extern std::atomic<uint64_t> g_gz_in;            // compressed bytes in
extern std::atomic<uint64_t> g_gz_out;           // inflated bytes out
extern std::atomic<uint64_t> g_read_us;          // microseconds spent reading
extern std::atomic<uint64_t> g_gunzip_us;        // microseconds spent inflating
extern std::atomic<uint64_t> g_cache_hits;       // cache hits
extern std::atomic<uint64_t> g_cache_hit_bytes;  // bytes those hits returned

// A snapshot of the counters (each read on its own, so not one consistent instant).
struct ByteStats {
    uint64_t files = 0;
    uint64_t file_bytes = 0;
    uint64_t gunzips = 0;
    uint64_t gz_in = 0;
    uint64_t gz_out = 0;
    uint64_t cache_hits = 0;
    uint64_t cache_hit_bytes = 0;
    double read_ms = 0;
    double gunzip_ms = 0;
};
ByteStats byte_stats();

// The raw bytes of the file that game_file(path) names; empty when it cannot be opened (a breadcrumb is
// left for the first 64 such files and every 100th after), is not a regular file, is empty or reads short.
std::vector<uint8_t> read_file(const std::string& path);

// The content with gzip removed, through the cache when the path lies under the game root (course stage
// files excepted); the cache entry is checked against the file's size and modification time.
std::vector<uint8_t> load(const std::string& path);

// The kept prefetch result for the path (waiting for it when still running; handed out once), else
// gunzip_if_needed(read_file(path)).
std::vector<uint8_t> load_uncached(const std::string& path);

// Reads the files ahead into the kept store: with wait, on the pool and the calling thread before
// returning; without, as queued jobs (nothing happens when the pool has no workers). Paths cached and
// current are skipped, as are paths already kept; no new read starts while the store exceeds its budget.
void prefetch_files(const std::vector<std::string>& paths, bool wait);

// The bytes held by finished prefetches that were not yet taken.
uint64_t prefetch_kept_bytes();

// How many load_uncached calls found their path's prefetch still running and waited for it.
uint64_t prefetch_waits();

// Empties the file cache and the kept store (prefetches still running count nothing when done).
void drop_file_caches();

// Replaces the cache's and the kept store's byte budgets (tests and diagnostics); 0 restores the defaults.
void set_file_cache_budgets(uint64_t cache_budget, uint64_t kept_budget);

// Whether the cache is on for a VL_FILE_CACHE value (nothing when unset): off only for exactly "0".
bool file_cache_switch(std::optional<std::string_view> env);

// One gzip stream (default level); empty on failure or for inputs of 4 GiB and more.
std::vector<uint8_t> gzip_bytes(const uint8_t* data, size_t size);
std::vector<uint8_t> gzip_bytes(const std::vector<uint8_t>& bytes);

// Inflates gzip data (concatenated members are joined); anything not starting with the gzip magic is
// returned as it is. A damaged or truncated stream gives an empty vector and one log line.
std::vector<uint8_t> gunzip_if_needed(std::vector<uint8_t> bytes);

// gunzip_if_needed for each buffer, in parallel when there are at least 2 buffers and 64 KiB of gzip data;
// results in input order.
std::vector<std::vector<uint8_t>> gunzip_each(std::vector<std::vector<uint8_t>> buffers);
// The same on a pool of the caller's.
class WorkerPool;
std::vector<std::vector<uint8_t>> gunzip_each(std::vector<std::vector<uint8_t>> buffers, WorkerPool& pool);

// Exact IEEE 754 binary16 to binary32.
float half_to_float(uint16_t h);

}  // namespace vl
