// Pointer (mouse) input for menus that know only a wheel, pedals and buttons: each step the current screen
// lists the stage boxes of its selectable items in a FlowPointerMap, and the flow's FlowPointer turns
// pointer events into the key presses the screen already understands: a click steers the cursor to the
// item by pressing left/right as often as needed and confirms it there, the wheel scrolls, the right button
// goes back, a click on a footer prompt presses its key. Stage coordinates (1360x768). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flow/driver/flow_input.h"

namespace vl {

class FlowScreen;
class MenuLayer;

struct FlowPointerMap {
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // a point hits when x0 <= x < x1 and y0 <= y < y1
        int item = 0;
    };

    std::vector<Box> boxes;
    int current = -1;                    // the screen's cursor; -1 when it does not say
    int wrap = 0;                        // above 0: the items form a ring of this many
    FlowKey prev_key = FlowKey::left;    // moves the cursor to a lower item
    FlowKey next_key = FlowKey::right;   // to a higher one
    bool hover = true;                   // moving over an item steers to it
    bool click_confirms = true;          // a click on the current item (or on another, on arrival) confirms

    void add(float x0, float y0, float x1, float y1, int item) { boxes.push_back({x0, y0, x1, y1, item}); }
    // The box of the layer movie's instance, scaled about its centre; false without a movie or a box.
    bool add(const MenuLayer& layer, const std::string& instance, int item, float scale = 1.0f);
    // Instances `pattern` formatted with i (printf) for i below count, as items first_item + i; the
    // number added.
    int add_items(const MenuLayer& layer, int count, int first_item, const char* pattern, float scale = 1.0f);
    // Reshapes the boxes as one row: none overlaps its neighbours, none is wider than it was or taller
    // than wide.
    void fit_row();
    // The last box that holds the point (later boxes win where they overlap); null for none.
    const Box* hit(float x, float y) const;
};

// The flow's pointer state: events gathered between steps and the steering towards a target item.
struct FlowPointer {
    bool seen = false;   // a pointer event reached the flow: pointer input is on from then
    float x = -1, y = -1;
    bool moved = false, clicked = false, back = false;
    float wheel = 0;
    int target = -1;     // the item the cursor is steered to
    int steps = 0;       // presses made for the target
    int wait = 0;        // steps left to wait for the screen to follow the last press
    int last = -2;       // `current` at the last press
    int stuck = 0;       // presses in a row the screen did not follow
    bool confirm = false;  // confirm on arrival

    // A pointer event the screen did not take: 0 move, 1 left button, 2 wheel, 3 right button.
    void event(int type, float px, float py, float wheel_move);
    // One step: fills a fresh map from the screen and adds key presses to `input`. `busy`: a race is
    // pending or running; `frame` the flow's step.
    void inject(FlowInput& input, FlowScreen* screen, const std::string& screen_name, int frame, bool busy);
    // A screen switch: gathered events and the target go; the position and `seen` stay.
    void screen_switched();
    void drop_target() { target = -1; }
};

// The whole of Flow::mouse: ignored without a screen or while `busy`; offered to the screen; else gathered.
void flow_pointer_mouse(FlowPointer& pointer, FlowScreen* screen, bool busy, int type, float x, float y,
                        float wheel);

// Fills the map from the layer's conventional item names (mc_item00 ...); always true.
bool flow_pointer_find_items(FlowPointerMap& map, const MenuLayer& layer);
// The same for layouts whose script says whether pointer control is possible; `current` from
// sel_select00. Always true.
bool flow_pointer_script_items(FlowPointerMap& map, MenuLayer& layer);

}  // namespace vl
