#include "net/versus_match.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vl::net {

int32_t vs_majority(const std::vector<int32_t>& votes, bool tie_break, uint32_t index) {
    int32_t counts[2] = {0, 0};
    for (int32_t v : votes)
        if (v == 0 || v == 1) ++counts[v];
    if (counts[0] == counts[1]) return counts[0] > 0 && tie_break ? int32_t(index % 2) : 0;
    return counts[1] > counts[0] ? 1 : 0;
}

float vs_fixed_distance(int32_t ramp) {
    switch (ramp) {
    case 32: return 8.45f;
    case 33: return 8.3f;
    case 64: return 12.755f;
    case 65: return 12.07f;
    default: return 0;
    }
}

float vs_base_distance(const std::vector<VsCar>& cars) {
    bool any_id = false;
    for (const VsCar& c : cars) {
        if (uint64_t(c.tune_power) + c.tune_handling > 20) return 13;
        any_id = any_id || c.car_id != 0;
    }
    return any_id ? 10 : 8;
}

bool vs_is_barrier(int32_t id) {
    switch (id) {
    case 0: case 7: case 9: case 11: case 14: case 16: case 18: case 20: case 22: case 24: case 100: case 102:
        return true;
    default:
        return id >= 110 && id <= 126 && id % 2 == 0;
    }
}

VersusMatch::VersusMatch(LocalLink& l, int32_t wanted, VsCar own_car, VsCourse own_course)
    : link(l),
      players(std::clamp(wanted, 2, 4)),
      car(std::move(own_car)),
      course(std::move(own_course)),
      sync_since(l.now()),
      began_(l.now()),
      last_line_(-std::numeric_limits<double>::infinity()),
      held_at_(-std::numeric_limits<double>::infinity()) {}

namespace {

bool listed(const std::string& order, int32_t node) {
    return node >= 0 && node <= 9 && order.find(char('0' + node)) != std::string::npos;
}

// The host of a starting order: the lowest member when it was laid down, so its lowest digit.
int32_t host_of(const std::string& order) {
    int32_t lowest = -1;
    for (char c : order)
        if (lowest < 0 || c - '0' < lowest) lowest = c - '0';
    return lowest;
}

}  // namespace

bool VersusMatch::past_start() const { return sync_id >= 8; }

const std::string& VersusMatch::match_order() const {
    static const std::string none;
    if (past_start()) return course.order;
    return joining_ >= 0 ? nodes[joining_].course.order : none;
}

uint32_t VersusMatch::match_seed() const {
    return !past_start() && joining_ >= 0 ? nodes[joining_].course.seed : course.seed;
}

bool VersusMatch::is_member(int32_t node) const {
    if (node < 0 || node >= kMatchNodes || !nodes[node].present || nodes[node].sync_id < 5 || nodes[node].sync_id > 21)
        return false;
    // Gathering (at 5 to 7, no match made with this cabinet in it): the cabinets gathering too. One past 7 has a
    // match made, of its own members: this cabinet is not one of them, and a late one never joins it.
    const std::string& order = match_order();
    if (order.empty()) return nodes[node].sync_id <= 7;
    // In a match: those its order names, unless one shows another match's order or seed (it follows another
    // host). A member that has not yet taken the order shows its own proposal's, empty.
    if (!listed(order, node)) return false;
    if (node == self()) return true;
    const VsCourse& c = nodes[node].course;
    return c.order.empty() || (c.order == order && c.seed == match_seed());
}

int32_t VersusMatch::made_match_host() const {
    for (int32_t n = 0; n < kMatchNodes; ++n) {
        if (n == self() || !nodes[n].present || nodes[n].sync_id < 8 || nodes[n].sync_id > 20) continue;
        const std::string& order = nodes[n].course.order;
        if (listed(order, self()) && host_of(order) == n) return n;
    }
    return -1;
}

int32_t VersusMatch::member_count() const {
    int32_t m = 0;
    for (int32_t n = 0; n < kMatchNodes; ++n) m += is_member(n);
    return m;
}

