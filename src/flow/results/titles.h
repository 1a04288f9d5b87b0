// The titles of a card car: judging the honours a race earned into title texts, offering the new ones,
// keeping every earned text on the card car, and splitting a stored title into display lines.
#pragma once

#include <string>
#include <vector>

#include "flow/results/honours.h"
#include "flow/card/menu_session.h"
#include "flow/results/versus_honours.h"

namespace vl {

// Appends the text to the car's earned titles unless an equal entry is there.
void keep_title(FlowCar& car, const std::string& text);

// The honour records of the last race as title judging fills them (updates ta_streak in a time-attack race).
HonorPlay honor_play_of(FlowContext& ctx);
HonorVs honor_vs_of(const FlowContext& ctx);
HonorGhost honor_ghost_of(const FlowContext& ctx);

// After a race with a race log: judges its honours into new_titles (no duplicates, not the car's own
// title), keeps them on the card car and offers the first as pending_title.
void judge_titles(FlowContext& ctx);
// Moves the selected car's special titles into special_title_stock (and onto the card car's titles).
void stock_special_titles(FlowContext& ctx);
// The level-up and title screens are over: keeps the chosen title and clears the offers.
void levelup_and_honor_end(FlowContext& ctx);

// The speed cameras of a time attack on the context's course (its night zone too) that the race's frames
// passed fast enough; 0 in any other mode.
int race_zoziv_count(const FlowContext& ctx, const std::vector<ZozivSample>& samples);

// The lines shown for a stored title: its lines when it needs no translation, else the first line of the
// translation.
std::vector<std::string> title_lines(const std::string& title);

}  // namespace vl
