#include "flow/driver/flow.h"

#include <chrono>
#include <cstdio>

namespace vl {

namespace {

bool g_menu_timers = true;
double (*g_flow_clock)() = nullptr;

}  // namespace

void set_menu_timers_run(bool run) { g_menu_timers = run; }
bool menu_timers_run() { return g_menu_timers; }

double flow_seconds() {
    if (g_flow_clock) return g_flow_clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void set_flow_clock(double (*clock)()) { g_flow_clock = clock; }

// The session's queries and option list: menu_session.cpp, race_option_list.cpp.

// The driver (start, switch_to, step, draw): flow_driver.cpp; the network windows: net_wait.cpp.

// The race hand-over and return (hand_over, race_finished, race_abandoned, title_state, return_to_title,
// the intrusions, draw_race_overlay): race_handover.cpp.

}  // namespace vl
