// Presses pending stamps onto a car's stamp sheet, hands out the designs the sheet wins and plays the
// get-stamp-sheet movie once, filled with the sheet as it looks with the new stamps. A screen owns one
// Player, calls `start` once, then `tick` every menu frame until it answers true, and draws `layer()` while
// it runs. Everything is written to the car in `start`, so leaving early loses nothing. Menu thread only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "flow/driver/flow_input.h"
#include "screens/events/stamp_sheets.h"

namespace vl {

class Flow;
class MenuLayer;
struct FlowCar;

namespace stamps {

class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Presses `pending` onto the car's sheet (the car may be null), awards the designs won (into `prizes`
    // when given, else to the car), raises `added` by the stamps pressed and loads the movie; true when the
    // movie loaded.
    bool start(FlowCar* car, const std::vector<Pending>& pending, std::vector<std::pair<int, int>>* prizes,
               int& added);
    // One menu frame; true once the animation is over (at once when the movie did not load).
    bool tick(Flow& flow, const FlowInput& in);
    // The movie layer while it exists and is loaded, else null.
    MenuLayer* layer();

    std::vector<int> items;  // the designs awarded by the last start, in award order
    int frame = 0;           // frames counted by tick since start
    int in_at = -1, anim_end_at = -1, out_at = -1;
    bool done = false;

private:
    std::unique_ptr<MenuLayer> layer_;
};

}  // namespace stamps
}  // namespace vl
