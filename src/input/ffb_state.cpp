/*
 * Holds two process-wide flags: focus follows the last call, while shut-down, once set, stays set.
 */
#include "input/ffb_state.h"

namespace vl {

namespace {

bool g_focused = true;
bool g_shut_down = false;

}  // namespace

void ffb_focus(bool focused) { g_focused = focused; }
void ffb_shutdown() { g_shut_down = true; }
bool ffb_focused() { return g_focused; }
bool ffb_is_shut_down() { return g_shut_down; }

}  // namespace vl
