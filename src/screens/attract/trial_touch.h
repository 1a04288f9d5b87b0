// The attract loop's card touch as the trial sees it: whether a touched card starts a trial matching
// (another cabinet on the link is open to a challenge) instead of the ordinary card entry.
#pragma once

namespace vl {

class Flow;

// False unless this cabinet runs the versus trial and the link shows a trial to join; true after it set
// the matching state to 1 (taking the network configuration's chip id when the context has none).
bool trial_card_touch(Flow& flow);

}  // namespace vl
