// The menu flow driver and the menu session it owns. So far the state the application shell reads and
// writes; screens, their registry, layers and the race hand-over come with the rest of the menu-flow
// subsystem. Until then the flow has no screen: stepping it only counts its steps, and it draws nothing.
#pragma once

#include <cstdint>
#include <string>

#include "flow/flow_card.h"

namespace vl {

struct FlowContext {
    bool card_in = true;           // the play uses a card
    bool guest_play = false;       // a play without a card
    FlowCard card;
    bool card_ready = false;       // the card is in memory: the card file is not read
    int32_t car_index = 0;
    uint8_t mode = 1;              // 1 story, 2 time attack, 3 ghost battle, 4 versus
    bool store_event = false;
    int32_t challenger = -1;       // negative: none
    bool race_requested = false;   // a race is being started
    bool race_handed_over = false; // a race has been handed over
    bool event_mode = false;       // --flow-event
    std::string story_episode = "081";
    bool versus_trial = false;
    std::string chip_id;
    int32_t scene_under_menu = 0;  // 2: a story scene plays under the menu
};

class Flow {
public:
    FlowContext context;
    std::string screen_name;       // the current screen's name; empty before the first screen
    int32_t frame = 0;             // the flow's step counter
    bool quit = false;             // the flow asks the program to end
    bool race_pending = false;     // a race is asked for
    bool racing = false;           // a race runs
    std::string settings_return = "attract";
    bool settings_requested = false;

    // Opens the settings screen at the next step (not during a race).
    void open_settings() {
        if (!racing) settings_requested = true;
    }
};

}  // namespace vl
