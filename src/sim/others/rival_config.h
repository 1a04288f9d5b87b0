// Story rivals' configuration: the character entries of the story rival text and the episode entries of the
// story series text, read from the race's work folder, clamped, and turned into the 1192-byte rival setup
// record that the rival's brain and car work from. Values the texts do not give come from the module image's
// constant tables.
//
// Every parse reads its file again (no cache); a file that does not open is no error, the entry keeps its
// defaults. Nothing here throws or reports.
#pragma once

#include <cstdint>
#include <string>

#include "sim/frame/obj.h"

namespace vl::sim {

// The story rival text, relative to the work folder.
inline constexpr const char* kRivalText = "data/Kova/ytConfigStoryRival.txt";

inline constexpr size_t kRivalEntryBytes = 0x84;
inline constexpr size_t kSeriesEntryBytes = 0x34;
inline constexpr size_t kRivalSetupBytes = 1192;
inline constexpr int kRivalCharacters = 208;  // character indices 0..207
inline constexpr int kSeriesPositions = 122;  // story positions 0..121

// Image RVAs of the tables read here.
namespace rival_rva {
inline constexpr uint32_t kCharacterNames = 0x28BCF0;  // 208 name pointers
inline constexpr uint32_t kEpisodeNames = 0x28C370;    // 122 name pointers
inline constexpr uint32_t kRaceFields = 0x65830;       // 305 x 24 bytes, +0 name pointer
inline constexpr uint32_t kRamps = 0x674D0;            // 76 x 32 bytes: +0 name, +8 i32 area, +0xC f32 start
inline constexpr uint32_t kAreas = 0x27C590;           // 150 pointers (null allowed) to {+0 i32 id, +8 name}
inline constexpr uint32_t kStartPlaces = 0x58320;      // [count][slot] {f32 offset, f32 lateral}, 32-byte rows
inline constexpr uint32_t kCarRecords = 0x28C900;      // pointers to the 80-byte car records by car type
inline constexpr uint32_t kLevelLo = 0x5A8EC;          // level interpolation, 20-byte rows by course row
inline constexpr uint32_t kLevelHi = 0x5AA34;
}  // namespace rival_rva

// One character entry (0x84 bytes, zeroed by the caller) from the story rival text at path: character c,
// its second section when second >= 1.
void rival_parse_text(Obj entry, const char* path, int32_t c, int32_t second, Obj image);
// One episode entry (0x34 bytes) of story position n from the series text at path; reserved is ignored.
void rival_parse_series(Obj series, const char* path, int32_t reserved, int32_t n, Obj image);
// Clamps a character entry in place and makes its four thresholds strictly increasing.
void rival_config_clamp(Obj entry);
// The module defaults of a setup record (all but the race field, course row and car).
void rival_config_defaults(Obj record, Obj image);
// +0x464 = 1.0 and +0x468..+0x474 interpolated at level L between the image's low and high rows.
void rival_config_level(Obj record, Obj image, float level);
// Parses, clamps and converts the entry of character c into the record; alt >= 1 takes the driving parameters
// of character 205, 206 or 207 (alt >= 3).
void rival_load_config(Obj record, int32_t c, int32_t second, int32_t level_row, int32_t alt, float start_offset,
                       Obj image);
// The race field, course row, module defaults, the car's seven dimension words and its car record: what every
// kind of rival setup record starts from.
void rival_setup_car(Obj record, int32_t field_code, int32_t area_course, int32_t car_type, const uint32_t* dims,
                     Obj image);
// The whole setup record; dims are the rival car's seven dimension words. Answers record + 8.
Obj rival_setup(Obj record, int32_t field_code, int32_t area_course, int32_t car_type, int32_t c, int32_t second,
                const uint32_t* dims, int32_t level_row, float goal, float start_offset, int32_t alt, Obj image);
// The first entry of the story rival text at path (any "ECharacter_" section, every occurrence) one of whose
// two float fields (the driving level, the value of +0x34) reads as a number that is not finite, as
// "<the entry's line>: <the number's text>"; empty when there is none or the file does not open. The logic
// takes what it reads, as the module does: the bridge asks this before a race.
std::string rival_text_fault(const char* path);
// The rival's start place {f32 distance offset, f32 lateral, f32 speed} for rival slot 1..3 of count.
void rival_start_config(float* out, int32_t slot, int32_t count, int32_t c, int32_t second, const char* path,
                        Obj image);

}  // namespace vl::sim
