#include "flow/driver/flow.h"

#include <cstdio>

namespace vl {

namespace {

bool g_menu_timers = true;

}  // namespace

void set_menu_timers_run(bool run) { g_menu_timers = run; }
bool menu_timers_run() { return g_menu_timers; }

// The session's queries and option list: menu_session.cpp, race_option_list.cpp.

// The driver (start, switch_to, step, draw): flow_driver.cpp; the network windows: net_wait.cpp.

// The race hand-over and return (hand_over, race_finished, race_abandoned, title_state, return_to_title,
// the intrusions, draw_race_overlay): race_handover.cpp.

}  // namespace vl
