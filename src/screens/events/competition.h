// The competition's screens: its title ("ghost_ocm_title"), the event tutorials of the competition, the
// Koshien and the revenge list, and the brake mini-game after a qualifying race ("ghost_ocm_minigame").
// The screens register in the source file; declared here is what the event screens share and their
// arithmetic. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// A moment as a civil date and time of Japan standard time (the event schedule's clock, UTC + 9 hours),
// in the proleptic Gregorian calendar; weekday 0 is Sunday.
struct JstTime {
    int64_t year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, weekday = 4;
};
JstTime jst_time(int64_t unix_seconds);
// Minutes as the event screens write them: a leading "0" below 10.
std::string minutes_text(int minute);

// The competition title's date line: message B074_2_1 with the start (year, month, day, weekday, hour,
// minutes), an empty text and the end (month, day, weekday, hour, minutes); the weekday texts are the seven
// messages from B131_1_86 on (Sunday first), empty when the database lacks that key.
std::string ocm_period_text(int64_t from, int64_t to);

// The title's background item of a run area: the area item of 0..13 and 18, 0 for any other value.
int ocm_title_background(int area);

// The mini-game's prize-zone widths of a pattern ("prize_zone03", "02", "01"); patterns outside 0..7 use 0.
struct OcmZones {
    int zone03, zone02, zone01;
};
OcmZones ocm_brake_zones(int pattern);

}  // namespace vl
