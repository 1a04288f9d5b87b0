// Small services of the ghost-battle screens that other screens call too: the car logo pictures shown
// beside a car, the unlock messages due after a ghost race, and the grade of a trophy score.
#pragma once

#include <string>

#include "gpu/texture.h"

namespace vl {

struct FlowContext;

// The logo name a car sheet gives under `key` ("CarLogoSmall" / "CarLogoLarge"): the text
// between the first two double quotes at or after the key's first occurrence; empty when there is none.
std::string car_logo_name(const std::string& sheet_text, const char* key);

// The car's small or large logo; null when it has none. Textures are kept for the whole run (a failed logo
// name is remembered and not tried again); the pointer stays valid until the program ends.
const GpuTexture* car_logo(const std::string& model, bool large);
// The car's small logo by value from the VS intro's own cache; an empty texture when there is none.
GpuTexture flow_car_logo_small(const std::string& model);

// After a ghost race: "ghost_event_unlock" when the expedition has just opened to the player,
// "ghost_vs_unlock" when a second or third rival slot has (the kind in result.ghost_unlock_kind), else "".
// Each call moves result.ghost_unlock_step on, so asking again after each message yields the next one.
std::string ghost_unlock_next(FlowContext& ctx);

// The grade 0..13 of a trophy score: how many of its thresholds the score reaches.
int trophy_grade(int score);

// Logo cache counters for tests: the logo files read so far.
int car_logo_file_reads();

}  // namespace vl
