// The expedition board (see sugoroku.h): a small reader of the Lua table text of the game's board file,
// the board built from its ItemTable and SquareTable, and the board arithmetic.
#include "screens/events/sugoroku.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "data/files.h"
#include "data/folders.h"

namespace vl::sugoroku {

namespace {

constexpr int kLastStageRounds = INT_MAX;  // the last stage is walked again and again
constexpr int kMassEntries = 31;
// Deeper nesting than any board needs; a deeper table is refused instead of exhausting the stack.
constexpr int kMaxDepth = 32;

// One parsed Lua value: a word or number kept as its raw text, or a table whose children stay in
// file order. A child without a bracketed key has an empty key.
struct Node {
    std::string text;
    std::vector<std::pair<std::string, Node>> children;
    bool is_table = false;
};

// A minus sign counts as part of a word so that negative numbers are read whole. Quotes do not
// count, so a quoted string yields an empty word and fails the parse.
bool word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// atoi's reading (optional sign, leading digits, else 0), saturated instead of overflowing.
int to_int(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    // The cap sits one above INT_MAX so that "-2147483648" still reaches INT_MIN, while a positive
    // value is cut to INT_MAX on return. Capping at each digit keeps v * 10 far inside 64 bits
    // however long the text is.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), int64_t(INT_MAX) + 1);
    if (negative) return int(-v < INT_MIN ? INT_MIN : -v);
    return int(std::min<int64_t>(v, INT_MAX));
}

// Keeps a reference to the text, which must outlive the parser. Each table_of call searches from
// the start again, so the tables may stand in either order in the file.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    bool table_of(const std::string& name, Node& node) {
        size_t at = text_.find(name);
        while (at != std::string::npos) {
            // Only a name at the very start of a line and followed by '=' counts. Mentions inside
            // a table, indented text or a longer name such as "ItemTableOld" are passed over, and
            // the search goes on.
            if (at == 0 || text_[at - 1] == '\n') {
                pos_ = at + name.size();
                skip();
                if (pos_ < text_.size() && text_[pos_] == '=') {
                    ++pos_;
                    return value(node, 0);
                }
            }
            at = text_.find(name, at + 1);
        }
        return false;
    }

private:
    void skip() {
        for (;;) {
            while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            // The block comment must be tested before the line comment, since both begin with
            // "--". An unclosed block comment runs to the end of the text. pos_ never passes
            // text_.size(), which compare needs in order not to throw.
            if (text_.compare(pos_, 4, "--[[") == 0) {
                const size_t end = text_.find("]]", pos_);
                pos_ = end == std::string::npos ? text_.size() : end + 2;
            } else if (text_.compare(pos_, 2, "--") == 0) {
                const size_t end = text_.find('\n', pos_);
                pos_ = end == std::string::npos ? text_.size() : end;
            } else {
                return;
            }
        }
    }

    // Reads one word or one table at pos_, calling itself for keys and entries. A false result
    // passes up through all levels, so a single unreadable entry refuses the whole table.
    bool value(Node& node, int depth) {
        skip();
        if (pos_ >= text_.size()) return false;
        if (text_[pos_] != '{') {
            const size_t from = pos_;
            while (pos_ < text_.size() && word_char(text_[pos_])) ++pos_;
            node.text = text_.substr(from, pos_ - from);
            return !node.text.empty();
        }
        if (depth >= kMaxDepth) return false;
        ++pos_;
        node.is_table = true;
        for (;;) {
            skip();
            if (pos_ >= text_.size()) return false;
            const char c = text_[pos_];
            if (c == '}') {
                ++pos_;
                return true;
            }
            // Commas are merely skipped, so a trailing or doubled comma adds no entry: {1,,2} has
            // two children.
            if (c == ',') {
                ++pos_;
                continue;
            }
            std::string key;
            // Keys are understood only in the bracketed form, [NAME] = value. A bare NAME = value
            // reads NAME as an entry and then fails at the '='.
            if (c == '[') {
                ++pos_;
                Node k;
                if (!value(k, depth + 1)) return false;
                key = k.text;
                skip();
                if (pos_ < text_.size() && text_[pos_] == ']') ++pos_;
                skip();
                if (pos_ < text_.size() && text_[pos_] == '=') ++pos_;
            }
            Node child;
            if (!value(child, depth + 1)) return false;
            node.children.emplace_back(std::move(key), std::move(child));
        }
    }

    const std::string& text_;
    size_t pos_ = 0;
};

// One board square. Category 0 means it carries no prize; item_index counts from 1 within the row
// that item_at picks.
struct Square {
    int type = 0;
    int category = 0;
    int item_index = 0;
};

