// The deciders that name the screen after a race once its result is on the card: the level-up and honours
// chain that every road ends in, the story progression, the versus result, the run result's tail and the
// screen after the card's car data check; with the small tables the linked versus shares (start ramps as
// the link carries them, areas and the items of the area choice). Main thread, inside a screen's tick.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

struct FlowContext;

// --- Level-up and honours (every mode's road ends here) ---

// Raises the card car's level by the mode's rule (story clear marks, ghost defeats, versus best stars),
// judges and stocks titles, and names the first screen due: an unlock screen of the ghost battle,
// "level_up", "get_title", "special_get", "full_tune_popup", else "run_result" (the titles kept).
std::string levelup_and_honor_next(FlowContext& ctx);
// After the level-up and title screens: "special_get", "full_tune_popup" or "run_result".
std::string levelup_and_honor_after_titles(FlowContext& ctx);
// After the special-title screens: "full_tune_popup" or "run_result".
std::string levelup_and_honor_last(FlowContext& ctx);
// The story progression after the named screen ends ("race", "tune_up", "set_parts", "story_finish",
// "story_ending", "story_ending_event", "get_bgm", "get_meter", "get_ticket", any other): tune-up, finish
// scenes, ending, rewards and the tune tutorial once, then the level-up chain (which runs once per chain).
std::string story_after_race_next(FlowContext& ctx, const std::string& current);

// --- The post-race tail ---

// After the run result: "new_car" (a copied car out of plays), "custom_color", "title_return",
// "versus_win_wait" or "continue". Also called by the copied-car screen.
std::string after_run_result(FlowContext& ctx);

// --- Linked versus ---

// The screen after a versus race's result: "versus_class_up", "versus_star", else the level-up chain.
// A sync id of 22 (racing) becomes 23 (result shown).
std::string versus_after_race_next(FlowContext& ctx);
// Whether the winner of the versus just run keeps the cabinet (first place, operator's wins-and-remains).
bool versus_winner_stays(const FlowContext& ctx);
// The screen after the card's car data check, from the link presence word (-1: no link):
// "wait_intruder", "intrusion_check", "mode_select" (sync id 2 unless there is no link) or
// "intrusion_mode_select".
std::string entry_after_car_data(FlowContext& ctx, int32_t presence);

// Start ramps over the link: 0..38 a ghost ramp index, 1000 + ERamp a drive ramp without one, -1 none.
int32_t vs_link_ramp_of_eramp(int32_t eramp);
int32_t vs_eramp_of_link_ramp(int32_t code);
// The area (0..18) of a ghost ramp index, -1 outside 0..38.
int vs_area_of_ramp(int ramp);
// The area-choice movie's items 0..19: item 0 is the random choice (area -1), as are 17..19.
int vs_area_of_item(int item);
// The item of an area (0 for a value that is no area).
int vs_item_of_area(int area);
// Whether the area choice offers the item (1, 3..12, 14..16).
bool vs_item_offered(int item);
// The course number the course and setting movies show for an area (0 for none).
int flow_vs_lamp_course_id(int area);
// One drive ramp id of the area, chosen by the value (stable for a match's seed); -1 for an area without.
int vs_pick_ramp(int area, uint32_t value);

}  // namespace vl
