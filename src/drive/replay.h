// A race's frames for every car and its per-frame states, filled from a trace log file, from one of the
// game's scene sets, or live record by record while the race logic runs; the race session draws every
// replay picture from it. Frames are numbered as in the trace log (0 is the Init frame, 60 a second);
// per-frame tables are vectors indexed by frame number and kept at one common length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drive/replay_camera.h"
#include "drive/section_map.h"
#include "base/vec.h"

namespace vl {

// One car at one frame.
struct ReplayFrame {
    Mat4 pose;            // the body's pose
    Mat4 wheels[4];       // each relative to `pose`; identity for a wheel whose matrix was unusable
    float spin[4] = {};   // wheel spin angles, radians
    float speed = 0;      // the display record's word at byte 344
    float extra[4] = {};  // the display record's words at 344..359 (extra[0] == speed)
    uint8_t flag_360 = 0;
    uint8_t flag_362 = 1;
    uint8_t shown = 1;    // the player's byte 4; 1 for every other car
    uint8_t has_car = 0;  // 1: the pose passed the rigid test and the speed is finite
};

// One car slot: its frames and the range of frames that hold the car.
class ReplayTrack {
public:
    std::vector<ReplayFrame> frames;  // by frame number
    int32_t first = -1;               // first frame whose has_car is 1; -1 when none
    int32_t last = -1;                // last such frame
    int32_t car_type = 0;             // ECarType as the records gave it
    std::string name;                 // a scene set actor's car name
    bool placeholder = false;         // a scene-set track that only keeps its slot; never drawn as a rival
    int32_t scanned = 0;              // frames `extend` has looked at

    // The frame standing for a frame number: clamped to first..last, then the nearest earlier frame that
    // holds the car (`first` when none does); the shared empty frame for an empty track.
    const ReplayFrame& lookup(int frame) const;
    const Mat4& at(int frame) const { return lookup(frame).pose; }
    Vec3 position(int frame) const;
    // The frame at time t, blended between frames floor(t) and floor(t) + 1 where both hold the car.
    ReplayFrame scene_at(double t) const;
    // first and last over every frame.
    void finish();
    // first and last brought up to date for frames up to `frame`, looking only at frames not seen before
    // (and the 8 before them); a smaller frame than last time starts again from frame 0.
    void extend(int frame);
};

// The shared empty frame: no car, zero pose.
const ReplayFrame& empty_replay_frame();

// The pose between a and b at t (0 gives a, 1 gives b): quaternion slerp of the rotation and a linear
// blend of the translation, in doubles. Elements 3, 7, 11 and 15 are a's.
Mat4 slerp_pose(const Mat4& a, const Mat4& b, double t);

// The rigid inverse of a pose times m.
Mat4 relative_to(const Mat4& pose, const Mat4& m);

// One car's effect values at one frame: 44 floats and three flag bytes (flag 2: the record was usable).
struct ReplayEffect {
    std::array<float, 44> values{};
    std::array<uint8_t, 3> flags{};
};

// One traffic car drawn at one frame.
struct ReplayTraffic {
    int32_t model = 0;  // the traffic type whose model is drawn
    Mat4 pose;
    float spin = 0;     // its first wheel's spin angle
    int32_t type = 0;   // the logic's traffic type, 141..146
    int32_t slot = 0;   // the record's sub minus 4
    int32_t disp = 0;   // display slot 0..59
};

// The HUD record slots: the trace kind of each and the bytes each keeps.
inline constexpr int kHudSlots = 13;
inline constexpr int kHudBytes = 48;
inline constexpr uint16_t kHudKind[kHudSlots] = {25, 26, 27, 19, 20, 29, 30, 35, 36, 37, 39, 40, 41};
inline constexpr uint32_t kHudSize[kHudSlots] = {8, 16, 36, 32, 32, 20, 48, 8, 16, 36, 16, 24, 24};
// The HUD slot of a trace kind, -1 for a kind that has none.
int hud_slot_of(int kind);

// Whether the replay keeps records of a trace kind (1, 3, 10-15, 17-20, 22, 24-31, 35-37, 39-41).
bool replay_kind_kept(int kind);
// Records of frames above this are never kept.
inline constexpr uint32_t kReplayMaxFrame = 10000000;
// A trace log may make the per-frame tables up to this many times its own size (a recorded race carries
// about as many bytes a frame as the tables keep), or up to the floor for a small log; a log whose frame
// numbers need more is refused.
inline constexpr uint64_t kReplayTableRatio = 8;
inline constexpr uint64_t kReplayTableFloor = uint64_t(64) << 20;

// The switches of the replay reader, read once from the environment.
struct ReplaySwitches {
    bool actor_shift = true;   // VL_EES_ACTOR_SHIFT not "off": scene actor ids from 144 up are raised by 5
    bool traffic_16b = false;  // VL_TRAFFIC_SHOWN "16b": traffic byte 363 decides whether a car is drawn
    bool traffic_log = false;  // VL_TRAFFIC_LOG set
    bool cam_offset = true;    // VL_EES_CAM_OFFSET not "off": orbit shots keep their aim offsets
    bool road_at_set = false;  // VL_ROAD_AT set
    std::string road_at;
};
const ReplaySwitches& replay_switches();
// Reads the environment again (tests).
void reread_replay_switches();

class Replay {
public:
    struct SceneHide {
        int32_t slot = 0, first = 0, end = 0;  // track `slot` hidden from `first` up to, not including, `end`
    };

