// Names of cars, courses, story episodes and entry ramps as the drive options give them, turned into the
// numbers and car blocks of the race configuration: the name tables, the look-ups, and the car resolver
// that reads a car's tyre geometry from the game's Lua files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/lua_params.h"  // lua_code
#include "drive/car_types.h"
#include "drive/config_play.h"

namespace vl {

// ---- Text helpers ----
// The rest of the text after a case-insensitive prefix, when the text is longer than it; else the text.
std::string strip_prefix(const std::string& text, const std::string& prefix);
// The first index below `count` whose entry equals the text case-insensitively, else -1.
int index_of(const std::string& text, const char* const* table, int count);
// The whole file as text through the file reader; empty when it cannot be read.
std::string text_of(const std::string& path);
// The entry names of <root>/data/car/<folder> and <root>/data_jp/car/<folder> (a missing folder gives
// nothing), without names beginning with ".", in byte order, without duplicates.
std::vector<std::string> car_dir_names(const std::string& folder);

// ---- Tables ----
inline constexpr int kRampCount = 76;       // ERamp 0 ("NONE") .. 75
inline constexpr int kTaCourseCount = 30;   // EStage 123 .. 152
inline constexpr int kTaFirstStage = 123;
inline constexpr int kSeriesCount = 122;    // ESeries 0 ("NONE") .. 121
extern const char* const kRamps[kRampCount];
extern const char* const kTaCourses[kTaCourseCount];
// The story series names: "NONE", then "001" .. "100" with the split episodes as "009A", "009B", ...
std::vector<std::string> series_names();

// ---- Look-ups ----
std::string drive_ramp_name(int ramp);            // the name for 1..75, else empty
int drive_ramp_id(const std::string& name);       // "ERamp_" optional; a number 1..75 or a name; else -1
int drive_ta_stage(const std::string& name);      // "EStage_" and "TA_" optional; EStage 123..152, else -1
int vs_battle_stage(int ramp);                    // Battle.eStage of a versus start ramp
std::string story_series_name(int index);         // 1..121, else empty
int drive_story_ramp(const std::string& episode);  // entry ramp of an episode, else -1

// The course option read by mode (mode words "ta", "story", "vs", "ghost", "phantom"; empty = any).
int ta_index_of_course(const std::string& course, const std::string& mode);   // 0..29 or -1
int series_of_course(const std::string& course, const std::vector<std::string>& series);  // 1..121 or -1
int ramp_of_course(const std::string& course, const std::string& mode);       // 1..75 or -1

// One episode's section of data/Kova/ytConfigStorySeries.txt.
struct StorySection {
    bool found = false;
    std::string race_field;  // the race field line, fields separated by single blanks
    int32_t rivals = 0;      // the rival count as written
    std::string rival[3];    // the rival lines, tidied like the race field line
    bool carries = false;    // the third word of the limit line holds "true": the race reads the carry-over
};
StorySection story_section(const std::string& episode);

// ---- Cars ----
// ModelID of the game's specification to ECarType (0 for numbers without a type).
int32_t ecartype_of_model(int model_id);
int ecartype_by_name(const std::string& name);  // "ECarType_" optional, any case; else 0
int model_id_of(const std::string& car);        // the car specification's ModelID, -1 when none
int ecartype_of(const std::string& car);        // a PLC_/CRC_ car, an ECarType name or number; else 0
// The player-car folders whose ModelID maps to the type, in byte order.
std::vector<std::string> player_cars_of_type(int type);

// A car argument made into a car block with its tyre geometry. `info` starts as the default block and gets
// the ECarType even when the tyre files fail; `name` gets the player-car folder when the car is one.
bool resolve_car(const std::string& car, CarInfo& info, std::string& name, std::string& error);
// "<ECarType name> (<n>), front (a, b, c), rear (d, e, f)".
std::string car_text(const CarInfo& car);

}  // namespace vl
