/*
 * Points the settings rows at the shell: two callables fetch the display metrics and window state
 * at each call, three pointers reach the live test settings themselves.
 */
#include "app/settings_items_glue.h"

#include "app/window_ctl.h"
#include "overlay/settings_items.h"
#include "screens/attract/test_settings.h"

namespace vl {

void install_settings_items_glue() {
    SettingsItemsGlue& g = settings_items_glue();
    g.display = [] { return display_info(); };
    g.fullscreen_now = [] { return window_ctl()->is_fullscreen(); };
    TestSettings& t = test_settings();
    g.game_volume = &t.game_volume;
    g.attract_volume = &t.attract_volume;
    g.free_play = &t.free_play;
}

}  // namespace vl
