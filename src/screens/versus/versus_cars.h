// The cars of the versus members as the versus screens show them: the card car a member's car message
// describes, and its player-car key from the model ids (never from text sent over the link).
#pragma once

#include <string>

#include "flow/card/card.h"
#include "net/versus_messages.h"

namespace vl {

// The car message's card car; a default car when the member sent none.
FlowCar vs_member_car(const net::VsCar& car);
// The player-car key of the member's model ids; empty without a model id.
std::string vs_member_car_key(const net::VsCar& car);

}  // namespace vl
