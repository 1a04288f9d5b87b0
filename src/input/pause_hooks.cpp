/*
 * Holds the one set of pause hooks, built on first use.
 */
#include "input/pause_hooks.h"

namespace vl {

PauseHooks& pause_menu_hooks() {
    static PauseHooks hooks;
    return hooks;
}

}  // namespace vl
