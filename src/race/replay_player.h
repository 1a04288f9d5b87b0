// The race session: the one object that holds everything of one race picture. It either drives a live race
// (the player's inputs go through the logic client, one 24-byte input record per 60 Hz step) or plays a
// replay (a trace log or one of the game's scene sets); both end up in the same `replay` data, from which
// every picture is drawn.
//
// Members are declared in the order they must be built: destruction runs in reverse, so the stage's zones,
// the mirror, the environment map and the mini map go before the race sound; the race sound stops before
// the effects, cars and replay data are freed; the versus match and the LAN link close after the replay
// data; the race save is finished before the logic client is stopped; the options go last.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "base/vec.h"
#include "config/drive_feel.h"
#include "drive/drive_audio.h"
#include "drive/drive_config.h"
#include "drive/drive_options.h"
#include "drive/race_save.h"
#include "drive/replay.h"
#include "drive/replay_camera.h"
#include "fx/after_fire.h"
#include "fx/car_ambient.h"
#include "fx/engine_blow.h"
#include "fx/falling_fx.h"
#include "fx/head_light_halos.h"
#include "fx/head_light_spots.h"
#include "fx/race_line.h"
#include "fx/shade_zones.h"
#include "fx/strobe_halos.h"
#include "fx/street_lamps.h"
#include "fx/tail_lamp_halos.h"
#include "fx/tail_lamp_image_lags.h"
#include "fx/tail_lamp_trails.h"
#include "fx/lens_flare.h"
#include "fx/screen_tone.h"
#include "fx/stage_gimmick.h"
#include "fx/stage_sounds.h"
#include "fx/sparks.h"
#include "fx/tire_leaves.h"
#include "fx/tire_marks.h"
#include "fx/tire_smoke.h"
#include "fx/zoziv_flash.h"
#include "models/traffic.h"
#include "fx/zoziv_gates.h"
#include "gpu/env_map.h"
#include "gpu/navi_map.h"
#include "gpu/rear_mirror.h"
#include "gpu/texture.h"
#include "input/pad_map.h"
#include "models/car_config.h"
#include "net/link_config.h"
#include "net/versus_messages.h"