using Page = std::vector<Square>;
using Stage = std::vector<Page>;

// stages is indexed by stage, page, then square. items maps a category number to its rows of item
// ids, one row per expedition or per country.
struct Board {
    bool loaded = false;
    std::vector<Stage> stages;
    std::map<int, std::vector<std::vector<int>>> items;
};

// The position in this array is the square's type number. type_of and square_name both use the
// literal bound 7, which must change along with the list.
constexpr const char* kSquareNames[] = {"NORMAL", "START", "ROULETTE", "TREASURE_BOX", "STAMP", "BIG_STAMP", "GOAL"};

// Besides translating names, the -1 for an unknown name tells read_board that a word after a
// square is not the start of a prize.
int category_of(const std::string& name) {
    static const std::map<std::string, int> categories = {
        {"CAT_METER", 15},  {"CAT_NAME_PLATE", 17},       {"CAT_STAMP", 27},           {"CAT_HONOR", 99},
        {"CAT_NAME_PLATE_FOREIGN", 170}, {"CAT_CONSUMPTION_ITEM", 202}, {"CAT_CAR_TICKET_FREE", 203},
    };
    const auto it = categories.find(name);
    return it == categories.end() ? -1 : it->second;
}

int type_of(const std::string& name) {
    for (int i = 0; i < 7; ++i)
        if (name == kSquareNames[i]) return i;
    return -1;
}

// Always returns a board, never null; when a table is missing or unreadable the board is empty and
// its loaded flag stays false. Below the category names, keys are ignored: rows, stages and pages
// are numbered by their order in the file.
std::unique_ptr<Board> read_board(const std::string& text) {
    auto b = std::make_unique<Board>();
    Node item_table, square_table;
    Parser parser(text);
    if (!parser.table_of("ItemTable", item_table) || !parser.table_of("SquareTable", square_table)) {
        std::fprintf(stderr, "sugoroku: ghost_expedition_sugoroku.lua: no ItemTable / SquareTable\n");
        return b;
    }
    for (const auto& [key, entry] : item_table.children) {
        const int category = category_of(key);
        if (category < 0) continue;
        std::vector<std::vector<int>>& rows = b->items[category];
        for (const auto& row_entry : entry.children) {
            std::vector<int> row;
            for (const auto& id : row_entry.second.children) row.push_back(to_int(id.second.text));
            rows.push_back(std::move(row));
        }
    }
    int squares = 0;
    for (const auto& stage_entry : square_table.children) {
        Stage& stage = b->stages.emplace_back();
        for (const auto& page_entry : stage_entry.second.children) {
            Page& page = stage.emplace_back();
            const auto& words = page_entry.second.children;
            // A page is a flat word list in which a square takes one word or three. "NORMAL,
            // CAT_STAMP, 3, START" gives a square of type 0 with category 27 and index 3, then a
            // plain square of type 1. An unknown word is logged and skipped alone, so reading
            // resumes at the next word.
            for (size_t i = 0; i < words.size();) {
                const int type = type_of(words[i].second.text);
                if (type < 0) {
                    std::fprintf(stderr, "sugoroku: unknown square %s\n", words[i].second.text.c_str());
                    ++i;
                    continue;
                }
                Square sq;
                sq.type = type;
                // A prize needs both its category and its index inside the page; otherwise the
                // square is stored without one.
                const int category = i + 2 < words.size() ? category_of(words[i + 1].second.text) : -1;
                if (category >= 0) {
                    sq.category = category;
                    sq.item_index = to_int(words[i + 2].second.text);
                    i += 3;
                } else {
                    ++i;
                }
                page.push_back(sq);
                ++squares;
            }
        }
    }
    b->loaded = !b->stages.empty();
    std::fprintf(stderr, "sugoroku: %zu stages, %d squares, %zu item categories\n", b->stages.size(), squares,
                 b->items.size());
    return b;
}

std::unique_ptr<Board> load_board() {
    const std::vector<uint8_t> bytes =
        load(game_root() + "/data_jp/platform_parameters/lua/ghost_expedition_sugoroku.lua");
    if (bytes.empty()) {
        std::fprintf(stderr, "sugoroku: ghost_expedition_sugoroku.lua not found: no board\n");
        // An empty board is returned rather than null, so the slot counts as filled and the file
        // is not looked for again on every query.
        return std::make_unique<Board>();
    }
    return read_board(std::string(bytes.begin(), bytes.end()));
}

std::unique_ptr<Board>& board_slot() {
    static std::unique_ptr<Board> slot;
    return slot;
}

// Loads the board file on first use, unless load_board_text has already filled the slot. The
// reference is valid only until load_board_text replaces the board, so it must not be kept.
const Board& board() {
    std::unique_ptr<Board>& slot = board_slot();
    if (!slot) slot = load_board();
    return *slot;
}

