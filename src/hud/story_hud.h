// The story race's battle-info panel: each rival in the battle with its car logo, face, name and distance
// to the player, entering and leaving as the rivals join and drop out; it also hands the rivals' gaps to
// the rival markers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gpu/texture.h"
#include "hud/race_hud.h"

namespace vl {

struct StoryRival {
    bool present = false;
    int32_t car_id = -1;
    std::string name;
    float gap = 0;  // metres
    bool in_battle = false;
    bool settled = false;
    bool in_panel = false;
};

struct StoryHudState {
    std::array<StoryRival, 3> story_rivals{};
    std::array<GpuTexture, 6> story_textures{};  // 0..2 the episode's faces, 3..5 the rivals' car logos
    std::array<int32_t, 3> binfo_slot_rivals{-1, -1, -1};  // rival k in slot k, else -1
    int32_t binfo_count = 0;
    std::array<int32_t, 3> binfo_states{};  // 0 never in, 1 in at race start, 2 entered, 3 left
    bool binfo_ready = false;  // filled on the first running frame
    bool binfo_ticked = false;  // the extra first tick was done

    StoryHudState() = default;
    StoryHudState(const StoryHudState&) = delete;
    StoryHudState& operator=(const StoryHudState&) = delete;
    ~StoryHudState();
};
StoryHudState& story_hud_state(RaceHud& hud);

void story_load(RaceHud& hud);
void story_read(RaceHud& hud, const uint8_t* record);
void binfo_slots(RaceHud& hud);
void binfo_rival_disp(RaceHud& hud);
void binfo_enter(RaceHud& hud, int rival);
void binfo_leave(RaceHud& hud, int rival);
void story_tick(RaceHud& hud, const HudFrameIn& in, const RaceInfo& race);
void story_restart(RaceHud& hud);

}  // namespace vl
