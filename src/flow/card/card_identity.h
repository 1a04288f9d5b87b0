// The launch choice read from the configuration and the card's identities: the 20-digit access code and
// the chip id. The built-in values are only the defaults of [network] access_code and [network] chip_id.
#pragma once

#include <string>

#include "config/config.h"

namespace vl {

// What the player chose at start: online or not, the server, and the card's identities.
struct LaunchChoice {
    bool online = false;
    std::string server;
    std::string access_code;
    std::string chip_id;
    std::string card_file;  // the offline card file; empty: the built-in card (only the launcher fills it)
};

// [network] server ("none" and "off" count as empty), access_code, chip_id and enabled (default on; only
// read when a server is set). The card file stays empty.
LaunchChoice launch_choice_from_config(const AppConfig& config);

// Exactly 20 ASCII digits, nothing else.
bool valid_access_code(const std::string& text);
// The built-in card's access code and chip id, shared by every player who sets none.
const std::string& default_access_code();
const std::string& default_chip_id();
// A new random access code of 20 digits whose first digit is never "0".
std::string random_access_code();
// "VL" and 14 upper-case hex digits: the low 56 bits of a 64-bit FNV-1a hash of the text with the
// program's own start value. The start value must never change: chip ids already handed to servers and
// kept in saved card lists depend on it.
std::string chip_id_for(const std::string& access_code);
// The display form: a blank before every fourth byte ("5831 6209 4758 3162 0947").
std::string group_access_code(const std::string& code);

// An identity as logs and crash notes show it: "..." and its last four characters.
std::string id_tail(const std::string& id);
// `text` with every occurrence of the identity (an access code, say) shown as id_tail shows it.
std::string hide_code(std::string text, const std::string& code);

}  // namespace vl
