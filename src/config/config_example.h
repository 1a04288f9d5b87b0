// The commented example vorlyn.ini: every setting with its default and what it does. Printed by
// --print-config and written as a new configuration file before the game folder is stored in it.
#pragma once

#include <string>

namespace vl {

std::string config_example();      // the whole file (LF line ends, no byte-order mark)
std::string drive_feel_example();  // its [input] section

}  // namespace vl
