/*
 * Builds the text that carries the state of a story race over when it ends at its limit.
 * carryover_text checks the mode and the race state first, then locates the cars on the course,
 * works out their speeds and joins ten lines through fmt. Without a player car or split table the
 * text is empty, but an absent rival still gets its line, filled with fixed values, so the number
 * of lines stays the same.
 */
#include "sim/files/story_carry.h"

#include <cstdarg>
#include <cstdio>

#include "sim/course/course_float.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/globals.h"

namespace vl::sim {

namespace {

constexpr uint32_t kStoryBase = 0x29B01C;   // f32
constexpr uint32_t kRaceClock = 0x29B4F8;   // f32, remaining time
constexpr uint32_t kViewToggle = 0x29ADB4;  // i32
constexpr uint32_t kRaceFields = 0x65830;   // 305 entries of 24 bytes, a name pointer first
constexpr int kRaceFieldCount = 305;
constexpr int kStoryMode = 3, kLimitReached = 10;

const char* text_or(Obj p, const char* none) { return p ? reinterpret_cast<const char*>(p.data()) : none; }

// One car line: its course location record and its speed.
std::string car_line(bool present, Obj loc, float speed) {
    // The record of an absent car is not read: its line shows index 0, NULL, zeros and a speed of
    // 1.0.
    const Obj area = present ? loc.ptr(loc::kArea) : Obj();
    const char* name = area ? text_or(area.ptr(8), "(null)") : "NULL";
    return fmt("\t  %s,\t{ %d, %s,  %f, %f,  %f }, %f \n", present ? "true" : "false", present ? loc.i32(loc::kIndex) : 0,
               name, present ? double{loc.f32(loc::kDistance)} : 0.0, present ? double{loc.f32(loc::kAreaStart)} : 0.0,
               present ? double{loc.f32(loc::kLateral)} : 0.0, present ? double{speed} : 1.0);
}

}  // namespace

std::string fmt(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buf);
}

std::string carryover_text(World& w) {
    const Obj img = w.image;
    const Obj cfg = img.ptr(rva::kConfig);
    // Only the low five bits of the mode word count, so 35 passes as well as 3 (35 & 31 = 3).
    if (!cfg || (cfg.i32(0x70) & 0x1F) != kStoryMode || img.i32(rva::kRaceState) != kLimitReached) return {};
    const Obj player = img.ptr(rva::kPlayerCar), S = img.ptr(rva::kSplitLines);
    if (!player || !S) return {};
    const Mf k = img.f32(rva::kFrameRate);

    // Aligned to 8 because each record holds an area pointer.
    alignas(8) uint8_t records[4][loc::kSize] = {};
    float speed[4] = {};
    bool present[4] = {true, false, false, false};
    const Obj own(static_cast<void*>(records[0]));
    course_location(player.at(0x788), own, player.f32(0x958), player.f32(0x954), w.rules.area_call, w.rules.user);
    // A difference of distances times the frame rate makes a speed per second: 500 at 60 gives
    // 30000.
    speed[0] = (k * (Mf(player.f32(0x958)) - player.f32(0x98C))).v;
    for (int i = 1; i < 4; ++i) {
        const Obj rival = img.ptr(rva::kRivalCar1 + 8 * (i - 1));
        if (!rival) continue;
        present[i] = true;
        course_location(rival.at(0x598), Obj(static_cast<void*>(records[i])), rival.f32(0x768), rival.f32(0x764),
                        w.rules.area_call, w.rules.user);
        speed[i] = (k * (Mf(rival.f32(0x768)) - rival.f32(0x79C))).v;
    }

    const int32_t field = cfg.i32(0x450);
    // Entry 0 and numbers outside the table give no name, which is printed as (null); number 2 is
    // read 48 bytes into the table.
    const Obj name = field >= 1 && field < kRaceFieldCount ? img.ptr(kRaceFields + 24 * field) : Obj();
    // The goal is the last section end; a table without sections has none (0 here).
    const int32_t n = S.i32(0x00);
    const Mf goal = n >= 1 && S.ptr(0x08) ? Mf(S.ptr(0x08).f32(4 * (n - 1))) : Mf(0.0f);
    const Mf distance = player.f32(0x958);

    std::string text = fmt("%s\n", text_or(name, "(null)"));
    text += fmt("%f\n", double{(distance - img.f32(kStoryBase)).v});
    text += fmt("%f\n", double{(goal - distance).v});
    text += fmt("%f\n", double{img.f32(kRaceClock)});
    text += fmt("%f\n", double{S.f32(0x18)});
    text += fmt("%d\n", img.i32(kViewToggle));
    for (int i = 0; i < 4; ++i) text += car_line(present[i], Obj(static_cast<void*>(records[i])), speed[i]);
    return text;
}

}  // namespace vl::sim
