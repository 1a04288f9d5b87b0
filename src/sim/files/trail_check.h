// Whether a trail file can be raced: the whole container read as the target car's loader reads it, every
// sample within what the race logic takes, and, against the course of the game's module, the areas, ramp
// and distances the race's Init and its trackers will walk. A trail from outside (a server's, the card's own
// file) is checked with it where it comes in, and the target car's loader checks the samples it read the
// same way, so that a trail the logic cannot drive is never raced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sim/files/trail_file.h"

namespace vl::sim {

// The most of a trail file a race takes (its configuration's trail blob); a larger file would be cut.
inline constexpr size_t kTrailFileMax = 322896;

// Why one 52-byte sample record cannot be driven, or null: a number that is not finite or lies outside what a
// run on a course records (course distances within 1,000 km, positions across the road and heights within
// 100 m, speeds within 1,000,000 mm/s), an area id outside the area table, an angle order outside 0..5.
const char* trail_sample_fault(const uint8_t* record);

class DllImage;

// The course a trail is raced on, as the race logic's module lays it out: the areas of its area table and the
// entry ramps on which a race starts a trail's car.
struct TrailCourse {
    struct Area {
        bool present = false;  // the table holds an area here
        std::string name;
        int32_t id = 0;        // the area record's own number, which the trail's loader takes for its name
        float length = 0.0f;
        int32_t before = 0;    // the area its first link table puts before it (0: none)
    };
    std::array<Area, kAreaTableSize> areas{};  // by table index
    struct Ramp {
        int32_t area = 0;
        float start = 0.0f;  // distance into its area
    };
    std::map<std::string, Ramp> ramps;  // by name
};

// The course of a module image: its area table (each area's name, number and length, and what the image's
// first link table puts before it) and the ramps of its ramp table that a race can start a trail on: those
// whose name the trail's loader finds at the index `race_ramp` gives for that name (the index a race of the
// ramp so named starts on; -1 for none). False when the image holds no such course (no area or no ramp).
bool trail_course_of(const DllImage& image, const std::function<int(const std::string&)>& race_ramp,
                     TrailCourse& out);

// The course trail_file_fault checks trails against: the source installed here is asked once, at the first
// check (from any thread), and what it gives is kept (null: the numbers are checked only). Installing a source
// forgets the course the last one gave.
void set_trail_course_source(std::function<std::shared_ptr<const TrailCourse>()> source);
std::shared_ptr<const TrailCourse> trail_course();

// Why the trail file `bytes` cannot be raced on the ramp named `ramp`, or null when it can: larger than a
// race takes, not a whole trail container (magic, at least one course area, names with their NUL, interval,
// at least three samples, byte sum), started on another ramp, or a sample of it refused by
// trail_sample_fault. An empty `ramp` takes any ramp. Against a course (trail_course when none is given)
// the trail is also checked as the race's Init and its trackers take it: every area name one of the
// course's areas, its ramp one a race starts a trail on, its first sample on that ramp's area (the first
// listed) within 30 m of the ramp's start, and every course distance on its listed areas (from the one before
// the first, when the course has one, to the end of the last).
const char* trail_file_fault(const uint8_t* bytes, size_t size, const std::string& ramp,
                             const TrailCourse* course = nullptr);
inline const char* trail_file_fault(const std::string& bytes, const std::string& ramp,
                                    const TrailCourse* course = nullptr) {
    return trail_file_fault(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ramp, course);
}

}  // namespace vl::sim
