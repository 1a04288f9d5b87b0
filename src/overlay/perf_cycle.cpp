/*
 * Adds one modulo 3, so detailed (2) wraps to off (0).
 */
#include "overlay/perf_cycle.h"

namespace vl {

PerfMode perf_cycle() {
    perf_set(perf_mode_name(static_cast<PerfMode>((perf_mode() + 1) % 3)));
    return perf_mode();
}

}  // namespace vl
