/*
 * Keeps one atomic hook, loaded once per call so that test and call agree.
 */
#include "base/thread_begin.h"

#include <atomic>

namespace vl {

namespace {
std::atomic<void (*)()> g_hook{nullptr};
}

void set_thread_begin_hook(void (*fn)()) { g_hook.store(fn); }

void thread_begin() {
    if (auto fn = g_hook.load()) fn();
}

}  // namespace vl
