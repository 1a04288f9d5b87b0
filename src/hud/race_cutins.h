// The story race's cut-ins: the rival's face and a line of dialogue sliding over the race picture when the
// player reaches given distances (range cut-ins), when a given car hits the player (hit cut-ins) and at the
// goal (one for a won and one for a lost race). The episode's lists come from its scene folder
// (ESeries_<name>/Race/Event.xmlt and Message.xmlt), the twelve layouts from DRIVE/Race/EVENT/. The race
// HUD owns one per story race, feeds it one CutInFrame per logic frame and draws it; the story end starts
// and ends the goal cut-in. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "hud/flash_layers.h"
#include "hud/race_hud.h"

namespace vl {

constexpr int kCutInLayouts = 12;
// The goal cut-ins' distances, which no race reaches: they start only through start_goal.
constexpr int32_t kGoalWonRange = 765'000'000;
constexpr int32_t kGoalLostRange = 999'000'000;

// The LMD file of cut-in layout n (0..11) under the game root; empty for another n.
std::string race_cutin_layout_path(int n);

class RaceCutIn {
public:
    struct Seed {
        int32_t range = 0;   // range list: the player distance (mm) at which it starts
        int32_t mes_id = 0;  // the line of Message.xmlt
        int32_t layout = 0;
        int32_t car_id = 0;  // hit list: the car whose hit starts it
        int32_t selif = 0;   // the layout's "set_selif" value
        std::string face;
        std::array<std::string, 4> tex;
        bool used = false;   // range seeds: shown already
    };

    int32_t frame = 0;  // the HUD's frame number, for the log lines
    std::vector<Seed> range_seeds;
    std::vector<Seed> hit_seeds;
    std::vector<std::string> messages;
    std::map<int, FlashInOut> layouts;
    int32_t hit_hold = 0;
    int32_t hit_cool = 0;
    int32_t hit_on = 0;
    int32_t hit_layout = 0;
    bool busy = false;
    int32_t cnt = 0;
    int32_t cool = 0;
    int32_t play = 0;  // 0 none, 1 a range cut-in is shown, 2 it was shortened once
    int32_t play_layout = 0;
    int32_t mark = 0;  // 5 km, 3 km or 700 m before the goal, mm from the start
    int32_t hold = 0;
    bool suppress = false;
    bool goal_started = false;
    int32_t goal_layout = -1;
    bool log = false;  // VL_CUTIN_LOG: a line per logic frame

    // Loads the story series' episode for the player car's display name; false when the episode has no
    // cut-ins or its layouts 0 and 1 do not load (then nothing is shown).
    bool init(int series, const std::string& car);
    // The same from the episode's Race folder (a game path ending in "/").
    bool init_folder(const std::string& episode, const std::string& folder, const std::string& car);
    // One logic frame; `frame` is set by the owner first.
    void tick(const CutInFrame& in);
    // 1 a goal cut-in started, 0 there is none, -1 a shown cut-in was sent out first: call again.
    int start_goal(bool won);
    void end_goal();
    void reset();
    void draw(const RenderTarget& target);
    bool any_shown() const;
    FlashInOut* layout(int n);
    void out(int n);
    void start(Seed& seed, const char* description);

private:
    void range_rule(const CutInFrame& in);
    void hit_rule(const CutInFrame& in);
    bool load_layouts();
};

// The story race's cut-ins of a race HUD.
RaceCutIn& race_cutins(RaceHud& hud);
// Sets the race HUD's cut-in hooks.
void install_race_cutins();

}  // namespace vl
