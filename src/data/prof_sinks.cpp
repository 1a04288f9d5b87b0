/*
 * Keeps two profiler callbacks in atomics and times scopes for them. Constructors read the clock
 * only when a sink is installed, and destructors report to the sink found at that moment; a
 * start_ms of 0 means nothing to report.
 */
#include "data/prof_sinks.h"

#include <atomic>
#include <chrono>

namespace vl::prof {

namespace {

std::atomic<LoadSink> g_sink{nullptr};
std::atomic<LapSink> g_lap_sink{nullptr};

double steady_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void set_load_sink(LoadSink sink) { g_sink.store(sink); }
bool load_sink_on() { return g_sink.load() != nullptr; }

void set_lap_sink(LapSink sink) { g_lap_sink.store(sink); }
bool lap_sink_on() { return g_lap_sink.load() != nullptr; }

Lap::Lap(const char* name) : name(name) {
    if (lap_sink_on()) start_ms = steady_ms();
}

Lap::~Lap() {
    if (start_ms == 0) return;
    // Loaded once into a local, so clearing the sink meanwhile cannot cause a null call.
    if (const LapSink sink = g_lap_sink.load()) sink(name, steady_ms() - start_ms);
}

LoadScope::LoadScope(const char* kind, const char* detail) : kind(kind), detail(detail) {
    if (!load_sink_on()) return;
    start_ms = steady_ms();
    at_start = byte_stats();
}

LoadScope::~LoadScope() {
    if (start_ms == 0) return;
    const LoadSink sink = g_sink.load();
    // The sink may have been removed since construction.
    if (!sink) return;
    const ByteStats b = byte_stats();
    sink(kind, detail, steady_ms() - start_ms, b.read_ms - at_start.read_ms, b.gunzip_ms - at_start.gunzip_ms);
}

}  // namespace vl::prof
