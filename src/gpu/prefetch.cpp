/*
 * Prepares files on workers and hands the results to the render thread through records shared by a
 * cache, a job and a taker. admit inserts a record for which run_job is queued; the job claims it,
 * stores the result, wakes waiters and then charges its bytes, which may trigger evict. take
 * removes the record and either waits for the job or claims the record itself. gpu_premake_step
 * turns finished pre-make records into GPU objects, and gpu_premake_release undoes what no taker
 * picked up. The texture and model caches use one budget value but count their bytes separately.
 */
#include "gpu/prefetch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>

#include "data/files.h"
#include "data/workers.h"
#include "gpu/arena.h"
#include "platform/gpu_glue.h"

namespace vl {

namespace {

// The mutex guards the map, both counters and also the `bytes` and `premake` fields of the records
// in the map. `bytes` is the sum of those records' charges, so whoever removes a record must
// subtract its charge under the same lock.
template <typename Rec>
struct Cache {
    std::mutex m;
    std::map<std::string, std::shared_ptr<Rec>> map;
    uint64_t bytes = 0;
    uint64_t seq = 0;
};

// Never destroyed: a job still running at process exit may account into them.
Cache<KeptNut>& nuts() {
    static auto* c = new Cache<KeptNut>;
    return *c;
}
Cache<KeptItems>& items() {
    static auto* c = new Cache<KeptItems>;
    return *c;
}

// Atomic because workers read the budget and the hook without a common lock.
std::atomic<bool> g_premake{false};
std::atomic<uint64_t> g_budget{kGpuCacheBudget};
std::atomic<void (*)(const std::string&)> g_job_hook{nullptr};

// Drops the oldest finished records that are not protected by the pre-make period while the cache holds
// more than its budget. Under the cache's mutex.
template <typename Rec>
void evict(Cache<Rec>& c) {
    const uint64_t budget = g_budget.load();
    while (c.bytes > budget) {
        auto oldest = c.map.end();
        // The map is ordered by path, so finding the lowest request number takes a full scan.
        // Records with no charge are passed over, since dropping them would free nothing from the
        // count. With a budget of 100 and charges of 60 (seq 1) and 50 (seq 2), the total of 110
        // drops seq 1 and leaves 50.
        for (auto it = c.map.begin(); it != c.map.end(); ++it) {
            const Rec& r = *it->second;
            if (r.bytes != 0 && !r.premake && (oldest == c.map.end() || r.seq < oldest->second->seq)) oldest = it;
        }
        // What remains is protected or uncharged, so the cache may stay over its budget.
        if (oldest == c.map.end()) return;
        c.bytes -= oldest->second->bytes;
        oldest->second->bytes = 0;
        c.map.erase(oldest);
    }
}

// A job: claims the record (unless a taker did), computes the result, hands it over and wakes the takers,
// then charges the cache when the record is still the path's.
template <typename Rec, typename Result>
void run_job(Cache<Rec>& c, const std::string& path, const std::shared_ptr<Rec>& rec,
             const std::function<Result()>& compute, uint64_t (*size_of)(const Result&)) {
    {
        // The test and the set happen under one lock, so exactly one of job and taker wins the
        // record.
        std::lock_guard<std::mutex> lock(rec->m);
        if (rec->claimed) return;
        rec->claimed = true;
    }
    // Called with no lock held, so a hook that blocks does not hold up the cache.
    if (auto hook = g_job_hook.load()) hook(path);
    Result result;
    try {
        result = compute();
    } catch (...) {
        result = Result{};  // out of memory: an empty result, so that a waiting taker is not left hanging
    }
    // Measured before the result is moved into the record, which would leave it emptied.
    const uint64_t bytes = size_of(result);
    {
        std::lock_guard<std::mutex> lock(rec->m);
        rec->prepared = std::move(result);
        rec->done = true;
    }
    // Takers are woken before the cache mutex is requested, so they do not wait for the
    // accounting.
    rec->cv.notify_all();
    std::lock_guard<std::mutex> lock(c.m);
    const auto it = c.map.find(path);
    // A taker may have removed the record meanwhile, and the path may even have been requested
    // again under a new record. Comparing the pointers keeps this job from charging its bytes to
    // that other record.
    if (it == c.map.end() || it->second != rec) return;
    rec->bytes = bytes;
    c.bytes += bytes;
    evict(c);
}

// Creates records for the paths that need a job and returns them in the order given. A path listed
// twice gets one record, because the second pass finds the first in the map. The budget test sees
// finished results only, so a batch admitted below the budget may exceed it once its jobs finish.
template <typename Rec>
std::vector<std::pair<std::string, std::shared_ptr<Rec>>> admit(Cache<Rec>& c, const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, std::shared_ptr<Rec>>> out;
    std::lock_guard<std::mutex> lock(c.m);
    for (const std::string& path : paths) {
        if (c.map.count(path) || c.bytes > g_budget.load()) continue;
        auto rec = std::make_shared<Rec>();
        rec->seq = ++c.seq;
        rec->premake = g_premake.load();
        c.map.emplace(path, rec);
        out.emplace_back(path, std::move(rec));
    }
    return out;
}

// Removing the record first means that a path can be taken once, and that a job finishing later
// finds it gone and charges nothing. The cache mutex is released before the wait, so other jobs
// can still do their accounting.
template <typename Rec>
std::shared_ptr<Rec> take(Cache<Rec>& c, const std::string& path) {
    std::shared_ptr<Rec> rec;
    {
        std::lock_guard<std::mutex> lock(c.m);
        const auto it = c.map.find(path);
        if (it == c.map.end()) return nullptr;
        rec = it->second;
        c.bytes -= rec->bytes;
        rec->bytes = 0;
        c.map.erase(it);
    }
    std::unique_lock<std::mutex> lock(rec->m);
    if (!rec->claimed) {
        rec->claimed = true;  // the queued job will find it claimed and do nothing
        return nullptr;
    }
    // The predicate also covers a job that finished before this call, which returns at once. A job
    // whose computation threw sets `done` too, so the record can come back with an empty result.
    rec->cv.wait(lock, [&] { return rec->done; });
    return rec;
}

// Reading the flag under the record's mutex also makes the stored result visible to the caller.
// The job does not write `prepared` again after that, so it can then be read without the lock.
template <typename Rec>
bool is_done(Rec& rec) {
    std::lock_guard<std::mutex> lock(rec.m);
    return rec.done;
}

// Copies the shared pointers under the lock, so the slow GPU work can run without it while jobs go
// on changing the cache. Sorting by request number replaces the map's path order.
template <typename Rec>
std::vector<std::shared_ptr<Rec>> premake_records(Cache<Rec>& c) {
    std::vector<std::shared_ptr<Rec>> out;
    {
        std::lock_guard<std::mutex> lock(c.m);
        for (const auto& [path, rec] : c.map)
            if (rec->premake) out.push_back(rec);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->seq < b->seq; });
    return out;
}

// Counts textures that have an image; the empty placeholders left for unusable textures are not
// counted.
unsigned destroy_premade(KeptNut& rec) {
    unsigned n = 0;
    for (const GpuTexture& t : rec.premade) {
        if (t.image.id != 0) ++n;
        destroy_texture(t);
    }
    rec.premade.clear();
    return n;
}

uint64_t nut_bytes(const std::shared_ptr<PreparedNut>& p) { return p ? p->bytes() : 0; }

// The blobs and their native copies are both kept, so both count: 1000 vertex bytes and 200 index
// bytes with native copies make 2400, before skin vertices and bones.
uint64_t file_bytes(const PreparedFile& f) {
    uint64_t n = f.vertex_bytes.size() + f.index_bytes.size() + f.native_vertex.size + f.native_index.size;
    for (const PreparedItem& it : f.items) n += it.item.skin_vertices.size() * sizeof(Vertex) + it.item.bones.size();
    return n;
}

// The buffer is released when the last copy of the handle goes away. On failure the returned
// handle is null.
NativeBuffer native_buffer(const void* device, const std::vector<uint8_t>& bytes) {
    NativeBuffer b;
    void* h = vl_mtl_new_buffer(device, bytes.data(), bytes.size());
    if (!h) return b;
    b.handle = std::shared_ptr<const void>(h, [](const void* p) { vl_mtl_release_buffer(p); });
    b.size = bytes.size();
    return b;
}

PreparedFile prepare_model_file(const std::string& path, const DrawItemFilter& filter, const void* device) {
    const std::vector<uint8_t> bytes = load(path);
    PreparedFile f = prepare_items(bytes, filter);
    if (device && !f.items.empty()) {
        // The blobs stay: they are the render thread's way when the native buffers cannot be taken over.
        NativeBuffer v = native_buffer(device, f.vertex_bytes), i = native_buffer(device, f.index_bytes);
        // Both buffers or neither: if one could not be made, the other is released as this block
        // ends.
        if (v.handle && i.handle) {
            f.native_vertex = std::move(v);
            f.native_index = std::move(i);
        }
    }
    return f;
}

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

void prefetch_textures(const std::vector<std::string>& paths) {
    if (worker_count() == 0) return;
    const void* device = gfx::native_device();
    for (auto& [path, rec] : admit(nuts(), paths)) {
        // The job keeps its own copies of the path and the shared pointer, because the list from
        // admit is gone once the loop ends. The shared pointer also keeps the record alive if it
        // is taken or dropped while the job runs.
        run_async([path = path, rec = rec, device] {
            run_job<KeptNut, std::shared_ptr<PreparedNut>>(
                nuts(), path, rec, [&] { return prepare_nut(path, device); }, nut_bytes);
        });
    }
}

void prefetch_draw_items(const std::vector<std::string>& paths, const DrawItemFilter& filter) {
    if (worker_count() == 0) return;
    const void* device = gfx::native_device();
    for (auto& [path, rec] : admit(items(), paths)) {
        run_async([path = path, rec = rec, filter, device] {
            run_job<KeptItems, PreparedFile>(
                items(), path, rec, [&] { return prepare_model_file(path, filter, device); }, file_bytes);
        });
    }
}

std::shared_ptr<KeptNut> take_kept_nut(const std::string& path) { return take(nuts(), path); }
std::shared_ptr<KeptItems> take_kept_items(const std::string& path) { return take(items(), path); }

// The result can be null for a record that was found, when its preparation failed. It is shared,
// so it outlives the record released here.
std::shared_ptr<PreparedNut> take_prepared_nut(const std::string& path) {
    const std::shared_ptr<KeptNut> rec = take_kept_nut(path);
    if (!rec) return nullptr;
    destroy_premade(*rec);
    return rec->prepared;
}

// Marks later requests only; records already in the cache keep their flag. Stopping likewise
// leaves marked records protected and open to gpu_premake_step until they are released or taken.
void gpu_premake_begin() { g_premake = true; }
void gpu_premake_stop() { g_premake = false; }

// Works through finished records in request order, textures before model buffers, and resumes
// where the last call ran out of time. A budget of 0 makes nothing and sets `more` if there was
// something to make. Unfinished records are skipped rather than waited for, but also set `more`.
unsigned gpu_premake_step(double budget_ms, bool* more) {
    const Clock::time_point start = Clock::now();
    const auto nut_recs = premake_records(nuts());
    const auto item_recs = premake_records(items());
    GpuKeep keep;  // made here, owned by nobody until a taker adopts them
    unsigned made = 0;
    bool pending = false;
    auto out_of_time = [&] {
        if (elapsed_ms(start) < budget_ms) return false;
        if (more) *more = true;
        return true;
    };

    for (const auto& rec : nut_recs) {
        if (!is_done(*rec)) {
            pending = true;
            continue;
        }
        const PreparedNut* p = rec->prepared.get();
        if (!p || !p->ok) continue;
        // The size of `premade` is the progress mark: if time runs out after 3 of 5 textures, the
        // next call goes on at index 3. An unusable texture gets an empty entry, which keeps the
        // indices aligned with the prepared textures and the loop advancing.
        while (rec->premade.size() < p->textures.size()) {
            if (out_of_time()) return made;
            const PreparedTexture& t = p->textures[rec->premade.size()].second;
            rec->premade.push_back(t.ok ? make_prepared_texture(t) : GpuTexture{});
            ++made;
        }
    }
    for (const auto& rec : item_recs) {
        if (!is_done(*rec)) {
            pending = true;
            continue;
        }
        if (rec->premade || rec->prepared.items.empty()) continue;
        if (out_of_time()) return made;
        make_file_buffers(rec->prepared, rec->vertex_buffer, rec->index_buffer);
        rec->premade = true;
        made += 2;
    }
    if (more) *more = pending;
    return made;
}

unsigned gpu_premake_release() {
    g_premake = false;
    unsigned n = 0;
    {
        Cache<KeptNut>& c = nuts();
        std::lock_guard<std::mutex> lock(c.m);
        // Texture records stay cached with their prepared data and their charge; they lose just
        // the GPU textures and the protection.
        for (auto& [path, rec] : c.map) {
            if (!rec->premake) continue;
            n += destroy_premade(*rec);
            rec->premake = false;
        }
        // Unprotected now: without this the cache could stay over its budget, and then admit no new
        // prefetch, until somebody happened to take these records.
        evict(c);
    }
    Cache<KeptItems>& c = items();
    std::lock_guard<std::mutex> lock(c.m);
    // A model record whose buffers were made leaves the cache entirely, so a later request reads
    // the file again. If its job has not charged it yet, 0 is subtracted here and the job then
    // finds it gone.
    for (auto it = c.map.begin(); it != c.map.end();) {
        KeptItems& rec = *it->second;
        rec.premake = false;
        if (!rec.premade) {
            ++it;
            continue;
        }
        gfx::destroy_buffer(rec.vertex_buffer);
        gfx::destroy_buffer(rec.index_buffer);
        n += 2;
        c.bytes -= rec.bytes;
        rec.bytes = 0;
        it = c.map.erase(it);
    }
    evict(c);
    return n;
}

// Nothing is evicted here; the new value takes effect at the next admission or eviction.
void set_gpu_cache_budget(uint64_t bytes) { g_budget = bytes ? bytes : kGpuCacheBudget; }

uint64_t gpu_nut_cache_bytes() {
    std::lock_guard<std::mutex> lock(nuts().m);
    return nuts().bytes;
}

uint64_t gpu_items_cache_bytes() {
    std::lock_guard<std::mutex> lock(items().m);
    return items().bytes;
}

// True from admission on, so also while the job is still queued or running.
bool gpu_nut_cached(const std::string& path) {
    std::lock_guard<std::mutex> lock(nuts().m);
    return nuts().map.count(path) != 0;
}

bool gpu_items_cached(const std::string& path) {
    std::lock_guard<std::mutex> lock(items().m);
    return items().map.count(path) != 0;
}

void set_prefetch_job_hook(void (*hook)(const std::string& path)) { g_job_hook = hook; }

// Jobs may still be running: they hold their records themselves and, finding them gone from the
// map, charge nothing to the zeroed count.
void gpu_drop_prefetched() {
    {
        Cache<KeptNut>& c = nuts();
        std::lock_guard<std::mutex> lock(c.m);
        for (auto& [path, rec] : c.map) destroy_premade(*rec);
        c.map.clear();
        c.bytes = 0;
    }
    Cache<KeptItems>& c = items();
    std::lock_guard<std::mutex> lock(c.m);
    for (auto& [path, rec] : c.map) {
        if (!rec->premade) continue;
        gfx::destroy_buffer(rec->vertex_buffer);
        gfx::destroy_buffer(rec->index_buffer);
    }
    c.map.clear();
    c.bytes = 0;
}

}  // namespace vl