namespace vl {

namespace window {
struct Event;
}
namespace net {
class LocalLink;
class VersusMatch;
struct VsPeer;
struct TrialNodes;
}  // namespace net

class KovaRire;
class Car;
class Course;
class Traffic;
struct Lighting;

// The LAN link as the settings pages show it.
struct LinkNow {
    int node = -1;   // this machine's node, -1 when a relay assigns it or none is set
    int group = 1;
    int port = 50765;
    std::string relay;
    bool open = false;   // a link with a socket exists
    int heard = 0;       // bit per other node heard within 3 s
    bool versus = false; // a versus is matching or matched
};

// One 24-byte input record as the logic reads it (the layout of CGameInput).
using InputRecord = std::array<uint8_t, kGameInputBytes>;

// A key held by script: key 0 accelerator, 1 brake, 2 left, 3 right, for first <= step < end.
struct KeySpan {
    int first = 0;
    int end = 0;
    int key = 0;
};

// The 25 time-attack stage numbers; a stage's index here is its ZOZIV course number.
inline constexpr int kTaStage[25] = {123, 124, 125, 126, 142, 144, 127, 128, 129, 130, 140, 141, 138,
                                     139, 136, 131, 151, 137, 132, 133, 149, 150, 134, 135, 152};

// The race-on of a linked cabinet whose race is over, decided per rival: a rival still in the race (not in
// `gone`) whose last race block (`states`) shows it at its goal wait (state 7) keeps the race going for
// kRivalGoalSteps of its own steps (`frames`) from the step at which this cabinet first saw it there. After
// that it is not waiting for a block that went astray (it takes this cabinet's blocks at every step it makes)
// and keeps the race no longer. Nor does it once this cabinet has raced on for it kOwnGoalSteps of its own
// steps and kOwnGoalSeconds on its own clock (both: a cabinet stepping unpaced runs through its steps in a
// moment, one held up through its time): a rival that no longer steps (held up for long, or out of its race)
// would otherwise keep it for good; when it steps again it takes the finished block this cabinet sent last.
// `watch` holds what this cabinet noted when it first saw each rival there; `step` is this cabinet's link step
// and `now` its clock in seconds. True while any rival keeps the race going.
inline constexpr int kRivalGoalSteps = 600;
inline constexpr int kOwnGoalSteps = 1800;
inline constexpr double kOwnGoalSeconds = 30;
inline constexpr int kRaceOnOver = -2;
struct RaceOnWatch {
    std::array<int, 4> from{-1, -1, -1, -1};  // the rival's frame then; -1 not yet seen, kRaceOnOver once over
    std::array<int, 4> step{-1, -1, -1, -1};  // this cabinet's link step then
    std::array<double, 4> at{};               // this cabinet's clock then
};
bool rivals_keep_race_on(const std::vector<int>& rivals, int gone, const std::array<int, 4>& states,
                         const std::array<int, 4>& frames, RaceOnWatch& watch, int step, double now);

// A rival that has left a linked race of three or four (its cabinet unplugged, its program closed) while
// others race on. Each cabinet's logic would wait for it for good: at the start its link handshake until
// the rival answers, at the time-up until every rival's time is up, at a fork until every rival has seen
// it, at the goal until every rival has finished. So each cabinet that stays feeds the logic, in the gone
// rival's place, a block that lets it go: the handshake's echo of this cabinet's own token, the race state of
// a time-up result, a fork seen and decided with nothing to add to the choice, and a finished result. A
// rival that left before its result froze stands last in it, behind every cabinet that stays, on every such
// cabinet alike (each averages the same views at its goal); one that left after its result froze keeps that
// result, which every cabinet took from it as it was. `block` holds the rival's last block as it came (or
// nothing), `own` this cabinet's own last block; false when either is shorter than a link block or a node
// lies outside 0..3.
inline constexpr float kGoneRivalProgress = -1.0e12f;
bool stand_in_for_gone_rival(uint8_t* block, size_t size, const uint8_t* own, size_t own_size, int own_node,
                             int gone_node);

// Whether a link block (of `size` bytes) from another cabinet is finite wherever the logic moves its own
// world on from it: the car record's numbers, the fork sample, and the frozen progress once frozen. A NaN or an
// infinity there would run through the logic into its cars, its course walk and the race's order; such a block
// is refused as it comes. The traffic entries may hold NaNs (the logic writes them for a traffic car it is
// taking off the road). False for a block shorter than a link block.
bool link_block_finite(const uint8_t* block, size_t size);
// The cabinet a rival's block comes to: the sender's node, this cabinet's node and the own block it sent last
// (none before its first), which holds the handshake token it sends that rival.
struct LinkListener {
    int sender = -1;
    int own_node = -1;
    const uint8_t* own = nullptr;
    size_t own_size = 0;
};
// Why the logic cannot take a link block (of `size` bytes) from another cabinet as it came, or nothing: its
// check fails (the logic ignores it at its race's frames, but not in its handshake), its link frame lies below
// the lowest the logic takes, a whole number lies outside what the logic takes (the angle order of the car
// record or of a traffic entry in use: any other stops the logic; the race state; the fork result), its echo
// for `to` is none of the tokens `to` sent the sender (the handshake would wait on it for good), a number is
// not finite (link_block_finite), or its progress lies beyond a race on a course (link_block_on_course).
const char* link_block_fault(const uint8_t* block, size_t size, const LinkListener& to = {});
// Whether the progress a link block (of a link block's size at least) carries is one an honest logic writes: the
// car's course distances within a course's reach, and once frozen its result's progress by link slot within it
// too (a rival let go stands far behind), its view of `to` not behind the start. A rival's frozen result is
// averaged into this cabinet's own: an impossible one would rank it beyond the race's players.
bool link_block_on_course(const uint8_t* block, const LinkListener& to);

// A linked cabinet's race result on the link. Its logic freezes its view of the race at its goal (each car's
// progress by link slot, and a flag) and, once every rival's view has come, averages the views; each cabinet
// comes to the same average, and so the same order, only when each takes in the others' views as frozen. A
// rival takes the latest block it has, so one that lags (a cabinet racing on alone while it was held up)
// can skip the blocks between the freeze and the average and average the average: the two orders drift and
// both cabinets can take the win. So every block sent after the freeze carries the view as frozen; the
// logic's own result is untouched. `kept` holds that view for one race (`from` -1 until it froze).
struct FrozenView {
    int32_t from = -1;               // link frame of the first block with the result frozen
    std::array<uint8_t, 16> view{};  // that block's frozen progress by link slot
};
// Keeps the first frozen view in `kept` and puts it back into a later block (a link block of `size` bytes)
// whose view differs, with the block's check made anew; true when it put it back.
bool keep_frozen_view(uint8_t* block, size_t size, FrozenView& kept);

class ReplayPlayer {
public:
    ReplayPlayer();
    ~ReplayPlayer();
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    // ---- Session object ----
    // The car model to draw for a race slot (0 player, 1..3 rivals, higher other cars); empty when unknown.
    std::string rival_model(int slot, const ReplayTrack* track) const;
    // Sets the mini map up once for the replay's stage; false for a scene set.
    bool init_mini_map();

