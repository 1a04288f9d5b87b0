/*
 * Turns a path into the bytes of a file, unpacked when they are gzip, and keeps results in memory
 * so that repeated loads are cheap. A load first compares the file's current size and time with
 * the cache, then takes over a prefetched read if one is under way or finished, and only then
 * reads the disk. Prefetch jobs hand their bytes over through a record shared with the loading
 * thread, and each such record serves one load. Cache and prefetch store have separate mutexes and
 * byte budgets. Failures come back as an empty vector, which looks the same as an empty file.
 */
#include "base/switches.h"
#include "data/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "base/crumb.h"
#include "base/paths.h"
#include "data/folders.h"
#include "data/overlay.h"
#include "data/workers.h"
#include "base/crash_record.h"

namespace vl {

// Running totals over all threads. The two time counters add up each thread's own span, so with
// parallel reads their sum can exceed the time that passed on the clock.
std::atomic<uint64_t> g_files{0};
std::atomic<uint64_t> g_file_bytes{0};
std::atomic<uint64_t> g_gunzips{0};
std::atomic<uint64_t> g_gz_in{0};
std::atomic<uint64_t> g_gz_out{0};
std::atomic<uint64_t> g_read_us{0};
std::atomic<uint64_t> g_gunzip_us{0};
std::atomic<uint64_t> g_cache_hits{0};
std::atomic<uint64_t> g_cache_hit_bytes{0};

namespace {

// Total compressed bytes in a batch below which gunzip_all stays on the calling thread.
constexpr size_t kGzipParallelBytes = 65536;
// The first 64 failed opens each leave a crumb, after that only every hundredth: numbers 65 to 99
// are silent, 100 and 200 are written.
constexpr uint64_t kCrumbsAlways = 64;
constexpr uint64_t kCrumbsEvery = 100;
constexpr size_t kCrumbPathTail = 84;
// zlib counts in 32 bits; one inflate call gets at most this much input or room.
constexpr size_t kZlibChunk = size_t{1} << 30;
// Deflate cannot expand data by more than about 1032 to 1; a gzip size field beyond that is not trusted.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Limits the first output buffer taken from a gzip size field; see the check in gunzip_if_needed.
constexpr uint64_t kMaxHintRoom = uint64_t{64} << 20;

uint64_t now_us() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// One cached file. The size and mtime are those of the file on disk and serve to detect a change;
// for a gzip file, size therefore differs from bytes->size(), which is what the budget counts.
struct Cached {
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // shared so that a hit copies outside the lock
    uint64_t size = 0;
    int64_t mtime = 0;
    // Value of FileCache::clock at the last use, a counter and not a time; the smallest one is
    // evicted first.
    uint64_t last_use = 0;
};

// All fields are guarded by m. The total must equal the sum of the entries' bytes->size(), because
// eviction relies on it reaching 0 when the map is empty.
struct FileCache {
    std::mutex m;
    std::map<std::string, Cached> entries;
    uint64_t clock = 0;
    uint64_t total = 0;
};

// The meeting point of one prefetch job and the load that wants its bytes. It lives by shared_ptr,
// so it outlasts its removal from the store while either side still holds it.
struct Kept {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;       // guarded by m
    bool abandoned = false;  // guarded by m: the read was dropped unrun (pool stopped at exit)
    std::vector<uint8_t> bytes;
    uint64_t seq = 0;   // guarded by the store's mutex
    // Stays 0 until the finished read is counted into the store, and returns to 0 when the record
    // is taken or dropped, so subtracting it never removes bytes that were not added.
    uint64_t size = 0;  // guarded by the store's mutex
};

// Prefetched reads not yet taken, by path. The byte count covers finished reads only; those still
// queued or running add nothing until account() runs.
struct KeptStore {
    std::mutex m;
    std::map<std::string, std::shared_ptr<Kept>> entries;
    uint64_t bytes = 0;
    uint64_t seq = 0;
};

// Made on first use and never destroyed: jobs may still use them while the process exits.
FileCache& file_cache() {
    static auto* c = new FileCache;
    return *c;
}
KeptStore& kept_store() {
    static auto* k = new KeptStore;
    return *k;
}

std::atomic<uint64_t> g_prefetch_waits{0};
std::atomic<uint64_t> g_cache_budget{kFileCacheBudget};
std::atomic<uint64_t> g_kept_budget{kPrefetchBudget};

// The switch is read once, on the first call; changing it later in the same process has no effect.
bool cache_on() {
    static const bool on = file_cache_switch(switch_value("VL_FILE_CACHE"));
    return on;
}

// Only paths that begin with the game root are cached, and those of the course stage folder are
// left out. Loads of other paths still go through load_uncached and can use a prefetch.
bool cacheable(const std::string& path) {
    if (!cache_on()) return false;
    const std::string root = game_root();
    if (path.compare(0, root.size(), root) != 0) return false;
    return path.find("/data/course/stage/") == std::string::npos;
}

struct Stamp {
    uint64_t size = 0;
    int64_t mtime = 0;
};

// Resolves the path through game_file just as read_file does, so that the stamp describes the file
// that is really read. The time is in nanoseconds, which tells apart two writes within one second.
bool file_stamp(const std::string& path, Stamp& out) {
    struct stat st;
    if (::stat(game_file(path).c_str(), &st) != 0) return false;
    out.size = static_cast<uint64_t>(st.st_size);
    out.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

void note_not_opened(const std::string& path) {
    const uint64_t n = g_crash_rire.files_not_opened.fetch_add(1) + 1;
    if (n <= kCrumbsAlways || n % kCrumbsEvery == 0) {
        // A longer path is cut at its front, so the file name at the end survives.
        const char* tail = path.size() > kCrumbPathTail ? path.c_str() + path.size() - kCrumbPathTail : path.c_str();
        crumb("file not opened (%lld): %s", static_cast<long long>(n), tail);
    }
}

// One prefetch read. Held by the queued job; when the job is dropped unrun (the pool stopped), the record
// is marked abandoned so that a load waiting for it reads the file itself instead of waiting forever.
struct PrefetchTask {
    std::string path;
    std::shared_ptr<Kept> rec;
    bool ran = false;

    PrefetchTask(std::string p, std::shared_ptr<Kept> r) : path(std::move(p)), rec(std::move(r)) {}
    PrefetchTask(const PrefetchTask&) = delete;
    PrefetchTask& operator=(const PrefetchTask&) = delete;

    // Runs when the last holder lets go of the task. If run() never finished, by being dropped or
    // by an exception before the record was filled, this wakes the waiting load.
    ~PrefetchTask() {
        if (ran) return;
        {
            std::lock_guard<std::mutex> lock(rec->m);
            if (rec->done) return;
            rec->done = true;
            rec->abandoned = true;
        }
        rec->cv.notify_all();
    }

    void run() {
        std::vector<uint8_t> bytes = gunzip_if_needed(read_file(path));
        // The length is taken before the move: once done is set, a waiting load may empty
        // rec->bytes at any moment, so account() must not read it from there.
        const uint64_t n = bytes.size();
        {
            std::lock_guard<std::mutex> lock(rec->m);
            rec->bytes = std::move(bytes);
            rec->done = true;
        }
        rec->cv.notify_all();
        // Set before account() so that the destructor leaves a record alone once its bytes are
        // delivered.
        ran = true;
        account(n);
    }

    // Counts the finished read into the store (unless taken or dropped meanwhile) and evicts the oldest
    // finished entries while the store is over budget.
    void account(uint64_t n) {
        std::vector<std::shared_ptr<Kept>> evicted;  // freed after the lock
        KeptStore& ks = kept_store();
        std::lock_guard<std::mutex> lock(ks.m);
        auto it = ks.entries.find(path);
        // The path may be gone because a load took it, or may belong to a newer prefetch after the
        // store was dropped; comparing the record itself catches both, and then nothing is
        // counted.
        if (it == ks.entries.end() || it->second != rec) return;
        rec->size = n;
        ks.bytes += n;
        // Entries of size 0 are passed over, as they are unfinished or empty and removing them
        // would free no counted bytes. The read just counted can itself be evicted when it is the
        // oldest; a later load then reads the file again.
        while (ks.bytes > g_kept_budget.load(std::memory_order_relaxed)) {
            auto victim = ks.entries.end();
            for (auto e = ks.entries.begin(); e != ks.entries.end(); ++e)
                if (e->second->size > 0 && (victim == ks.entries.end() || e->second->seq < victim->second->seq))
                    victim = e;
            if (victim == ks.entries.end()) break;
            ks.bytes -= victim->second->size;
            evicted.push_back(std::move(victim->second));
            ks.entries.erase(victim);
        }
    }
};

void log_zlib_failure(const char* what, size_t in, const z_stream& zs, int result) {
    std::fprintf(stderr, "files: %s failed on %zu bytes (zlib %d%s%s)\n", what, in, result, zs.msg ? ": " : "",
                 zs.msg ? zs.msg : "");
}

}  // namespace

// Zero selects the built-in budget. Lowering a budget frees nothing at once: the excess goes when
// the next entry is added to that store.
void set_file_cache_budgets(uint64_t cache_budget, uint64_t kept_budget) {
    g_cache_budget.store(cache_budget ? cache_budget : kFileCacheBudget);
    g_kept_budget.store(kept_budget ? kept_budget : kPrefetchBudget);
}

// Only the exact text "0" turns the cache off; an unset variable, an empty text or "00" leaves it
// on.
bool file_cache_switch(std::optional<std::string_view> env) { return env != "0"; }

// Each counter is loaded on its own, so while other threads read files the values may belong to
// slightly different moments.
ByteStats byte_stats() {
    ByteStats s;
    s.files = g_files.load();
    s.file_bytes = g_file_bytes.load();
    s.gunzips = g_gunzips.load();
    s.gz_in = g_gz_in.load();
    s.gz_out = g_gz_out.load();
    s.cache_hits = g_cache_hits.load();
    s.cache_hit_bytes = g_cache_hit_bytes.load();
    s.read_ms = static_cast<double>(g_read_us.load()) / 1000.0;
    s.gunzip_ms = static_cast<double>(g_gunzip_us.load()) / 1000.0;
    return s;
}

// Returns the raw bytes, still packed if the file is gzip. A file that could be opened counts in
// g_files even when it is empty or its read failed.
std::vector<uint8_t> read_file(const std::string& path) {
    const uint64_t t0 = now_us();
    // Only regular files count as opened: a folder's "length" is meaningless, and a FIFO would wait.
    int fd = open_read(game_file(path));
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        note_not_opened(path);
        return {};
    }
    std::vector<uint8_t> out;
    // The length is fixed here: a file that grows during the read is cut at this length, and one
    // that shrinks gives an empty result instead of a partial one.
    const off_t len = st.st_size;  // the status taken above already holds the length: no seeks needed
    if (len > 0) {
        try {
            out.resize(static_cast<size_t>(len));
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "files: no memory to read %lld bytes of %s\n", static_cast<long long>(len),
                         path.c_str());
        }
        // The kernel hands out at most about 2 GiB per call, so read until done; a real short read empties.
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        if (got != out.size()) std::vector<uint8_t>().swap(out);
    }
    ::close(fd);
    g_files.fetch_add(1);
    g_file_bytes.fetch_add(out.size());
    g_read_us.fetch_add(now_us() - t0);
    return out;
}

