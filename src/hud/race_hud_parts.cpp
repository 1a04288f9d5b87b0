// Where every race kind's share of the race HUD is hooked in: one install call per owner.
#include "hud/race_hud.h"
#include "hud/race_cutins.h"
#include "hud/mode_huds.h"

namespace vl {

RaceHudHooks& race_hud_hooks() {
    static RaceHudHooks hooks;
    return hooks;
}

void install_race_hud_parts() {
    static bool done = false;
    if (done) return;
    done = true;
    install_race_cutins();
    install_mode_huds();
}

}  // namespace vl
