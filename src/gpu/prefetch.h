// Texture and model files read and prepared ahead on the worker pool, kept in two process-wide caches keyed
// by path until a loader takes them (TextureLib::add_file, load_draw_items, take_prepared_nut), and during
// a race's loading the pre-make period, in which prepared results become GPU objects ahead of need within
// a time budget per step. Each cache keeps at most 512 MiB of finished results and forgets the oldest
// request beyond that, except for records asked for during the pre-make period.
//
// Threads: the prefetch calls, takes and pre-make calls run on the render thread; the jobs on workers. A
// cache mutex and a record mutex are never held together, and neither are the two cache mutexes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/draw_items.h"
#include "gpu/texture.h"

namespace vl {

constexpr uint64_t kGpuCacheBudget = 0x20000000;  // bytes of finished results per cache

// One NUT file's record.
struct KeptNut {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;     // the job stored its result
    bool claimed = false;  // a job started on it, or a taker claimed it before any job started
    std::shared_ptr<PreparedNut> prepared;
    uint64_t seq = 0;      // request number (first 1)
    uint64_t bytes = 0;    // charged to the cache (0 until done, and after it was taken)
    bool premake = false;  // asked for during the pre-make period
    std::vector<GpuTexture> premade;  // made ahead: entry i for the prepared texture i
};

// One model file's record.
struct KeptItems {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool claimed = false;
    PreparedFile prepared;
    uint64_t seq = 0;
    uint64_t bytes = 0;
    bool premake = false;
    bool premade = false;  // the two buffers were made ahead
    gfx::Buffer vertex_buffer, index_buffer;
};

// Queue a job per path not yet in the cache (nothing at all when the pool has no workers; no new job while
// the cache holds more than its budget).
void prefetch_textures(const std::vector<std::string>& paths);
void prefetch_draw_items(const std::vector<std::string>& paths, const DrawItemFilter& filter);

// Takes the path's record out of its cache: null when absent; when its job has started, waits for it and
// returns the record; when no job has started, claims it (the job then does nothing) and returns null, so
// that the caller loads the file itself.
std::shared_ptr<KeptNut> take_kept_nut(const std::string& path);
std::shared_ptr<KeptItems> take_kept_items(const std::string& path);

// take_kept_nut for a taker that makes its own textures: anything made ahead is destroyed first.
std::shared_ptr<PreparedNut> take_prepared_nut(const std::string& path);

void gpu_premake_begin();
void gpu_premake_stop();
// Makes GPU objects ahead for about budget_ms (the time is checked before every texture and every buffer
// pair) and returns how many it made; `more` tells whether anything remains to be made or prepared.
unsigned gpu_premake_step(double budget_ms, bool* more);
// Ends the pre-make period and destroys what was made ahead and not taken; the number destroyed.
unsigned gpu_premake_release();

// For tests and diagnostics: each cache's budget (0 restores the default), the bytes each holds, whether
// a path is in a cache, and emptying both caches (destroying whatever was made ahead).
void set_gpu_cache_budget(uint64_t bytes);
uint64_t gpu_nut_cache_bytes();
uint64_t gpu_items_cache_bytes();
bool gpu_nut_cached(const std::string& path);
bool gpu_items_cached(const std::string& path);
void gpu_drop_prefetched();
// Called on the worker by every job that has claimed its record, before it reads the file (null: none).
void set_prefetch_job_hook(void (*hook)(const std::string& path));

}  // namespace vl