// The stamp is taken before the read on purpose. If the file changes in between, newer bytes are
// stored under the old stamp, the next load sees a mismatch and reads again; a stamp taken
// afterwards could make stale bytes look current.
std::vector<uint8_t> load(const std::string& path) {
    Stamp stamp;
    if (!cacheable(path) || !file_stamp(path, stamp)) return load_uncached(path);
    FileCache& c = file_cache();
    std::shared_ptr<const std::vector<uint8_t>> hit;
    {
        std::lock_guard<std::mutex> lock(c.m);
        auto it = c.entries.find(path);
        if (it != c.entries.end() && it->second.size == stamp.size && it->second.mtime == stamp.mtime) {
            it->second.last_use = ++c.clock;
            hit = it->second.bytes;
        }
    }
    if (hit) {
        g_cache_hits.fetch_add(1);
        g_cache_hit_bytes.fetch_add(hit->size());
        return *hit;
    }
    std::vector<uint8_t> bytes = load_uncached(path);
    // Empty results are not cached, so a missing or damaged file is tried again on every load.
    // Very large files are returned without being kept, as one of them could push out many others.
    if (bytes.empty() || bytes.size() > kFileCacheMaxEntry) return bytes;
    auto shared = std::make_shared<const std::vector<uint8_t>>(bytes);
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> evicted;  // freed after the lock
    {
        std::lock_guard<std::mutex> lock(c.m);
        Cached& e = c.entries[path];
        // An entry is already here when the file changed or when another thread loaded the same
        // path meanwhile. Its bytes leave the total before the new ones are added, else the total
        // would drift upwards.
        if (e.bytes) {
            c.total -= e.bytes->size();
            evicted.push_back(std::move(e.bytes));
        }
        e.bytes = std::move(shared);
        c.total += bytes.size();
        e.size = stamp.size;
        e.mtime = stamp.mtime;
        e.last_use = ++c.clock;
        // Evicts the least recently used entry by a scan of the whole map. The new entry has the
        // highest clock value, so it goes last, and the loop ends before the map is empty because
        // the total is then 0. The reference e may dangle after this loop.
        while (c.total > g_cache_budget.load(std::memory_order_relaxed)) {
            auto victim = c.entries.begin();
            for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
                if (it->second.last_use < victim->second.last_use) victim = it;
            c.total -= victim->second.bytes->size();
            evicted.push_back(std::move(victim->second.bytes));
            c.entries.erase(victim);
        }
    }
    return bytes;
}

