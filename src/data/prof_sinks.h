// Stage and load timings for the opt-in profiler. The profiler itself lives with the program's own
// interface, far above the loaders that want to be timed; it installs its sinks here when it is on. With no
// sink a Lap or a LoadScope costs one atomic load and reads no clock.
#pragma once

#include "data/files.h"

namespace vl::prof {

using LoadSink = void (*)(const char* kind, const char* detail, double total_ms, double read_ms,
                          double gunzip_ms);
void set_load_sink(LoadSink sink);
// True while a profiler listens (set with its sink).
bool load_sink_on();

using LapSink = void (*)(const char* name, double ms);
void set_lap_sink(LapSink sink);
bool lap_sink_on();

// A stage's CPU time, from construction to destruction. Stages are keyed by the address of their name: pass
// a string literal (one literal, one stage).
struct Lap {
    explicit Lap(const char* name);
    ~Lap();
    Lap(const Lap&) = delete;
    Lap& operator=(const Lap&) = delete;
    // The stage did not happen after all (the scope's end adds nothing).
    void drop() { start_ms = 0; }
    const char* name;
    double start_ms = 0;
};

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
