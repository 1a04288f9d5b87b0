// The process-wide worker pool that carries background loading: file prefetch, texture and model
// prefetch of other subsystems, and parallel inflation of container entries.
//
// Every operation may be called from any thread. The pool is made on first use with VL_THREADS workers
// (else hardware threads less one), at most 15. At process exit the pool stops: queued jobs are dropped
// unrun, running jobs are waited for and the threads are joined, so no job runs while statics are being
// destroyed. The program may stop it earlier with stop_workers(), and should, as the first step of its
// shut-down.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vl {

// The number of worker threads of the process-wide pool (0 when work runs inline on the caller).
int worker_count();

// Queues one job; without workers (or once the pool has stopped) it runs at once on the calling thread.
void run_async(std::function<void()> job);

// Calls body(i) for every i in 0..n-1, exactly once each, spread over the pool and the calling thread,
// and returns when all have finished. The body must be safe to call concurrently for different indices.
void parallel_for(size_t n, const std::function<void(size_t)>& body);

// A function every worker thread calls once when it starts (null for none). Workers that already run
// do not call a hook stored later.
void parallel_thread_hook(void (*fn)());

// Stops the process-wide pool now: queued jobs are dropped unrun, running jobs finish, threads are joined.
// Later run_async calls run inline. Called at process exit by itself; idempotent.
void stop_workers();
// How many exit handlers the process-wide pool has registered (for tests).
int worker_exit_registrations();

// The worker count wanted for a VL_THREADS value (nothing when unset) and a hardware thread count:
// the decimal value (0 for text that is not a number), else hardware - 1; clamped to 0..15.
int wanted_worker_count(const std::optional<std::string>& env, unsigned hardware_threads);

// One pool. The process-wide pool is one of these; tests may make their own.
class WorkerPool {
public:
    // on_busy, when given, is called (outside the lock) whenever a job is queued into an idle pool.
    explicit WorkerPool(int workers, void (*on_busy)() = nullptr);
    ~WorkerPool();  // stops and joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int workers() const { return workers_.load(); }  // 0 once stopped
    void run_async(std::function<void()> job);
    void parallel_for(size_t n, const std::function<void(size_t)>& body);
    // Drops the queue, lets running jobs finish and joins the threads (a worker calling it skips itself).
    void stop();
    // Jobs queued and not yet started (for tests and diagnostics).
    size_t queued();

private:
    void worker_main();

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::atomic<int> workers_{0};
    int running_ = 0;  // jobs being run, guarded by m_
    bool stopping_ = false;
    void (*on_busy_)() = nullptr;
};

}  // namespace vl
