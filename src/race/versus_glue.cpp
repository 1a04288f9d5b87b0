// The race session's side of linked play: the LAN link's settings and opening (directly or through a
// relay), the match making and its result applied to the race, the exchange of the logic's link buffers
// around each live step (with the lockstep wait), the presence and status messages between races, the
// rivals' results at the race's end, and the hand-over of the open link to the next session.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/sound_tables.h"
#include "base/bytes.h"
#include "base/switches.h"
#include "base/text.h"
#include "drive/car_types.h"
#include "drive/drive_lookup.h"
#include "drive/kova_client.h"
#include "net/local_link.h"
#include "net/pb.h"
#include "net/trial_nodes.h"
#include "net/versus_match.h"
#include "race/replay_player.h"

namespace vl {

namespace {

constexpr int kDefaultGroup = 1;
constexpr int kDefaultPort = 50765;
constexpr size_t kLinkBytes = 1400;
// The logic's link block at the start of each link buffer: its check (the sum of the bytes after it, each
// taken as signed), the handshake's echoes and tokens by node, the sender's link frame and race state, its
// fork sample and fork result, and its frozen result (progress by link slot, then the flag).
constexpr size_t kBlockBytes = 652, kBlockEcho = 0x04, kBlockToken = 0x14, kBlockFrame = 0x34, kBlockState = 0x38,
                 kForkSample = 0x3C, kForkResult = 0x60, kFrozenProgress = 0x64, kFrozenFlag = 0x74;
// After them the sender's traffic entries (each in use while its serial number is not 0) and its car record.
constexpr size_t kTrafficEntry = 0x78, kTrafficEntryBytes = 68, kTrafficEntries = 6, kCarRecord = 0x210;
// The tables by which a course from another cabinet is judged (net) are the race's own.
static_assert(net::kVsLastRamp == kRampCount - 1 && net::kVsBgms == audio::kBgmCount);
// A course distance (mm): a route of many areas reaches 1,000 km at most. A car is not behind its start by more
// than its grid place and a roll back. The least frozen progress an honest logic writes: the stand-in of a rival
// let go, averaged with every view of it (some float rounding below).
constexpr float kCourseReach = 1.0e9f, kBehindStart = 1.0e5f, kFrozenProgressLeast = 2 * kGoneRivalProgress;
// A race state that a time-up wait takes as stopped (a time-up result), and a fork result that every fork
// wait takes as seen and decided.
constexpr int32_t kTimeUpResult = 6, kForkDecided = 3;
// How long sync id 21 goes out once the match is made: at least, and at most while a rival still matches.
constexpr double kAnnounceSeconds = 0.3, kAnnounceLongest = 10, kAnnounceEvery = 0.016;

uint32_t block_check(const uint8_t* block) {
    uint32_t sum = 0;
    for (size_t i = 4; i < kBlockBytes; ++i) sum += static_cast<uint32_t>(static_cast<int32_t>(int8_t(block[i])));
    return sum;
}

void seal_block(uint8_t* block) {
    const uint32_t check = block_check(block);
    std::memcpy(block, &check, 4);
}

bool (*g_double_distance)() = nullptr;

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A node's last status, parsed; false when there is none or it does not parse.
bool node_status(const net::LocalLink& link, int node, pb::Message& out) {
    if (node < 0 || node >= net::LocalLink::kNodes || link.status[node].empty()) return false;
    return out.parse(link.status[node]);
}

int sync_of(const pb::Message& m) { return m.has(9) ? int(m.m(9).si(2, -1)) : -1; }
int activity_of(const pb::Message& m) { return m.has(9) ? int(m.m(9).u(1, 0)) : 0; }
int event_mode_of(const pb::Message& m) { return m.has(7) ? int(int64_t(m.m(7).u(11, uint64_t(-1)))) : -1; }

VersusCarLookups g_car_lookups;

// The car's model id and visual model id; without the menus' look-up, the model id alone.
bool car_ids(const std::string& car, int& model, int& visual) {
    if (g_car_lookups.ids) return g_car_lookups.ids(car, model, visual);
    model = model_id_of(car);
    visual = -1;
    return model >= 0;
}

// The car name of a model and visual model id pair: nothing for a negative model id, the stock car when
// none is found; without the menus' look-up, a player car of the model's ECarType.
std::string player_car_of_model(int model, int visual) {
    if (model < 0) return {};
    const std::string car =
        g_car_lookups.player_car ? g_car_lookups.player_car(model, visual) : player_car_of(ecartype_of_model(model));
    return car.empty() ? std::string("PLC_SE3P") : car;
}

// The distance a store event doubles: fixed for the four mountain ramps, twice the match's otherwise.
float doubled_distance(int ramp, float distance) {
    switch (ramp) {
        case 32: return 16450100.0f;
        case 33: return 16627600.0f;
        case 64: return 24505000.0f;
        case 65: return 24343000.0f;
        default: return distance * 2;
    }
}

}  // namespace

void set_event_double_distance_hook(bool (*hook)()) { g_double_distance = hook; }

void set_versus_car_lookups(const VersusCarLookups& lookups) { g_car_lookups = lookups; }

int versus_car_maker(const std::string& car) { return g_car_lookups.maker ? g_car_lookups.maker(car) : -1; }

net::LinkConfig ReplayPlayer::versus_link_config() const {
    net::LinkConfig c = link_config;
    if (config_link_set) {
        const net::LinkConfig& ini = config_link;
        if (c.node < 0) c.node = ini.node;
        if (c.peers.empty()) c.peers = ini.peers;
        if (c.group == kDefaultGroup) c.group = ini.group;
        if (c.port == kDefaultPort) c.port = ini.port;
        if (!multicast_given) c.multicast = ini.multicast;
        if (c.interface.empty()) c.interface = ini.interface;
        if (c.relay.empty()) c.relay = ini.relay;
        if (c.room.empty()) c.room = ini.room;
    }
    if (!c.relay.empty()) c.node = link && link->is_open() ? link->config.node : -1;
    return c;
}

bool ReplayPlayer::versus_open_link(net::LinkConfig& out) {
    out = versus_link_config();
    const bool relay = !out.relay.empty();
    if (!relay && out.node > 3) return false;
    if (!link) {
        if (relay && now_s() - relay_failed_at < 10) return false;
        link = std::make_unique<net::LocalLink>();
        if (!link->open(out)) {
            link.reset();
            if (relay) relay_failed_at = now_s();
            return false;
        }
        link->keep_heard();
    }
    if (link->relay_state() >= 0 || relay) {
        link->poll(0);
        const int state = link->relay_state();
        if (state == 0) {
            if (link->relay_waiting() <= 5) return false;
            std::fprintf(stderr, "versus: relay %s: no answer in 5 s\n", out.relay.c_str());
            link.reset();
            relay_failed_at = now_s();
            return false;
        }
        if (state != 1) {
            link.reset();
            relay_failed_at = now_s();
            return false;
        }
    }
    out = versus_link_config();
    return out.node < 4;
}

bool ReplayPlayer::versus_begin() {
    net::LinkConfig settings;
    bool open = versus_open_link(settings);
    while (!open && link && link->relay_state() == 0) {
        sleep_ms(20);
        open = versus_open_link(settings);
    }
    // A direct link without a node of ours hears the others but cannot be heard (its datagrams carry no
    // node they accept): matching on it could only wait for its time-out.
    if (open && settings.relay.empty() && settings.node < 0) open = false;
    if (!open) {
        if (settings.relay.empty() && (settings.node < 0 || settings.node > 3))
            std::fputs("versus: no node (--versus-node 0..3 or vorlyn.ini [versus] node; online: relay + room)\n", stderr);
        return false;
    }
    const int node = settings.node;
    net::VsCar car;
    car.driver = versus_driver.empty() ? "PORT" + std::to_string(node) : versus_driver;
    car.model_key = drive_options.car.empty() ? std::string("PLC_SE3P") : drive_options.car;
    int model = -1, visual = -1;
    if (!car_ids(car.model_key, model, visual))
        std::fprintf(stderr, "versus: %s has no ModelID / VisualModelID: the others will not know the car\n",
                     car.model_key.c_str());
    car.model = model;
    car.visual = visual;
    car.maker = versus_car_maker(car.model_key);
    car.car_id = versus_car_id;
    car.tune_power = uint32_t(drive_options.tune_p < 0 ? 17 : drive_options.tune_p);
    car.tune_handling = uint32_t(drive_options.tune_h < 0 ? int(car.tune_power) : drive_options.tune_h);
    car.record = versus_record;
    car.car_bytes = versus_car;

    net::VsCourse course;
    const int ramp = drive_ramp_id(drive_options.course);
    course.ramp = ramp >= 1 ? ramp : drive_ramp_id("KgUp_Shibaura");
    course.time_zone = versus_timezone >= 0 ? versus_timezone : (night ? 1 : 0);
    course.extreme = versus_extreme;
    course.bgm = audio.race_bgm != -2 ? audio.race_bgm : audio.flow_race_bgm != -2 ? audio.flow_race_bgm : -1;
    course.seed = drive_options.seed >= 0
                      ? uint32_t(drive_options.seed)
                      : uint32_t(int64_t(std::chrono::duration<double>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count() *
                                         1000)) ^
                            uint32_t(uint32_t(node) * 0x9E3779B9u);
    versus = std::make_unique<net::VersusMatch>(*link, versus_players, car, course);
    match_decided_at = match_announced_at = -1;
    race_link_config = settings;
    std::fprintf(stderr, "versus: node %d matching for %d players: %s P%u H%u from %s, seed 0x%08x\n", node,
                 versus_players, car.model_key.c_str(), car.tune_power, car.tune_handling,
                 drive_ramp_name(course.ramp).c_str(), course.seed);
    match_started = now_s();
    versus_state = 1;
    return true;
}

bool ReplayPlayer::versus_link_pending() {
    net::LinkConfig settings;
    return !versus_open_link(settings) && link && link->relay_state() == 0;
}

int ReplayPlayer::versus_step() {
    if (versus_state == 2) return 1;
    if (versus_state != 1 || !versus) return -1;
    if (match_decided_at < 0) {
        if (!versus->tick()) {
            if (versus->finished) {
                versus_state = -1;
                return -1;
            }
            return 0;
        }
        match_decided_at = match_announced_at = now_s();  // the tick sent it first
    }
    // The cabinet first on the link as this node may be heard only now (a loaded machine): a match made
    // with its node is not this cabinet's to race.
    if (versus->node_lost()) {
        versus_state = -1;
        return -1;
    }
    // The others take the match as made once they hear this cabinet at sync id 21, and what it announces
    // next (its race, or at once its result when none is raced) no longer counts as matching: so 21 goes out
    // for a while, and on while a rival still heard is matching short of it (a loaded machine takes its time
    // to read it), for at most 10 s. Each call sends it and returns: the frame loop draws and reads input
    // meanwhile.
    const auto rival_short_of_21 = [this] {
        for (const net::VsPeer& peer : versus->rivals) {
            pb::Message m;
            const int s = node_status(*link, peer.node, m) ? sync_of(m) : -1;
            if (link->now() - link->heard[peer.node] <= 3 && s >= 5 && s < 21) return true;
        }
        return false;
    };
    const double now = now_s();
    if (now - match_announced_at >= kAnnounceEvery) {
        link->send_status(versus->status_message());
        match_announced_at = now;
    }
    link->poll(0);
    const double t = now - match_decided_at;
    if (t < kAnnounceLongest && (t < kAnnounceSeconds || rival_short_of_21())) return 0;
    versus_apply();
    versus_state = 2;
    return 1;
}

bool ReplayPlayer::versus_match() {
    if (versus_state == 0 && !versus_begin()) return false;
    if (versus_state == 2) {
        versus_apply();
        return true;
    }
    int r = 0;
    while ((r = versus_step()) == 0)
        if (link) link->poll(16);
    return r == 1;
}

void ReplayPlayer::versus_apply() {
    if (!versus || !link) return;
    const net::VersusMatch& m = *versus;
    const net::VsCourse& c = m.final_course;
    const int node = link->config.node;
    const float total = c.distance[0] + c.distance[1] + c.distance[2];
    std::fprintf(stderr,
                 "versus: node %d matched in %.2f s (%s): ramp %s, seed 0x%08x, order \"%s\", distance %.2f + %.2f + "
                 "%.2f km, self player %d, %zu rival(s)\n",
                 node, now_s() - match_started, m.is_host ? "host" : "guest", drive_ramp_name(c.ramp).c_str(), c.seed,
                 c.order.c_str(), c.distance[0], c.distance[1], c.distance[2], m.self_slot, m.rivals.size());
    drive_options.mode = "vs";
    drive_options.course = std::to_string(c.ramp);
    versus_ramp = c.ramp;
    drive_options.seed = c.seed;
    drive_options.self_pcb = node;
    drive_options.self_player = m.self_slot;
    if (total > 0 && drive_options.vs_dist < 0) {
        drive_options.vs_dist = total * 1000000.0f;
        if (g_double_distance && g_double_distance()) {
            drive_options.vs_dist = doubled_distance(c.ramp, drive_options.vs_dist);
            std::fprintf(stderr, "versus: store event, double distance: fRunDist %.1f mm\n", drive_options.vs_dist);
        }
    }
    if (c.assist_off) drive_options.no_boost = 1;
    night = c.time_zone == 1;
    if (c.bgm >= 0) audio.flow_race_bgm = c.bgm;
    std::fprintf(stderr, "versus: node %d: time zone %d, extreme %d, BGM %d, assist off %d\n", node, c.time_zone,
                 c.extreme, c.bgm, c.assist_off ? 1 : 0);

    drive_options.vs_rivals.clear();
    rival_nodes.clear();
    versus_texts.clear();
    versus_cars.clear();
    rival_configs.clear();
    // The rival tracks' car types, which a linked race's records leave at 0 (its cars come over the link).
    for (size_t k = 1; k < replay.tracks.size() && k <= 3; ++k) replay.tracks[k].car_type = 0;
    for (const net::VsPeer& peer : m.rivals) {
        std::string name = player_car_of_model(peer.car.model, peer.car.visual);
        if (name.empty()) name = "PLC_SE3P";
        versus_texts.push_back(peer.car.driver);
        versus_cars.push_back(peer.car);
        versus_cars.back().model_key = name;
        const net::VsCar& car = versus_cars.back();
        std::fprintf(stderr, "versus:   node %d (%s): player %d, %s P%u H%u\n", peer.node, car.driver.c_str(), peer.order,
                     name.c_str(), car.tune_power, car.tune_handling);
        DriveOptions::VsRival rival;
        rival.pcb = peer.node;
        rival.player = peer.order;
        rival.car = name;
        rival.tune_p = int32_t(car.tune_power);
        rival.tune_h = int32_t(car.tune_handling);
        drive_options.vs_rivals.push_back(rival);
        rival_nodes.push_back(peer.node);
        // Its car message gives its look; without one (or the menus' reader) it is drawn on its name in the
        // colours of its nested record.
        CarConfig config;
        if (!car.car_bytes.empty() && g_car_lookups.look) {
            config = g_car_lookups.look(car.car_bytes, name);
        } else {
            config.car = name;
            config.color = car.record[4];
            config.custom_color = car.record[5];
        }
        std::fprintf(stderr,
                     "versus:   node %d drawn as %s colour %d custom %d aero %d wheel %d,%d wing %d bonnet %d neon %d\n",
                     peer.node, config.car.c_str(), config.color, config.custom_color, config.aero, config.wheel,
                     config.wheel_color, config.wing, config.bonnet, config.neon);
        rival_configs.push_back(config);
        if (rival_nodes.size() <= 3 && rival_nodes.size() < replay.tracks.size())
            replay.tracks[rival_nodes.size()].car_type = ecartype_of(name);
    }
    link_note = versus->status_message();
    road_announced_at = -1;
    own_link_record.clear();
    link_record_pending = false;
    peer_frames.fill(0);
    peer_states.fill(0);
    own_frozen = FrozenView{};
    own_frozen_told = false;
    finish_hold = RaceOnWatch{};
    gone_rivals = 0;
    for (std::vector<uint8_t>& b : peer_last_block) b.clear();
    for (std::vector<uint8_t>& b : given_blocks) b.clear();
    link_news_stepped = link_news;
    quiet_steps = 0;
    logic_at_link_wait = false;
    own_link_frame_before = -1;
    waiting_steps = 0;
    stood_in = 0;
    bad_blocks_told = late_blocks_told = 0;
    block_taken_at.fill(-1);
    block_heard_at.fill(-1);
    race_steps_from = -1;
    race_seed = int64_t(c.seed);
    link_time_base = link_heard_at = now_s();
    link_steps = link_waits = 0;
}

void ReplayPlayer::versus_road_announce() {
    if (versus_state != 2 || link_steps > 0 || link_note.empty() || !link || !link->is_open()) return;
    const double now = link->now();
    if (road_announced_at >= 0 && now - road_announced_at < kRoadAnnounceEvery) return;
    road_announced_at = now;
    link->poll(0);
    link->send_status(link_note);
}

namespace {

// Takes the fresh race packets of the rivals still in the race into the logic client's link input. A block
// the logic cannot take as it came (link_block_fault) is a bad block: refused whole, named once per race; so is
// one older than the newest taken from its node (a late one): the logic would take it as the newest. A rival
// that sends nothing else is let go (watch_rivals); so is one let go already, whose blocks are left.
void take_race_packets(ReplayPlayer& r) {
    uint8_t data[kLinkBytes];
    for (int node = 0; node < 4; ++node) {
        int32_t frame = 0;
        if (!r.link->take_race(node, data, &frame, nullptr)) continue;
        const auto rival = std::find(r.rival_nodes.begin(), r.rival_nodes.end(), node);
        if (node == r.link->config.node || rival == r.rival_nodes.end() || (r.gone_rivals & (1 << node))) continue;
        const size_t n = size_t(node);
        if (r.block_heard_at[n] < 0) r.block_heard_at[n] = r.link->now();
        const LinkListener to{node, r.link->config.node, r.own_link_record.data(), r.own_link_record.size()};
        if (const char* fault = link_block_fault(data, kLinkBytes, to)) {
            if (!(r.bad_blocks_told & (1 << node)))
                std::fprintf(stderr, "versus: step %d: node %d sends a race block %s: the block is refused\n",
                             r.link_steps, node, fault);
            r.bad_blocks_told |= 1 << node;
            continue;
        }
        const int32_t block_frame = i32_at(data, kBlockFrame);
        if (r.block_taken_at[n] >= 0 && block_frame < r.peer_frames[n]) {
            if (!(r.late_blocks_told & (1 << node)))
                std::fprintf(stderr, "versus: step %d: node %d sends a race block of link frame %d after one of %d: "
                                     "the late block is left\n",
                             r.link_steps, node, block_frame, r.peer_frames[n]);
            r.late_blocks_told |= 1 << node;
            continue;
        }
        r.peer_frames[n] = block_frame;
        r.peer_states[n] = i32_at(data, kBlockState);
        r.peer_last_block[n].assign(data, data + kLinkBytes);
        r.block_taken_at[n] = r.link->now();
        r.link_heard_at = now_s();
        r.give_peer_block(node, data, kLinkBytes);
    }
}

// Logs each change in what this cabinet hears of the others (present, and at which sync id), after its own
// status went out: a cabinet's road from the menus turns on what it heard when it decided, and whoever reads
// the line knows that the cabinet heard has this one's status from then on.
void tell_heard(ReplayPlayer& r, int self) {
    constexpr int kUnheard = -1000, kNeverTold = -2000;  // heard_told starts at kNeverTold
    const double now = r.link->now();
    for (int n = 0; n < 4; ++n) {
        if (n == self) continue;
        pb::Message m;
        int sync = kUnheard;
        if (now - r.link->heard[n] <= 3 && node_status(*r.link, n, m) && activity_of(m) >= 3 && activity_of(m) <= 5)
            sync = sync_of(m);
        int& told = r.heard_told[size_t(n)];
        if (sync == told || (told == kNeverTold && sync == kUnheard)) continue;
        if (sync == kUnheard)
            std::fprintf(stderr, "versus: node %d no longer hears node %d\n", self, n);
        else
            std::fprintf(stderr, "versus: node %d hears node %d at sync_id %d\n", self, n, sync);
        told = sync;
    }
}

// A rival still in the race whose last race block is below the frame (the lockstep's waits): a rival gone
// never catches up.
bool any_rival_below(const ReplayPlayer& r, int frame) {
    for (int node : r.rival_nodes)
        if (node >= 0 && node < 4 && (r.gone_rivals & (1 << node)) == 0 && r.peer_frames[size_t(node)] < frame)
            return true;
    return false;
}

// A rival heard lately whose status is no longer this race's: past its race (its end, its result, an abort),
// back at the menus (their presence, or -1 in a card's menus), or in a new match: one at sync id 5 to 19 once it
// has raced (this race's rivals were at 20 or 21 when it began; a late one may still read 20), or at 20 or 21
// with another course seed.
bool past_its_race(const ReplayPlayer& r, int node) {
    const net::LocalLink& link = *r.link;
    pb::Message m;
    if (link.now() - link.heard[size_t(node)] > 3 || !node_status(link, node, m)) return false;
    const int s = sync_of(m);
    if (s > 21 || s < 5) return true;
    if (s < 20) return r.block_taken_at[size_t(node)] >= 0;
    return r.race_seed >= 0 && m.has(3) && int64_t(net::VsCourse::read(m.m(3)).seed) != r.race_seed;
}

}  // namespace

void ReplayPlayer::watch_rivals() {
    const double t = link->now();
    if (race_steps_from < 0) race_steps_from = t;
    for (int node : rival_nodes) {
        if (node < 0 || node > 3 || (gone_rivals & (1 << node))) continue;
        const size_t n = size_t(node);
        const bool status_heard = t - link->heard[n] <= kRivalGoneSeconds;
        const bool race_heard = t - link->race_heard[n] <= kRivalGoneSeconds;
        const char* why = nullptr;
        if (!status_heard && !race_heard)
            why = "sent nothing";
        else if (t - std::max(block_taken_at[n], block_heard_at[n]) > kRivalGoneSeconds &&
                 (block_heard_at[n] >= 0 || t - race_steps_from > kRivalRoadSeconds))
            why = race_heard ? "sent no race block this cabinet can take" : "sent no race block";
        // A rival out of its race leaves the logic waiting for it for good, unless both it and this cabinet
        // have their results (a race ending as it should, whose last blocks carry both).
        const bool finished = own_frozen.from >= 0 && peer_last_block[n].size() > kFrozenFlag &&
                              peer_last_block[n][kFrozenFlag] != 0;
        if (why) {
            std::fprintf(stderr, "versus: node %d %s for %.0f s at step %d: it has left the race\n", node, why,
                         block_heard_at[n] >= 0 || !status_heard ? kRivalGoneSeconds : kRivalRoadSeconds,
                         link_steps);
        } else if (past_its_race(*this, node) && !finished) {
            std::fprintf(stderr, "versus: node %d is out of its race before its end at step %d: it has left the race\n",
                         node, link_steps);
        } else {
            continue;
        }
        gone_rivals |= 1 << node;
    }
}

void ReplayPlayer::give_peer_block(int node, const uint8_t* data, size_t size) {
    if (node < 0 || node > 3) return;
    std::vector<uint8_t>& given = given_blocks[size_t(node)];
    if (given.size() != size || std::memcmp(given.data(), data, size) != 0) {
        given.assign(data, data + size);
        ++link_news;
    }
    if (client) client->set_peer_blob(node, data, size);
}

bool ReplayPlayer::link_wait_holds() {
    // The own block goes out again as often as the start barrier sends it, the status as a step sends it.
    constexpr double kResendEvery = 0.016, kStatusEvery = 0.5;
    if (!logic_at_link_wait || quiet_steps < 1 || !link || !link->is_open()) return false;
    link->poll(0);
    take_race_packets(*this);
    watch_rivals();
    stand_in_for_gone_rivals();
    if (link_news != link_news_stepped) return false;
    const double t = link->now();
    if (own_link_record.size() >= kLinkBytes && t - link_resent_at >= kResendEvery) {
        link->send_race(0, 0, own_link_record.data());
        link_resent_at = t;
    }
    if (!link_note.empty() && t - link_status_at >= kStatusEvery) {
        link->send_status(link_note);
        link_status_at = t;
    }
    return true;
}

bool ReplayPlayer::versus_left_alone() const {
    if (!link || rival_nodes.empty()) return false;
    for (int node : rival_nodes)
        if (node >= 0 && node <= 3 && (gone_rivals & (1 << node)) == 0) return false;
    return true;
}

const char* link_block_fault(const uint8_t* block, size_t size, const LinkListener& to) {
    // The angle orders the logic turns into a matrix (any other stops it), its race states, and its fork
    // results (0 before its first fork).
    constexpr int32_t kLastAngleOrder = 5, kLastRaceState = 10, kLastForkResult = 3;
    if (size < kBlockBytes) return "shorter than a link block";
    if (u32_at(block, 0) != block_check(block)) return "that fails its check";
    if (i32_at(block, kBlockFrame) < 0) return "of a link frame below 0";
    const auto within = [block](size_t at, int32_t last) {
        const int32_t v = i32_at(block, at);
        return v >= 0 && v <= last;
    };
    bool whole = within(kCarRecord + 8, kLastAngleOrder) && within(kBlockState, kLastRaceState) &&
                 within(kForkResult, kLastForkResult);
    for (size_t e = 0; e < kTrafficEntries && whole; ++e) {
        const size_t at = kTrafficEntry + kTrafficEntryBytes * e;
        whole = i32_at(block, at + 0x30) == 0 || within(at + 8, kLastAngleOrder);
    }
    if (!whole) return "whose whole numbers lie outside what the logic takes";
    // The handshake takes the echo only when it is this cabinet's token for the sender: a rival echoes 0 until
    // it has a block of this cabinet's, then the token it found there (the one sent last, or the one before the
    // handshake moved it on). Any other echo would hold the handshake for good.
    if (to.sender >= 0 && to.sender <= 3 && to.own_node >= 0 && to.own_node <= 3 && to.own &&
        to.own_size >= kBlockBytes) {
        const uint32_t echo = u32_at(block, kBlockEcho + 4 * size_t(to.own_node));
        const uint32_t token = u32_at(to.own, kBlockToken + 4 * size_t(to.sender));
        if (echo != 0 && echo != token && echo != token - 1) return "that echoes a token this cabinet never sent";
    }
    if (!link_block_finite(block, size)) return "whose numbers are not finite";
    if (!link_block_on_course(block, to)) return "whose progress lies beyond what a race on a course gives";
    return nullptr;
}

bool link_block_on_course(const uint8_t* block, const LinkListener& to) {
    const auto within = [block](size_t at, float least, float most) {
        const float v = f32_at(block, at);
        return v >= least && v <= most;
    };
    // The car's distance along the course and its furthest: the logic takes the rival's progress from them, and a
    // rival past the goal ends the race.
    if (!within(kCarRecord + 0x40, -kCourseReach, kCourseReach) || !within(kCarRecord + 0x48, -kCourseReach, kCourseReach))
        return false;
    if (block[kFrozenFlag] == 0) return true;
    // The frozen result, which the logic averages into its own at the goal: progress by link slot, 0 for a slot no
    // car races in. An honest logic writes a course's progress there, or, for a rival it let go, the stand-in's
    // (kGoneRivalProgress) averaged with the others' views; its view of the listener, a car that raced, is not
    // behind the start (a view further back would rank the listener behind the race's empty places).
    for (size_t slot = 0; slot < 4; ++slot) {
        const size_t at = kFrozenProgress + 4 * slot;
        if (!within(at, kFrozenProgressLeast, kCourseReach)) return false;
        if (int(slot) == to.own_node && to.own_node != to.sender && !within(at, -kBehindStart, kCourseReach))
            return false;
    }
    return true;
}

bool link_block_finite(const uint8_t* block, size_t size) {
    if (size < kBlockBytes) return false;
    const auto finite = [block](size_t at, size_t count) {
        for (size_t k = 0; k < count; ++k)
            if (!std::isfinite(f32_at(block, at + 4 * k))) return false;
        return true;
    };
    // The car record: position, the two sets of wheel heights, distance, course speed, furthest distance and
    // the place across the road; the engine value; velocity, acceleration, yaw rate and height.
    if (!finite(kCarRecord + 0x10, 3) || !finite(kCarRecord + 0x20, 12) || !finite(kCarRecord + 0x54, 9))
        return false;
    // The fork sample, which the logic averages into the choice at a fork.
    if (!finite(kForkSample, (kForkResult - kForkSample) / 4)) return false;
    // The traffic entries are not judged: the logic itself writes NaNs into a traffic car it is about to take
    // off the road (one whose road normal came out of no length), and the logic that takes such an entry moves
    // it on by its velocity to no place, where it meets no car, holds no voice and is not drawn.
    return block[kFrozenFlag] == 0 || finite(kFrozenProgress, 4);
}

bool keep_frozen_view(uint8_t* block, size_t size, FrozenView& kept) {
    if (size < kBlockBytes || block[kFrozenFlag] == 0) return false;
    uint8_t* view = block + kFrozenProgress;
    if (kept.from < 0) {
        kept.from = i32_at(block, kBlockFrame);
        std::memcpy(kept.view.data(), view, kept.view.size());
        return false;
    }
    if (std::memcmp(view, kept.view.data(), kept.view.size()) == 0) return false;
    std::memcpy(view, kept.view.data(), kept.view.size());
    seal_block(block);
    return true;
}

bool stand_in_for_gone_rival(uint8_t* block, size_t size, const uint8_t* own, size_t own_size, int own_node,
                             int gone_node) {
    if (size < kBlockBytes || own_size < kBlockBytes || own_node < 0 || own_node > 3 || gone_node < 0 ||
        gone_node > 3 || own_node == gone_node)
        return false;
    std::memcpy(block + kBlockEcho + 4 * size_t(own_node), own + kBlockToken + 4 * size_t(gone_node), 4);
    const int32_t state = kTimeUpResult, fork = kForkDecided;
    std::memcpy(block + kBlockState, &state, 4);
    std::memset(block + kForkSample, 0, kForkResult - kForkSample);
    std::memcpy(block + kForkResult, &fork, 4);
    if (block[kFrozenFlag] == 0) {
        std::memset(block + kFrozenProgress, 0, kFrozenFlag - kFrozenProgress);
        std::memcpy(block + kFrozenProgress + 4 * size_t(gone_node), &kGoneRivalProgress, 4);
        block[kFrozenFlag] = 1;
    }
    seal_block(block);
    return true;
}

void ReplayPlayer::stand_in_for_gone_rivals() {
    if (!client || !link || gone_rivals == 0 || versus_left_alone() || own_link_record.size() < kBlockBytes) return;
    const int self = link->config.node;
    for (int node : rival_nodes) {
        if (node < 0 || node > 3 || (gone_rivals & (1 << node)) == 0) continue;
        std::vector<uint8_t>& block = peer_last_block[size_t(node)];
        block.resize(kLinkBytes, 0);
        const bool frozen = block[kFrozenFlag] != 0;
        if (!stand_in_for_gone_rival(block.data(), block.size(), own_link_record.data(), own_link_record.size(), self,
                                     node))
            continue;
        give_peer_block(node, block.data(), block.size());
        if (stood_in & (1 << node)) continue;
        stood_in |= 1 << node;
        std::fprintf(stderr, "versus: step %d: node %d has left, the others race on: it %s\n", link_steps, node,
                     frozen ? "keeps the result it froze" : "stands last in the result, behind those that stay");
    }
}

bool ReplayPlayer::rival_out_of_race(int node) const {
    pb::Message m;
    if (!link || node < 0 || node > 3 || link->now() - link->heard[size_t(node)] > 3 || !node_status(*link, node, m))
        return false;
    return !(sync_of(m) == 21 && activity_of(m) == 5);
}

bool rivals_keep_race_on(const std::vector<int>& rivals, int gone, const std::array<int, 4>& states,
                         const std::array<int, 4>& frames, RaceOnWatch& watch, int step, double now) {
    constexpr int kGoalWait = 7;
    bool on = false;
    for (int node : rivals) {
        if (node < 0 || node > 3 || (gone & (1 << node)) != 0 || states[size_t(node)] != kGoalWait) continue;
        const size_t n = size_t(node);
        int& from = watch.from[n];
        if (from == kRaceOnOver) continue;
        if (from < 0) {
            from = frames[n];
            watch.step[n] = step;
            watch.at[n] = now;
            std::fprintf(stderr, "versus: node %d still waits at its goal at step %d: the race goes on until it has "
                                 "this finish\n",
                         node, step);
        } else if (frames[n] - from > kRivalGoalSteps) {
            from = kRaceOnOver;
            std::fprintf(stderr, "versus: node %d still waits at its goal %d of its steps on: it keeps the race no "
                                 "longer\n",
                         node, kRivalGoalSteps);
            continue;
        } else if (step - watch.step[n] > kOwnGoalSteps && now - watch.at[n] > kOwnGoalSeconds) {
            from = kRaceOnOver;
            std::fprintf(stderr, "versus: node %d still waits at its goal %d of this cabinet's steps and %.0f s on (at "
                                 "its step %d): it keeps the race no longer\n",
                         node, kOwnGoalSteps, kOwnGoalSeconds, frames[n]);
            continue;
        }
        on = true;
    }
    return on;
}

bool ReplayPlayer::versus_rival_awaits_finish() {
    if (!link || rival_nodes.empty() || !client || !client->running()) return false;
    // A rival back in its menus waits for nothing of this race, whatever its last race block said.
    int out = gone_rivals;
    for (int node : rival_nodes)
        if (rival_out_of_race(node)) out |= 1 << node;
    if (rivals_keep_race_on(rival_nodes, out, peer_states, peer_frames, finish_hold, link_steps, now_s()))
        return true;
    // Told once: the race ends on this step.
    if (std::any_of(finish_hold.from.begin(), finish_hold.from.end(), [](int f) { return f == kRaceOnOver; }))
        std::fprintf(stderr, "versus: no rival waits at its goal any more: the race ends\n");
    return false;
}

void ReplayPlayer::link_before_step() {
    if (!link) return;
    link->poll(0);
    take_race_packets(*this);
    watch_rivals();
    stand_in_for_gone_rivals();
    if (lockstep >= 0 && !rival_nodes.empty()) {
        const double barrier_end = now_s() + 10;
        while (any_rival_below(*this, 1) && now_s() < barrier_end) {
            if (own_link_record.size() >= kLinkBytes) link->send_race(0, 0, own_link_record.data());
            sleep_ms(16);
            link->poll(0);
            take_race_packets(*this);
            watch_rivals();
        }
        stand_in_for_gone_rivals();
        const int f = own_link_record.size() >= 56 ? i32_at(own_link_record, 52) : 0;
        const double wait_start = now_s();
        while (any_rival_below(*this, f - lockstep)) {
            if (now_s() - wait_start > 0.2 || now_s() - link_heard_at > 1) break;
            ++link_waits;
            sleep_ms(1);
            link->poll(0);
            take_race_packets(*this);
        }
    }
    ++link_steps;
    if (link_steps % 30 == 0 && !link_note.empty()) link->send_status(link_note);
}

void ReplayPlayer::link_after_step() {
    if (!link) return;
    if (link_record_pending && own_link_record.size() >= kLinkBytes) {
        link_record_pending = false;
        const bool froze = own_frozen.from < 0;
        if (keep_frozen_view(own_link_record.data(), own_link_record.size(), own_frozen) && !own_frozen_told) {
            own_frozen_told = true;
            std::fprintf(stderr, "versus: step %d: the result averaged; the link still carries it as frozen at link "
                                 "frame %d\n",
                         link_steps, own_frozen.from);
        } else if (froze && own_frozen.from >= 0) {
            std::fprintf(stderr, "versus: step %d: result frozen at link frame %d\n", link_steps, own_frozen.from);
        }
        link->send_race(static_cast<int32_t>(uint32_t(link_steps)),
                        static_cast<int64_t>((now_s() - link_time_base) * 1e7), own_link_record.data());
    }
    static const bool log = switch_set("VL_VS_LOG");
    if (!log || link_steps % 60 != 0) return;
    std::fprintf(stderr, "versus: step %d link frame %d state %d ack %d %d %d %d, peers", link_steps,
                 i32_at(own_link_record, 52), i32_at(own_link_record, 56), i32_at(own_link_record, 4),
                 i32_at(own_link_record, 8), i32_at(own_link_record, 12), i32_at(own_link_record, 16));
    for (int node : rival_nodes)
        if (node >= 0 && node < 4) std::fprintf(stderr, " %d@%d", node, peer_frames[size_t(node)]);
    std::fprintf(stderr, ", %d waits, sent %" PRIu64 " received %" PRIu64 " dropped %" PRIu64 "\n", link_waits,
                 link->sent, link->received, link->dropped);
}

void ReplayPlayer::link_race_summary() const {
    if (!link || rival_nodes.empty()) return;
    std::string cars;
    for (size_t k = 0; k < rival_nodes.size(); ++k) {
        // The other cabinets' cars take the rival slots from 1 on, in the match's order.
        const size_t slot = k + 1;
        int shown = 0, first = -1;
        if (slot < replay.tracks.size())
            for (size_t f = 0; f < replay.tracks[slot].frames.size(); ++f)
                if (replay.tracks[slot].frames[f].has_car == 1) {
                    if (first < 0) first = static_cast<int>(f);
                    ++shown;
                }
        cars += "; node " + std::to_string(rival_nodes[k]) + "'s car on the course in " + std::to_string(shown) +
                " frames" + (first >= 0 ? " from drive frame " + std::to_string(first) : std::string());
    }
    // Late packets the link left before this cabinet saw them (a newer one of their node was waiting).
    const std::string late =
        link->late > 0 ? ", " + std::to_string(link->late) + " late packet(s) left" : std::string();
    std::fprintf(stderr, "versus: race link: %d steps, %d waits, sent %" PRIu64 " received %" PRIu64 " dropped %" PRIu64
                         "%s%s\n",
                 link_steps, link_waits, link->sent, link->received, link->dropped, late.c_str(), cars.c_str());
}

int ReplayPlayer::versus_peek() { return versus_peek(0xFu); }

int ReplayPlayer::versus_peek(uint32_t nodes) {
    net::LinkConfig settings;
    if (!versus_open_link(settings)) return -1;
    link->poll(0);
    const double now = link->now();
    const int own_event = net::vs_event_mode();
    int bits = 0;
    bool some_3_to_21 = false, some_22_to_25 = false;
    for (int node = 0; node < 4; ++node) {
        if (node == versus_link_config().node || !(nodes & (1u << node))) continue;
        pb::Message m;
        if (link->status[node].empty() || now - link->heard[node] > 3) {
            challenger_seen[size_t(node)] = false;
            continue;
        }
        if (!node_status(*link, node, m)) continue;
        if (event_mode_of(m) != own_event) {
            challenger_seen[size_t(node)] = false;
            continue;
        }
        const int s = sync_of(m), a = activity_of(m);
        if (s == 3) {
            if (!(own_event <= 0 && (presence_sync == 4 || presence_sync == 5 || presence_sync == 7)))
                challenger_seen[size_t(node)] = true;
        } else if (s < 3 || s > 24) {
            challenger_seen[size_t(node)] = false;
        }
        const bool counts = (challenger_seen[size_t(node)] || (s >= 5 && s <= 7)) && m.has(2) &&
                            net::VsCar::complete(m.s(2));
        if (counts) bits |= 1 << node;
        if (a >= 3 && a <= 5) bits |= 1 << (8 + node);
        if (s >= 22 && s <= 24) bits |= 1 << 16;
        if (s == 24) bits |= 1 << 17;
        if (s >= 5 && s <= 21) bits |= 1 << 18;
        if (s >= 5 && s <= 20) bits |= 1 << net::kPeekMatching;
        if (s == 22 || s == 23) bits |= 1 << 19;
        if (s == 1) bits |= 1 << 20;
        if (node < settings.node && s == 0) bits |= 1 << 21;
        some_3_to_21 = some_3_to_21 || (s >= 3 && s <= 21);
        some_22_to_25 = some_22_to_25 || (s >= 22 && s <= 25);
    }
    if (!some_3_to_21 || some_22_to_25) bits &= ~0xF;
    return bits;
}

bool ReplayPlayer::versus_presence_tick(int sync_id, const std::string& car, int activity, int count,
                                        const std::string& text) {
    if (versus_state == 1 || versus_state == 2) return false;
    if (versus_state == -1) versus_state = 0;
    if (!(sync_id >= -1 || count > 0) || versus_state != 0) return false;
    presence_sync = sync_id;
    const int peek = versus_peek();
    if (peek < 0 || !link || !link->is_open()) return false;
    const int node = versus_link_config().node;
    link->send_status(
        net::vs_presence_message(node, sync_id, uint32_t(presence_sequence++), car, activity, count, text));
    tell_heard(*this, node);
    if (sync_id != 3) return false;
    // Only the others heard lately in this event mode and at a cabinet (the peek's bits 8 to 11): a cabinet
    // that left while starting a versus keeps its last status here, and starts nothing.
    for (int n = 0; n < 4; ++n) {
        pb::Message m;
        if (!(peek & (1 << (8 + n))) || !node_status(*link, n, m)) continue;
        const int s = sync_of(m);
        if (s >= 5 && s <= 7) {
            if (presence_start_told != n * 16 + s)
                std::fprintf(stderr,
                             "versus: node %d (accepting, sync_id 3): node %d starts a versus (sync_id %d): sync_id 4\n",
                             node, n, s);
            presence_start_told = n * 16 + s;
            return true;
        }
    }
    presence_start_told = -1;
    return false;
}

std::vector<net::VsPeer> ReplayPlayer::versus_link_rivals() {
    std::vector<net::VsPeer> peers;
    const int bits = versus_peek();
    if (bits <= 0 || !link) return peers;
    for (int node = 0; node < 4; ++node) {
        pb::Message m;
        if (!(bits & (1 << node)) || !node_status(*link, node, m)) continue;
        net::VsPeer p;
        p.node = node;
        p.order = -1;
        p.car = net::VsCar::read(m.s(2));
        if (p.car.model >= 0) p.car.model_key = player_car_of_model(p.car.model, p.car.visual);
        peers.push_back(p);
    }
    return peers;
}

bool ReplayPlayer::versus_trial_nodes(net::TrialNodes& out) {
    out = net::TrialNodes{};
    const int bits = versus_peek();
    if (bits < 0 || !link) return false;
    out.own_node = versus_link_config().node;
    for (int node = 0; node < 4; ++node) {
        pb::Message m;
        if (!(bits & (1 << (8 + node))) || !node_status(*link, node, m)) continue;
        net::TrialNode& n = out.nodes[node];
        n.present = true;
        n.sync_id = sync_of(m);
        n.count = m.has(12) ? int(m.m(12).u(1, 0)) : 0;
        n.text = m.has(12) ? m.m(12).s(2) : std::string();
        if (m.has(2)) n.car = m.s(2);
        n.activity = activity_of(m);
        n.event_mode = event_mode_of(m);
    }
    return true;
}

LinkNow ReplayPlayer::versus_link_now() const {
    const net::LinkConfig c = versus_link_config();
    LinkNow n;
    n.node = c.node >= 0 && c.node <= 3 && c.relay.empty() ? c.node : -1;
    n.group = c.group;
    n.port = c.port;
    n.relay = c.relay;
    n.versus = versus_state == 1 || versus_state == 2;
    n.open = link && link->is_open();
    if (link)
        for (int node = 0; node < 4; ++node)
            if (node != c.node && !link->status[node].empty() && link->now() - link->heard[node] <= 3)
                n.heard |= 1 << node;
    return n;
}

// A node that sent no status (or none that parses) reads as an empty car record: the rank's default, 4.
int ReplayPlayer::versus_status_rank(int node) const {
    if (node < 0 || node > 3 || !link) return -1;
    pb::Message m;
    if (!node_status(*link, node, m)) return net::VsCar{}.rank;
    return net::VsCar::read(m.s(2)).rank;
}

std::vector<int> ReplayPlayer::versus_rival_wins() const {
    std::vector<int> v;
    if (versus)
        for (const net::VsPeer& p : versus->rivals) v.push_back(p.car.record[1]);
    return v;
}

std::vector<int> ReplayPlayer::versus_rival_nodes() const {
    std::vector<int> v;
    if (versus)
        for (const net::VsPeer& p : versus->rivals) v.push_back(p.node);
    return v;
}

std::vector<int> ReplayPlayer::versus_rival_car_ids() const {
    std::vector<int> v;
    if (versus)
        for (const net::VsPeer& p : versus->rivals) v.push_back(int(p.car.car_id));
    return v;
}

std::vector<net::VsCar> ReplayPlayer::versus_rival_cars() const {
    std::vector<net::VsCar> v;
    if (!versus) return v;
    for (const net::VsPeer& p : versus->rivals) v.push_back(p.car);
    // Once the match is applied, with the car name each races as (the applied cars are in the same order).
    if (versus_cars.size() == v.size())
        for (size_t k = 0; k < v.size(); ++k) v[k].model_key = versus_cars[k].model_key;
    return v;
}

std::unique_ptr<net::LocalLink> ReplayPlayer::take_lan_link() {
    if (!link || !link->is_open() || !link->config.relay.empty()) return nullptr;
    for (net::LocalLink::RaceSlot& slot : link->race) slot.fresh = false;
    return std::move(link);
}

}  // namespace vl
