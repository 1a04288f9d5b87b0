// Where the race kinds' own HUD steps (time attack, story panel and end, rival markers and the before-finish
// message, ghost, phantom and versus, their result screens) are hooked into the race HUD core.
#pragma once

namespace vl {

void install_mode_huds();

}  // namespace vl
