/*
 * Decides whether a card touch starts a trial matching, and if so prepares the flow context for
 * it. The tests run before anything is written, so a false result leaves the context as it was.
 */
#include "screens/attract/trial_touch.h"

#include <cstdio>

#include "flow/card/card_identity.h"
#include "flow/driver/flow.h"
#include "net/client.h"
#include "net/node_predicates.h"

namespace vl {

bool trial_card_touch(Flow& flow) {
    FlowContext& ctx = flow.context;
    if (!ctx.versus_trial) return false;
    net::TrialNodes nodes;
    if (!flow.trial_nodes_hook || !flow.trial_nodes_hook(nodes)) return false;
    if (!net::trial_available(nodes)) {
        std::fprintf(stderr,
                     "flow: frame %d: trial: card touch, but no trial now (no cabinet accepting challenges or "
                     "assembling one on the link)\n",
                     flow.frame);
        return false;
    }
    // A chip id already in the context wins over the configured one.
    if (ctx.chip_id.empty()) ctx.chip_id = net::config().chip_id;
    ctx.matching_state = 1;
    std::fprintf(stderr, "flow: frame %d: trial: card touch (chip %s): matching_state 1, TrialMatchingRootSequence\n",
                 flow.frame, id_tail(ctx.chip_id).c_str());
    return true;
}

}  // namespace vl
