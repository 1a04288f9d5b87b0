// The flow's network windows (Flow::net_wait_step, Flow::net_error_step in net_wait.cpp): the texts of the
// error window by error kind, and the network icon's test override.
#pragma once

#include <string>

namespace vl {

// The row of the error texts for an error kind: kinds above 4 use row 4.
int net_error_row(int kind);
// The message-database key of the error window's first (line 0) or second (line 1) text.
const char* net_error_key(int kind, int line);
// The network icon value that VL_ALLNET_ICON forces: exactly one of '0', '1', '2'; else -1 (no override).
int allnet_icon_override(const std::string& value);

}  // namespace vl
