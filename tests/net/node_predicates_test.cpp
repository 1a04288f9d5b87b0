// The trial and event decisions over the four nodes' presence states.
#include <gtest/gtest.h>

#include <string>

#include "net/node_predicates.h"

namespace vl::net {
namespace {

// own node, then per node: present state (-1 absent), text, sync id, kind, event.
struct NodeSpec {
    // A spec may stop early: {3} gives only a state and leaves the text empty, the kind 0, and the
    // sync id and event at -1.
    int32_t state = -1;
    std::string text;
    int32_t sync = -1;
    int32_t kind = 0;
    int32_t event = -1;
};

// The position in the list is the node number, so {{1, "T"}, {5, "T"}} fills nodes 0 and 1 and the
// rest keep TrialNode's defaults. The index is not checked, so a list must not be longer than the
// nodes array.
TrialNodes nodes_of(int32_t own, std::initializer_list<NodeSpec> specs) {
    TrialNodes n;
    n.own_node = own;
    int32_t i = 0;
    for (const NodeSpec& s : specs) {
        TrialNode& node = n.nodes[i++];
        node.present = s.state >= 0;
        // State 0 is a present node with count 0. An absent node has count 0 too, so only the
        // present flag tells them apart.
        node.count = node.present ? s.state : 0;
        node.text = s.text;
        node.sync_id = s.sync;
        node.activity = s.kind;
        node.event_mode = s.event;
    }
    return n;
}

TEST(TrialNodes, Decide) {
    struct Case {
        TrialNodes nodes;
        int32_t expected;
        const char* what;
    };
    // Two cases settle a tie at state 2 by node number: own node 1 gets 5 while node 0 waits with
    // another text, but own node 0 gets 1 against node 1.
    const Case cases[] = {
        {nodes_of(-1, {{3, "T"}}), 0, "no own node"},
        {nodes_of(0, {{3, ""}}), 0, "no own text"},
        {nodes_of(0, {{1, "T"}, {5, "T"}}), 2, "same trial forming"},
        {nodes_of(1, {{8, "T"}, {1, "T"}}), 3, "same trial running"},
        {nodes_of(0, {{1, "T"}, {6, "U"}}), 4, "another trial"},
        {nodes_of(0, {{1, "T"}, {3, "U"}}), 5, "another accepts"},
        {nodes_of(1, {{2, "U"}, {2, "T"}}), 5, "a lower node in line"},
        {nodes_of(0, {{2, "T"}, {2, "U"}}), 1, "first in line"},
        {nodes_of(0, {{1, "T"}, {6, ""}}), 1, "a match without text does not count"},
    };
    for (const Case& k : cases) EXPECT_EQ(trial_decide(k.nodes), k.expected) << k.what;
}

TEST(TrialNodes, AvailabilityAndDuplicates) {
    EXPECT_FALSE(trial_available(nodes_of(0, {{5, "T"}}))) << "alone";
    EXPECT_EQ(trial_joined(nodes_of(0, {{5, "T"}})), 1) << "counts itself";
    EXPECT_FALSE(trial_available(nodes_of(0, {{3}, {7}}))) << "the other one is busy";
    EXPECT_TRUE(trial_available(nodes_of(0, {{0}, {3}})));
    EXPECT_TRUE(trial_available(nodes_of(0, {{0}, {0, "", 3}}))) << "sync id 3 is open too";
    // The mirror of {0}, {3} above: the other node's state decides, not the own one, so swapping
    // the two turns the answer round.
    EXPECT_FALSE(trial_available(nodes_of(0, {{3}, {0}})));
    EXPECT_TRUE(trial_available(nodes_of(-1, {{3}, {0}}))) << "without own node every node is other";

    EXPECT_FALSE(trial_duplicate(nodes_of(0, {{3}, {3}}))) << "the lower one goes ahead";
    EXPECT_TRUE(trial_duplicate(nodes_of(1, {{3}, {3}})));
    EXPECT_TRUE(trial_duplicate(nodes_of(0, {{1}, {5}})));
    EXPECT_FALSE(trial_duplicate(nodes_of(0, {{5}, {5}})));
    EXPECT_FALSE(trial_duplicate(nodes_of(-1, {{5}, {5}})));
}

TEST(TrialNodes, SyncCountsAndFriendCodes) {
    EXPECT_TRUE(trial_sync_ready(nodes_of(0, {{7}, {14}})));
    EXPECT_FALSE(trial_sync_ready(nodes_of(0, {{7}, {14}, {9}})));
    EXPECT_FALSE(trial_sync_ready(nodes_of(0, {{7}, {7}})));
    EXPECT_TRUE(trial_sync_ready(nodes_of(0, {{7}, {14}, {2}}))) << "non-participants do not count";
    EXPECT_TRUE(trial_synced(nodes_of(0, {{15}, {8}})));
    // Node 0 at 8 is enough here; in the next check the own node is at 8 and node 0 at 7, and that
    // fails.
    EXPECT_TRUE(trial_host_synced(nodes_of(1, {{8, "T"}, {15, "T"}})));
    EXPECT_FALSE(trial_host_synced(nodes_of(1, {{7, "T"}, {8, "T"}}))) << "the first match node decides";
    EXPECT_FALSE(trial_host_synced(nodes_of(-1, {{8, "T"}})));
    // The states are two neighbouring pairs, 3 and 4, 16 and 17, so moving one end of the counted
    // range by one changes the result.
    EXPECT_EQ(trial_participants(nodes_of(0, {{3}, {4}, {16}, {17}})), 2);
    EXPECT_TRUE(trial_client_waiting(nodes_of(0, {{3}, {10}})));
    EXPECT_FALSE(trial_client_waiting(nodes_of(0, {{3}, {9}})));
    // The index is the argument: 1 and 2 give 1, 5 gives 5, 10 to 12 give 2 to 4, the rest 0.
    const int32_t codes[] = {0, 1, 1, 0, 0, 5, 0, 0, 0, 0, 2, 3, 4, 0};
    for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(trial_friend_state(i), codes[i]) << i;
    EXPECT_EQ(trial_friend_state(-1), 0);
}

TEST(EventCounts, MatchingStopsOnceOneFinishes) {
    // The third node carries event 2 and is left out of the counts for event 1, hence two cabinets
    // of three nodes.
    const EventCounts a = event_counts(nodes_of(0, {{0, "", 23, 5, 1}, {0, "", 10, 4, 1}, {0, "", 10, 4, 2}}), 1);
    EXPECT_EQ(a.cabinets, 2);
    EXPECT_EQ(a.playing, 2);
    EXPECT_EQ(a.matching, 0);
    EXPECT_EQ(a.finished, 1);
    EXPECT_EQ(a.below_100, 2);
    // Sync ids 2 and 10 are below 100 and 150 is not, so below_100 is 2 although all three nodes
    // share the event.
    const EventCounts b = event_counts(nodes_of(0, {{0, "", 2, 3, 1}, {0, "", 10, 1, 1}, {0, "", 150, 0, 1}}), 1);
    EXPECT_EQ(b.matching, 1);
    EXPECT_EQ(b.finished, 1);
    EXPECT_EQ(b.playing, 1);
    EXPECT_EQ(b.below_100, 2);
}

}  // namespace
}  // namespace vl::net
