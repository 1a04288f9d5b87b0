// The expedition board ("sugoroku"): the game's board file read once per process into stages, pages and
// squares with the prizes of their item rows, the arithmetic between a board position and a point count
// (squares walked from the very start), the prize on a square for an expedition and a country, the
// carry-over of an older board's goals, and the square states the board movie shows. Pure reads of the
// board; menu thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vl::sugoroku {

// Square types as the file names them and the board movie reports them.
constexpr int kNormal = 0, kStart = 1, kRoulette = 2, kTreasureBox = 3, kStamp = 4, kBigStamp = 5, kGoal = 6;

// A board position: stage and page 0-based, square 0-based as counted in this round, round 0 for the first
// pass over a stage (only the last stage has later rounds).
struct Pos {
    int stage = 0, page = 0, square = 0, round = 0;
    bool operator==(const Pos& o) const {
        return stage == o.stage && page == o.page && square == o.square && round == o.round;
    }
};

// A prize: category 0 for none. A foreign name plate is reported as category 17 with by_country set.
struct Item {
    int category = 0;
    int id = 0;
    bool by_country = false;
};

// What an older board's owned goals carry over to a new one.
struct InheritResult {
    int points = 0;
    int ticket_pieces = 0;
    std::vector<Item> name_plates;  // passed foreign plates the car does not own yet
    Item goal;                      // the last owned goal item
};

bool loaded();
int stage_count();
int page_count(int stage);
int square_count(int stage, int page, int round);
int square_type(const Pos& pos);
// The position's point count; -1 off the board.
int points_of(const Pos& pos);
Pos pos_of_points(int points);
Item item_at(const Pos& pos, int expedition, int country);
// 0..7: 7 meter, 6 name plate, 5 stamp, 4 title, 1 and 2 the consumption items 1 and 2, else 0.
int prize_type(const Item& item);
// `owned(category, id)`: whether the car holds the item.
InheritResult inherit(const std::function<bool(int, int)>& owned, int expedition, int country);
// 1..8: AUS, CHN, SGP, IDN, JPN, HKG, PHL, anything else.
int country_index(const std::string& code);
// "i:state:type," for 31 squares of the page `page_offset` pages after the position's.
std::string mass_states(const Pos& pos, int page_offset);
// "NORMAL" ... "GOAL"; "?" for any other value.
const char* square_name(int type);

// Replaces the process-wide board by one read from board-file text (tests; the game's board is read from
// the game folder on first use).
void load_board_text(const std::string& text);

}  // namespace vl::sugoroku
