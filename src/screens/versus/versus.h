// The linked versus screens: the wait screen that builds a match over the LAN link ("versus_wait"), the
// result screens after a linked race ("versus_win_wait", "versus_star", "versus_class_up") and the
// intrusion screens ("wait_intruder", "intrusion_check", "intrusion_mode_select", "rival_msg"). The screens
// register themselves; what is declared here are the small rules they share, kept visible for tests.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

class Flow;

// The area-choice movie's "icon_states": items 2, 13 and 17..19 disabled.
std::string vs_area_icon_states();
// The roulette's shown value 0..1000 for a match seed and the flow frame of the decision.
int vs_random_display(uint32_t seed, int frame);
// The item a random choice ends on: the movie's final icon when it is offered, else one from the seed.
int vs_random_item(uint32_t seed, int scr_icon);
// A ghost ramp's 1-based place among its area's ramps (1 for none).
int vs_ramp_position(int ghost_ramp);
// The loading movie's course name of a ghost ramp and extreme flag; -1 for none.
int vs_course_name_number(int ghost_ramp, bool extreme);
// The course picture's name part of a ghost ramp ("00_00" for none).
std::string vs_loading_picture_suffix(int ghost_ramp);
// The VS intro's camera motion for a member count.
std::string vs_intro_motion(int members);

// The class-up screen's pictures for the rank level before the race: the rank row picture, the aura and
// the message pictures (file names only).
std::string vs_rank_picture(int before);
std::string vs_aura_picture(int before);
std::string vs_message_picture(int before);

// The longest a cabinet shows its versus result and answers its continue question while the menu countdowns run
// (its result screens, the title writes and the continue's ten seconds): no cabinet waits on another's result
// longer.
inline constexpr double kResultWaitSeconds = 60;
// That bound as this run has it: VL_VS_RESULT_WAIT (whole seconds, 1 or more) shortens it for tests.
double result_wait_seconds();
// The longest another cabinet takes to decide on its intrusion screens, or a lower-numbered one on its car data
// check, while the countdowns run (the data check's 70 seconds with its movies): the wait intruder waits no longer.
inline constexpr double kDecideWaitSeconds = 90;

// The link presence word over the rivals of the versus just raced (its result names them), or over every node
// when the result names none (a result given in the race's place) or the flow cannot ask for some nodes only; 0
// without the flow's peek hook.
int race_peek(const Flow& flow);

// Whether the intrusion mode select's choice (0 left, 1 right) refuses challengers: the left one with the
// Japanese game data (locale 0), the right one with the export data.
bool intrusion_refuses(int choice, int locale);

}  // namespace vl
