// The match making of a linked versus race. Two to four machines that hear each other over the LAN link
// agree, step by step over sync ids with barriers, on who races, who hosts (the lowest member), the
// starting order and the course and rules; each machine ticks its match once per logic step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/local_link.h"
#include "net/versus_messages.h"

namespace vl::net {

struct VsPeer {
    int32_t node = 0;
    int32_t order = 0;  // position in the starting order (the text's length plus the node when absent)
    VsCar car;
    VsCourse course;
};

// What was last read of one node.
struct VsNodeView {
    bool present = false;
    int32_t sync_id = -1;
    VsCourse course;
    std::string car_bytes;  // the node's VsCar message
};

// Two of four machines with 0 or 1: the value with more votes; a tie gives (index mod 2) with the
// tie-break on, else 0; no vote gives 0.
int32_t vs_majority(const std::vector<int32_t>& votes, bool tie_break, uint32_t index);
// The fixed race distance of a start ramp in kilometres, or 0.
float vs_fixed_distance(int32_t ramp);
// The first addend of the race distance from the racing cars.
float vs_base_distance(const std::vector<VsCar>& cars);
bool vs_is_barrier(int32_t sync_id);

class VersusMatch {
public:
    static constexpr int32_t kMatchNodes = 4;
    // How long a cabinet listens at 5 before it goes on with the members it hears: those started within it meet.
    static constexpr double kGatherSeconds = 2;

    VersusMatch(LocalLink& link, int32_t players, VsCar car, VsCourse course);

    // One logic step; true when the match is complete (sync id 21) with final_course, self_slot and rivals.
    bool tick();
    // True once a cabinet on the link before this one was heard as this node (LocalLink::node_taken): the match
    // is over, said once, whatever point it had reached; one made already is not raced.
    bool node_lost();
    std::vector<VsPeer> members() const;
    int32_t host() const;
    bool barrier_open() const;
    void set_sync(int32_t id);
    // What the link holds of each node; a node whose course lies outside its tables (vs_course_fault) is not
    // present, and named once.
    void read_nodes();
    std::string status_message() const;
    void host_area_11();
    void host_rules_14();
    void follow_first_bgm();

    LocalLink& link;
    int32_t players;
    VsCar car;
    VsCourse course;
    VsNodeView nodes[kMatchNodes];
    int32_t sync_id = 5;
    int32_t members_at_start = 0;
    uint32_t hold_mask = 0, released_mask = 0;
    // A start ramp for an area and a number; negative: none.
    std::function<int32_t(int32_t area, uint32_t number)> area_ramp;
    std::vector<int32_t> join_order;
    uint32_t status_count = 0;
    double sync_since;
    bool finished = false;
    VsCourse final_course;
    int32_t self_slot = 0;
    std::vector<VsPeer> rivals;
    bool is_host = false;

private:
    int32_t self() const { return link.config.node; }
    bool node_lost_told_ = false;
    // A member: this cabinet's own node, and at 5 to 7 the others gathering there; once an order is laid down
    // (barrier 7 passed, or at 7 a made match with this cabinet in it to follow), only those in it that follow it.
    bool is_member(int32_t node) const;
    // Barrier 7 passed: the course holds the match's order and seed (a guest took the host's there).
    bool past_start() const;
    // The order of the match this cabinet is in (its own once past 7, the followed host's at 7), or empty; its seed.
    const std::string& match_order() const;
    uint32_t match_seed() const;
    // A node at 8 to 20 that hosts a match laid down with this cabinet in its order (the lowest), or -1.
    int32_t made_match_host() const;
    int32_t member_count() const;
    bool held(int32_t id) const;
    int32_t order_of(int32_t node) const;
    VsCar car_of(int32_t node) const;
    double began_;  // construction: the gathering's seconds count from here
    double last_line_;
    double held_at_;  // last tick held at the current sync id: the minute's wait starts again from there
    uint32_t bad_course_told_ = 0;  // bit n: node n's course outside its tables was logged
    int32_t joining_ = -1;  // at 7: the host of a made match this cabinet follows (made_match_host), else -1
};

}  // namespace vl::net
