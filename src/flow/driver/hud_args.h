// The race HUD's card options: the selected car's story progress and the time-attack reference and ranking
// times of the course, as the texts of --story-card, --ta-records and --ta-ranking. The server's record
// of the course (net_ta) takes the place of the card's own data when it applies.
#pragma once

#include <string>

namespace vl {

struct FlowContext;

// "POINT,WINS,CLEARED" of the selected car and episode; never empty.
std::string story_card_arg(const FlowContext& ctx);
// "NATIONAL,CAR,BEST,SEC1..SEC7", "none", or empty (no card file: the option is left out).
std::string ta_records_arg(const FlowContext& ctx);
// "TIMES;MODEL_TIMES" (the model list "0" when empty), or empty when there is no ranking to send.
std::string ta_ranking_arg(const FlowContext& ctx);

}  // namespace vl
