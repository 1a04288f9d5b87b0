// The ghost bingo screens: the tutorial ("ghost_bingo_tutorial"), the card before the area select
// ("ghost_bingo_start") and the card after a bingo race ("ghost_bingo_result"). The screens register in the
// source file; declared here is what fills the card movie.
#pragma once

#include <string>
#include <vector>

namespace vl {

class MenuLayer;
struct FlowContext;

// The numbers 0..11 of the complete lines (rows 0-4, columns 5-9, diagonal from the top-left 10, from the
// top-right 11) for the acquired numbers, in increasing order, padded with -1 to twelve entries.
std::vector<int> bingo_line_states(const FlowContext& ctx, const std::vector<int>& numbers);
// The card movie's "etc_states": per square "s:frame:state:number:line:100:0", joined by ","; empty
// without a full card of 25 numbers.
std::string bingo_square_states(const FlowContext& ctx, const std::vector<int>& numbers);
// Fills a loaded card movie: the squares, the lines before and after, prizes and the three target balls;
// `result` shows the race just run (the numbers before it against the numbers now).
void setup_card(MenuLayer& layer, const FlowContext& ctx, bool result);

}  // namespace vl