    // ---- Live drive client ----
    // Starts (or restarts) the logic client for the session's options.
    bool start_client();
    // The input record of the next step.
    InputRecord next_input();
    // One logic step; false without a client or when the step failed (the race has ended).
    bool rire_step(const InputRecord& input);
    // VL_DRIVE_SIM: whether the native logic is wanted.
    static bool default_native_sim();
    // The sink every trace record of the live race goes through.
    void take_record(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length);
    RecordSink record_sink();
    // A linked race's waits keep what they hold flat. A wait that runs past kWaitKeptSteps steps (the own race
    // over or waiting for its rivals, or the link handshake not through) is kept on the recording's last two
    // frames: before such a step begin_live_step folds them (Replay::fold_last) and its records take the last
    // frame's place; the HUD's time goes on through held_time. True for a step so kept. end_live_step, after a
    // step that ran, notes from the own link block whether it waited.
    static constexpr int kWaitKeptSteps = 600;
    bool begin_live_step();
    void end_live_step(bool kept_on_last_frame);
    // While the logic waits at its link handshake (its last step did not move its link frame on), a step changes
    // nothing once one has run on the blocks it has (the first may move the handshake on, and it shows only at
    // the step after it) until a rival's block brings something new: such steps are not run. True to hold this
    // one; the link is polled, its blocks taken and the rivals watched as for a step, and the own block and
    // status go out again.
    bool link_wait_holds();

    // ---- Race option list ----
    // One option of a race's option list; true when the session, its drive options or its sound took it
    // (also when its value was refused with a message). Values come through `next`.
    bool parse_arg(const std::string& option, const std::function<std::string()>& next);

    // ---- Step advance ----
    // Live: one logic step per whole 1/60 s of accumulated time, at most 4 per call. Replay: moves the
    // position by seconds x 60 frames through the frame limit, then applies the end rules.
    void advance(double seconds);
    // Live: that many logic steps; replay: advance by frames / 60 s.
    void advance_frames(int frames);
    // Up to `steps` live steps, then the per-call bookkeeping (pad poll, drive log line, time limit).
    void rire_frames(int steps);
    // Moves a scene replay by `frames` (not live, not paused); sets prev_/next_scene_time.
    void advance_scene(float frames);
    // Polls the controller into `pad` and applies its button edges.
    void poll_pad();
    // Restarts the live drive in place (restart button or key in a standalone session).
    bool restart_drive();
    // The replay's last frame (kind 1 also counts every track and camera shot).
    int last_frame() const;

    // ---- Re-simulation ----
    // Fills the records a trace log lacks by running the logic again over its inputs; false when the run
    // was not made.
    bool helper_records();

