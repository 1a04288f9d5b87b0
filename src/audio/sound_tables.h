// The audio subsystem's fixed tables: effect bank names, the music (BGM) file of each id, the grouping of
// ids into the game's ten music collections, the car BGM rows, the story race BGM table and the random
// BGM choice with its own generator.
#pragma once

#include <cstdint>
#include <string>

namespace vl::audio {

constexpr int kBgmCount = 142;  // 0..139 music files, 140 no music, 141 random
constexpr int kBgmNone = 140;
constexpr int kBgmRandom = 141;

// "BGM", "MOVIE", "SYSTEM", "RACE", "MISSFIRE", "OTHERCAR", "RIVALCAR", "ENGINE" for 0..7, else "?".
const char* bank_name(int bank);
// The music file's name (data/sound/BGM/<name>.nub) for 0..141, else "".
const std::string& bgm_file(int id);
// The display title for 0..141, else "". Titles are the game's own data, which this program does not carry:
// every title is empty.
const std::string& bgm_title(int id);
// The first id whose title contains `text`; 0 for an empty text; -1 when none.
int bgm_by_name(const std::string& text);

int bgm_type_start(int type);  // -1 outside 0..9
int bgm_type_end(int type);    // one past the last id; -1 outside 0..9
int bgm_type_of(int id);       // 0 for 140, 141 and every id outside 0..139

// A car BGM row: {BGM type, car BGM source, source picture, sound track}; the columns by name below.
using CarBgmRow = const int32_t*;
constexpr int kCarBgmType = 0;
constexpr int kCarBgmSource = 1;   // the music source a car has chosen, 0..6
constexpr int kCarBgmPicture = 2;  // what the car data screen shows for the row
constexpr int kCarBgmTrack = 3;    // the soundtrack (album) number of the type
constexpr int kCarBgmColumns = 4;
CarBgmRow bgm_type_row(int type);  // rows 1..7 for their types, else row 0
CarBgmRow car_bgm_row(int source);
int sound_track_id(int id);

// The story table's id for stage mod 100, BGM type 1..7 and half 0/1; -1 for other arguments and for the
// stages whose rows this program does not know (logged once).
int story_race_bgm(int stage, int type, int half);

// A random id of the type's range (140 for a type outside 0..9).
int random_bgm(int type);
void set_bgm_random_seed(uint32_t seed);

}  // namespace vl::audio
