/*
 * Carries a ghost bingo play from loading the card to recording the race. net_bingo_info fills the
 * card and the acquired numbers and rolls the chance balls; bingo_draw uses all three to deal
 * numbers to the rivals, and net_bingo_race adds the numbers of the beaten ones. Everything passes
 * through the FlowContext, whose flags bingo_chance_rolled and bingo_race_applied keep the roll
 * and the race from being applied twice.
 */
#include "flow/server/server_bingo.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "flow/card/card_in.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_events.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_session.h"
#include "net/client.h"

namespace vl {

namespace {

constexpr int kBingoMode = 5;
constexpr int kSquares = 25;

bool contains(const std::vector<int>& list, int n) { return std::find(list.begin(), list.end(), n) != list.end(); }

// Squares run row by row over a 5 by 5 card: 6 is row 1, column 1, so inner (2); 9 is row 1,
// column 4, so edge (1).
int square_kind(int square) {
    const int row = square / 5, col = square % 5;
    return row == 0 || row == 4 || col == 0 || col == 4 ? 1 : 2;
}

bool beaten(const FlowContext& ctx, float lead) { return ctx.race_goal && !ctx.race_retired && lead > 0; }

// The last number of a list, or 0 when it is empty.
int last_of(const std::vector<int>& list) { return list.empty() ? 0 : list.back(); }

std::string chance_text(const std::vector<std::pair<int, int>>& balls) {
    std::string text;
    for (const auto& [kind, number] : balls) {
        if (!text.empty()) text += ' ';
        text += std::to_string(number) + (kind == 1 ? "e" : "i");
    }
    return text;
}

}  // namespace

// A square holding 0 is open without being acquired; squares a short card lacks stay closed.
std::vector<bool> bingo_open_masses(const FlowContext& ctx, const std::vector<int>& numbers) {
    std::vector<bool> open(kSquares, false);
    for (size_t i = 0; i < open.size() && i < ctx.bingo_card.size(); ++i)
        open[i] = ctx.bingo_card[i] == 0 || contains(numbers, ctx.bingo_card[i]);
    return open;
}

int bingo_lines(const FlowContext& ctx, const std::vector<int>* numbers) {
    if (ctx.bingo_card.size() < size_t(kSquares)) return 0;
    const std::vector<bool> open = bingo_open_masses(ctx, numbers ? *numbers : ctx.bingo_numbers);
    const auto line = [&](int first, int step) {
        for (int k = 0; k < 5; ++k)
            if (!open[size_t(first + k * step)]) return 0;
        return 1;
    };
    // The diagonals are 0, 6, 12, 18, 24 and 4, 8, 12, 16, 20; with five rows and five columns, a
    // full card gives 12.
    int lines = line(0, 6) + line(4, 4);
    for (int i = 0; i < 5; ++i) lines += line(i * 5, 1) + line(i, 5);
    return lines;
}

void bingo_roll_chance(FlowContext& ctx) {
    // Set before the early return, so a play without a chance is not rolled again at the next
    // load.
    ctx.bingo_chance_rolled = true;
    ctx.bingo_chance_kind = -1;
    ctx.bingo_chance_balls.clear();
    const unsigned play = unsigned(ctx.bingo_plays) + 1u;  // -1 (none yet) is play 0
    // Every third play has a chance: bingo_plays 2 is play 3 and rolls, 3 is play 4 and does not.
    // The -1 needs its own test, since 0 is divisible by 3 too.
    if (ctx.bingo_plays == -1 || play % 3 != 0) return;
    const uint32_t r = bingo_rand();
    const bool tutorial = tutorial_confirmed(ctx, 58);
    // Until tutorial 58 is confirmed, the kind is always 1 with 3 balls. After that, on the log's
    // scale of 0 to 99, rolls from 60 give kind 0 with 5 balls and rolls of 99 kind 2 with 9; r =
    // 3000000000 logs as 69 and gives kind 0.
    const bool upgraded = tutorial && r > 2576980377u;
    const int kind = upgraded ? (r >= 4252017624u ? 2 : 0) : 1;
    const size_t balls = kind == 2 ? 9 : kind == 0 ? 5 : 3;
    std::vector<std::pair<int, int>> closed = bingo_closed(ctx);
    // Shuffled before the cut, so the balls are a random choice; fewer closed squares give fewer
    // balls.
    bingo_shuffle(closed);
    if (closed.size() > balls) closed.resize(balls);
    ctx.bingo_chance_balls = closed;
    ctx.bingo_chance_kind = kind;
    std::fprintf(stderr, "flow: net: bingo chance: play %u, roll %d%s -> kind %d, %zu balls (%s)\n", play,
                 int((uint64_t(r) * 100) >> 32), tutorial ? "" : " (tutorial 58 not confirmed)", kind,
                 ctx.bingo_chance_balls.size(), chance_text(ctx.bingo_chance_balls).c_str());
}

bool net_bingo_info(FlowContext& ctx) {
    // Cleared first, so a return of false leaves no card from an earlier load.
    ctx.bingo_loaded = false;
    ctx.bingo_card.clear();
    ctx.bingo_prizes.clear();
    ctx.bingo_numbers.clear();
    const uint32_t user = server_session().user_id;
    if (!net::enabled() || !ctx.card_in || user == 0) return false;
    net_wait(ctx, true);
    if (!system_info()) return false;
    const EventSchedule& s = event_schedule();
    if (s.bingo_numbers.size() < size_t(kSquares)) return false;
    pb::Writer w;
    w.u(1, user);
    pb::Message a;
    if (!net_call_ok("load_bingo_stats", w, a)) {
        std::fprintf(stderr, "flow: net: load_bingo_stats failed: the bingo stays locked\n");
        return false;
    }
    ctx.bingo_card.assign(s.bingo_numbers.begin(), s.bingo_numbers.begin() + kSquares);
    ctx.bingo_prizes = s.bingo_prize;
    for (uint64_t n : a.us(3)) {
        if (ctx.bingo_numbers.size() >= kNetListMax) break;
        ctx.bingo_numbers.push_back(int(int32_t(n)));
    }
    ctx.bingo_loaded = true;
    if (!ctx.bingo_chance_rolled) bingo_roll_chance(ctx);
    std::fprintf(stderr, "flow: net: bingo: card %d..%d, %zu numbers acquired, %d lines (of %zu prizes), %d plays\n",
                 ctx.bingo_card.front(), ctx.bingo_card.back(), ctx.bingo_numbers.size(), bingo_lines(ctx, nullptr),
                 ctx.bingo_prizes.size(), ctx.bingo_plays);
    return true;
}

// The pools hold card numbers still to win (any, split again into inner and edge) and numbers off
// the card, free or acquired. Card numbers already acquired or on a chance ball enter no pool, so
// they are never dealt here.
void bingo_draw(const FlowContext& ctx, std::vector<FlowGhostPick>& picks) {
    std::vector<int> any, inner, edge, off_free, off_acquired;
    for (int n = 1; n <= 75; ++n) {
        int square = -1;
        for (int i = 0; i < kSquares && size_t(i) < ctx.bingo_card.size(); ++i)
            if (ctx.bingo_card[size_t(i)] == n) square = i;
        const bool acquired = contains(ctx.bingo_numbers, n);
        if (square < 0) {
            (acquired ? off_acquired : off_free).push_back(n);
            continue;
        }
        const bool chance = std::any_of(ctx.bingo_chance_balls.begin(), ctx.bingo_chance_balls.end(),
                                        [n](const std::pair<int, int>& b) { return b.second == n; });
        if (acquired || chance) continue;
        any.push_back(n);
        (square_kind(square) == 1 ? edge : inner).push_back(n);
    }
    for (std::vector<int>* list : {&any, &inner, &edge, &off_free, &off_acquired}) bingo_shuffle(*list);
    std::vector<size_t> to_deal;
    for (size_t i = 0; i < picks.size(); ++i) {
        FlowGhostPick& p = picks[i];
        // A pick already holding a chance number in range keeps it and takes no turn in the deal.
        if (p.bingo_chance && p.bingo_number >= 1 && p.bingo_number <= 75) continue;
        p.bingo_chance = false;
        p.bingo_number = 0;
        to_deal.push_back(i);
    }
    bingo_shuffle(to_deal);
    for (size_t k = 0; k < to_deal.size(); ++k) {
        FlowGhostPick& p = picks[to_deal[k]];
        int n = 0;
        // Only the first three turns draw from the card, and the shuffle above decides which
        // rivals get them. An empty pool yields 0, which falls through to an off-card number.
        if (k <= 2) n = last_of(p.bingo_kind == 1 ? edge : p.bingo_kind == 2 ? inner : any);
        if (n == 0) n = !off_free.empty() ? off_free.back() : last_of(off_acquired);
        // A card number sits in any and in edge or inner, so it leaves every pool to keep it from
        // being dealt twice.
        for (std::vector<int>* list : {&any, &inner, &edge, &off_free, &off_acquired})
            list->erase(std::remove(list->begin(), list->end(), n), list->end());
        p.bingo_number = n;
    }
    std::string text;
    for (const FlowGhostPick& p : picks) {
        if (!text.empty()) text += ", ";
        text += std::to_string(p.bingo_number);
        if (p.bingo_chance) text += " (chance)";
        if (p.bingo_kind == 1) text += " edge";
        if (p.bingo_kind == 2) text += " inner";
    }
    std::fprintf(stderr, "flow: net: bingo lottery: %s\n", text.c_str());
}

// A single rival's lead is in lead_first; with more picks, an index without a recorded lead gives
// 0, which counts as not beaten.
float net_rival_lead(const FlowContext& ctx, int i) {
    if (ctx.picks.size() <= 1) return i == 0 ? ctx.lead_first : 0.0f;
    return i >= 0 && i <= 2 && i < ctx.lead_count ? ctx.leads[i] : 0.0f;
}

bool net_rival_won(const FlowContext& ctx, int i) { return beaten(ctx, net_rival_lead(ctx, i)); }

bool net_bingo_won(const FlowContext& ctx) { return beaten(ctx, ctx.lead_first); }

void net_bingo_race(FlowContext& ctx) {
    if (ctx.bingo_race_applied || ctx.ghost_mode != kBingoMode) return;
    ctx.bingo_race_applied = true;
    ctx.bingo_numbers_before = ctx.bingo_numbers;
    const std::vector<FlowGhostPick> single{ctx.pick};
    const std::vector<FlowGhostPick>& rivals = ctx.picks.size() >= 2 ? ctx.picks : single;
    std::string text;
    for (size_t i = 0; i < rivals.size(); ++i) {
        const float lead = net_rival_lead(ctx, int(i));
        const bool won = net_rival_won(ctx, int(i));
        const int n = rivals[i].bingo_number;
        // A number already acquired or won twice is added once, and 0 stands for no number.
        if (won && n > 0 && !contains(ctx.bingo_numbers, n)) ctx.bingo_numbers.push_back(n);
        char entry[48];
        std::snprintf(entry, sizeof entry, "%s %.0f mm", won ? "won" : "lost", double(lead));
        if (!text.empty()) text += ", ";
        text += entry;
    }
    std::fprintf(stderr, "flow: net: bingo: %s, %zu -> %zu numbers, lines %d -> %d\n", text.c_str(),
                 ctx.bingo_numbers_before.size(), ctx.bingo_numbers.size(),
                 bingo_lines(ctx, &ctx.bingo_numbers_before), bingo_lines(ctx, nullptr));
}

}  // namespace vl