    // ---- Keys and title ----
    // A window event: live drive keys, or the replay keys.
    void event(const window::Event& e);
    // The window title of a race picture started from the command line.
    std::string title() const;

    // ---- Race end ----
    // Stops the logic client and the race sound.
    void end_rire();

    // ---- Versus and LAN link ----
    net::LinkConfig versus_link_config() const;
    bool versus_open_link(net::LinkConfig& out);
    bool versus_begin();
    // True while a relay link is still waiting for the relay's answer (at most 5 s): the menus ask again on
    // their next step rather than wait for it.
    bool versus_link_pending();
    // Ticks the match; once it is made, sync id 21 goes out for a while (see versus_step) on the following
    // calls, each of which returns at once: 0 until it has gone out long enough.
    int versus_step();
    bool versus_match();
    void versus_apply();
    // On the road from the match to the race's first step (the menus hand the race over and load it
    // meanwhile), the match's status (sync id 21) goes out again every kRoadAnnounceEvery: the others count a
    // cabinet gone after kRivalGoneSeconds unheard, and the link's keeper stands in only for a held step, and
    // for at most its kKeepFor seconds. Called once per menu step; does nothing off that road.
    static constexpr double kRoadAnnounceEvery = 0.5;
    void versus_road_announce();
    void link_before_step();
    void link_after_step();
    // The linked race's line at its end: the link's traffic and, for each other cabinet, how long its car was
    // on the course in this race.
    void link_race_summary() const;
    // In a race only the race blocks this cabinet takes keep a rival: one from which it took none for
    // kRivalGoneSeconds has left the race (the logic would wait for it at the goal for ever), whether it sent
    // nothing, only its status, or only blocks that were refused or late. One that has not sent its first block
    // is on its road from the match (a loaded machine takes its time to load the race) while its status comes,
    // for kRivalRoadSeconds of this cabinet's race at most; from its first block on, refused or not, it races.
    // One heard back out of its race (its race ended early, it is back at its menus or in a new match) has left
    // it while this cabinet's or its own result is not in. Each is named as it goes; one let go stays let go
    // until the race ends.
    static constexpr double kRivalGoneSeconds = 3;
    static constexpr double kRivalRoadSeconds = 30;
    void watch_rivals();
    // A linked race whose every rival has left.
    bool versus_left_alone() const;
    // Hands the logic a node's block (a rival's as it came, or a gone rival's stand-in), counting it in
    // link_news when it differs from the one handed before.
    void give_peer_block(int node, const uint8_t* data, size_t size);
    // With some rivals gone and others still racing: feeds the logic each gone rival's stand-in block
    // (stand_in_for_gone_rival). With every rival gone the race ends at its next wait instead (race end).
    void stand_in_for_gone_rivals();
    // A rival heard on the link whose status is no longer its race's: it has left its race for the menus.
    bool rival_out_of_race(int node) const;
    // A rival still heard whose last race block shows it waiting at its goal (state 7) for the others' finish.
    // A cabinet whose race is over keeps racing (and sending its finished block) until each such rival has
    // it: a block lost on the way would otherwise leave that rival waiting until it counts this one gone.
    // Each rival keeps it going for its own kRivalGoalSteps, at most this cabinet's kOwnGoalSteps and seconds
    // (rivals_keep_race_on); a rival out of its race keeps nothing going.
    bool versus_rival_awaits_finish();
    // The link presence word of the other nodes heard within 3 s (-1 without a link; net::kPeekMatching).
    int versus_peek();
    // The same word over the nodes of `nodes` only (bit n: node n); the others' states are not looked at.
    int versus_peek(uint32_t nodes);
    bool versus_presence_tick(int sync_id, const std::string& car, int activity, int count,
                              const std::string& text);
    std::vector<net::VsPeer> versus_link_rivals();
    bool versus_trial_nodes(net::TrialNodes& nodes);
    LinkNow versus_link_now() const;
    int versus_status_rank(int node) const;
    std::vector<int> versus_rival_wins() const;
    std::vector<net::VsCar> versus_rival_cars() const;
    std::vector<int> versus_rival_nodes() const;
    std::vector<int> versus_rival_car_ids() const;
    // The session's LAN link, leaving it without one.
    std::unique_ptr<net::LocalLink> take_lan_link();

