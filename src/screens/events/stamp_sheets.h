// The rules of a car's stamp sheet: 25 cells in five rows of five; stamps pressed after ghost battles and on
// the expedition board fill it, a full sheet counts as completed and the next one starts empty. Cells of the
// car's very first sheet and every completed sheet win new stamp designs (item category 27), until the
// last design (126) is owned. Also the row texts that tell the sheet movie each cell's state, and the
// stamp pictures, read once per run. Menu thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl {

struct FlowCar;
struct GpuTexture;

namespace stamps {

constexpr int kSheetCells = 25;
constexpr int kSheetCountLimit = 9999;
constexpr int kStampCategory = 27;   // a car's owned stamp designs: items (27, design)
constexpr int kLastDesign = 126;     // owning it exhausts the sheets' prizes

// One stamp to press: whose it is (server car id, 0 the player's own), its design (0 none) and how it came:
// 0 a challenger's stamp, 1 the stamp for beating every rival, 3 a stamp won on the expedition board, 2 a
// stamp pressed with state 2 and not marked received.
struct Pending {
    int32_t source = 0;
    int32_t stamp = 0;
    int32_t kind = 0;
};

// The sheet as shown: cell by cell its design, its state (1 stamped earlier, 2 or 3 pressed now) and
// whether the stamp came from another car or the board. The three lists are equally long and may run past
// 25 cells (the next sheet; cells from 50 on are never shown).
struct Sheet {
    int number = 0;  // the car's completed sheets before the stamps were pressed
    std::vector<int> stamps, states, received;
};

// The sheet of `stamped` (the car's current designs) with the pending stamps appended.
Sheet make_sheet(const std::vector<int>& stamped, int number, const std::vector<Pending>& pending);
// Presses the pending stamps: full sheets are counted into `count` (at most 9999), the remainder stays.
void settle(std::vector<int>& stamped, int& count, const std::vector<Pending>& pending);
// The kind of cell (x, y): 0 final cell with a prize, 1 bonus cell with a prize, 2 final cell without, 3 plain.
int cell_state(const Sheet& sheet, int x, int y, bool exhausted);
// The ten movie rows ("mass_states00_00".."mass_states01_04"): the sheet and the next one, each cell as
// "column:state:design:prize:kind:received".
std::vector<std::pair<std::string, std::string>> mass_states(const Sheet& sheet, bool exhausted, bool next_exhausted,
                                                             bool final_only);

// The designs a pressing wins, judged against what the car owns and an optional prize list of (category,
// id) pairs won elsewhere in this play.
struct Awards {
    std::vector<int> designs;     // in the order won
    bool exhausted = false;       // design 126 was held before
    bool next_exhausted = false;  // ... or is won now
};
// `count`/`before`: completed sheets and stamps on the sheet before settling; `count_after`/`left` after.
Awards awards(const FlowCar* car, const std::vector<std::pair<int, int>>* prizes, int count, int before,
              int count_after, int left);

// The picture file of a design ("cmn_dressup_st_l%02d.nut" under the menu textures; a negative n reads 0).
std::string picture_path(int n);
// The design's picture, made once per run under a keep scope; an empty texture (width 0) when its file is
// missing or holds no texture (then never retried).
const GpuTexture& picture(int n);

}  // namespace stamps
}  // namespace vl
