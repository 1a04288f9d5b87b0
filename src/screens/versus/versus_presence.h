// The presence text a cabinet announces on the LAN link between races: its selected card car as a versus
// car record, so that the others can show it (intrusion plates) and count it as a challenger.
#pragma once

#include <string>

namespace vl {

struct FlowContext;

// Whether the flow step announces a car now: accepting or refusing challenges (or challenged) with a card
// in, a trial past its entry with a car, or a versus result with the card's cars.
bool versus_presence_wanted(const FlowContext& ctx);
// The selected car as a versus car record (empty without a car, or when its model has no link ids).
std::string versus_presence_text(const FlowContext& ctx);

}  // namespace vl
