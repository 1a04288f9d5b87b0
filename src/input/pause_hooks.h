// What the pause menu is given by the running game: its description of the current session and the four
// hooks it calls. The menu keeps the set it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/options.h"

namespace vl {

// The current session as the pause menu describes it.
struct PauseSession {
    std::string where;  // the headline: mode and place
    std::string card;   // which card plays, or that none does
    bool in_race = false;
    // 0 "back to title" is not offered; 1 it may be chosen; 2 it is refused (title_note says why); 3 it may
    // be chosen and ends a play that is being closed.
    int32_t title_state = 0;
    // 0 no race to retire from; 1 retiring is possible; 2 it is refused (retire_note says why).
    int32_t retire_state = 0;
    std::string title_note;
    std::string retire_note;
};

struct PauseHooks {
    std::function<PauseSession()> session;  // when the menu opens
    std::function<void()> to_title;         // "back to title" confirmed
    std::function<void()> retire;           // "retire" confirmed
    std::function<void(int kind)> sound;    // 0 moved, 1 confirm, 2 cancel, 3 at the end
    // A short text shown to the player for some seconds (the save results); unset: the log.
    std::function<void(const std::string& text, double seconds)> notice;
    // Makes the options take effect on the running game; `before` is what the last apply made live.
    std::function<void(const AppOptions& now, const AppOptions& before)> apply;
};

}  // namespace vl