    Replay();

    // ---- Header ----
    uint32_t from_scene = 0;  // 1 for a scene set
    int32_t scene_area = -1;  // the course group the race session names for a scene set (used when 0..10)
    int32_t tune_power = 0, tune_handling = 0;
    bool has_config = false;
    int32_t mode = 0;
    int32_t story_episode = 0;
    int32_t car_type = 0;
    int32_t gearbox = 0;
    int32_t ta_stage = 0;
    int32_t ramp = -1;
    int32_t vs_stage = -1;
    int32_t word_700 = 0;
    int32_t flagged[3] = {};
    std::string stage, group, source, scene_folder;
    std::vector<CameraShot> shots;
    uint32_t max_frame = 0;  // the highest frame of any record taken but kinds 1 and 3
    std::vector<ReplayTrack> tracks;
    int32_t player = 0;

    // ---- Per frame ----
    std::vector<std::vector<ReplayTraffic>> traffic_frames;  // the traffic cars drawn at each frame
    uint32_t traffic_frame = 0xFFFFFFFFu;                     // the frame of the last traffic record
    int32_t traffic_count[5] = {};                            // display slot counters of that frame
    std::vector<ReplayCamera> cameras;
    std::vector<uint8_t> camera_ok;
    std::vector<int8_t> play_states;  // -1 where none was recorded
    std::vector<std::array<uint8_t, 32>> meter;
    std::vector<uint8_t> meter_ok;
    std::vector<std::array<uint8_t, 36>> race_info;
    std::vector<uint8_t> race_info_ok;
    std::array<std::vector<std::array<uint8_t, kHudBytes>>, kHudSlots> hud;
    std::array<std::vector<uint8_t>, kHudSlots> hud_ok;
    std::vector<std::array<int32_t, 3>> place;
    std::vector<uint8_t> place_ok;  // bit 0 kind 22, bit 1 kind 28
    std::vector<float> object_word;
    std::vector<int32_t> contact;
    std::vector<uint8_t> object_ok;
    std::vector<std::array<float, 20>> mirror_calc, mirror_rec;
    std::vector<uint8_t> mirror_flags;  // bit 0 computed, bit 1 recorded, bit 2 computed is provisional
    std::array<std::vector<ReplayEffect>, 4> effects;

    SectionMap sections;
    int32_t scene_stage = 0;
    std::vector<SceneHide> scene_hides;
    bool hidden[4] = {};
    int32_t view_frame = -1;
    float view_fraction = 0;