bool VersusMatch::held(int32_t id) const {
    if (id < 0 || id > 31) return false;
    const uint32_t bit = 1u << id;
    return (hold_mask & bit) && !(released_mask & bit);
}

int32_t VersusMatch::order_of(int32_t node) const {
    const size_t at = course.order.find(char('0' + node));
    if (at != std::string::npos) return int32_t(at);
    // A member that joined after the host laid the order down starts after those in it, the late ones in node
    // order: every cabinet counts the same places for it, itself included, and no place lies beyond the
    // members.
    int32_t slot = int32_t(course.order.size());
    for (int32_t n = 0; n < node && n < kMatchNodes; ++n)
        if (is_member(n) && course.order.find(char('0' + n)) == std::string::npos) ++slot;
    return slot;
}

VsCar VersusMatch::car_of(int32_t node) const { return node == self() ? car : VsCar::read(nodes[node].car_bytes); }

void VersusMatch::read_nodes() {
    const double now = link.now();
    for (int32_t n = 0; n < kMatchNodes; ++n) {
        VsNodeView& view = nodes[n];
        view = VsNodeView{};
        if (n == self()) {
            view.present = true;
            view.sync_id = sync_id;
            view.course = course;
            view.car_bytes = car.write().bytes;
            continue;
        }
        if (link.status[n].empty() || now - link.heard[n] > 3) continue;
        pb::Message status;
        if (!status.parse(link.status[n])) continue;
        // A course outside its tables would reach the race as it came (a distance that never ends, a place
        // beyond the players): its status counts as one that does not parse.
        const VsCourse course = VsCourse::read(status.m(3));
        if (const char* fault = vs_course_fault(course)) {
            if (!(bad_course_told_ & (1u << n)))
                std::fprintf(stderr, "versus: node %d sends a course outside its tables (%s): its status is refused\n",
                             n, fault);
            bad_course_told_ |= 1u << n;
            continue;
        }
        view.present = true;
        view.sync_id = int32_t(status.m(9).si(2, -1));
        view.course = course;
        view.car_bytes = status.s(2);
    }
}

int32_t VersusMatch::host() const {
    for (int32_t n = 0; n < kMatchNodes; ++n)
        if (is_member(n)) return n;
    return self();
}

std::vector<VsPeer> VersusMatch::members() const {
    std::vector<VsPeer> out;
    for (int32_t n = 0; n < kMatchNodes; ++n) {
        if (!is_member(n)) continue;
        VsPeer peer;
        peer.node = n;
        peer.order = order_of(n);
        peer.car = car_of(n);
        peer.course = n == self() ? course : nodes[n].course;
        out.push_back(std::move(peer));
    }
    std::stable_sort(out.begin(), out.end(), [](const VsPeer& a, const VsPeer& b) { return a.order < b.order; });
    return out;
}

bool VersusMatch::barrier_open() const {
    const int32_t h = host();
    if (h == self()) {
        for (int32_t n = 0; n < kMatchNodes; ++n)
            if (is_member(n) && nodes[n].sync_id < sync_id) return false;
        return member_count() >= players;
    }
    return h >= 0 && h < kMatchNodes && nodes[h].present && nodes[h].sync_id > sync_id;
}

void VersusMatch::set_sync(int32_t id) {
    if (id != sync_id) {
        std::fprintf(stderr, "versus: node %d sync_id %d -> %d\n", self(), sync_id, id);
        sync_since = link.now();
    }
    sync_id = id;
}

std::string VersusMatch::status_message() const {
    return vs_status_message(self(), sync_id, status_count, car, course);
}