// Skips the cache but uses up a prefetch. Removing the record from the store makes this thread its
// only taker; a second load of the same path finds nothing and reads the file itself.
std::vector<uint8_t> load_uncached(const std::string& path) {
    std::shared_ptr<Kept> rec;
    {
        KeptStore& ks = kept_store();
        std::lock_guard<std::mutex> lock(ks.m);
        auto it = ks.entries.find(path);
        if (it != ks.entries.end()) {
            rec = std::move(it->second);
            ks.bytes -= rec->size;
            rec->size = 0;
            ks.entries.erase(it);
        }
    }
    if (!rec) return gunzip_if_needed(read_file(path));
    {
        std::unique_lock<std::mutex> lock(rec->m);
        if (!rec->done) {
            g_prefetch_waits.fetch_add(1);
            // The store's mutex is already released here. Waiting with it held would block the job
            // in account() and every other load.
            rec->cv.wait(lock, [&] { return rec->done; });
        }
        if (!rec->abandoned) return std::move(rec->bytes);
    }
    return gunzip_if_needed(read_file(path));
}

// Starts reads ahead of their loads. Without workers and without wait there is nobody to run the
// jobs, so nothing is queued and the later loads read for themselves.
void prefetch_files(const std::vector<std::string>& paths, bool wait) {
    if (!wait && worker_count() == 0) return;
    std::vector<const std::string*> wanted;
    wanted.reserve(paths.size());
    FileCache& c = file_cache();
    for (const std::string& p : paths) {
        Stamp stamp;
        if (cacheable(p) && file_stamp(p, stamp)) {
            std::lock_guard<std::mutex> lock(c.m);
            auto it = c.entries.find(p);
            // The cache already holds the current version, so a prefetch would never be taken by
            // load() and would only fill the store.
            if (it != c.entries.end() && it->second.size == stamp.size && it->second.mtime == stamp.mtime) continue;
        }
        wanted.push_back(&p);
    }
    std::vector<std::shared_ptr<PrefetchTask>> tasks;
    {
        KeptStore& ks = kept_store();
        std::lock_guard<std::mutex> lock(ks.m);
        for (const std::string* p : wanted) {
            // Also catches a path listed twice, since its first occurrence is already in the map.
            // The budget test sees finished reads only, so one call can queue more than the
            // budget; account() trims the store as the reads finish.
            if (ks.entries.count(*p) || ks.bytes > g_kept_budget.load(std::memory_order_relaxed)) continue;
            auto rec = std::make_shared<Kept>();
            rec->seq = ++ks.seq;
            ks.entries.emplace(*p, rec);
            tasks.push_back(std::make_shared<PrefetchTask>(*p, std::move(rec)));
        }
    }
    if (wait) {
        parallel_for(tasks.size(), [&](size_t i) { tasks[i]->run(); });
    } else {
        // Each job shares ownership of its task, so a job that the pool discards destroys the task
        // and thereby releases any load waiting for it.
        for (auto& t : tasks) run_async([t] { t->run(); });
    }
}

