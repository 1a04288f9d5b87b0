#include "overlay/settings_panel.h"

namespace vl {

void SettingsPanel::setup(AppOptions* options, const Hooks& hooks) {
    options_ = options;
    hooks_ = hooks;
}

bool SettingsPanel::text_event(const window::Event&, float, float) { return false; }

SettingsPanel& settings_panel() {
    static SettingsPanel panel;
    return panel;
}

SettingsPanel* settings_text_editor() { return nullptr; }

}  // namespace vl