    // ---- Scene set-up ----
    bool init(const CarConfig& config, bool config_names_car, const std::string& stage, bool stage_given,
              double start_at, bool picture_run, Course& course, Lighting& lighting);

    // ---- View and interpolation ----
    void set_view(bool blend, double fraction, int steps, bool paused_now);
    // Null on success, else why the cameras could not be blended ("shot", "not rigid", "cut").
    const char* blend_camera(int frame, float t, ReplayCamera& out);
    bool blend_view_at(int frame, float t, const DMat4& a, const DMat4& b, DMat4& out, double& angle,
                       double& distance);
    ReplayFrame view_pose(const ReplayTrack& track, int frame) const;
    bool pose_blended(const ReplayTrack& track, int frame) const;
    bool view_move(int slot, int frame, Mat4& out) const;
    const float* view_mirror(int frame, std::array<float, 20>& out) const;
    std::vector<ReplayTraffic> view_traffic(int frame);
    bool first_person_at(int frame) const;

    // ---- Picture passes ----
    void draw(Course& course, Car& car, Traffic& traffic, const Lighting& lighting, const GpuTexture& env,
              float aspect, bool identity_pass, int identity_base, Vec3& eye, float& view8, float& view10);
    const GpuTexture* render_env(Course& course, const Lighting& lighting, float aspect);
    void render_mirror(Course& course, Car& car, Traffic& traffic, const Lighting& lighting,
                       const GpuTexture& env, float aspect);
    void render_mini_map();
    bool init_mirror(const std::string& stage);
    bool fit_render_res();
    void log_anchors(int frame, const DMat4& vp, const std::vector<int>& slots, Car& car);

    // ---- Per-step stage state ----
    void step_lamps(Course& course, Car& car, int frame);
    // The traffic cars' lights of a frame, eased into and out of shade one per car of the frame's traffic
    // list; null with VL_TRAFFIC_EASE off (the cars keep the scene's light).
    const std::vector<TrafficLight>* traffic_lights(int frame, const Lighting& scene);
    bool shade_at(const Mat4& pose) const;
    ShadeLight shade_light(int slot, int frame);
    void apply_shade(int slot, int frame, Car& car, Lighting& lighting);
    void apply_car_ambient(int slot, int frame, int section, Lighting& lighting);
    void set_shadow_frame(int slot, int frame, Car& car, const Mat4& pose);
    bool zoziv_unlocked(int frame, int gate);
    // Reads the stage's zones, screen tone and gimmicks for a race on the course just loaded.
    void load_stage_env(Course& course);
    // Reads the stage's TUNNEL zones once per stage; false when they were read already.
    bool load_tunnel_zones(const std::string& stage);
    // Whether the player's car at `frame` lies in a TUNNEL zone (VL_TUNNEL_LOG logs each answer).
    bool in_tunnel(int frame) const;
    // Steps the ZOZIV gates, the gimmicks and the screen tone to the frame.
    void step_stage_env(Course& course, int frame, const Vec3& view);
    // Loads the stage sounds when the stage changed and starts those due up to the live race's last frame.
    void step_stage_sound();
    void update_clip(Course& course, int frame, const Vec3& view);
    void step_race_line(int frame);
    void step_falling_fx(int frame, Course& course);
    bool goal_shown(int frame) const;
    int headlight_group_at(int frame) const;
    void update_fog(Course& course, Lighting& lighting);
    bool race_held() const;
    Car& car_of(int slot, const ReplayTrack* track, Car& fallback);

    // ---- Rival projection ----
    bool project_rival(int frame, int track, float height, float* out) const;
    bool project_rival_view(int track, float height, float* out, int lag) const;

    // ---- Environment switches, read once ----
    static bool car_lamps_here();

