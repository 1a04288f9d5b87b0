// The new-car screen's fixed tables: which model list each maker position shows, the models of each list
// (car id and icon number) in the order shown, and the secret cars that a shifter command swaps in for a
// model. Built on first use, read-only afterwards.
#pragma once

#include <utility>
#include <vector>

namespace vl {

// Maker position 0..13 (the maker layer's cursor) to its model list 0..14; position 0 is never chosen.
extern const int kNewCarMakers[14];

// The models of a list as (car id, icon number); empty outside 0..14.
const std::vector<std::pair<int, int>>& new_car_models(int list);

struct NewCarSecret {
    int slot_car = -1;         // the car id of the model whose place the secret car takes
    int car_id = -1;           // the secret car
    int icon = 0;
    std::vector<int> command;  // shifter positions 1..6 that toggle it
};

// The first secret car whose slot is the car id, or null.
const NewCarSecret* new_car_secret(int slot_car);
const std::vector<NewCarSecret>& new_car_secrets();

}  // namespace vl
