// What the trial screens and the operator's event mode decide from the four nodes' presence messages on
// the LAN link: pure functions over a TrialNodes snapshot, called every frame. A node's trial state is its
// `count` (presence field 12, field 1), its kind its `activity` (field 9, field 1), its event its
// `event_mode` (field 7, field 11; -1 absent).
#pragma once

#include <cstdint>

#include "net/trial_nodes.h"

namespace vl::net {

struct EventCounts {
    int32_t playing = 0;    // kind 3, 4 or 5
    int32_t matching = 0;   // sync id 3 to 21; 0 as soon as one of them is at 22 to 25
    int32_t finished = 0;   // sync id 22 to 25, or 2
    int32_t cabinets = 0;   // present nodes of the event
    int32_t below_100 = 0;  // sync id below 100
};

// 0 no trial text of its own (or no node); 2 the same trial's match is forming (4, 5); 3 it runs (6 to 9);
// 4 another trial holds the match; 5 someone else is accepting or ahead in line; 1 free.
int32_t trial_decide(const TrialNodes& nodes);
// Another machine is open to a challenge, none is busy, and at least two machines are present.
bool trial_available(const TrialNodes& nodes);
// Another machine is in the same situation ahead of this one (the lower node number goes first).
bool trial_duplicate(const TrialNodes& nodes);
int32_t trial_joined(const TrialNodes& nodes);
int32_t trial_participants(const TrialNodes& nodes);
bool trial_client_waiting(const TrialNodes& nodes);
// Every participant is at 7 or 14, and both occur (the same with 8 and 15 for trial_synced).
bool trial_sync_ready(const TrialNodes& nodes);
bool trial_synced(const TrialNodes& nodes);
// The first node in this machine's trial match is at 8.
bool trial_host_synced(const TrialNodes& nodes);
// The friend list's code of a trial state (1 to 12); 0 for any other.
int32_t trial_friend_state(int32_t index);
EventCounts event_counts(const TrialNodes& nodes, int32_t event);

}  // namespace vl::net
