// The ghost bingo: the card and acquired numbers from the server, the occasional chance that puts extra
// card numbers on the opponents, dealing numbers to the next race's opponents, open squares and lines,
// and a finished race applied to the acquired numbers. Menu thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "flow/server/server_ghosts.h"

namespace vl {

struct FlowContext;
struct FlowGhostPick;

// The one shuffle of the bingo: for i = 1..n-1, swap element i with element (bingo_rand() * (i + 1)) >> 32.
template <typename T>
void bingo_shuffle(std::vector<T>& list) {
    for (size_t i = 1; i < list.size(); ++i) {
        const size_t j = size_t((uint64_t(bingo_rand()) * uint64_t(i + 1)) >> 32);
        std::swap(list[i], list[j]);
    }
}

// Loads the card and the acquired numbers; true when the bingo is unlocked.
bool net_bingo_info(FlowContext& ctx);
// The open squares (25) for the given numbers: a free square (0) or a number in the list.
std::vector<bool> bingo_open_masses(const FlowContext& ctx, const std::vector<int>& numbers);
// Complete rows, columns and diagonals for the numbers (the acquired ones when null); 0 without a full card.
int bingo_lines(const FlowContext& ctx, const std::vector<int>* numbers);
// Rolls the chance once per card-in (every third play).
void bingo_roll_chance(FlowContext& ctx);
// Deals numbers to the opponents of the next race: at most three carry a number still open on the card.
void bingo_draw(const FlowContext& ctx, std::vector<FlowGhostPick>& picks);
// Applies a finished bingo race once.
void net_bingo_race(FlowContext& ctx);
// The race result as the bingo and stamp screens read it; leads in millimetres.
bool net_bingo_won(const FlowContext& ctx);
bool net_rival_won(const FlowContext& ctx, int i);
float net_rival_lead(const FlowContext& ctx, int i);

}  // namespace vl
