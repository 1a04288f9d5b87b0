// Whether the user session's screen is locked, as logind tells it: the LockedHint property of the caller's
// session, asked over the system bus. No bus, no logind or no answer in time counts as not locked.
#pragma once

#include <string>

struct DBusMessage;

namespace vl {

// The answer of a Properties.Get reply for LockedHint: true only when its one argument is a variant holding
// a true boolean.
bool locked_hint_of(DBusMessage* reply);

// Asks logind on the bus at `address` (the system bus when empty), waiting at most `timeout_ms`.
bool session_locked_hint(const std::string& address, int timeout_ms);

}  // namespace vl
