// Layout movies read ahead: the menu flow and the race HUD announce the movies they are about to load,
// workers read them and prepare their NUT textures, and UiRenderer::load takes the result (waiting for a
// read already under way rather than starting a second). Each result is taken once. Without worker
// threads nothing is queued and every movie is read by its renderer.
//
// Threads: announcing, dropping and taking run on the main (render) thread, the reads on workers. The
// cache mutex and an entry's mutex are never held together, nor while reading a file.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/texture.h"
#include "ui/lmd.h"

namespace vl {

struct PreparedLmd {
    Lmd model;
    std::string error;  // of the read
    bool ok = false;    // the read succeeded
    std::shared_ptr<PreparedNut> nut;  // the movie's textures prepared on the worker; null when none
};

// One announced movie, shared by the cache, its job and the renderer that takes it.
struct KeptLmd {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;     // the result is in place
    bool claimed = false;  // a job or a taker has taken charge of reading
    std::unique_ptr<PreparedLmd> result;
};

// Queues a read for each path not in the cache yet.
void prefetch_lmds(const std::vector<std::string>& paths);
// Drops every entry whose path is not one of `paths` (a job running on one finishes; its result is lost).
void keep_prefetched_lmds(const std::vector<std::string>& paths);
// Takes the path's entry out of the cache: the result of its job (waiting for it when it runs), or null
// when the path was not announced or its job had not started (that job then does nothing).
std::unique_ptr<PreparedLmd> take_prefetched_lmd(const std::string& path);

// The path's entry while the cache holds it, else null (for tests).
std::shared_ptr<KeptLmd> prefetched_lmd(const std::string& path);

// The profiler's hook for the time a take waits for its job ("loader/lmd wait"); null for none.
using LmdWaitSink = void (*)(const char* name, double ms);
void set_lmd_wait_sink(LmdWaitSink sink);

}  // namespace vl