    // Fog and traffic-lamp state.
    int fog_frame = -10;
    int fog_cam = -1;
    std::vector<TrafficLight> traffic_lamps;
    int traffic_lamps_frame = -1;

    // Run options.
    bool rire = false;
    bool replay_inputs = false;
    bool native = default_native_sim();
    std::string helper_path;
    std::string trail_path;
    std::string sampling_out;
    std::array<std::pair<std::string, std::string>, 4> phantom_paths;  // per set: run file, habit file
    std::string run_out;
    std::string habit_out;
    DriveOptions drive_options;
    DriveSetup drive_setup;
    int drive_frames = 0;
    bool night = false;
    std::unique_ptr<KovaRire> client;
    RaceSave race_save;

    // Versus and LAN link.
    int versus_players = 0;
    int lockstep = -1;
    net::LinkConfig link_config;
    net::LinkConfig config_link;  // [versus] of the configuration; fills what link_config leaves unset
    bool config_link_set = false;
    bool multicast_given = false;
    std::unique_ptr<net::LocalLink> link;
    std::vector<int> rival_nodes;
    int gone_rivals = 0;  // bit n: node n has left the race
    int versus_ramp = -1;
    uint32_t versus_car_id = 0;
    int versus_timezone = -1;
    int versus_extreme = -1;
    std::array<int, 6> versus_record{};
    std::string versus_driver;
    std::vector<std::string> versus_texts;
    std::vector<net::VsCar> versus_cars;
    std::string versus_car;
    std::vector<CarConfig> rival_configs;
    std::array<int, 4> peer_frames{};
    std::array<int, 4> peer_states{};  // race state in each node's last race block
    RaceOnWatch finish_hold;  // see rivals_keep_race_on
    std::array<std::vector<uint8_t>, 4> peer_last_block;  // each node's last race block as it came
    int stood_in = 0;  // bit n: node n's stand-in was named in the log
    int bad_blocks_told = 0;  // bit n: a refused race block of node n was named in the log
    int late_blocks_told = 0;  // bit n: a race block of node n older than one taken was named in the log
    std::array<double, 4> block_taken_at{-1, -1, -1, -1};  // link time of the last race block taken from node n
    std::array<double, 4> block_heard_at{-1, -1, -1, -1};  // link time of the first race block come from node n
    double race_steps_from = -1;  // link time of this race's first step; -1 before it
    int64_t race_seed = -1;  // the applied match's seed; -1 without one
    std::vector<uint8_t> own_link_record;
    FrozenView own_frozen;         // see keep_frozen_view
    bool own_frozen_told = false;  // the first block sent with the view put back was logged
    bool link_record_pending = false;
    double link_sent_at = 0;     // link timing
    double link_heard_at = 0;
    std::string link_note;
    std::array<std::vector<uint8_t>, 4> given_blocks;  // each node's block as the logic was last given it
    uint64_t link_news = 0;          // blocks given to the logic that differ from the one given before
    uint64_t link_news_stepped = 0;  // link_news when the last step ran
    int quiet_steps = 0;             // steps run in a row on the blocks the step before them had
    bool logic_at_link_wait = false;  // the last step did not move the own link frame on
    int32_t own_link_frame_before = -1;
    double link_resent_at = -1e9, link_status_at = -1e9;  // the hold's last sends of the own block and status
    int waiting_steps = 0;     // steps in a row that waited
    uint32_t folded_steps = 0;  // steps kept on the recording's last frame (begin_live_step)
    int link_waits = 0;
    int link_steps = 0;
    double link_time_base = -1e9;
    std::unique_ptr<net::VersusMatch> versus;
    net::LinkConfig race_link_config;
    int versus_state = 0;
    int presence_state = 0;  // presence state
    int presence_sequence = 0;
    int presence_start_told = -1;  // node * 16 + sync of the versus start last logged (said once, not per step)
    int presence_node = -1;
    int presence_sync = -1;              // the presence sync id last sent
    std::array<bool, 4> challenger_seen{};  // per node: seen accepting challengers
    std::array<int, 4> heard_told{-2000, -2000, -2000, -2000};  // per node: its sync id last logged as heard (-2000 never)
    double relay_failed_at = -1e9;       // when the last relay attempt failed
    double match_started = 0;            // when the running match began
    bool versus_relay_wait = false;      // the menus' match waits for the relay's answer, its options taken
    double match_decided_at = -1;        // when the running match reached sync id 21; -1 not yet
    double road_announced_at = -1;       // when the match's status last went out on the road to the race
    double match_announced_at = -1;      // when sync id 21 last went out since

