/*
 * Turns one snapshot of the nodes into yes/no answers, counts and small codes, keeping nothing
 * between calls. The trial functions classify each node's state through the range helpers below,
 * and absent nodes are skipped in every scan. Where several nodes compete, the lower index wins,
 * so machines that hold the same snapshot reach matching decisions. The event counts look at the
 * sync id and activity instead of the trial state.
 */
#include "net/node_predicates.h"

namespace vl::net {

namespace {

bool in_match(int32_t s) { return s >= 4 && s <= 9; }
// States 4, 10 and 11 take part but have not joined, so trial_joined can be lower than
// trial_participants.
bool joined(int32_t s) { return (s >= 5 && s <= 9) || (s >= 12 && s <= 16); }
bool busy(int32_t s) { return (s >= 6 && s <= 9) || (s >= 13 && s <= 16); }
// Overlaps joined at 5 and 12: a node there can still be challenged, and from 6 or 13 on it is
// busy.
bool open_to_challenge(int32_t s) { return (s >= 1 && s <= 5) || (s >= 10 && s <= 12); }

bool own_valid(const TrialNodes& n) { return n.own_node >= 0 && n.own_node <= 3; }

const TrialNode* own(const TrialNodes& n) { return own_valid(n) ? &n.nodes[n.own_node] : nullptr; }

// Without a valid own node, all four count as others.
bool is_other(const TrialNodes& n, int32_t i) { return !own_valid(n) || i != n.own_node; }

// Every participant (state 4 to 16) is at a or b, and both occur.
bool all_at(const TrialNodes& nodes, int32_t a, int32_t b) {
    bool seen_a = false, seen_b = false;
    for (const TrialNode& node : nodes.nodes) {
        // Nodes outside 4 to 16 are bystanders and cannot hold up the step.
        if (!node.present || node.count < 4 || node.count > 16) continue;
        if (node.count != a && node.count != b) return false;
        seen_a |= node.count == a;
        seen_b |= node.count == b;
    }
    return seen_a && seen_b;
}

}  // namespace

int32_t trial_decide(const TrialNodes& nodes) {
    const TrialNode* me = own(nodes);
    if (!me || me->text.empty()) return 0;
    // The scan includes this machine, and the first node in a match decides alone, even if a later
    // one carries another text.
    for (const TrialNode& node : nodes.nodes) {
        if (!node.present || !in_match(node.count) || node.text.empty()) continue;
        if (node.text != me->text) return 4;
        return node.count <= 5 ? 2 : 3;
    }
    for (int32_t i = 0; i < 4; ++i) {
        const TrialNode& node = nodes.nodes[i];
        if (!node.present) continue;
        if (i != nodes.own_node && node.count == 3) return 5;
        // With nodes 0 and 2 both at state 2, node 2 gets 5 and node 0 goes on to 1.
        if (i < nodes.own_node && node.count == 2 && me->count == 2) return 5;
    }
    return 1;
}

bool trial_available(const TrialNodes& nodes) {
    int32_t present = 0;
    for (const TrialNode& node : nodes.nodes) present += node.present;
    if (present < 2) return false;
    bool open = false;
    for (int32_t i = 0; i < 4; ++i) {
        const TrialNode& node = nodes.nodes[i];
        if (!node.present || !is_other(nodes, i)) continue;
        // One busy node overrules any open one, whichever comes first.
        if (busy(node.count)) return false;
        open |= open_to_challenge(node.count) || node.sync_id == 3;
    }
    return open;
}

bool trial_duplicate(const TrialNodes& nodes) {
    const TrialNode* me = own(nodes);
    if (!me) return false;
    const int32_t mine = me->count;
    for (int32_t i = 0; i < 4; ++i) {
        const TrialNode& node = nodes.nodes[i];
        if (!node.present || i == nodes.own_node) continue;
        // With nodes 1 and 2 both at 6, node 1 gets false and node 2 true.
        if (in_match(node.count) && !(in_match(mine) && nodes.own_node < i)) return true;
        // A match outranks state 3, so a machine already in one ignores nodes at 3.
        if (node.count == 3 && !in_match(mine) && !(mine == 3 && nodes.own_node < i)) return true;
    }
    return false;
}

int32_t trial_joined(const TrialNodes& nodes) {
    int32_t count = 0;
    for (const TrialNode& node : nodes.nodes) count += node.present && joined(node.count);
    return count;
}

int32_t trial_participants(const TrialNodes& nodes) {
    int32_t count = 0;
    for (const TrialNode& node : nodes.nodes) count += node.present && node.count >= 4 && node.count <= 16;
    return count;
}

bool trial_client_waiting(const TrialNodes& nodes) {
    for (const TrialNode& node : nodes.nodes)
        if (node.present && node.count >= 10 && node.count <= 16) return true;
    return false;
}

bool trial_sync_ready(const TrialNodes& nodes) { return all_at(nodes, 7, 14); }

bool trial_synced(const TrialNodes& nodes) { return all_at(nodes, 8, 15); }

bool trial_host_synced(const TrialNodes& nodes) {
    const TrialNode* me = own(nodes);
    if (!me || me->text.empty()) return false;
    for (const TrialNode& node : nodes.nodes)
        if (node.present && in_match(node.count) && node.text == me->text) return node.count == 8;
    return false;
}

int32_t trial_friend_state(int32_t index) {
    static constexpr int32_t kCodes[13] = {0, 1, 1, 0, 0, 5, 0, 0, 0, 0, 2, 3, 4};
    return index >= 1 && index <= 12 ? kCodes[index] : 0;
}

EventCounts event_counts(const TrialNodes& nodes, int32_t event) {
    EventCounts out;
    bool finishing = false;
    for (const TrialNode& node : nodes.nodes) {
        if (!node.present || node.event_mode != event) continue;
        ++out.cabinets;
        const int32_t sync = node.sync_id;
        out.playing += node.activity >= 3 && node.activity <= 5;
        out.matching += sync >= 3 && sync <= 21;
        finishing |= sync >= 22 && sync <= 25;
        out.finished += (sync >= 22 && sync <= 25) || sync == 2;
        out.below_100 += sync < 100;
    }
    // Cleared after the loop, since the finishing node may come last: sync ids 5, 22 and 2 give
    // matching 0 and finished 2. Sync id 2 alone does not clear it.
    if (finishing) out.matching = 0;
    return out;
}

}  // namespace vl::net
