// The small tables and readers around a car's files: cars whose model files are placeholders, the bonnet
// number tables, the aftermarket wheel names and the wheel model a configuration draws, exhaust points,
// entry counts of multi-entry texture files, and the quoted-name lists of the tyre files.
#pragma once

#include <string>
#include <vector>

#include "models/car_config.h"
#include "base/vec.h"

namespace vl {

// A car whose model files in the game data are placeholders: drawn from its twin's files when it has one
// (twin may be null).
struct CarStandIn {
    const char* car;
    const char* twin;
};
extern const CarStandIn kCarStandIns[8];

// The table entry of the car key, or null.
const CarStandIn* car_stand_in(const std::string& car);
// The car whose model files are drawn: the stand-in's twin when there is one, else the key itself.
std::string model_car_of(const std::string& car);

// The mesh variant of a bonnet number (0..8 through the bonnet map; 0 outside), or the number itself when
// VL_BONNET_MAP is "off".
int bonnet_variant(int bonnet);
// The bonnet's texture group: the older group table when VL_BONNET_MAP is "off" (0 outside 0..8), else
// bonnet_variant.
int bonnet_group(int bonnet);

// Up to four exhaust points (car space) of muffler 0..11 of set 1 ("A") or any other set ("N"), from the
// car's position file; empty when the file, its count or its block is missing.
std::vector<Vec3> read_muffler_points(const std::string& car, int set, int muffler);

// Aftermarket wheels by the configuration's `wheel` number; entry 0 is never used (the car's own wheel).
constexpr int kWheelCount = 108;
extern const char* const kWheelNames[kWheelCount];

// The wheel model path without extension: "wheel/<name>" of an aftermarket wheel whose model exists, else
// the car's own "<model>_STD_WHEEL" in its folder. `owner` (when given) gets the wheel's name or the model
// car.
std::string wheel_file(const std::string& car_folder, const CarConfig& cfg, std::string* owner);

// The entries of an XMD container; 0 for a missing file or one that is not a container.
int xmd_groups(const std::string& path);

// Every double-quoted string of the brace block that follows `key` (an empty key matches at the start);
// empty without the key or a "{". Strings count while their opening quote lies before the first "}".
std::vector<std::string> quoted_list(const std::string& text, const char* key);

}  // namespace vl
