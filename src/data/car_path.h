// Where a file of the game's car tree lives: data_jp/car first, then data/car.
#pragma once

#include <string>

namespace vl {

// "<game root>/data_jp/car/<relative>" when that exists, else "<game root>/data/car/<relative>" (whether it
// exists or not). The existence answer is cached per path for the life of the process. Any thread. A
// relative path never leads out of the car tree: a leading "/" is dropped and ".." components are read
// as "__".
std::string car_path(const std::string& relative);

// Car sheets (the game's per-model Lua files of car data): the game's folder of them under the car tree,
// and the ending of their file names after the model key.
constexpr const char* kCarSheetFolder = "specification";
constexpr const char* kCarSheetSuffix = "_Specification.lua";

// Car names come from the command line, card files and server answers: a name with a path separator, a ".."
// or a NUL would make the car's file names leave the car tree, so it names no car and goes into no path.
bool car_name_ok(const std::string& car);

// The car sheet of a model key ("PLC_FD3S"), through car_path; empty for a name that names no car.
std::string car_sheet_path(const std::string& model);

}  // namespace vl