int rounds_of(int stage) {
    const int n = stage_count();
    if (stage < 0 || stage >= n) return 0;
    // Stages before the last have the single round 0. On a board with one stage, that stage is the
    // last one.
    return stage == n - 1 ? kLastStageRounds : 1;
}

const Square* square_at(const Pos& p) {
    if (p.square < 0 || p.square >= square_count(p.stage, p.page, p.round)) return nullptr;
    const Page& page = board().stages[size_t(p.stage)][size_t(p.page)];
    // After round 0 the first page leaves out its first stored square, so square 0 there is
    // page[1]. square_count is one lower to match; the two must change together, or this index
    // leaves the page.
    return &page[size_t(p.square + (p.round != 0 && p.page == 0 ? 1 : 0))];
}

// Squares of all pages of one round of a stage.
int64_t round_squares(int stage, int round) {
    int64_t n = 0;
    for (int p = 0; p < page_count(stage); ++p) n += square_count(stage, p, round);
    return n;
}

}  // namespace

void load_board_text(const std::string& text) { board_slot() = read_board(text); }

// Asking this also triggers the first load. It is false when the file is missing, a table cannot
// be read, or SquareTable has no stages.
bool loaded() { return board().loaded; }

int stage_count() { return int(board().stages.size()); }

int page_count(int stage) {
    const Board& b = board();
    if (stage < 0 || size_t(stage) >= b.stages.size()) return 0;
    return int(b.stages[size_t(stage)].size());
}

// Returns 0 for a bad stage, page or round, and square_at relies on that as its bounds check. A
// first page of 10 squares counts 10 in round 0 and 9 in each later round.
int square_count(int stage, int page, int round) {
    if (page < 0 || round < 0 || page >= page_count(stage) || round >= rounds_of(stage)) return 0;
    const int n = int(board().stages[size_t(stage)][size_t(page)].size());
    // A first page without squares would count -1 in later rounds: it counts none.
    return std::max(0, n - (page == 0 && round != 0 ? 1 : 0));
}

int square_type(const Pos& pos) {
    const Square* sq = square_at(pos);
    return sq ? sq->type : kNormal;
}

// Counts the squares before pos, so the first square of the board is 0 and -1 marks a position off
// the board. With 20 squares in stage 0 and 30 in a last stage 1, round 2, page 0, square 4 is 20
// + 30 + 29 + 4 = 83.
int points_of(const Pos& pos) {
    if (pos.stage < 0 || pos.stage >= stage_count()) return -1;
    if (pos.page < 0 || pos.page >= page_count(pos.stage)) return -1;
    if (pos.square < 0 || pos.square >= square_count(pos.stage, pos.page, pos.round)) return -1;
    int64_t n = 0;
    for (int s = 0; s < pos.stage; ++s) n += round_squares(s, 0);
    // Every round after the first counts the same squares.
    if (pos.round > 0) n += round_squares(pos.stage, 0) + int64_t(pos.round - 1) * round_squares(pos.stage, 1);
    for (int p = 0; p < pos.page; ++p) n += square_count(pos.stage, p, pos.round);
    n += pos.square;
    return int(std::min<int64_t>(n, INT_MAX));
}

// The inverse of points_of: whole rounds are subtracted until the rest falls inside one. For 83 on
// the same board, 83 - 20 - 30 - 29 leaves 4, which is square 4 of page 0 in round 2. Points below
// 1, or a walk that finds no square, give the default Pos.
Pos pos_of_points(int points) {
    if (points < 1) return {};
    int64_t n = points;
    for (int s = 0; s < stage_count(); ++s) {
        const int rounds = rounds_of(s);
        for (int r = 0; r < rounds; ++r) {
            const int64_t total = round_squares(s, r);
            if (total == 0) break;  // an empty round ends the stage's rounds
            if (n >= total) {
                n -= total;
                // Later rounds are all alike: jump over the whole ones at once.
                if (r >= 1) {
                    // Limited to the rounds left so that r cannot overflow, as the last stage has
                    // INT_MAX rounds. The remainder is then smaller than a round and is placed on
                    // the next pass.
                    const int64_t whole = std::min<int64_t>(n / total, int64_t(rounds) - 1 - r);
                    n -= whole * total;
                    r += int(whole);
                }
                continue;
            }
            for (int p = 0; p < page_count(s); ++p) {
                const int c = square_count(s, p, r);
                if (c != 0 && n < c) return {s, p, int(n), r};
                n -= c;
            }
        }
    }
    return {};
}

