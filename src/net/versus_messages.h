// The protobuf messages that versus machines send each other as their status over the LAN link: the status
// of a machine in a match, the presence of a machine that is only there, and inside them the versus car and
// course. Also the process-wide versus event mode and the start-ramp codec.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "net/pb.h"

namespace vl::net {

// The car of one machine as the others see it.
struct VsCar {
    std::string driver;
    uint32_t car_id = 0;  // the car's id on the game server
    int32_t maker = -1;
    int32_t model = -1;
    int32_t visual = -1;
    uint32_t tune_power = 0;
    uint32_t tune_handling = 0;
    std::string title;                 // read only
    std::array<int32_t, 6> record{};  // the race session's versus record, in its option's order
    int32_t rank = 4;
    std::string model_key;  // not sent
    std::string car_bytes;  // the whole car message as the server gave it, or as received

    pb::Writer write() const;
    static VsCar read(const std::string& bytes);
    // Whether a VsCar message holds everything a rival's car needs to be drawn.
    static bool complete(const std::string& bytes);
};

// The course and rules a machine proposes and, after the match, the ones agreed.
struct VsCourse {
    int32_t extreme = -1;
    int32_t area = -1;
    int32_t ramp = -1;
    int32_t time_zone = 0;
    int32_t bgm = -1;
    bool random_area = false;
    bool assist_off = false;
    bool chosen = false;  // not sent: area, ramp and random flag go out even when unset
    uint32_t members = 0;
    std::string order;     // one digit per node, first starter first
    float distance[3] = {0, 0, 0};  // kilometres, three addends
    uint32_t seed = 0;

    pb::Writer write() const;
    static VsCourse read(const pb::Message& message);
};

// The tables a course's values index: areas 0..18, start ramps 1..75 (ERamp), music 0..141 (the music files,
// then none and random); -1 leaves a vote or a choice open.
inline constexpr int32_t kVsAreas = 19;
inline constexpr int32_t kVsLastRamp = 75;
inline constexpr int32_t kVsBgms = 142;
// Why a course as read from another machine cannot be used, or null: extreme, area, ramp, time zone and music
// within their tables, each distance finite and not negative with a sum that stays finite in millimetres,
// and an order of node digits 0..3, each at most once (so that every place it gives lies among four players).
const char* vs_course_fault(const VsCourse& course);

int32_t vs_event_mode();
void vs_set_event_mode(int32_t mode);
// Installs the start-ramp conversion (ramp to game id and back); empty functions send ramps unconverted.
void vs_set_ramp_codec(std::function<int32_t(int32_t)> to_game_id, std::function<int32_t(int32_t)> from_game_id);

// A bit of the link presence word beside its own (bit 18: some node at sync id 5..21): some node at 5..20,
// matching a versus. A node at 21 may also be one still racing the versus just run.
inline constexpr int kPeekMatching = 22;

// The status message of a machine in a match.
std::string vs_status_message(int32_t node, int32_t sync_id, uint32_t sent_before, const VsCar& car,
                              const VsCourse& course);
// The presence message of a machine that is present but not matching; `car` a VsCar message or empty.
std::string vs_presence_message(int32_t node, int32_t sync_id, uint32_t counter, const std::string& car, int32_t kind,
                                int32_t trial_state, const std::string& trial_text);

}  // namespace vl::net
