// The operator's event-mode screens ("event_attract", "event_entry", "event_result", "event_game_over"),
// registered by name; their classes are private to screens_event.cpp.
#pragma once

namespace vl {

// The event title's count of cabinets taking part ("set_drive_num"): play_max - 2 for two to four
// cabinets, else 3.
int event_drive_num(int play_max);

}  // namespace vl