Item item_at(const Pos& pos, int expedition, int country) {
    const Square* sq = square_at(pos);
    if (!sq || sq->category < 1 || sq->item_index < 1) return {};
    const Board& b = board();
    const auto it = b.items.find(sq->category);
    if (it == b.items.end()) return {};
    Item item;
    // Categories 99 and 170 have one row per country, the others one per expedition; both numbers
    // count from 1. Country 5 with item_index 2 reads ids[1] of the fifth row.
    item.by_country = sq->category == 99 || sq->category == 170;
    const int row = item.by_country ? country : expedition;
    if (row < 1 || size_t(row) > it->second.size()) return item;
    const std::vector<int>& ids = it->second[size_t(row - 1)];
    if (size_t(sq->item_index) > ids.size()) return item;
    // Category 170 is reported as 17, so by_country is what still tells such a plate from an
    // ordinary one; inherit depends on it.
    item.category = sq->category == 170 ? 17 : sq->category;
    item.id = ids[size_t(sq->item_index - 1)];
    return item;
}

int prize_type(const Item& item) {
    switch (item.category) {
        case 15: return 7;
        case 17: return 6;
        case 27: return 5;
        case 99: return 4;
        case 202: return item.id == 1 ? 1 : item.id == 2 ? 2 : 0;
        default: return 0;
    }
}

// Finds the furthest stage goal whose prize is owned, then gathers what lies before it. If goals 0
// and 2 are owned and goal 1 is an unowned foreign plate, points come from goal 2 and the plate of
// goal 1 is listed. The last stage is not tested, since it has no final goal.
InheritResult inherit(const std::function<bool(int, int)>& owned, int expedition, int country) {
    InheritResult result;
    if (!loaded()) return result;
    std::vector<Item> path;
    for (int s = 0; s < stage_count(); ++s)
        for (int p = 0; p < page_count(s); ++p)
            for (int q = 0; q < square_count(s, p, 0); ++q) {
                const Item item = item_at({s, p, q, 0}, expedition, country);
                if (item.category > 0) path.push_back(item);
            }
    for (int s = 0; s + 1 < stage_count(); ++s) {
        const int pages = page_count(s);
        if (pages == 0) continue;
        // The goal is the last square of the stage's last page in round 0. Should that page be
        // empty, the square is -1, item_at finds nothing and the walk ends.
        const Pos goal{s, pages - 1, square_count(s, pages - 1, 0) - 1, 0};
        const Item item = item_at(goal, expedition, country);
        if (item.category < 1) break;
        if (owned(item.category, item.id)) {
            result.points = points_of(goal);
            result.goal = item;
            continue;
        }
        // A foreign plate the car lacks does not stop the walk: the plate is handed out below.
        if (item.category == 17 && item.by_country) continue;
        break;
    }
    if (result.points < 1) return {};
    for (const Item& item : path) {
        // The path runs in walking order, so stopping here leaves out the goal's own prize and
        // everything beyond it.
        if (item.category == result.goal.category && item.id == result.goal.id) break;
        if (item.category == 202 && item.id == 2) ++result.ticket_pieces;
        else if (item.category == 17 && item.by_country && !owned(17, item.id)) result.name_plates.push_back(item);
    }
    return result;
}

// Gives the row number, from 1, that item_at uses for the per-country categories: "JPN" is 5. Any
// other code, including one in lower case, shares row 8.
int country_index(const std::string& code) {
    if (code.size() != 3) return 8;
    static const char* const kCodes[] = {"AUS", "CHN", "SGP", "IDN", "JPN", "HKG", "PHL"};
    for (int i = 0; i < 7; ++i)
        if (code == kCodes[i]) return i + 1;
    return 8;
}

// Writes 31 "index:state:type," entries, the last comma included. State is 0 for a square on the
// page and 2 past its end, so a page with fewer squares is padded and a longer one is cut.
std::string mass_states(const Pos& pos, int page_offset) {
    const int pages = page_count(pos.stage);
    if (pages == 0) return {};
    // Stepping past the last page carries into the next round: page 3 of 4 with offset 2 gives k =
    // 5, so page 1 one round later. Stepping back stops at page 0 of the same round.
    const int k = std::max(0, pos.page + page_offset);
    const int page = k % pages;
    const int round = k / pages + pos.round;
    const int c = square_count(pos.stage, page, round);
    std::string out;
    for (int i = 0; i < kMassEntries; ++i) {
        out += std::to_string(i) + ':' + (i < c ? '0' : '2') + ':' +
               std::to_string(square_type({pos.stage, page, i, round})) + ',';
    }
    return out;
}

const char* square_name(int type) { return type >= 0 && type < 7 ? kSquareNames[type] : "?"; }

}  // namespace vl::sugoroku
