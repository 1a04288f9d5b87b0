#include "base/switches.h"
#include "data/workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace vl {

namespace {

constexpr int kMaxWorkers = 15;

std::atomic<void (*)()> g_thread_hook{nullptr};
std::atomic<WorkerPool*> g_pool{nullptr};
std::atomic<int> g_exit_registrations{0};

// At exit no job may run while statics are destroyed. The thread that calls exit destroys its own
// thread_local objects before any static and before the exit handlers run, so a guard made on the main
// thread stops the pool first, whenever the statics that jobs use were made. The exit handler, registered
// once when work first starts, covers an exit called from another thread.
const std::thread::id g_main_thread = std::this_thread::get_id();  // static initialisation runs on main

struct StopAtExit {
    ~StopAtExit() { stop_workers(); }
};

void on_work_started() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        std::atexit([] { stop_workers(); });
        g_exit_registrations.fetch_add(1);
    });
    if (std::this_thread::get_id() == g_main_thread) {
        thread_local StopAtExit guard;
        (void)guard;
    }
}

WorkerPool& global_pool() {
    static WorkerPool* pool = [] {
        auto* p = new WorkerPool(wanted_worker_count(switch_value("VL_THREADS"), std::thread::hardware_concurrency()),
                                 on_work_started);
        g_pool.store(p);
        return p;
    }();
    return *pool;
}

// The shared state of one parallel_for call; extra jobs hold it through a shared pointer, so one that
// starts after the call returned finds every index claimed and never touches the (gone) body.
struct ForJob {
    ForJob(size_t count, const std::function<void(size_t)>* fn) : n(count), body(fn) {}
    const size_t n;
    const std::function<void(size_t)>* body;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::mutex m;
    std::condition_variable cv;

    // Indices are claimed in runs so that long loops of small bodies do not fight over one counter; a run
    // is short enough (a sixteenth of a thread's share) to keep uneven bodies balanced, and short loops
    // (below 16 indices per thread) claim one index at a time.
    size_t run = 1;

    void claim_loop() {
        size_t finished = 0;
        for (size_t first = next.fetch_add(run); first < n; first = next.fetch_add(run)) {
            const size_t last = std::min(n, first + run);
            for (size_t i = first; i < last; ++i) (*body)(i);
            finished += last - first;
        }
        // One addition per participant instead of one per index: the waiter only needs the total.
        if (finished && done.fetch_add(finished) + finished == n) {
            std::lock_guard<std::mutex> lock(m);
            cv.notify_all();
        }
    }
};

}  // namespace

int wanted_worker_count(const std::optional<std::string>& env, unsigned hardware_threads) {
    long long wanted;
    if (env) {
        errno = 0;
        wanted = std::strtoll(env->c_str(), nullptr, 10);  // text that is not a number gives 0
        if (errno == ERANGE) wanted = wanted < 0 ? 0 : kMaxWorkers;
    } else {
        wanted = static_cast<long long>(hardware_threads) - 1;
    }
    return static_cast<int>(std::clamp<long long>(wanted, 0, kMaxWorkers));
}

WorkerPool::WorkerPool(int workers, void (*on_busy)()) : on_busy_(on_busy) {
    workers = std::clamp(workers, 0, kMaxWorkers);
    threads_.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { worker_main(); });
        } catch (const std::system_error&) {
            break;  // the system refused a thread: work with those that started
        }
    }
    workers_.store(static_cast<int>(threads_.size()));
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::worker_main() {
    if (auto hook = g_thread_hook.load()) hook();
    for (bool ran = false;; ran = true) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_);
            if (ran) --running_;
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
        }
        job();
        job = nullptr;  // captures go before the job counts as finished
    }
}

void WorkerPool::run_async(std::function<void()> job) {
    bool queued = false, was_idle = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!stopping_ && workers_.load() > 0) {
            was_idle = jobs_.empty() && running_ == 0;
            jobs_.push_back(std::move(job));
            queued = true;
        }
    }
    if (!queued) {
        job();
        return;
    }
    cv_.notify_one();
    if (was_idle && on_busy_) on_busy_();
}

void WorkerPool::parallel_for(size_t n, const std::function<void(size_t)>& body) {
    if (n == 0) return;
    int workers;
    {
        std::lock_guard<std::mutex> lock(m_);
        workers = stopping_ ? 0 : workers_.load();
    }
    if (n == 1 || workers == 0) {
        for (size_t i = 0; i < n; ++i) body(i);
        return;
    }
    auto job = std::make_shared<ForJob>(n, &body);
    job->run = std::max<size_t>(1, n / (static_cast<size_t>(workers + 1) * 16));
    bool was_idle = false;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!stopping_) {
            was_idle = jobs_.empty() && running_ == 0;
            const size_t extra = std::min(n - 1, static_cast<size_t>(workers_.load()));
            // At the front, so that a loop somebody waits for goes before queued background work.
            for (size_t k = 0; k < extra; ++k) jobs_.emplace_front([job] { job->claim_loop(); });
        }
    }
    cv_.notify_all();
    if (was_idle && on_busy_) on_busy_();
    job->claim_loop();
    std::unique_lock<std::mutex> lock(job->m);
    job->cv.wait(lock, [&] { return job->done.load() == n; });
}

void WorkerPool::stop() {
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stopping_) return;
        stopping_ = true;
        workers_ = 0;
        dropped.swap(jobs_);
        threads.swap(threads_);
    }
    cv_.notify_all();
    dropped.clear();  // outside the lock: a job's captures may wake waiters when destroyed
    for (auto& t : threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();  // stop called from a job: this thread ends on its own after the job
        else
            t.join();
    }
}

size_t WorkerPool::queued() {
    std::lock_guard<std::mutex> lock(m_);
    return jobs_.size();
}

int worker_count() {
    return global_pool().workers();
}

void run_async(std::function<void()> job) { global_pool().run_async(std::move(job)); }

void parallel_for(size_t n, const std::function<void(size_t)>& body) {
    if (n == 0) return;
    global_pool().parallel_for(n, body);
}

void parallel_thread_hook(void (*fn)()) { g_thread_hook.store(fn); }

int worker_exit_registrations() { return g_exit_registrations.load(); }

void stop_workers() {
    if (WorkerPool* pool = g_pool.load()) pool->stop();
}

}  // namespace vl
