// The game's car ids (folder names such as "PLC_FD3S"), the visual car ids of its menus, the race logic's
// car types of the story rivals' cars, and the structure of the story mode: the episode of each story
// position, the rivals' cars and the message keys of their names. Every lookup is safe from any thread.
//
// The cars of the story's rivals are the game's own data. Their identifiers (rows 1 to 77 of the rival
// car table, car ids 150 to 226) are not recorded in any file of the game in their table order, so they
// stay unknown: car_id_name answers null for them and crc_ecartype 0, and the first lookup that needs one
// says so once in a "cars: " log line. The rival cars of each episode are
// read from the game folder on first use (see story_episode_rival_car).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

constexpr int kCarIdCount = 254;       // car ids 0..253
constexpr int kStoryPositions = 122;   // story positions 0..121
constexpr int kStoryEpisodes = 100;    // episodes 1..100

// kCarIdNames[id] for 0..253; null outside, and for the rival cars that are unknown.
const char* car_id_name(int id);

// The first car id whose name equals the text exactly (case matters), else -1.
int car_id_of(std::string_view name);

// The car id of a visual car id: 0..135 map to themselves, 137..149 through the newer-car table, all else -1.
int car_id_of_visual(int visual);

// The race logic's car type of the rival car table row named exactly by the text, else 0.
int crc_ecartype(std::string_view name);

// The episode played at a story position (0 = none; 0 outside 0..121).
int story_episode(int position);

// How many rivals race in the episode (0 outside 1..100).
int story_rival_count(int episode);

// The rival car identifier of an episode's rival slot 0..2: null outside the ranges, for an empty slot and
// for a car that the game folder does not name. Read on first use from the game folder (and again when the
// game root or the game files change): the episode's section of data/Kova/ytConfigStorySeries.txt names
// its rival characters, and each character's car is the one folder of car_data/charCar (data_jp/car, then
// data/car) whose name is "CRC_" + model code + "_" + that character. An episode whose rival count differs
// from the game's, or one of whose characters has no car folder or several, stays unknown, and the reading
// says so in one "story: " log line.
const char* story_episode_rival_car(int episode, int slot);
const char* story_rival_car(int position, int slot);

// Rows 1..77 of the rival car table given from outside, for a player who has them from a copy of the game:
// each row's number, identifier and race-logic car type. The rows given replace those given before (none:
// all unknown again); rows outside 1..77 or without an identifier are left out. Names handed out earlier
// stay valid.
struct RivalCarRow {
    int row = 0;
    std::string name;
    int ecartype = 0;
};
void set_rival_car_rows(const std::vector<RivalCarRow>& rows);

// Reads such rows from a text file, one a line: "row<TAB>identifier<TAB>car type" (blank lines and lines
// beginning with "#" are skipped). False, with the file and the line in `error`, when a line is not of that
// form or its row is outside 1..77.
bool read_rival_car_rows(const std::string& path, std::vector<RivalCarRow>& rows, std::string& error);

// What the start-up does with [game] rival_cars: an empty path does nothing; else the file's rows are read
// and given. Returns the one log line to write (empty for an empty path).
std::string load_rival_car_rows(const std::string& path);

// The message key of the name of an episode's rival slot 0..2 (null outside the ranges or for an empty slot).
const char* story_episode_rival_name_id(int episode, int slot);
const char* story_rival_name_id(int position, int slot);

}  // namespace vl
