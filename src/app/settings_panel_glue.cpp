/*
 * Gives the settings panel its callables into the window, pack import and test settings code, each
 * doing its work when it is called.
 */
#include "app/settings_panel_glue.h"

#include "app/window_ctl.h"
#include "overlay/settings_panel.h"
#include "platform/window.h"
#include "screens/attract/test_settings.h"
#include "service/pack_import.h"

namespace vl {

void install_settings_panel_glue() {
    SettingsPanelGlue& g = settings_panel_glue();
    g.window_pixels = [] {
        const DisplayInfo d = display_info();
        return WinSize{d.fb_w, d.fb_h};
    };
    g.app_window = [] { return window::native_window(); };
    g.import_start = [](const std::string& path) { return pack_import_start(path); };
    // False while there is no result to hand over; ok and message are then left untouched, so they
    // count only after true.
    g.import_poll = [](bool& ok, std::string& message) {
        PackImportResult r;
        if (!pack_import_poll(r)) return false;
        ok = r.ok;
        message = r.message;
        return true;
    };
    g.test_settings_save = [] { test_settings_save(); };
}

}  // namespace vl
