// The race's option list (FlowContext::drive_args) and the small functions the shell hands to the flow and
// the option parser: the versus link's rival list, the parser's value supplier and the event value logger.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flow/card/menu_session.h"

namespace vl {

namespace net {
struct VsPeer;
}

// The crown mark of a pick's crown 0..18 (-1: no mark); -1 outside the table.
int crown_flash(int crown);

// One showcase rival per versus link peer, in the peers' order.
std::vector<FlowRivalShow> rival_shows_of(const std::vector<net::VsPeer>& peers);

// The option parser's value supplier: each call advances the shared index and answers the entry there, or
// "" (index kept) at the end of the list.
std::function<std::string()> option_value_supplier(const std::vector<std::string>& list, size_t& index);

// The event scene's value logger: one menu log entry for the movie "DRIVE/Race/<movie>", with the map of
// last logged values the shell keeps for event scenes.
void log_event_value(std::map<std::string, std::string>& last, const std::string& movie, const std::string& name,
                     int value);

}  // namespace vl
