// The launch choice read from the configuration and the card's identities: the 20-digit access code and
// the chip id. The built-in values are only the defaults of [network] access_code and [network] chip_id.
#pragma once

#include <string>

#include "config/config.h"
#include "launcher/launcher.h"

namespace vl {

// [network] server ("none" and "off" count as empty), access_code, chip_id and enabled (default on; only
// read when a server is set). The card file stays empty.
LaunchChoice launch_choice_from_config(const AppConfig& config);

// Exactly 20 ASCII digits, nothing else.
bool valid_access_code(const std::string& text);
// The built-in card's access code and chip id, shared by every player who sets none.
const std::string& default_access_code();
const std::string& default_chip_id();

// A Shift key is down right now. The keyboard cannot be read here before a window exists, so this is
// false at start-up; the launcher's own key handling covers later presses.
bool launcher_shift_held();

// An identity as logs and crash notes show it: "..." and its last four characters.
std::string id_tail(const std::string& id);

}  // namespace vl
