// The player cars the new-car screens offer: one entry per player-car sheet of the game's
// installation, built once per run, and the look-up of a maker table's (car id, icon number) pair. The
// catalogue is read-only once built; screens keep plain pointers into it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

struct PlcCar {
    std::string model;          // the car sheet's file name without its ending
    int maker_id = -1;          // MakerID
    int visual_model_id = -1;   // VisualModelID
    std::vector<int> icon_ids;  // CarIconB051 (else CarLogoSmall): the last three characters of each "/" piece
    std::string select_name;    // MakerSelectNameUS
    std::string logo_large;     // CarLogoLarge (file name without ".nut")
    int drive_system = 0;       // DriveSystem
    int mission_number = 0;     // MissionNumber
    int horsepower_1st = 0;     // Horsepower1st
    std::string sheet_text;     // the whole car sheet (colour names and icons are read from it)
    bool usable = false;        // the car's model folder and default-colour file are there
};

// The fields of one catalogue car from its model name and car sheet text (`usable` left false).
PlcCar plc_car_of_text(const std::string& model, std::string_view sheet_text);

// The icon numbers of a CarIconB051 / CarLogoSmall value: every "/" piece of three or more characters gives
// the integer of its last three characters (0 when they are not digits).
std::vector<int> plc_icon_ids(std::string_view value);

// The catalogue, built on the first call from the car sheets of both car data folders.
const std::vector<PlcCar>& plc_cars();

// The catalogue car of a maker table entry: by the car id's name, else by the icon number; an unusable car
// gives way to the first usable one of the same maker and visual model. Null when nothing matches.
const PlcCar* plc_of(int car_id, int icon);
// The same over a given list (the catalogue's rules; tests pass their own list).
const PlcCar* plc_of_in(const std::vector<PlcCar>& cars, int car_id, int icon);

}  // namespace vl
