// Force feedback's window focus and shut-down. The forces themselves come with the rest of the input
// subsystem; until then these keep the state the forces will follow: none while the window is unfocused,
// none at all once shut down.
#pragma once

namespace vl {

void ffb_focus(bool focused);
void ffb_shutdown();
bool ffb_focused();      // true until the window loses the focus
bool ffb_is_shut_down();

}  // namespace vl
