// Where a file of the game's car tree lives: data_jp/car first, then data/car.
#pragma once

#include <string>

namespace vl {

// "<game root>/data_jp/car/<relative>" when that exists, else "<game root>/data/car/<relative>" (whether it
// exists or not). The existence answer is cached per path for the life of the process. Any thread. A
// relative path never leads out of the car tree: a leading "/" is dropped and ".." components are read
// as "__".
std::string car_path(const std::string& relative);

// The car sheet of a model key ("PLC_FD3S"): car_path("specification/<model>_Specification.lua").
std::string car_sheet_path(const std::string& model);

}  // namespace vl
