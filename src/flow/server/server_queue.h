// The menus' server requests: each operation hands a background step (run on a task of the server client,
// one after another in submission order) and an answer step (run later on the menu thread, in the same
// order, by net_wait in net_wait.h) to one process-wide queue, so that no request stops the menu frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "net/pb.h"

namespace vl {

struct FlowContext;

// Queues a request: `name` is a method name with static lifetime (only logged). Never blocks.
void net_submit(const char* name, std::function<void()> work, std::function<void(FlowContext&)> apply);
// Requests whose answer step has not run yet.
size_t net_pending();

// Posts a method and reports whether it was answered with error code 0 (answer field 1).
bool net_call_ok(const std::string& name, const pb::Writer& request, pb::Message& answer);

// Keeps the server's user session open for `seconds` (0 ends it); nothing without a known user.
void net_user_session(unsigned seconds);
// At the end of a play: ends the user's server session when the server is on and a card is in, and removes
// the trails the play downloaded.
void net_clear_user(FlowContext& ctx);

// The network error kind an answer step sets, with its log line.
void net_fail_window(FlowContext& ctx, const char* method, int kind);

}  // namespace vl