uint64_t prefetch_kept_bytes() {
    KeptStore& ks = kept_store();
    std::lock_guard<std::mutex> lock(ks.m);
    return ks.bytes;
}

uint64_t prefetch_waits() { return g_prefetch_waits.load(); }

// Prefetches still running are not stopped: they finish into records that the store no longer
// knows, and account() ignores them. A load that already took its record still gets its bytes.
void drop_file_caches() {
    std::map<std::string, Cached> old_cache;  // freed after the locks
    std::map<std::string, std::shared_ptr<Kept>> old_kept;
    {
        FileCache& c = file_cache();
        std::lock_guard<std::mutex> lock(c.m);
        old_cache.swap(c.entries);
        c.total = 0;
    }
    {
        KeptStore& ks = kept_store();
        std::lock_guard<std::mutex> lock(ks.m);
        old_kept.swap(ks.entries);
        ks.bytes = 0;
        for (auto& [path, rec] : old_kept) rec->size = 0;
    }
}

// Packs everything into one gzip member. Even empty input gives a non-empty stream, so an empty
// result means failure.
std::vector<uint8_t> gzip_bytes(const uint8_t* data, size_t size) {
    z_stream zs{};
    // Window bits 31 are 15 for the largest window plus 16, which asks zlib for a gzip wrapper
    // instead of its own.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    const uLong bound = deflateBound(&zs, static_cast<uLong>(size)) + 32;
    // zlib's avail_in and avail_out are 32-bit, and this function makes a single deflate call, so
    // larger sizes would be cut off silently by the casts below.
    if (size > UINT_MAX || bound > UINT_MAX) {
        deflateEnd(&zs);
        std::fprintf(stderr, "files: %zu bytes are too many for one gzip stream\n", size);
        return {};
    }
    std::vector<uint8_t> out;
    try {
        out.resize(bound);
    } catch (const std::bad_alloc&) {
        deflateEnd(&zs);
        return {};
    }
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&zs, Z_FINISH);
    if (r != Z_STREAM_END) {
        log_zlib_failure("gzip", size, zs, r);
        deflateEnd(&zs);
        return {};
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::vector<uint8_t> gzip_bytes(const std::vector<uint8_t>& bytes) { return gzip_bytes(bytes.data(), bytes.size()); }

// Bytes without the gzip mark 1F 8B are returned unchanged, so callers need not know how a file is
// stored. Truncated data, or bytes after the last member that are not another member, give an
// empty result and not the part unpacked so far.
std::vector<uint8_t> gunzip_if_needed(std::vector<uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) return bytes;
    const uint64_t t0 = now_us();
    z_stream zs{};
    if (inflateInit2(&zs, 31) != Z_OK) return {};
    const size_t in_size = bytes.size();
    const uint8_t* const in_end = bytes.data() + in_size;
    // Output room for a pass without a usable hint: 1000 packed bytes get 8096. The first branch
    // keeps the multiplication from overflowing.
    const size_t step = in_size > (SIZE_MAX - 4096) / 4 ? SIZE_MAX / 2 : 4 * in_size + 4096;
    // The trailer's size field (modulo 4 GiB) sizes the first pass exactly for a single member, so the
    // common case inflates once into a buffer of the right size; a wrong value only costs more passes.
    uint64_t hint = 0;
    if (in_size >= 18) {
        hint = uint64_t{in_end[-4]} | uint64_t{in_end[-3]} << 8 | uint64_t{in_end[-2]} << 16 | uint64_t{in_end[-1]} << 24;
        // Trusted only as far as deflate can expand, and never for more than 64 MiB beyond the normal
        // step: a lying size field must not make one damaged file allocate gigabytes.
        if (hint > kMaxDeflateRatio * in_size || hint > std::max<uint64_t>(step, kMaxHintRoom)) hint = 0;
    }
    zs.next_in = bytes.data();
    std::vector<uint8_t> out;
    size_t produced = 0;
    int r = Z_OK;
    bool ok = false;
    try {
        for (bool first = true;; first = false) {
            const size_t room = std::min<size_t>(first && hint ? hint : step, kZlibChunk);
            out.resize(produced + room);
            // The resize may have moved the buffer, so the output pointer is set anew on every
            // pass.
            zs.next_out = out.data() + produced;
            zs.avail_out = static_cast<uInt>(room);
            zs.avail_in = static_cast<uInt>(std::min<size_t>(static_cast<size_t>(in_end - zs.next_in), kZlibChunk));
            r = inflate(&zs, Z_NO_FLUSH);
            produced += room - zs.avail_out;
            out.resize(produced);
            if (r == Z_STREAM_END) {
                if (zs.next_in == in_end && zs.avail_in == 0) {
                    ok = true;
                    break;
                }
                // The reset keeps next_in, so the next pass starts at the following member and its
                // output is appended to what is already there.
                inflateReset(&zs);  // another member follows
                continue;
            }
            // Z_OK means that more room or input is needed, so the loop goes on. Input that ends
            // too early makes no more progress, which zlib reports as Z_BUF_ERROR, and that ends
            // the loop.
            if (r != Z_OK) break;
        }
    } catch (const std::bad_alloc&) {
        r = Z_MEM_ERROR;
    }
    if (!ok) {
        log_zlib_failure("gunzip", in_size, zs, r);
        inflateEnd(&zs);
        return {};
    }
    inflateEnd(&zs);
    g_gunzips.fetch_add(1);
    g_gz_in.fetch_add(in_size);
    g_gz_out.fetch_add(out.size());
    g_gunzip_us.fetch_add(now_us() - t0);
    return out;
}