void VersusMatch::host_area_11() {
    int32_t counts[19] = {};
    for (int32_t n = 0; n < kMatchNodes; ++n)
        if (is_member(n) && nodes[n].course.area >= 0 && nodes[n].course.area <= 18) ++counts[nodes[n].course.area];
    const int32_t top = *std::max_element(std::begin(counts), std::end(counts));
    if (top == 0) return;
    std::vector<int32_t> tied;
    for (int32_t a = 0; a < 19; ++a)
        if (counts[a] == top) tied.push_back(a);
    const uint32_t h = course.seed * 0x9E3779B1u;
    const size_t start = tied.size() > 1 ? (h >> 7) % tied.size() : 0;
    std::vector<int32_t> candidates;
    for (size_t i = 0; i < tied.size(); ++i) candidates.push_back(tied[(start + i) % tied.size()]);
    for (int32_t c = top - 1; c >= 1; --c)
        for (int32_t a = 0; a < 19; ++a)
            if (counts[a] == c) candidates.push_back(a);

    int32_t area = -1, ramp = -1;
    if (area_ramp) {
        for (int32_t candidate : candidates) {
            const int32_t r = area_ramp(candidate, h >> 3);
            if (r < 0) {
                std::fprintf(stderr, "versus: node %d (host): area %d has no start ramp here, passed over\n", self(),
                             candidate);
                continue;
            }
            area = candidate;
            ramp = r;
            break;
        }
    } else {
        area = candidates.front();
    }
    std::fprintf(stderr, "versus: node %d (host): area %d by the votes (%zu tied), start ramp %d\n", self(), area,
                 tied.size(), ramp);
    if (area >= 0) course.area = area;
    if (ramp >= 0) course.ramp = ramp;
}

void VersusMatch::host_rules_14() {
    std::vector<int32_t> zones;
    bool assist_off = true;
    std::vector<VsCar> cars;
    for (int32_t n = 0; n < kMatchNodes; ++n) {
        if (!is_member(n)) continue;
        zones.push_back(nodes[n].course.time_zone);
        assist_off = assist_off && nodes[n].course.assist_off;
        cars.push_back(car_of(n));
    }
    course.time_zone = vs_majority(zones, false, 0);
    course.assist_off = assist_off;
    const float fixed = vs_fixed_distance(course.ramp);
    if (fixed > 0) {
        course.distance[0] = fixed;
        course.distance[1] = 0;
        course.distance[2] = 0;
    } else {
        course.distance[0] = vs_base_distance(cars);
        course.distance[1] = float(member_count());
        course.distance[2] = float((course.seed >> 4) % 6 + 1) * 0.5f;
    }
}

void VersusMatch::follow_first_bgm() {
    int32_t first = -1;
    for (char c : course.order) {
        const int32_t n = c - '0';
        if (is_member(n)) {
            first = n;
            break;
        }
    }
    if (first < 0 || first == self() || nodes[first].course.bgm < 0) return;
    const int32_t bgm = nodes[first].course.bgm;
    if (bgm != course.bgm) {
        std::fprintf(stderr, "versus: node %d: BGM %d -> %d (node %d starts first)\n", self(), course.bgm, bgm, first);
        course.bgm = bgm;
    }
}

bool VersusMatch::node_lost() {
    if (!link.node_taken()) return false;
    if (!node_lost_told_)
        std::fprintf(stderr, "versus: node %d: another cabinet on the link before this one is node %d: no match\n",
                     self(), self());
    node_lost_told_ = finished = true;
    return true;
}

