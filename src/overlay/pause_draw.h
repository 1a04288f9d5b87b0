// The pause menu's picture (input/pause_menu.h), drawn here because the overlay sits above the input layer,
// and the text fitting it measures with.
#pragma once

#include <string>

#include "overlay/settings_panel.h"

namespace vl {

// While the text is at least 5 bytes and wider than the limit: its last 4 bytes give way to "...", the cut
// moved back to the start of a UTF-8 character. May stay wider when fewer than 5 bytes remain.
std::string fit_text(const std::string& text, float limit, const TextWidth& width);

// The first visible row of a binding page with `rows` rows: the selection stays on the ninth visible line
// while the list scrolls.
int pause_first_row(int cursor, int rows);

}  // namespace vl
