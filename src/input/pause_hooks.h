// What the pause menu is given by the running game: its description of the current session, the hooks it
// calls, and the settings panel it drives (which lives in a higher layer). The menu keeps the set it is
// given; an empty hook is not called.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/options.h"

namespace vl {

// The current session as the pause menu describes it.
struct PauseSession {
    std::string where;  // the headline: mode and place
    std::string card;   // who plays: the card in use, or guest play
    bool in_race = false;
    // 0 "back to title" is not offered; 1 it may be chosen; 2 it is refused (title_note says why); 3 it may
    // be chosen and ends a play that is being closed.
    int32_t title_state = 0;
    // 0 no race to retire from; 1 retiring is possible; 2 it is refused (retire_note says why).
    int32_t retire_state = 0;
    std::string title_note;
    std::string retire_note;
};

// The settings panel's navigation inputs, in the panel's own order.
enum class PausePanelNav : int32_t { up, down, left, right, confirm, back, tab_prev, tab_next, apply };

// The settings panel as the menu drives it.
struct PausePanelHooks {
    std::function<void()> open;  // on its first (display) tab
    std::function<void()> close;
    std::function<bool(PausePanelNav)> nav;  // false: the panel has closed (empty: closed at once)
    // Pending display changes while the panel is in none of its own dialogs or editors (Space applies them).
    std::function<bool()> can_apply;
    std::function<bool()> pending;  // display changes edited and not applied, whatever the panel shows
    std::function<void(double seconds)> tick;
    std::function<bool(float x, float y)> mouse_down;  // false: the press closed the panel
    std::function<void(float x, float y)> mouse_move;
    std::function<void(float scroll)> mouse_wheel;
};

// The program's version line: this version (empty for a development build) and a newer release when one is
// known.
struct PauseVersion {
    std::string current;
    std::string newest;
    bool newer = false;
};

struct PauseHooks {
    std::function<PauseSession()> session;  // when the menu opens
    std::function<void()> to_title;         // "back to title" confirmed
    std::function<void()> retire;           // "retire" confirmed
    std::function<void(int kind)> sound;    // 0 move, 1 decide, 2 cancel, 3 refuse
    // A short text shown to the player for some seconds (the save results); unset: the log.
    std::function<void(const std::string& text, double seconds)> notice;
    // Makes the options take effect on the running game; `before` is what the last apply made live.
    std::function<void(const AppOptions& now, const AppOptions& before)> apply;
    std::function<PauseVersion()> version;
    PausePanelHooks panel;
};

}  // namespace vl