bool VersusMatch::tick() {
    if (finished) return false;
    link.poll(0);
    if (node_lost()) return false;
    read_nodes();
    // At 7 a host that laid its order down with this cabinet in it is followed, before any that gathers later.
    joining_ = sync_id == 7 ? made_match_host() : -1;
    const int32_t h = host();
    is_host = h == self();
    const int32_t m = member_count();

    for (int32_t n = 0; n < kMatchNodes; ++n)
        if (nodes[n].present && nodes[n].sync_id >= 5 && nodes[n].sync_id <= 7 &&
            std::find(join_order.begin(), join_order.end(), n) == join_order.end())
            join_order.push_back(n);

    // Past barrier 7 the match is its order's host's: with it gone, no other member hosts in its place (a guest
    // would take another guest's course for the agreed one).
    const bool host_gone = past_start() && !is_member(host_of(course.order));
    if (sync_id >= 8 && sync_id <= 21 && (m < 2 || m < members_at_start || host_gone)) {
        std::fprintf(stderr, "versus: node %d: a member is gone at sync_id %d (%d of %d): abort (25)\n", self(), sync_id,
                     m, members_at_start);
        set_sync(25);
        finished = true;
    } else if (held(sync_id)) {
        // The player may take their time at a held step: the minute's wait starts again on release.
        held_at_ = link.now();
    } else if (link.now() - std::max(sync_since, held_at_) > 60 && sync_id <= 20) {
        std::fprintf(stderr, "versus: node %d: no match within %.0f s (sync_id %d, %d member(s))\n", self(), 60.0,
                     sync_id, m);
        finished = true;
    }
    if (!finished) {
        if (sync_id == 5 || sync_id == 6) {
            // Cabinets started together hear each other within the first seconds: one that went on with the first
            // it heard would split them into matches that share a cabinet.
            if (m >= players && link.now() - began_ >= kGatherSeconds) set_sync(7);
        } else if (vs_is_barrier(sync_id) && barrier_open()) {
            switch (sync_id) {
            case 7:
                members_at_start = m;
                if (is_host) {
                    course.order.clear();
                    for (int32_t n : join_order)
                        if (is_member(n)) course.order += char('0' + n);
                    for (int32_t n = 0; n < kMatchNodes; ++n)
                        if (is_member(n) && course.order.find(char('0' + n)) == std::string::npos)
                            course.order += char('0' + n);
                    course.members = uint32_t(m);
                    std::vector<int32_t> votes;
                    for (int32_t n = 0; n < kMatchNodes; ++n)
                        if (is_member(n)) votes.push_back(nodes[n].course.extreme);
                    course.extreme = vs_majority(votes, true, course.seed >> 8);
                } else {
                    // The host's order and seed from now on: the host sees whom its match holds, and every member
                    // tells one match from another by them.
                    const VsCourse& host_course = nodes[h].course;
                    course.order = host_course.order;
                    course.members = host_course.members;
                    course.seed = host_course.seed;
                }
                joining_ = -1;
                set_sync(10);
                break;
            case 11:
                if (is_host) host_area_11();
                else course = nodes[h].course;
                set_sync(12);
                break;
            case 14:
                if (is_host) {
                    host_rules_14();
                } else {
                    const int32_t own_bgm = course.bgm;
                    course = nodes[h].course;
                    course.bgm = own_bgm;
                }
                follow_first_bgm();
                set_sync(15);
                break;
            case 16:
            case 18:
            case 20:
                set_sync(sync_id + 1);
                break;
            default:
                break;
            }
        }
        while ((sync_id == 10 || sync_id == 12 || sync_id == 13 || sync_id == 15 || sync_id == 17 || sync_id == 19) &&
               !held(sync_id))
            set_sync(sync_id == 10 ? 11 : sync_id + 1);
    }

    link.send_status(status_message());
    ++status_count;

    const double now = link.now();
    if (now - last_line_ > 1) {
        last_line_ = now;
        char text[64];
        std::snprintf(text, sizeof text, "versus: node %d sync_id %d, host %d, nodes", self(), sync_id, h);
        std::string line = text;
        for (int32_t n = 0; n < kMatchNodes; ++n) {
            if (!nodes[n].present) continue;
            std::snprintf(text, sizeof text, " %d:%d", n, nodes[n].sync_id);
            line += text;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    if (sync_id != 21) return false;
    final_course = course;
    self_slot = order_of(self());
    rivals.clear();
    for (int32_t n = 0; n < kMatchNodes; ++n) {
        if (!is_member(n) || n == self()) continue;
        VsPeer peer;
        peer.node = n;
        peer.order = order_of(n);
        peer.car = VsCar::read(nodes[n].car_bytes);
        rivals.push_back(std::move(peer));
    }
    return true;
}

}  // namespace vl::net
