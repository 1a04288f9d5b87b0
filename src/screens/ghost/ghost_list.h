// The ghost-battle rival list ("ghost_list": one to three ghosts chosen from the server's answer, the crown
// holders or the card's own runs) and the rival screen that presents them ("ghost_rival"). The screens
// register in the source file; what is declared here is their arithmetic, kept apart for tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl {

// The rival slots of the list's course parts movie.
struct GhostListSlots {
    int slots = 3;      // slots shown
    int open = 3;       // slots open now
    int to_choose = 3;  // rivals that may be chosen
};

// The slot rule from the server's lock flags of the second and third slot (-1 no value, 0 unlocked,
// 1 locked), the confirmed unlock tutorials 40 and 41 and the number of entries.
GhostListSlots ghost_list_slots(int rival2_locked, int rival3_locked, bool t40, bool t41, int entries);
// The open slots by the same rule without the entry limit (after an unlock animation).
int ghost_list_open(int rival2_locked, int rival3_locked, bool t40, bool t41);
// Whether one more unlock animation is due with `slots` shown and `open` open.
bool ghost_list_unlock_due(int rival2_locked, int rival3_locked, bool t40, bool t41, int slots, int open);

// The name of a list kind as the log lines give it (kind modulo 14).
const char* ghost_list_kind_name(int kind);
// The screen the back input leads to from a list of `kind`.
std::string ghost_list_back(int kind);

// The gap of the last battle as the list shows it: empty for 0, else its sign and the whole metres
// (truncated towards zero) capped at 50.
std::string ghost_gap_text(int32_t gap_mm);
// The revenge list's page scene types for `can_return` entries of category 0 and `returned` of category 1,
// as the log line gives them.
std::string ghost_revenge_pages(int can_return, int returned);
// The bingo chance popup's nine ball items "i:k:n," from (ball kind, number) pairs.
std::string ghost_ball_states(const std::vector<std::pair<int, int>>& balls);

}  // namespace vl