namespace {
// Shared body of both gunzip_each forms, which differ only in whose threads run it. Results keep
// the order of the input, and buffers that are not gzip pass through.
template <class ParallelFor>
std::vector<std::vector<uint8_t>> gunzip_all(std::vector<std::vector<uint8_t>> buffers, ParallelFor&& pfor) {
    size_t gz = 0;
    for (const auto& b : buffers)
        if (b.size() >= 2 && b[0] == 0x1F && b[1] == 0x8B) gz += b.size();
    if (buffers.size() < 2 || gz < kGzipParallelBytes) {
        for (auto& b : buffers) b = gunzip_if_needed(std::move(b));
    } else {
        // Each slot is written only by the thread that handles its index.
        pfor(buffers.size(), [&](size_t i) { buffers[i] = gunzip_if_needed(std::move(buffers[i])); });
    }
    return buffers;
}
}  // namespace

std::vector<std::vector<uint8_t>> gunzip_each(std::vector<std::vector<uint8_t>> buffers) {
    return gunzip_all(std::move(buffers), [](size_t n, const std::function<void(size_t)>& f) { parallel_for(n, f); });
}

std::vector<std::vector<uint8_t>> gunzip_each(std::vector<std::vector<uint8_t>> buffers, WorkerPool& pool) {
    return gunzip_all(std::move(buffers),
                      [&](size_t n, const std::function<void(size_t)>& f) { pool.parallel_for(n, f); });
}

