#include "overlay/perf_cycle.h"

#include "overlay/perf.h"

namespace vl {

int perf_cycle() {
    perf_set(perf_mode_name((perf_mode() + 1) % 3));
    return perf_mode();
}

}  // namespace vl
