// The settings panel's reach into the shell's layers (window size, dialogs' parent, language-pack import).
#pragma once

namespace vl {

// Fills the panel's glue; once at start-up, with the hooks.
void install_settings_panel_glue();

}  // namespace vl
