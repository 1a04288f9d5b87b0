// The card screen ("card"): asks whether to play with the card, performs the card-in, shows the card
// reading message and hands over to the entry chain; leaving without the card, a countdown that runs out
// or an unreadable card lead to "new_card". Card errors show the entry message movie and bring the prompt
// back (a device error continues without the card). The screen file also registers the two notice screens
// of the entry chain (card_notices.h).
#pragma once

#include <string>
#include <vector>

#include "flow/driver/menu_header.h"
#include "flow/driver/screen_registry.h"

namespace vl {

class CardScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override;
    bool pointer(FlowPointerMap& map) override;

    // Every step counter is -1 while idle.
    int enter_frame = 0;
    int touch_step = -1;   // frames since a card-in that did not fail at once
    int leave_step = -1;   // frames since leaving without the card was decided
    bool popup_open = false;
    int error_step = -1;
    int out_step = -1;     // frames since the error message began to go out
    int error_select = 0;  // the entry message movie's message number
    bool leave_after_error = false;
    int error_seconds = 0;
    int error_frames = 0;
    MenuLayer error_layer;
    MenuHeader header;
    MenuFooter footer;
    MenuLayer select_layer;
    MenuLayer message_layer;

private:
    bool prompt_idle() const { return touch_step < 0 && leave_step < 0 && error_step < 0; }
    void prompt(Flow& flow, const FlowInput& in);
    void card_in(Flow& flow);
    void start_error(Flow& flow, int code);
    void error_message(const FlowInput& in);
    // The card-in sequence; the next screen's name when it ends, "" to stay. `hold` when it waits.
    std::string touch(Flow& flow, bool& hold);
    std::string leaving(Flow& flow);
    void tick_layers();
};

// The entry message number shown for a card error, and whether the play then goes on without the card.
int card_error_message(int code, bool* leave_after);

}  // namespace vl
