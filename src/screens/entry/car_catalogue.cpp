/*
 * Builds the list of player cars from their specification sheets and finds the car for an id or
 * icon number. Sheet file names are filtered, each text is parsed into a record, and the record is
 * marked usable when its model files exist. The list is built on first use and then kept, so
 * lookups can return pointers into it.
 */
#include "screens/entry/car_catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/text.h"
#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/files.h"
#include "drive/drive_lookup.h"
#include "screens/attract/update_news.h"

namespace vl {

namespace {

constexpr std::string_view kSheetEnding = kCarSheetSuffix;

// A non-empty text's decimal value (non-numeric text gives 0); the default for an empty text.
int int_field(std::string_view text, std::string_view key, int fallback) {
    const std::string value = lua_field(text, key);
    return value.empty() ? fallback : std::atoi(value.c_str());
}

// The length test demands more than the ending alone, so cutting the ending off leaves a model
// name.
bool taken(const std::string& name) {
    return name.rfind("PLC_", 0) == 0 && name.size() > kSheetEnding.size() &&
           name.compare(name.size() - kSheetEnding.size(), kSheetEnding.size(), kSheetEnding) == 0;
}

// Needs both the model folder and its default colour file. With the error code passed, a file
// system error counts as not usable instead of throwing.
bool usable(const std::string& model) {
    std::error_code ec;
    return std::filesystem::is_directory(car_path("car_data/playerCar/" + model), ec) &&
           std::filesystem::exists(car_path("color/playerCar/" + model + "_DefaultColor.lua"), ec);
}

std::vector<PlcCar> build() {
    std::vector<PlcCar> cars;
    for (const std::string& name : car_dir_names(kCarSheetFolder)) {
        if (!taken(name)) continue;
        const std::string model = name.substr(0, name.size() - kSheetEnding.size());
        const std::vector<uint8_t> bytes = load(car_sheet_path(model));
        PlcCar car = plc_car_of_text(model, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Set here because the parser sees only text; unusable cars stay in the list, and
        // plc_of_in looks for a substitute.
        car.usable = usable(car.model);
        cars.push_back(std::move(car));
    }
    if (cars.empty()) std::fputs("flow: no data/car/specification/PLC_*_Specification.lua\n", stderr);
    return cars;
}

}  // namespace

std::vector<int> plc_icon_ids(std::string_view value) {
    std::vector<int> ids;
    // Each piece gives the number in its last three characters: "ab012/cd345" yields 12 and 345.
    // Shorter pieces are dropped.
    for (const std::string& piece : split_fields(value, '/'))
        if (piece.size() >= 3) ids.push_back(std::atoi(piece.c_str() + piece.size() - 3));
    return ids;
}

PlcCar plc_car_of_text(const std::string& model, std::string_view text) {
    PlcCar car;
    car.model = model;
    car.maker_id = int_field(text, "MakerID", -1);
    car.visual_model_id = int_field(text, "VisualModelID", -1);
    std::string icons = lua_field(text, "CarIconB051");
    // The small logo's name stands in when the sheet has no icon field, so its last three
    // characters supply the icon number.
    if (icons.empty()) icons = lua_field(text, "CarLogoSmall");
    car.icon_ids = plc_icon_ids(icons);
    car.select_name = lua_field(text, "MakerSelectNameUS");
    car.logo_large = lua_field(text, "CarLogoLarge");
    car.drive_system = int_field(text, "DriveSystem", 0);
    car.mission_number = int_field(text, "MissionNumber", 0);
    car.horsepower_1st = int_field(text, "Horsepower1st", 0);
    car.sheet_text = std::string(text);
    return car;
}

const std::vector<PlcCar>& plc_cars() {
    static const std::vector<PlcCar> cars = build();
    return cars;
}

// The model name of the car id decides first; the icon is tried only when that finds no car. Null
// when neither matches. The result points into `cars`, which must outlive it.
const PlcCar* plc_of_in(const std::vector<PlcCar>& cars, int car_id, int icon) {
    const PlcCar* found = nullptr;
    if (const char* name = car_id_name(car_id)) {
        for (const PlcCar& car : cars)
            if (car.model == name) {
                found = &car;
                break;
            }
    }
    if (!found) {
        for (const PlcCar& car : cars) {
            for (int id : car.icon_ids)
                if (id == icon) {
                    found = &car;
                    break;
                }
            if (found) break;
        }
    }
    if (!found || found->usable) return found;
    // An unusable match gives way to the first usable car with the same maker and visual model.
    for (const PlcCar& car : cars)
        if (car.usable && car.maker_id == found->maker_id && car.visual_model_id == found->visual_model_id)
            return &car;
    // With no substitute the unusable car itself is returned, so a non-null result still needs its
    // `usable` flag looked at.
    return found;
}

const PlcCar* plc_of(int car_id, int icon) { return plc_of_in(plc_cars(), car_id, icon); }

}  // namespace vl
