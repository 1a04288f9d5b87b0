// The ghost-battle and phantom HUD (and what the versus HUD shares with them): the rivals' name plates and
// logos, their distances, the player's place and the remaining distance, the markers with names, regions
// and crowns, and the end sequences "RaceLayoutTarget" and "RaceLayoutPhantom".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gpu/texture.h"
#include "hud/race_hud.h"

namespace vl {

// The ghost's identity, handed to the HUD at race start (the HUD layer builds it from its options).
struct TargetRival {
    struct Plate {
        std::string name, title, car_status;  // title: one line, or two split by "\n"
    };
    std::array<Plate, 3> plates;
    std::string place;
    int32_t crown_mark = 0;
    int32_t race_kind = 0;
    int32_t crown_all = 0;

    // The second or third plate when asked for and named, else the first.
    const Plate& plate(int index) const;
};

struct GhostHudState {
    TargetRival target;  // set by the HUD layer before the race HUD's init
    bool event_layout = false;
    int32_t target_place = 1;
    float target_gap = 0, target_gap_m = 0;
    int32_t own_place = 0;
    std::array<float, 3> ghost_gaps{}, ghost_gaps_m{};
    int32_t phantom_count = 0;
    bool info_ready = false;
    float remain_shown = 0;
    int32_t remain_step = 0;
    int32_t target_state = 0;   // "RaceLayoutTarget"
    int32_t phantom_state = 0;  // "RaceLayoutPhantom"
    bool ghost_end_started = false;
    bool phantom_result_on = false, phantom_timeup_on = false;
    int32_t result_wait = 0;
    std::array<GpuTexture, 3> logos{};
    // The last logged (state, result state, result wait, time-up state, done): the start values, so that
    // the first line comes with the first change.
    std::array<int32_t, 5> logged{};

    GhostHudState() = default;
    GhostHudState(const GhostHudState&) = delete;
    GhostHudState& operator=(const GhostHudState&) = delete;
    ~GhostHudState();
};
GhostHudState& ghost_hud_state(RaceHud& hud);
// The ghost's identity of a race HUD (the HUD layer fills it before init).
TargetRival& ghost_target(RaceHud& hud);

// The operator's test-event mode (the screens set it; false until then).
extern bool (*g_hud_test_event_mode)();

int ghost_rivals(const RaceHud& hud);
void target_load(RaceHud& hud);
void target_restart(RaceHud& hud);
void target_info_setup(RaceHud& hud);
bool target_read(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race);
bool phantom_read(RaceHud& hud, const HudFrameIn& in);
void ghost_layouts_tick(RaceHud& hud, const RaceInfo& race, bool feed, int32_t place,
                        const std::array<float, 3>& gaps_m);
void target_marker_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race, bool feed);
void target_marker_globals(RaceHud& hud);
void target_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race);
void phantom_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race);
// The shown remaining distance of the race layout: the next (shown, step) for metres.
int32_t ghost_remain_display(float metres, float& shown, int32_t& step);
// The ghost end sequences' end test: end-now, the result screen out, or the time-up banner out and black.
bool ghost_end_now(RaceHud& hud, bool end_now);

}  // namespace vl