    // ---- Loading ----
    // Loads a trace log or a scene set (`path` one of its CarData files) and settles the course group;
    // `stage` (when not empty) or the group with "_NGT_NML" / "_DAY_NML" becomes the replay's stage.
    bool load(const std::string& path, const std::string& stage, bool night);
    bool load_kova(const std::string& path);
    bool load_ees(const std::string& path);
    bool pick_group();
    // Empties the replay for a new run of records.
    void begin_records();
    // A live race's replay after its Init frame.
    bool start_rire(const std::string& stage, bool night);

    // ---- Record intake ----
    void add_record(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* data, uint32_t length);
    // Every per-frame vector made to hold `frame` (doubling).
    void grow(uint32_t frame);
    // Every per-frame vector made exactly max_frame + 1 long; every track's first and last recomputed.
    void end_records();
    // A live race that keeps one more step on its last two frames: frame `frame` (the last one taken, 1 or
    // more) becomes the frame before it and is emptied for the next step's records, so that the two hold the
    // last two steps and the tables do not grow. False (nothing changed) for any other frame.
    bool fold_last(uint32_t frame);
    // The number of frames of the per-frame vectors.
    size_t frame_count() const { return play_states.size(); }
    // The memory one frame takes in every per-frame vector together (its empty traffic list included).
    static size_t frame_table_bytes();
    void set_hud_record(int slot, int frame, const uint8_t* data, uint32_t length);
    bool has_hud_records(int slot) const;
    bool has_records(int kind) const;
    // Compares the computed and recorded rear-mirror cameras; logs the result.
    void mirror_check() const;

    // ---- Cameras ----
    ReplayCamera camera(int frame, int mode, int* shot = nullptr) const;
    ReplayCamera camera_at(double t, int mode, int* shot = nullptr) const;

    // ---- Scene queries ----
    bool scene_car_hidden(int slot, int frame) const;
    int end_frame() const;
    std::vector<int> cars_drawn(int frame, bool solo) const;
    const std::vector<ReplayTraffic>& traffic(int frame) const;
    int play_state(int64_t frame) const;
    std::vector<int32_t> visible_sections(const Vec3& position, int frame) const;
    std::vector<int32_t> sections_between(int first, int last, int mode) const;

    // ---- Report ----
    void report(int frame, const std::vector<int32_t>& sections, const std::vector<float>& wheel_radii,
                bool all) const;

private:
    const ReplayTrack& player_track() const;
    void resize_frames(size_t n);
    void tracks_for_shots(const ReplayTrack* cars[4]) const;
};

// A car display record (364 bytes, or at least 360) as a frame; spin words as 32-bit integers in 1/65536
// of a turn with `integer_spin`.
ReplayFrame disp_frame(const uint8_t* data, bool integer_spin);
// All 16 elements finite and not all zero.
bool finite_nonzero(const Mat4& m);
// finite_nonzero, element 15 within 1e-4 of 1 and the rotation's columns orthonormal within 0.001.
bool rigid(const Mat4& m);

// The traffic model folder of a traffic type ("OTH_RC2" ...); empty for a type without one.
std::string traffic_model_of(int type);
// The next display slot of a traffic car of that type in the current frame; -1 outside 141..146.
int traffic_disp_index(int type, int32_t counters[5]);
// The traffic type whose model a display slot draws; 0 above 59.
int traffic_disp_type(int slot);

// The course group of a race configuration (mode, time-attack stage, entry ramp); -1 when it cannot be told.
int course_group_of_config(int mode, int ta_stage, int ramp);
// The group with "_NGT_NML" or "_DAY_NML"; empty when the group cannot be told.
std::string race_stage_guess(int mode, int ta_stage, int ramp, bool night);

// ---- Pose check ----
struct PoseCheck {
    bool body_over_road = false;
    bool wheels_ok = false;
    float body_height = 0;
    float centre_height[4] = {};
    float gap[4] = {};
    bool wheel_over_road[4] = {};
    float steer[4] = {};
    float heading_error = 0;
    float pitch = 0, road_pitch = 0, roll = 0, road_roll = 0;
};

class RoadProbe;
PoseCheck check_pose(const ReplayTrack& track, int frame, const RoadProbe& probe, float radius);

}  // namespace vl
