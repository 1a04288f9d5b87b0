// The machine's keychip: the name this computer gives itself to the community server. Chosen once per
// run: [network] keychip when valid, else the one kept in the user folder's "keychip" file, else a new
// random one written there.
#pragma once

#include <string>

#include "config/config.h"

namespace vl {

// The run's keychip, chosen on the first call; later calls return it whatever the configuration says.
std::string keychip(const AppConfig& config);
// The run's keychip, or empty before keychip() has chosen one.
std::string current_keychip();
// A new keychip of the program's form "VLP-XXXX-XXXX-XXXX-XXXX".
std::string random_keychip();
// 4 to 64 bytes, each an ASCII letter, digit, '-', '.' or '_'.
bool valid_keychip(const std::string& text);

}  // namespace vl
