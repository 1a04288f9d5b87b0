/*
 * Keeps movie reads in a cache by path and has worker jobs carry them out ahead of need.
 * Announcing adds an entry and queues its job; the job claims the entry, reads without holding a
 * lock, then stores the result and wakes a waiting taker. Taking removes the entry first, and the
 * claimed flag settles whether the job or the taker's side does the reading.
 */
#include "ui/ui_prefetch.h"

#include <atomic>
#include <chrono>
#include <map>

#include "data/workers.h"
#include "platform/gfx.h"

namespace vl {

namespace {

std::mutex g_cache_mutex;
std::map<std::string, std::shared_ptr<KeptLmd>> g_cache;
std::atomic<LmdWaitSink> g_wait_sink{nullptr};

void read_job(const std::string& path, const std::shared_ptr<KeptLmd>& entry, const void* device) {
    {
        std::lock_guard<std::mutex> lock(g_cache_mutex);
        auto it = g_cache.find(path);
        // The path may have been dropped and announced again, so the entry itself has to match,
        // not just its path.
        if (it == g_cache.end() || it->second != entry) return;  // taken or dropped before we started
    }
    {
        std::lock_guard<std::mutex> lock(entry->m);
        // A taker can claim the entry between the two locks.
        if (entry->claimed) return;
        entry->claimed = true;
    }
    auto result = std::make_unique<PreparedLmd>();
    result->ok = lmd_load(path, result->model, result->error);
    if (result->ok && !result->model.atlases.empty() && !result->model.nut_path.empty())
        result->nut = prepare_nut(result->model.nut_path, device);
    {
        std::lock_guard<std::mutex> lock(entry->m);
        entry->result = std::move(result);
        entry->done = true;
    }
    entry->cv.notify_all();
}

}  // namespace

void prefetch_lmds(const std::vector<std::string>& paths) {
    if (worker_count() == 0) return;
    const void* device = gfx::native_device();
    for (const std::string& path : paths) {
        auto entry = std::make_shared<KeptLmd>();
        {
            std::lock_guard<std::mutex> lock(g_cache_mutex);
            // A path already cached, or listed twice, keeps its first entry and gets no second
            // job.
            if (!g_cache.emplace(path, entry).second) continue;
        }
        run_async([path, entry, device] { read_job(path, entry, device); });
    }
}

void keep_prefetched_lmds(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    for (auto it = g_cache.begin(); it != g_cache.end();) {
        bool keep = false;
        for (const std::string& p : paths) keep = keep || p == it->first;
        it = keep ? std::next(it) : g_cache.erase(it);
    }
}

std::unique_ptr<PreparedLmd> take_prefetched_lmd(const std::string& path) {
    std::shared_ptr<KeptLmd> entry;
    {
        std::lock_guard<std::mutex> lock(g_cache_mutex);
        auto it = g_cache.find(path);
        if (it == g_cache.end()) return nullptr;
        entry = it->second;
        // The local shared pointer keeps the entry alive through the wait below.
        g_cache.erase(it);
    }
    const LmdWaitSink sink = g_wait_sink.load();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<PreparedLmd> out;
    {
        std::unique_lock<std::mutex> lock(entry->m);
        if (entry->claimed) {
            // Returns at once when the job has already finished, because done is checked before
            // sleeping.
            entry->cv.wait(lock, [&] { return entry->done; });
            out = std::move(entry->result);
        } else {
            entry->claimed = true;  // a job that has not started will not read it now
        }
    }
    // Called with no lock held, and also for an unstarted job, where the time is close to zero.
    if (sink)
        sink("loader/lmd wait",
             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return out;
}

std::shared_ptr<KeptLmd> prefetched_lmd(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    auto it = g_cache.find(path);
    return it == g_cache.end() ? nullptr : it->second;
}

void set_lmd_wait_sink(LmdWaitSink sink) { g_wait_sink.store(sink); }

}  // namespace vl
