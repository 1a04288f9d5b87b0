// The settings rows' reach into the shell's layers (display metrics, window state, the operator's test
// settings).
#pragma once

namespace vl {

// Fills the rows' glue; once at start-up, with the hooks.
void install_settings_items_glue();

}  // namespace vl