    // Rire input state.
    std::vector<InputRecord> recorded_inputs;
    size_t recorded_index = 0;
    InputRecord input{};
    double rire_clock = 0;  // time not yet turned into live steps
    DriveFeelState feel;
    int lever = 1;
    std::array<uint8_t, 4> keys{};  // accelerator, brake, left, right
    std::array<bool, 512> key_down{};
    std::array<double, 5> key_time{};  // accelerator, brake, left, right, gear
    std::array<float, 5> logged_input{};
    PadState pad;
    std::array<uint8_t, 4> pad_prev{};  // shift up, shift down, camera, restart
    int pad_last_gear = -3;
    bool pad_announced = false;
    bool hold = false;
    bool dev_controls = true;
    // The restart key went down: the new race starts with the next steps, on the frame loop, where a wait for
    // its logic shows pictures (never inside the event that asked for it).
    bool restart_asked = false;
    std::array<float, 3> hold_values{};  // accelerator, brake, steering
    std::vector<KeySpan> key_spans;
    int step = 0;
    int drive_log_frame = 0;  // frame of the last drive log line

    // Replay settings and view state.
    std::string source_path;  // trace log or scene folder, or the template log of a live drive
    std::string rival_car;
    int replay_cam = 0;  // 0 recorded cameras, 1 chase, 2 side
    bool story_series = false;
    bool replay_solo = false;
    bool paused = false;
    bool replay_stream = false;
    // The picture being drawn stands for many logic steps (a batch of flow frames draws every Nth): the
    // sections it streams in are built at once, not a few models a picture.
    bool build_all_at_once = false;
    int clip_generation = -1;
    bool replay_actors = false;
    std::map<int, std::string> actor_models;
    double start_frame = -1;
    int replay_check = 0;
    double scene_time = -1;
    double shown_time = -1;
    int last_newest = std::numeric_limits<int32_t>::min();
    bool view_hold = false;
    bool view_blending = false;
    int shown_frame = 0;
    float shown_fraction = 0;
    ReplayCamera view_camera;
    bool camera_at_time = false;
    double shown_at = -1;
    double prev_scene_time = -1;
    double next_scene_time = -1;
    std::vector<ReplayTraffic> blended_traffic;
    int blended_traffic_frame = -1;
    float blended_traffic_fraction = -1;
    bool camera_on_car = false;
    double lamps_built_at = -1;
    bool lamps_view_blended = false;
    bool shadow_anchor_set = false;
    Vec3 shadow_anchor;
    double held_time = 0;
    int newest_frame = std::numeric_limits<int32_t>::max();
    std::function<int(int)> frame_limit;
    int past_end = 0;
    double past_end_ees = 0;
    Replay replay;

