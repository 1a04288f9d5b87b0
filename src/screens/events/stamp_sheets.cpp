// The stamp sheet rules (see stamp_sheets.h).
#include "screens/events/stamp_sheets.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "data/folders.h"
#include "data/nut.h"
#include "flow/card/card.h"
#include "gpu/arena.h"
#include "gpu/texture.h"

namespace vl::stamps {

namespace {

// The four bonus cells of the first sheet: (design, 1-based number of the stamp on the sheet).
constexpr std::pair<int, int> kFirstSheet[] = {{2, 2}, {3, 8}, {4, 14}, {5, 18}};
constexpr int kFirstSheetDesign = 6;  // completed sheets award the lowest free design from here on

// These are the 0-based cells of the stamp numbers in kFirstSheet (2, 8, 14, 18 less one). The two
// lists must change together, or the sheet would mark other cells than the ones that win.
bool bonus_cell(int cell) { return cell == 1 || cell == 7 || cell == 13 || cell == 17; }

// Designs the sheets never hand out: 1 and the ranges kept for other rewards.
bool awardable(int design) {
    // What remains is 6 to 15, 21 to 35 and 47 up to kLastDesign.
    return design >= kFirstSheetDesign && design <= kLastDesign && !(design >= 16 && design <= 20) &&
           !(design >= 36 && design <= 46);
}

// The prize list counts as owned too, so a design already won in this play but not yet on the car
// isn't won twice.
bool held(const FlowCar* car, const std::vector<std::pair<int, int>>* prizes, int design) {
    if (car && car->has_item(kStampCategory, design)) return true;
    return prizes && std::find(prizes->begin(), prizes->end(), std::make_pair(kStampCategory, design)) != prizes->end();
}

}  // namespace

Sheet make_sheet(const std::vector<int>& stamped, int number, const std::vector<Pending>& pending) {
    Sheet sheet;
    sheet.number = number;
    // Stamps from before get state 1 and aren't marked received, whatever way they once came.
    for (int d : stamped) {
        sheet.stamps.push_back(d);
        sheet.states.push_back(1);
        sheet.received.push_back(0);
    }
    // Only kinds other than 1 and 2 use up this flag. Pending kinds 0, 0, 1 give the states 3, 2,
    // 3 and the received marks 1, 1, 0.
    bool first_received = true;
    for (const Pending& p : pending) {
        sheet.stamps.push_back(p.stamp);
        if (p.kind == 2) {
            sheet.states.push_back(2);
            sheet.received.push_back(0);
        } else if (p.kind == 1) {
            sheet.states.push_back(3);
            sheet.received.push_back(0);
        } else {
            // The first received stamp plays the movie's other pressing animation.
            sheet.states.push_back(first_received ? 3 : 2);
            sheet.received.push_back(1);
            first_received = false;
        }
    }
    return sheet;
}

// Old and new stamps are joined and cut into sheets of 25. With 23 stamped and 4 pending there are
// 27: one full sheet raises `count` by 1, and the last 2 stamps stay as the start of the next
// sheet.
void settle(std::vector<int>& stamped, int& count, const std::vector<Pending>& pending) {
    std::vector<int> all = stamped;
    for (const Pending& p : pending) all.push_back(p.stamp);
    const size_t full = all.size() / kSheetCells;
    // Limited before the cast and again in the sum, so neither can overflow. Full sheets are
    // removed from `stamped` even when `count` already stands at the limit.
    const int added = static_cast<int>(std::min<size_t>(full, kSheetCountLimit));
    count = std::min(count + added, kSheetCountLimit);
    stamped.assign(all.begin() + static_cast<std::ptrdiff_t>(full * kSheetCells), all.end());
}

int cell_state(const Sheet& sheet, int x, int y, bool exhausted) {
    // Cells are numbered row by row across both sheets: (4, 4) is 24, the final cell of the first,
    // and (4, 9) is 49, that of the second.
    const int cell = y * 5 + x;
    // bonus_cell only knows cells below 25, so the following sheet on display never shows bonus
    // cells.
    if (sheet.number == 0 && bonus_cell(cell)) return exhausted ? 3 : 1;
    if (cell % kSheetCells == kSheetCells - 1) return exhausted ? 2 : 0;
    return 3;
}

std::vector<std::pair<std::string, std::string>> mass_states(const Sheet& sheet, bool exhausted, bool next_exhausted,
                                                             bool final_only) {
    std::vector<std::pair<std::string, std::string>> rows;
    // The shortest of the three lists sets the bound. Cells beyond it are written with state,
    // design and received mark 0.
    const size_t cells = std::min({sheet.stamps.size(), sheet.states.size(), sheet.received.size()});
    for (int r = 0; r < 10; ++r) {
        std::string text;
        for (int i = 0; i < 5; ++i) {
            const size_t c = static_cast<size_t>(r * 5 + i);
            const bool inside = c < cells;
            const int state = inside ? sheet.states[c] : 0, stamp = inside ? sheet.stamps[c] : 0;
            const int recv = inside ? sheet.received[c] : 0;
            const int kind = cell_state(sheet, i, r, exhausted);
            // With `final_only`, bonus cells are shown as plain ones, and a prize remains only in
            // a final cell of kind 0.
            const int shown = final_only ? (kind == 0 ? 1 : 3) : kind;
            const bool no_prize = final_only ? kind != 0 : kind == 3;
            // Rows 5 to 9 belong to the next sheet, whose prize also disappears when the last
            // design is won by this pressing.
            const int prize = exhausted || (r >= 5 && next_exhausted) || no_prize ? 0 : 1;
            char cell[80];
            // A bonus cell in column 1 holding design 9 from earlier, with its prize still open,
            // becomes ",1:1:9:1:1:0". Six ints with their separators and the terminator need at
            // most 73 characters.
            std::snprintf(cell, sizeof cell, "%s%d:%d:%d:%d:%d:%d", i ? "," : "", i, state, stamp, prize, shown, recv);
            text += cell;
        }
        char name[32];
        // The first number is the sheet and the second its row, so r = 7 gives "mass_states01_02".
        std::snprintf(name, sizeof name, "mass_states%02d_%02d", r / 5, r % 5);
        rows.emplace_back(name, text);
    }
    return rows;
}

Awards awards(const FlowCar* car, const std::vector<std::pair<int, int>>* prizes, int count, int before,
              int count_after, int left) {
    Awards out;
    // Designs won earlier in this same call count as taken as well, so two sheets completed
    // together win two different designs.
    auto free = [&](int design) {
        return !held(car, prizes, design) &&
               std::find(out.designs.begin(), out.designs.end(), design) == out.designs.end();
    };
    out.exhausted = held(car, prizes, kLastDesign);
    // When the first sheet is completed, `left` counts the stamps on the following sheet and can't
    // limit the bonus cells, hence the test on `count_after`. Otherwise the stamp number must be
    // reached: going from 5 to 9 stamps wins design 3 at stamp 8.
    if (count == 0) {
        for (const auto& [design, stamp] : kFirstSheet)
            if (free(design) && stamp >= before && (count_after > 0 || stamp <= left)) out.designs.push_back(design);
    }
    // One design per completed sheet: going from 1 to 3 completed sheets runs this twice and, with
    // none held, wins 6 and then 7. With 6 to 15 held, the search passes over the reserved range
    // and finds 21.
    for (int sheet = count; sheet < count_after; ++sheet) {
        int design = kFirstSheetDesign;
        while (design <= kLastDesign && !(awardable(design) && free(design))) ++design;
        if (design > kLastDesign) break;  // every design is held: later sheets win nothing either
        out.designs.push_back(design);
    }
    out.next_exhausted =
        out.exhausted || std::find(out.designs.begin(), out.designs.end(), kLastDesign) != out.designs.end();
    return out;
}

// The number has at least two digits: 3 reads "l03" and 126 reads "l126".
std::string picture_path(int n) {
    char name[64];
    std::snprintf(name, sizeof name, "/data_jp/menu/menuTex/stamp/cmn_dressup_st_l%02d.nut", std::max(n, 0));
    return game_root() + name;
}

const GpuTexture& picture(int n) {
    // References into a std::map stay valid when entries are added, so callers may keep the result
    // while other pictures are read.
    static std::map<int, GpuTexture> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    GpuTexture texture;
    std::vector<NutFile> files;
    if (nut_load_all(picture_path(n), files) && !files.empty() && !files.front().textures.empty()) {
        GpuKeep keep;
        texture = make_texture(files.front().textures.front());
    }
    return cache.emplace(n, texture).first->second;
}

}  // namespace vl::stamps