// Widens a 16-bit half float to 32 bits without loss, by moving the fields and adjusting the
// exponent.
float half_to_float(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    const uint32_t exp = (h >> 10) & 0x1Fu;
    uint32_t frac = h & 0x3FFu;
    uint32_t bits;
    if (exp == 31) {
        // Infinity and NaN: the exponent becomes all ones and the fraction is kept, so 0x7C00
        // gives 0x7F800000.
        bits = sign | 0x7F800000u | (frac << 13);
    } else if (exp != 0) {
        // The exponent bias goes from 15 to 127, hence 112 more: 0x3C00 has exponent 15, becomes
        // 127 and gives 1.0.
        bits = sign | ((exp + 112) << 23) | (frac << 13);
    } else if (frac != 0) {
        // Each shift halves the value of the exponent to make up for the doubled fraction. For
        // 0x0001 ten shifts bring the bit to 0x400, e falls to 103, and the result is 2 to the
        // power of -24.
        uint32_t e = 113;  // a subnormal: shift the fraction up to its leading one
        while (!(frac & 0x400u)) {
            frac <<= 1;
            --e;
        }
        bits = sign | (e << 23) | ((frac & 0x3FFu) << 13);
    } else {
        // Zero keeps its sign, so 0x8000 becomes -0.0.
        bits = sign;
    }
    return std::bit_cast<float>(bits);
}

}  // namespace vl