    // Scene content. (Tyre smoke and marks, sparks, after-fire, engine blow, lamp trails and image lags,
    // stage gimmicks, ZOZIV gates and flashes, screen tone, stage sound, lens flare, falling effects, tyre
    // leaves and car ambient zones come with the effects that draw them.)
    std::vector<int> sections;
    std::map<std::string, std::unique_ptr<Car>> model_cars;
    std::map<int, std::unique_ptr<Car>> slot_cars;
    Car* player_car = nullptr;
    std::string blow_event_key;
    std::array<AfterFire, 4> after_fire;
    std::array<EngineBlow, 4> engine_blow;
    TailLampTrails trails;
    TailLampImageLags image_lags;
    std::array<FallingFx, 2> falling{FallingFx(0), FallingFx(1)};  // cherry petals, fallen leaves
    std::array<TireMarks, 4> tire_marks;
    std::array<Sparks, 4> sparks;
    std::array<TireSmoke, 4> tire_smoke;
    ZozivFlash zoziv_flash;
    LensFlare lens_flare;
    TireLeaves tire_leaves;
    std::array<StroboHalos, 2> strobes;  // the aero-bar lamps, then the roof lamps
    int zoziv_course = -1;
    int zoziv_frame = -1;
    std::array<int, 8> zoziv_unlock{};
    std::vector<float> zoziv_flashes;
    Zoziv zoziv;
    std::array<StageGimmick*, 3> gimmick_sets{};  // the program's gimmicks, rail and pattern runners
    ScreenTone screen_tone;
    StageSound stage_sound;
    std::string stage_sound_stage;
    RaceLine race_line;
    int race_line_frame = -1;
    int race_line_cam = -1;
    bool race_line_goal = false;
    int falling_frame = -1;
    int falling_cam = -1;
    int falling_section = 0;
    int lamps_frame = -1;
    int lamps_cam = -1;
    int lamps_first_person = -1;
    TailLampHalos tail_halos;
    HeadLightHalos head_halos;
    HeadLightSpotlights spotlights;
    StreetLampHalos street_lamps;    // the course stage's street lamps, read when the stage changes
    std::string street_lamps_stage;
    std::string player_model;
    float player_tyre_radius = 3.2f;
    std::vector<float> tyre_radii;
    DriveAudio audio;
    NaviMap navi_map;
    bool mini_map_ready = false;
    ShadeZones shade_zones;
    CarAmbientZones ambient_zones;
    EnvMap env_map;
    std::string env_course;
    GpuTexture env_texture;
    GpuTexture reflection_texture;  // the blurred reflection picture the course's materials sample
    ShadeZones tunnel_zones;
    std::string tunnel_stage;
    RearMirror mirror;
    bool mirror_drawn = false;
    bool view_request = false;
    std::string navi_log_text;
    int live_calls = 0;  // live timing: calls and time since the last drive log line
    double live_logged_at = 0;
    double drive_seconds = 0;
    double drive_started_at = 0;

private:
    // Track bookkeeping after a live step: each track's first and last frames with a car.
    void scan_tracks();
    // The VL_GEAR_LOG lines of a live step.
    void gear_log(const InputRecord& in, int frame) const;
    // The once-a-second drive log line of rire_frames.
    void drive_log_line(int frame);
};

// The tyre radius of a car model; 0 when its tyre mesh cannot be found.
float tire_model_radius(const std::string& model);

// Puts the game's carry-over file back into the logic's work folder before a run.
void restore_carryover(const std::string& work_folder);

// Whether a store event's versus runs at double distance (the test settings', set by the program at start).
void set_event_double_distance_hook(bool (*hook)());

// The menus' car look-ups that a linked race needs, installed by the program at start: this cabinet's model,
// visual model and maker ids from its car name, a rival's car name from its two ids, and the look its car
// message gives (model, colours, dress-up parts; the name fills an empty model). Without them a car is known
// by its model id alone and a rival is drawn in stock parts.
struct VersusCarLookups {
    bool (*ids)(const std::string& car, int& model, int& visual) = nullptr;
    int (*maker)(const std::string& car) = nullptr;
    std::string (*player_car)(int model, int visual) = nullptr;
    CarConfig (*look)(const std::string& car_message, const std::string& car) = nullptr;
};
void set_versus_car_lookups(const VersusCarLookups& lookups);
// The maker id of a car name by the installed look-up; -1 without one or for a car it does not know.
int versus_car_maker(const std::string& car);

// Environment switches of the race picture, each read once.
bool shadow_frame_off();
bool tone_on();
bool gimmick_on();
// Queues the reads of a stage's zone files and stage gimmicks on the worker pool.
void prefetch_stage_env(const std::string& stage);

}  // namespace vl
