// The flow's network windows (Flow::net_wait_step, Flow::net_error_step in net_wait.cpp): the texts of the
// error window by error kind, the network icon's test override, and the wait that applies queued server
// answers (server_queue.cpp).
#pragma once

#include <string>

namespace vl {

// The row of the error texts for an error kind: kinds above 4 use row 4.
int net_error_row(int kind);
// The message-database key of the error window's first (line 0) or second (line 1) text.
const char* net_error_key(int kind, int line);
// The network icon value that VL_ALLNET_ICON forces: exactly one of '0', '1', '2'; else -1 (no override).
int allnet_icon_override(const std::string& value);

struct FlowContext;

// Applies the answers of queued server requests in request order (server_queue.h). Without `block`, stops
// at the first answer still outstanding and returns false; otherwise true when the queue is empty and no
// network error kind is pending.
bool net_wait(FlowContext& ctx, bool block);
// The wait of a screen's tick: as net_wait(ctx, false), and asks the flow for the connecting window with
// `layout` while an answer is outstanding and no error is pending.
bool net_wait_window(FlowContext& ctx, int layout);

}  // namespace vl
