// Load timings for the opt-in profiler. The profiler itself lives with the program's own interface, far
// above the loaders that want to be timed; it installs its sink here when it is on. With no sink a
// LoadScope costs one atomic load.
#pragma once

#include "data/files.h"

namespace vl::prof {

using LoadSink = void (*)(const char* kind, const char* detail, double total_ms, double read_ms,
                          double gunzip_ms);
void set_load_sink(LoadSink sink);
// True while a profiler listens (set with its sink).
bool load_sink_on();

// Times one load (car, course, section, ...) from construction to destruction, with the file layer's read
// and gunzip time spent meanwhile. `kind` and `detail` must outlive the scope.
struct LoadScope {
    LoadScope(const char* kind, const char* detail);
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
    const char* kind;
    const char* detail;
    double start_ms = 0;
    ByteStats at_start{};
};

}  // namespace vl::prof
