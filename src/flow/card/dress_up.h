// Dress-up items: the parts each dress-up level awards (aero kits, bonnets, wings, mirrors, trunks, wheels,
// neons, plate frames, the GT wing and custom colours), what a given car model can take of them, and
// putting a part on a card car. Pure; the ghost battles' dress-up screen is the user.
#pragma once

#include <string>
#include <vector>

#include "flow/card/card.h"

namespace vl {

struct DressupItem {
    int kind = 0;      // 1 body parts, 2 wheels, 3 neons and plate frames, 4 GT wing, 5 custom colours
    int type = 0;      // menu type: 1 aero ... 16 GT wing, 21 custom colour
    int no = 0;        // running number inside the type
    int category = 0;  // part category (the card car member it sets)
    int id = 0;        // the part's id inside its category
    int level = 0;     // the level that awards it; 0 never
    int alternate = 0; // above 0: given only alone or in place of a part the car cannot take
};

// The items that `level` awards to the car model `car_id`.
std::vector<DressupItem> dressup_level_items(int car_id, int level);
// The items of the last n levels up to `level` (n <= 0: that level alone) that the car does not own yet.
std::vector<DressupItem> dressup_awards(const FlowCar& car, int car_id, int level, int n);
// Puts the part on the car; false (nothing changed) for a negative id or a category no car member holds.
bool dressup_equip(FlowCar& car, int category, int id, int value);
// The car's current id of a category; -1 for a category no member holds.
int dressup_current(const FlowCar& car, int category);
// The car's current id of a menu type; 0 for other types.
int dressup_type_current(const FlowCar& car, int type);
// The aero id of the n-th aero kit of the model.
int dressup_aero_kit(int car_id, int n);
// The part's name from the message database; empty outside the type's named ids.
std::string dressup_part_name(int type, int id, int car_id);
// A constant English name of a category, for logs ("?" for unknown ones).
const char* dressup_category_name(int category);

// True for the model keys without custom colours (also any key missing from the car id table).
bool car_without_custom_colour(const std::string& model);

}  // namespace vl
