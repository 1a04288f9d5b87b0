// The attract screen ("attract"): the cabinet's idle loop of full-screen pages (title, rankings, crowns,
// maker logo, promotion movie and pictures, show-off and welcome, expedition event and store tournament)
// under the common message, credit, card and status layers; gas or a card touch leaves it for the card
// entry (or the trial matching). VL_ATTRACT_LOG=1 logs every page start.
#pragma once

#include <memory>

#include "flow/driver/screen_registry.h"

namespace vl {

// A new attract screen (what the registry makes under "attract").
std::unique_ptr<FlowScreen> make_attract_screen();

}  // namespace vl
