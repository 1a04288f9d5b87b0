/*
 * Builds a race's starting state inside a module's memory image. seq_init checks the game mode,
 * copies the configuration, then runs numbered steps that allocate objects in the world and store
 * their addresses in the image. The helpers share one InitCtx with the image, the configuration
 * copy, the goal and an optional carry-over record. Order matters, since later steps read what
 * earlier ones stored: the start, base and goal of step 18 feed the split lines, the cars and the
 * story progress. A value outside a module table ends the run through InitCtx::fail, with the
 * earlier steps' writes still in place. carryover_fault stands apart and only checks a carry-over
 * file for numbers that are not finite.
 */
#include "sim/frame/seq_init.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/course/course_ops.h"
#include "sim/files/work_files.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/seq_parts.h"

namespace vl::sim {

namespace {

using namespace init_rva;

// 1128 is 0x468, so the block race_field_block writes at 0x450 to 0x463 lies inside the copy.
constexpr uint32_t kConfigBytes = 1128;
// Rows of 24 bytes at kRaceFields. The same bound limits the name search in read_carryover and the
// index check in seq_init.
constexpr int kRaceFieldCount = 305;
// Rows of 32 bytes at kRampTable, so valid ramp numbers run from 0 to 75.
constexpr int kRampCount = 76;
constexpr int kCarTypes = 147;  // ECarType 0..146
// The zone table ends before the engine pitch table (0x59290) begins.
constexpr int32_t kZoneEntries = (0x59290 - kZoneTable) / 12;
// Rows of the start grid table (0x58320): story rows by rival count, battle rows by grid pair.
constexpr int32_t kGridRows = 4;
// Goal for modes 0 to 2, whatever the configuration holds at 0x45C. It also becomes the last split
// distance in sections.
constexpr float kNoGoal = 100000000000.0f;  // bits 0x51BA43B7

const char kTrailFile[] = "data/Kova/ytTrailTempFile.trail";
const char kSamplingName[] = "data/Kova/ytSamplingTempFile.trail";
const char kPlayerRunFile[] = "data/Kova/ytPhantomPlayerRun.bin";

// The 60 object pointers Init clears, in the module's order.
constexpr uint32_t kClearedPointers[] = {
    0x29B4B8, 0x29B4C0, 0x29B4C8, 0x29B320, 0x29B328, 0x29B330, 0x29B2F0, 0x29B3C0, 0x29B3C8, 0x29B3D0,
    0x29B3D8, 0x29B450, 0x29B458, 0x29B460, 0x29B4E0, 0x29B358, 0x29B390, 0x29B388, 0x29B3F0, 0x29B488,
    0x29B3E0, 0x29B3B8, 0x29B4D8, 0x29B378, 0x29B4B0, 0x29B418, 0x29B318, 0x29B3E8, 0x29B3F8, 0x29B438,
    0x29B440, 0x29B448, 0x29B300, 0x29B308, 0x29B310, 0x29B420, 0x29B428, 0x29B430, 0x29B398, 0x29B3A0,
    0x29B3A8, 0x29B400, 0x29B408, 0x29B410, 0x29ADB8, 0x29B348, 0x29B2F8, 0x29B360, 0x29B368, 0x29B370,
    0x29B480, 0x29B380, 0x29B490, 0x29B498, 0x29B4A0, 0x29B4A8, 0x29B468, 0x29B338, 0x29B340, 0x29B350};
static_assert(sizeof kClearedPointers / sizeof kClearedPointers[0] == 60);

// A module text in the image: null when it does not end before the image does.
const char* image_text(const DllImage& dll, uint32_t rva) {
    // The range test must come first, because the length passed to memchr is an unsigned
    // subtraction that would wrap for an address past the end.
    if (rva >= dll.size()) return nullptr;
    const void* end = std::memchr(dll.bytes() + rva, 0, dll.size() - rva);
    return end ? reinterpret_cast<const char*>(dll.bytes() + rva) : nullptr;
}

// A module text equal to the word, its end included; a text that runs to the end of its memory is none.
bool text_equals(Obj text, const char* word) {
    // Comparing n + 1 bytes includes the terminator, so "ab" does not match a text "abc". The room
    // test comes before memcmp, so a text near the end of its memory is not read past it. An empty
    // word matches only an empty text.
    if (!text) return false;
    const size_t n = std::strlen(word);
    return table_room(text.addr(), 1) > static_cast<int64_t>(n) && std::memcmp(text.data(), word, n + 1) == 0;
}

// Ramp entry r: (area, start) = (i32 +8, f32 +0xC).
void ramp_entry(Obj image, int32_t r, int32_t& area, float& start) {
    // The row is read without a range check, so callers must keep r within 0 to kRampCount - 1.
    // phantom_start reads four more floats of the same row, from +0x10 on.
    const Obj e = image.at(kRampTable + 32 * r);
    area = e.i32(8);
    start = e.f32(0xC);
}

// Callback handed out by start_env; user is the World that start_env stored.
void start_tracker(void* user, Obj object, Obj second) {
    course_place(object, second, static_cast<World*>(user)->image);
}

// Callback handed out by start_env. It passes exec's own user pointer on, not the World it
// received.
void start_r2w(void* user, Obj record, const float* m, const float* p, const float* e, Obj tracker) {
    const ExecEnv& exec = static_cast<World*>(user)->exec;
    exec.road_to_world(exec.user, record, m, p, e, tracker);
}

// Callback handed out by grid_env. It runs the same series parser as step 15, but on the name text
// in the image.
void grid_series(void* user, Obj out, int32_t a, int32_t b) {
    const World& w = *static_cast<World*>(user);
    seq_parts().rival_parse_series(out, w.image.as<const char>(kSeriesName), a, b, w.image);
}

// One line of the carry-over file as the module scans it: at most 383 characters, ',', '{' and '}' blanked.
bool carry_line(FILE* f, char (&line)[384]) {
    // A longer line is not skipped: its rest comes back as the next line, which shifts the lines
    // after it. At the end of the file the buffer is emptied, so a later sscanf converts nothing
    // instead of reading the previous line again.
    if (!std::fgets(line, sizeof line, f)) {
        line[0] = '\0';
        return false;
    }
    // Blanks let %s and %d split the fields: "{true,3,{name,1.5" becomes " true 3  name 1.5".
    // Without this, %s would swallow "{true,3,{name,1.5" as one word.
    for (char* p = line; *p; ++p)
        if (*p == ',' || *p == '{' || *p == '}') *p = ' ';
    return true;
}

// Step 17: the race field block by game mode.
bool race_field_block(InitCtx& ctx, int32_t mode) {
    // Each mode with a block of its own picks a stage, an area, a start, an end and a last value,
    // and they are stored together at the end. The early returns of true, and a stage or area of
    // 0, leave the caller's values at 0x450 to 0x460 as they were.
    const Obj cfg = ctx.config;
    const Obj img = ctx.image;
    int32_t stage = 0, area = 0, last = 0;
    float start = 0.0f, end = 0.0f;
    // A ramp outside the table yields area 0 instead of a read past the table, and area 0 then
    // stops the block from being stored.
    auto ramp_or_none = [&](int32_t r, bool in_table) {
        if (in_table) {
            ramp_entry(img, r, area, start);
        } else {
            area = 0;
            start = 0.0f;
        }
    };
    switch (mode) {
        case 3: {
            const Obj s = ctx.series.obj();
            stage = s.i32(0x00);
            area = s.i32(0x04);
            start = s.f32(0x08);
            end = s.f32(0x0C);
            last = s.i32(0x10);
            break;
        }
        case 4: {
            const int32_t ramp = cfg.i32(0xF4);
            if (ramp == 0) return true;
            stage = cfg.i32(0xF0);
            ramp_or_none(ramp, ramp >= 0 && ramp <= 75);
            float length = cfg.f32(0xF8);
            // The negated comparison is true for a NaN as well, which a plain "greater than" would
            // let through. The length thus ends up between 6000000 and 100000000: 5000000 becomes
            // 6000000, and a NaN becomes 100000000.
            if (!(length <= 100000000.0f)) length = 100000000.0f;  // above, or not a number
            else if (length < 6000000.0f) length = 6000000.0f;
            end = fp::add(start, length);
            break;
        }
        case 5: {
            // Stages 123 to 152 have their own rows of 8 bytes, a ramp and a length: stage 125 is
            // row 2, at kTaRamps + 16. Other stages derive their length from the area list of
            // their race field.
            const int32_t t = cfg.i32(0x1A8);
            if (t == 0) return true;
            if (t >= 123 && t <= 152) {
                const int i = t - 123;
                const int32_t ramp = img.i32(kTaRamps + 8 * i);
                const float length = img.f32(kTaRamps + 4 + 8 * i);
                ramp_or_none(ramp, ramp >= 0 && ramp < kRampCount);
                end = fp::add(length, start);
            } else {
                if (t < 0 || t >= kRaceFieldCount)
                    return ctx.fail("Init: time attack stage " + std::to_string(t) + " is outside the module's table (not native)");
                // The list is an array of 8-byte object pointers closed by a null one; room is how
                // many entries fit in its memory.
                const Obj list = img.ptr(kRaceFields + 24 * t + 8);
                const int64_t room = list ? table_room(list.addr(), 8) : 0;
                float sum = 0.0f;
                bool first = true;
                // A list that reaches the end of its memory without a null entry is refused. A
                // null or empty list leaves area at 0, so nothing is stored. The loop also stops
                // after 4096 entries.
                for (int k = 0; list && k < 4096; ++k) {
                    if (k >= room)
                        return ctx.fail("Init: the area list of race field " + std::to_string(t) +
                                        " has no end (not native)");
                    const Obj o = list.ptr(8 * k);
                    if (!o) break;
                    // The first object of the list supplies the area; the later ones only add to
                    // the sum.
                    if (first) area = o.i32(0);
                    first = false;
                    sum = fp::add(sum, o.f32(0x40));
                }
                start = 50000.0f;
                // The end is three times the sum by itself, without the start added: a sum of
                // 4000000 gives 12000000, with the start at 50000.
                end = fp::mul(3.0f, sum);
            }
            stage = t;
            break;
        }
        case 6:
        case 7: {
            // Modes 6 and 7 use the same layout at different bases: stage at +0, ramp at +4 and a
            // byte at +8.
            const Obj base = cfg.at(mode == 6 ? 0x1B0 : 0x308);
            const int32_t r = base.i32(4);
            if (r == 0) return true;
            stage = base.i32(0);
            float length;
            // When this byte is set, the ramp no longer affects the length. sections reads the
            // same byte, at 0x1B8 or 0x310, and then uses 90 instead of 300.
            if (base.u8(8)) {
                length = 2800000.0f;
            } else {
                switch (r) {
                    case 32: length = 8450000.0f; break;
                    case 33: length = 8300000.0f; break;
                    case 64: length = 12755000.0f; break;
                    case 65: length = 12070000.0f; break;
                    default: length = 12000000.0f; break;
                }
            }
            ramp_or_none(r, r >= 1 && r <= 75);
            end = fp::add(length, start);
            break;
        }
        default:
            return true;
    }
    // Both must be nonzero, so a half-resolved choice cannot replace only part of the configured
    // block.
    if (stage != 0 && area != 0) {
        cfg.set_i32(0x450, stage);
        cfg.set_i32(0x454, area);
        cfg.set_f32(0x458, start);
        cfg.set_f32(0x45C, end);
        cfg.set_i32(0x460, last);
    }
    return true;
}

// Step 22: the split-line table. False (with a message) for a time attack stage record the module never has.
bool sections(InitCtx& ctx, int32_t mode, float goal, float& first_value, float& last_distance) {
    // By default there are two split lines, at 0 and at the goal, with the mode's value on the
    // first and 0 on the second. Only time attack stages 123 to 152 bring their own list. The
    // first value is handed on to sampling_block and the last distance to story_progress.
    const Obj cfg = ctx.config;
    const Obj img = ctx.image;
    const World& w = ctx.w;
    const float base = img.f32(kStoryBase);
    std::vector<float> dist = {0.0f, goal};
    std::vector<uint32_t> value(2, 0);
    float v = 0.0f;
    bool own_values = false;
    switch (mode) {
        case 0: case 1: case 2: v = 999.0f; break;
        case 3: v = ctx.series.obj().f32(0x30); break;
        case 4:
        case 8: {
            // The course of the area decides how long a race may be before its value doubles. With
            // 12000000 between base and goal, course 1 gives 720 and the others give 360.
            const float limit = ctx.library.area_course(cfg.i32(0x454)) == 1 ? 10000000.0f : 20499000.0f;
            v = fp::sub(goal, base) <= limit ? 360.0f : 720.0f;
            break;
        }
        case 5: {
            // This is the stage as step 17 left it, so race_field_block has to run before this
            // function.
            const int32_t t = cfg.i32(0x450);
            if (t >= 123 && t <= 152) {
                const Obj rec = img.at(kTaStages + 68 * (t - 123));
                const int32_t m = rec.i32(0);
                // Eight is the most a 68-byte record can hold: nine values take +4 to +0x27 and
                // seven inner distances take +0x28 to +0x43.
                if (m < 1 || m > 8)
                    return ctx.fail("Init: time attack stage " + std::to_string(t) + " has " + std::to_string(m) +
                                    " sections (not native)");
                dist.assign(m + 1, 0.0f);
                value.assign(m + 1, 0);
                // Inner distances are stored relative to the story base and made absolute here.
                // With m = 3, entries 1 and 2 come from the record, entry 0 stays 0 and entry 3 is
                // the goal.
                for (int j = 1; j < m; ++j) dist[j] = fp::add(base, rec.f32(0x24 + 4 * j));
                dist[m] = goal;
                for (int j = 0; j <= m; ++j) value[j] = rec.u32(4 + 4 * j);
                own_values = true;
            } else {
                v = 1000.0f;
            }
            break;
        }
        case 6: v = cfg.u8(0x1B8) ? 90.0f : 300.0f; break;
        case 7: v = cfg.u8(0x310) ? 90.0f : 300.0f; break;
        default: break;
    }
    // Values travel as raw bits, so those of a stage record reach the image unchanged; only the
    // mode's own value has to be converted.
    if (!own_values) value[0] = fp::bits(v);
    const int32_t n = static_cast<int32_t>(dist.size());
    // The table and its three arrays live in world memory because the image keeps their addresses
    // after this function returns. dist and value are only scratch space.
    const Obj table = w.allocate(64);
    const Obj d = w.allocate(4ull * n);
    const Obj vals = w.allocate(4ull * n);
    const Obj splits = w.allocate(4ull * n);
    for (int j = 0; j < n; ++j) {
        d.set_f32(4 * j, dist[j]);
        vals.set_u32(4 * j, value[j]);
    }
    splits.set_f32(0, 0.0f);
    table.set_i32(0x00, n);
    table.set_ptr(0x08, d);
    table.set_ptr(0x10, vals);
    table.set_f32(0x18, ctx.carried ? ctx.carry.obj().f32(0x10) : 0.0f);
    table.set_ptr(0x20, splits);
    table.set_i32(0x28, 1);
    table.set_i32(0x2C, 0);
    table.set_u64(0x30, 0);
    table.set_u8(0x38, 0);
    img.set_ptr(rva::kSplitLines, table);
    img.set_u32(rva::kExecFrame, 0);
    first_value = fp::from_bits(value[0]);
    last_distance = dist.back();
    return true;
}

// Step 21: the route processor of the race field's route kind.
void area_processor(InitCtx& ctx, Obj target, uint32_t seed) {
    // make_area_processor fills a local AreaProcessor; this function then copies the part its kind
    // needs into world memory and links it into the image.
    const Obj img = ctx.image;
    AreaProcessor proc;
    seq_parts().make_area_processor(proc, img, ctx.config, target);
    // The index is safe to use only because seq_init has already checked 0x450 against
    // kRaceFieldCount.
    const int32_t kind = img.i32(kRaceFields + 0x10 + 24 * ctx.config.i32(0x450));
    // The kind sets both the size of the head and the image slot that points to it. Kinds not
    // named below use the 24-byte default at 0x29B358.
    uint32_t size = 24, at = 0x29B358;
    switch (kind) {
        case 2: case 3: at = 0x29B388; break;
        case 4: at = 0x29B390; break;
        case 5: size = 8; at = 0x29B488; break;
        case 6: case 7: size = 16; at = 0x29B3F0; break;
        default: break;
    }
    const Obj head = ctx.w.allocate(size);
    std::memcpy(head.data(), proc.head, size);
    // Kinds 2 to 4 also need the list. proc ends with this function, so the list is copied and the
    // head's pointer at +8 is aimed at the copy.
    if (kind >= 2 && kind <= 4) {
        const Obj list = ctx.w.allocate(sizeof proc.list);
        std::memcpy(list.data(), proc.list, sizeof proc.list);
        head.set_ptr(8, list);
    }
    // The head is reachable from its kind's slot and from kProcessor, which the player car and map
    // runner steps read without knowing the kind. Step 8 nulled all the kind slots, so the other
    // ones stay null.
    img.set_ptr(at, head);
    img.set_ptr(kProcessor, head);
    img.set_u32(0x29B4EC, 1);
    img.set_u32(0x29B4E8, seed);
    img.set_u8(0x29B14E, 0);
}

// Step 36: the handicap list of the pace compensation. False when more cars than its four entries exist.
bool handicap_list(InitCtx& ctx, float goal) {
    // Collects addresses inside the car objects, at an offset that depends on the sort of car, so
    // it has to run after all cars have been created. Cars that are absent take no entry, which
    // keeps the list packed.
    const Obj img = ctx.image;
    const World& w = ctx.w;
    const Obj list = w.allocate(32);
    const Obj a = w.allocate(32);
    const Obj b = w.allocate(32);
    list.set_ptr(0, a);
    list.set_ptr(8, b);
    // The capacity goes in at 0x10, and the number of entries really used follows at 0x14 once the
    // cars are counted. Both arrays have 32 bytes, room for four pointers.
    list.set_i32(0x10, 4);
    list.set_f32(0x18, img.f32(kStoryBase));
    list.set_f32(0x1C, goal);
    int n = 0;
    // An absent car counts as success. Only a car that would need a fifth entry returns false,
    // before anything is written past the array.
    auto add = [&](Obj car, uint32_t off) {
        if (!car) return true;
        if (n == 4) return false;
        a.set_ptr(8 * n++, car.at(off));
        return true;
    };
    bool ok = add(img.ptr(rva::kPlayerCar), 0x2A0);
    // Once ok is false, the && keeps add from being called again.
    for (int k = 0; k < 3; ++k) ok = ok && add(img.ptr(rva::kGhostCar1 + 8 * k), 0x2A8);
    for (int k = 0; k < 3; ++k) ok = ok && add(img.ptr(rva::kRivalCar1 + 8 * k), 0x238);
    for (int k = 0; k < 3; ++k) ok = ok && add(img.ptr(rva::kLinkCar1 + 8 * k), 0x208);
    ok = ok && add(img.ptr(rva::kTargetCar), 0x720);
    if (!ok) return ctx.fail("Init: more than four cars for the pace compensation list (not native)");
    list.set_i32(0x14, n);
    img.set_ptr(kHandicapList, list);
    return true;
}

// Step 37: the sampling block.
void sampling_block(InitCtx& ctx, int32_t mode, float first_value, uint32_t seed) {
    const World& w = ctx.w;
    const Obj cfg = ctx.config;
    // The count that follows is one more than the size of s. In mode 3, -3600 gives 3601 records;
    // a first value of 90 gives (90 + 6) * -20 = -1920 and so 1921 records.
    const float s = mode == 3 ? -3600.0f : fp::mul(fp::add(first_value, 6.0f), -20.0f);
    // 1 - trunc(s) in 32-bit arithmetic; out of range the truncation is the most negative integer.
    const int32_t n = static_cast<int32_t>(1u - static_cast<uint32_t>(fp::trunc32(s)));
    const Obj block = w.allocate(0x78);
    // sizeof includes the terminator, so the copy is a complete C string.
    const Obj name = w.allocate(sizeof kSamplingName);
    std::memcpy(name.data(), kSamplingName, sizeof kSamplingName);
    block.set_ptr(0x00, name);
    // A count of zero or less allocates no records and skips the loop, while the block still
    // stores n itself at 0x18.
    const uint64_t count = n > 0 ? static_cast<uint64_t>(n) : 0;
    const Obj records = w.allocate(count * 52);
    for (uint64_t i = 0; i < count; ++i) records.set_i32(static_cast<std::ptrdiff_t>(52 * i + 24), 4);
    block.set_ptr(0x10, records);
    block.set_i32(0x18, n);
    // The ramp number of the mode's own block, the one race_field_block reads at base + 4.
    block.set_i32(0x2C, mode == 6 ? cfg.i32(0x1B4) : mode == 7 ? cfg.i32(0x30C) : 0);
    block.set_u32(0x30, seed);
    block.set_i32(0x34, 3);
    block.set_i32(0x38, 3);
    block.set_i32(0x40, 1);
    // A single 52-byte record is embedded from 0x44 up to the block's end at 0x78. Its word at +24
    // gets the same 4 as the records in the array.
    block.set_i32(0x44 + 24, 4);
    block.set_f32(0x44 + 36, 1.0f);
    ctx.image.set_ptr(kSampling, block);
}

// Step 38: the zone object of the zone-sound step. False when the zone table has no end before the table that
// follows it in the module.
bool zone_object(InitCtx& ctx) {
    const Obj img = ctx.image;
    const World& w = ctx.w;
    // Counts 12-byte rows up to and including the one whose first word is 0: if the third row is
    // the closing one, z is 3. The search is bounded by the start of the next table and by the
    // image's size.
    int32_t z = 0;
    bool ended = false;
    for (uint64_t at = kZoneTable; !ended && z < kZoneEntries && at + 12 <= ctx.dll.size(); at += 12) {
        ++z;
        ended = img.u32(static_cast<std::ptrdiff_t>(at)) == 0;
    }
    if (!ended) return ctx.fail("Init: the zone table has no end within its " + std::to_string(kZoneEntries) +
                                " entries (not native)");
    const Obj zones = w.allocate(0x38);
    zones.set_i32(0x18, z);
    // Two separate lists with one entry for each counted row, the closing row included, all
    // starting at -1.
    for (uint32_t off : {0x08u, 0x10u}) {
        const Obj list = w.allocate(4ull * z);
        for (int32_t i = 0; i < z; ++i) list.set_i32(4 * i, -1);
        zones.set_ptr(off, list);
    }
    zones.set_u64(0x20, 0);
    zones.set_i32(0x1C, 0);
    zones.set_f32(0x30, 1.0f);
    img.set_ptr(kZones, zones);
    return true;
}

// Step 40: the story progress record.
void story_progress(InitCtx& ctx, float last_distance) {
    const Obj img = ctx.image;
    const Obj rec = ctx.w.allocate(84);
    // Ten floats from 0x2C reach exactly to the end of the 84-byte record. The loop below then
    // replaces those at 0x30, 0x34 and 0x38 for rivals that exist, so this fill has to come first.
    for (int i = 0; i < 10; ++i) rec.set_f32(0x2C + 4 * i, FLT_MAX);
    const float base = img.f32(kStoryBase);
    // The bits are the float nearest 0.001, so a distance of 12000000 beyond the base is recorded
    // as about 12000.
    const float milli = fp::from_bits(0x3A83126F);
    rec.set_f32(0x00, fp::mul(fp::sub(last_distance, base), milli));
    rec.set_f32(0x14, ctx.carried ? fp::mul(ctx.carry.obj().f32(0x04), milli) : 0.0f);
    for (int k = 0; k < 3; ++k) {
        // The brains come from step 30. For a missing rival the entry at 0x30 + 4k keeps FLT_MAX.
        const Obj brain = img.ptr(rva::kRivalBrain1 + 8 * k);
        if (!brain) continue;
        rec.set_f32(0x20 + 4 * k, fp::mul(fp::sub(brain.f32(0xC), base), milli));
        // The 150000 is taken off before scaling, so it lowers the result by about 150.
        rec.set_f32(0x30 + 4 * k, fp::mul(fp::sub(fp::add(brain.f32(0x14), -150000.0f), base), milli));
    }
    img.set_ptr(kStoryProgress, rec);
}

// The course location record {i32 0, area, distance, lateral} of a phantom (or the player) of the phantom
// battle, and its start distance offset.
float phantom_start(InitCtx& ctx, Obj location, int32_t car_type, float o, float l) {
    // Interpolates along the ramp row by lateral position: l = -1800 gives a + c2, l = 1800 gives
    // b + d, and l = 0 the middle. With sums of 0 and 360 the slope is 0.1 and mid is 180, so l =
    // -1800 gives 0 and l = 1800 gives 360. The car's value at +0x28, 2400 and o are added on top.
    const Obj img = ctx.image;
    const Obj cfg = ctx.config;
    const Obj ramp = img.at(kRampTable + 32 * cfg.i32(0x30C));
    const float a = ramp.f32(0x10), b = ramp.f32(0x14), c2 = ramp.f32(0x18), d = ramp.f32(0x1C);
    const float base = fp::add(a, c2);
    const float slope = fp::div(fp::sub(fp::add(d, b), base), 3600.0f);
    const float mid = fp::add(base, fp::mul(slope, 1800.0f));
    // The type and its record pointer are used unchecked; seq_init runs valid_car_type on all four
    // types before it calls phantom_init.
    const float len = img.ptr(kCarRecords + 8 * car_type).f32(0x28);
    // Float sums depend on their grouping, so rearranging these additions can change the last bits
    // of the start place.
    const float offset = fp::add(fp::add(len, 2400.0f), fp::add(o, fp::add(mid, fp::mul(slope, l))));
    location.set_i32(0x00, 0);
    location.set_ptr(0x08, img.ptr(CarLibrary::kAreaTable + 8 * cfg.i32(0x454)));
    // The record holds the absolute distance, while the return value is the offset without the
    // player's start.
    location.set_f32(0x10, fp::add(offset, img.f32(kPlayerStart)));
    location.set_f32(0x18, fp::add(l, cfg.f32(0x460)));
    return offset;
}

// A blob of the configuration (address at one offset, i32 size at another) that holds at least `need` bytes.
Obj blob(Obj cfg, uint32_t address, uint32_t size, int64_t need = 1) {
    // Both the address and the size must be good, otherwise the result is a null Obj that the
    // callers' if statements skip. The default need of 1 turns away empty blobs.
    const Obj p = cfg.ptr(address);
    return p && cfg.i32(size) >= need ? p : Obj();
}

// The result tells whether the file could be opened. A size of 0 or less leaves an empty file.
bool write_work_file(const char* name, Obj data, int32_t size) {
    FILE* f = work_fopen(name, "wb");
    if (!f) return false;
    if (size > 0) std::fwrite(data.data(), 1, static_cast<size_t>(size), f);
    std::fclose(f);
    return true;
}

bool valid_car_type(Obj image, int32_t type) {
    // The range tests run before the pointer read, so an index outside the table is never used. A
    // type with a null record is refused too.
    return type >= 0 && type < kCarTypes && image.ptr(kCarRecords + 8 * type);
}

// Both ends count as inside.
bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The rows of the module's start tables that the player's start place and the rivals' starts read: the
// configuration picks them, and a value the module never gets must not read past its tables.
bool start_rows(InitCtx& ctx, int32_t mode) {
    const Obj cfg = ctx.config;
    const auto refuse = [&](const char* what, int32_t v) {
        return ctx.fail("Init: " + std::string(what) + " " + std::to_string(v) +
                        " is outside the module's start table (not native)");
    };
    // The message is set by fail, whose false result passes straight through refuse. Mode 7 is not
    // covered here: seq_init checks its ramp in step 26.
    if (mode == 3 && !in_range(cfg.i32(0x80), 0, kGridRows - 1)) return refuse("story rival count", cfg.i32(0x80));
    if (mode == 4 || mode == 8) {
        if (!in_range(cfg.i32(0x108), 0, kGridRows - 1)) return refuse("battle grid row", cfg.i32(0x108));
        if (!in_range(cfg.i32(0x100), 0, kGridRows - 1)) return refuse("battle grid place", cfg.i32(0x100));
        if (!in_range(cfg.i32(0xF4), 0, kRampCount - 1)) return refuse("battle start ramp", cfg.i32(0xF4));
    }
    if (mode == 6 && !in_range(cfg.i32(0x1B4), 0, kRampCount - 1)) return refuse("target start ramp", cfg.i32(0x1B4));
    return true;
}

// The car types of the rivals Init builds: rows of the module's car record table.
bool rival_car_types(InitCtx& ctx, int32_t mode, Obj target) {
    const Obj cfg = ctx.config;
    const auto check = [&](uint32_t block) {
        const int32_t type = cfg.i32(block);
        return in_range(type, 0, kCarTypes - 1) ||
               ctx.fail("Init: rival car type " + std::to_string(type) + " is outside the module's table (not native)");
    };
    if (mode == 3) {
        // At most three rivals are built in step 30, so only the blocks at 0x84, 0xA8 and 0xCC can
        // matter.
        const int32_t n = std::min(cfg.i32(0x80), 3);
        for (int32_t k = 0; k < n; ++k)
            if (!check(0x84 + 36 * k)) return false;
    }
    // With a target car step 25 builds no rival, and the type at 0x2BC goes unchecked.
    if (mode == 6 && !target && !check(0x2BC)) return false;
    return true;
}

}  // namespace

// The environment keeps a pointer to w, not a copy, so it must not outlive the World.
GridEnv grid_env(World& w) { return GridEnv{&w, grid_series}; }
StartEnv start_env(World& w) { return StartEnv{&w, start_tracker, start_r2w}; }

// The configuration is not set here. seq_init assigns it in step 6, and the helpers that read
// ctx.config may only run after that.
InitCtx::InitCtx(World& world, const DllImage& image_file, std::string* error_text)
    : w(world), dll(image_file), image(image_file.base()), error(error_text) {}

// Returns false so that a caller can report and leave in one statement. A null error pointer is
// allowed and drops the message.
bool InitCtx::fail(const std::string& message) const {
    if (error) *error = message;
    return false;
}

// Reads by line position: the race field's name, four floats, an integer, then four car lines. It
// returns false only when the file cannot be opened. A float line that does not parse leaves that
// field of out unchanged, so out should start in a known state.
bool read_carryover(CarryOver& out, Obj image) {
    FILE* f = work_fopen(kCarryOverFile, "r");
    if (!f) return false;
    const Obj rec = out.obj();
    char line[384];
    char word[384];
    char route_word[384];
    char area_word[384];

    carry_line(f, line);
    // An unknown or missing name leaves field 0. seq_init compares this number with the configured
    // field before it uses the record.
    int32_t field = 0;
    if (std::sscanf(line, "%383s", word) == 1) {
        for (int i = 0; i < kRaceFieldCount; ++i) {
            if (text_equals(image.ptr(kRaceFields + 24 * i), word)) {
                field = i;
                break;
            }
        }
    }
    rec.set_i32(0x00, field);
    for (int i = 0; i < 4; ++i) {
        float v = 0.0f;
        carry_line(f, line);
        if (std::sscanf(line, "%f", &v) == 1) rec.set_f32(0x04 + 4 * i, v);
    }
    int32_t view = 0;
    carry_line(f, line);
    // A line that does not parse leaves view at 0, and any positive number is stored as 1.
    std::sscanf(line, "%d", &view);
    rec.set_u32(0x14, view > 0 ? 1 : 0);
    for (int k = 0; k < 4; ++k) {
        if (!carry_line(f, line)) continue;
        int32_t route = 0;
        float g[4] = {};
        // The words are emptied for each car; otherwise a short line would keep those of the car
        // before.
        route_word[0] = area_word[0] = '\0';
        // Conversion stops at the first field that does not fit, and the remaining numbers stay 0.
        // From " true 2  name 10 20 0.5  30" come route 2, g[0] = 10, g[1] = 20, g[2] = 0.5 and
        // g[3] = 30.
        std::sscanf(line, "%383s%d%383s%f%f%f%f", route_word, &route, area_word, &g[0], &g[1], &g[2], &g[3]);
        rec.set_u8(0x18 + k, std::strstr(route_word, "true") ? 1 : 0);
        const Obj car = out.car(k);
        car.set_i32(0x00, route);
        // An area name that is not found falls back to entry 0 of the area table, so the car gets
        // that entry's pointer.
        int area = 0;
        for (int i = 0; i < CarLibrary::kAreas; ++i) {
            const Obj a = image.ptr(CarLibrary::kAreaTable + 8 * i);
            if (a && text_equals(a.ptr(8), area_word)) {
                area = i;
                break;
            }
        }
        car.set_ptr(0x08, image.ptr(CarLibrary::kAreaTable + 8 * area));
        car.set_f32(0x10, g[0]);
        car.set_f32(0x14, g[1]);
        car.set_f32(0x18, g[2]);
        // The fourth number is kept in the shared record, one float per car, not in the car's own
        // entry.
        rec.set_f32(0xA0 + 4 * k, g[3]);
    }
    std::fclose(f);
    return true;
}

// Walks the file in the same line order as read_carryover but stores nothing. The result names the
// first line with a number that is not finite, and is empty when there is none or the file cannot
// be opened.
std::string carryover_fault(const char* path) {
    FILE* f = work_fopen(path ? path : "", "r");
    if (!f) return {};
    char line[384];
    char word[384];
    std::string fault;
    int number = 1;
    carry_line(f, line);
    for (int i = 0; i < 4 && fault.empty(); ++i) {
        float v = 0.0f;
        ++number;
        carry_line(f, line);
        // The check is needed because %f also accepts "nan" and "inf" as valid input.
        if (std::sscanf(line, "%f", &v) == 1 && !std::isfinite(v)) fault = "line " + std::to_string(number);
    }
    // The integer line is counted but not tested, so the car lines are reported as 7 to 10.
    ++number;
    carry_line(f, line);
    for (int k = 0; k < 4 && fault.empty(); ++k) {
        ++number;
        if (!carry_line(f, line)) continue;
        int32_t route = 0;
        float g[4] = {};
        // The first three conversions are not floats, so n - 3 is how many of g were read: n = 5
        // tests g[0] and g[1]. For n of 3 or less, -1 on an empty line included, the loop does not
        // run. Both words go to the same buffer because neither is used.
        const int n = std::sscanf(line, "%383s%d%383s%f%f%f%f", word, &route, word, &g[0], &g[1], &g[2], &g[3]);
        for (int i = 0; i < n - 3; ++i)
            if (!std::isfinite(g[i])) fault = "line " + std::to_string(number);
    }
    std::fclose(f);
    return fault;
}

void phantom_init(InitCtx& ctx, int count, const int32_t* tune_p, const int32_t* tune_h, float goal) {
    const Obj img = ctx.image;
    const Obj cfg = ctx.config;
    // The row is chosen by the number of phantoms, 0 to 3. Its first pair of floats belongs to the
    // player and the next three pairs to the phantoms, each pair being a distance term and a
    // lateral place.
    const Obj row = img.at(kCountTable + 32 * count);

    PhantomSetup setup;
    setup.count = count;
    setup.goal = goal;
    for (int k = 0; k < 3; ++k) {
        setup.tune_p[k] = tune_p[k];
        setup.tune_h[k] = tune_h[k];
        // This Obj is a view of the setup's own storage, so phantom_start writes straight into
        // what phantom_cars receives.
        const Obj location(static_cast<void*>(setup.location[k]));
        const float offset = phantom_start(ctx, location, cfg.i32(0x3D8 + 36 * k), row.f32(8 + 8 * k),
                                           row.f32(12 + 8 * k));
        const Obj start = img.at(kRivalStarts + 12 * k);
        start.set_f32(0, offset);
        start.set_f32(4, row.f32(12 + 8 * k));
        start.set_f32(8, 33333.332f);
    }
    seq_parts().phantom_cars(ctx, setup);

    // An older run file is removed first, so it cannot be taken for this race's run if the
    // branches below write none.
    work_remove_if_exists(kPlayerRunFile);
    if (const Obj run = blob(cfg, 0x330, 0x32C)) {
        write_work_file(kPlayerRunFile, run, cfg.i32(0x32C));
    } else {
        // The location needs 0x1C bytes and holds a pointer at +8, hence the 8-byte alignment. The
        // zeros cover the bytes phantom_start does not set.
        alignas(8) uint8_t bytes[32] = {};
        const Obj location(static_cast<void*>(bytes));
        phantom_start(ctx, location, cfg.i32(0x000), row.f32(0), row.f32(4));
        seq_parts().phantom_player_run(ctx, location, goal);
    }

    // The size of at least 256 is established before the first word is read and the block copied.
    // If either test fails, kPlayerHabit is left alone.
    if (const Obj habit = blob(cfg, 0x340, 0x338, 256); habit && habit.u32(0) == 0x70180402u) {
        const Obj copy = ctx.w.allocate(256);
        std::memcpy(copy.data(), habit.data(), 256);
        img.set_ptr(kPlayerHabit, copy);
    }
}

bool seq_init(World& w, const uint8_t* config, const DllImage& dll, std::string* error) {
    const SeqParts& parts = seq_parts();
    InitCtx ctx(w, dll, error);
    const Obj img = ctx.image;

    // 1. Game modes of the module only.
    int32_t e_mode;
    // config is a plain byte pointer with no promised alignment, so the word is copied out instead
    // of being read through a cast.
    std::memcpy(&e_mode, config + 0x70, 4);
    // As an unsigned number a negative mode becomes huge, so one comparison refuses both ends.
    if (static_cast<uint32_t>(e_mode) >= 9)
        return ctx.fail("Init: eMode " + std::to_string(e_mode) + " is not one of the DLL's");
    // After the test above only 0 to 8 are left, so the mask changes nothing and mode equals
    // e_mode from here on.
    const int32_t mode = e_mode & 0x1F;
    // 2. A race already initialised (an applied snapshot) is left as it is.
    if (img.u8(rva::kInitialised) != 0) return true;

    // 3. Link slot words.
    img.set_f32(kLinkSlotRange, 390.0f);
    img.set_u16(kLinkSlotWord, 0x1015);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 7; ++s) img.set_i32(kPeerSlots + 2032 * a + 652 * b + 68 * s, 4);
    // 4. Initialised.
    img.set_u16(kInitWord, 0x0100);
    // 5. Frame constants.
    img.set_u32(rva::kFrameTime, 0x3C888889u);
    // One step below 60.0f, whose bits are 0x42700000. Written as bits, the value cannot be
    // rounded to 60 by accident.
    img.set_u32(rva::kFrameRate, 0x426FFFFFu);
    img.set_f32(rva::kTimeScale, 1.0f);
    img.set_u32(rva::kFrameStep, 0x3C888889u);
    // 6. The race's configuration copy, 7. the course link block.
    const Obj cfg = w.allocate(kConfigBytes);
    // Later steps change the block at 0x450, so they work on this copy and the caller's buffer
    // stays as it was.
    std::memcpy(cfg.data(), config, kConfigBytes);
    img.set_ptr(rva::kConfig, cfg);
    ctx.config = cfg;
    img.set_ptr(kCourseLink, w.allocate(2552));
    // 8. Object pointers and start records.
    for (uint32_t at : kClearedPointers) img.set_u64(at, 0);
    img.set_u64(0x29B4D0, 0);
    img.clear(kStartRecords, 48);
    img.set_u32(kTuneTables, 0);
    // 9. Course areas and the link.
    parts.course_area_counts(img);
    parts.course_link_areas(img, cfg.i32(0x38));
    parts.link_init(w, cfg);
    // 10. The sound listener at the identity placement.
    img.clear(rva::kListener, 12);
    img.clear(0x29B5B0, 0x29B63C - 0x29B5B0);
    // The ones go in after the clear, which would otherwise wipe them. They lie 20 bytes apart in
    // two groups 0x40 apart, the diagonals of two matrices with rows of four floats.
    for (uint32_t at : {0x29B5B0u, 0x29B5C4u, 0x29B5D8u, 0x29B5F0u, 0x29B604u, 0x29B618u}) img.set_f32(at, 1.0f);
    // 11. Traffic list headers.
    img.set_u64(rva::kTrafficListA, 0);
    img.set_u32(rva::kTrafficListA + 8, 0);
    img.set_u32(rva::kTrafficListA + 12, 3);
    img.set_u64(rva::kTrafficListB, 0);
    img.set_u32(rva::kTrafficListB + 8, 0);
    img.set_u32(rva::kTrafficListB + 12, 2);
    // 12. Tune tables.
    ctx.library.init(dll);
    // The copies depend on library.init having filled the tables just before. sections and the
    // player car use the same library later.
    std::memcpy(img.as<uint8_t>(kCarTableA), ctx.library.table[0], 300);
    std::memcpy(img.as<uint8_t>(kCarTableB), ctx.library.table[1], 300);
    std::memcpy(img.as<uint8_t>(kCarTableC), ctx.library.table[2], 300);
    // 13. Input state.
    const Obj input = w.allocate(64);
    input.set_i32(0xC, 3);
    for (int i = 0; i < 5; ++i) input.set_i32(0x18 + 4 * i, 10000);
    img.set_ptr(rva::kInputState, input);
    // 14.
    const Obj flags = w.allocate(36);
    flags.set_i32(0xC, -50);
    if (e_mode != 1 && e_mode != 2) flags.set_u8(4, 1);
    img.set_ptr(kFlagsA, flags);
    // 15. Story series and carry-over.
    float limit = FLT_MAX;
    if (mode == 3) {
        // image_text returns null for a name without an end, and the parser then gets an empty
        // string.
        const char* name = image_text(dll, kSeriesName);
        parts.rival_parse_series(ctx.series.obj(), name ? name : "", cfg.i32(0x74), cfg.i32(0x7C), img);
        limit = ctx.series.obj().f32(0x28);
        if (ctx.series.obj().u8(0x2C) && read_carryover(ctx.carry, img))
            ctx.carried = ctx.carry.obj().i32(0) == cfg.i32(0x450);
        // Without this reset, values from a file that belongs to another race field would stay in
        // the record. The comparison above uses 0x450 as the caller gave it, because step 17
        // writes there only later.
        if (!ctx.carried) ctx.carry = CarryOver{};
    }
    // 16.
    img.set_u8(0x29B14D, cfg.i32(0x7C) == 1 ? 1 : 0);
    // 17. Race field block.
    if (!race_field_block(ctx, e_mode)) return false;
    // Read only after race_field_block, which may have replaced both numbers. The checks that
    // follow let area_processor, sections and phantom_start index their tables without testing
    // again.
    const int32_t field = cfg.i32(0x450);
    const int32_t area_index = cfg.i32(0x454);
    if (field < 0 || field >= kRaceFieldCount)
        return ctx.fail("Init: race field " + std::to_string(field) + " is outside the module's table (not native)");
    if (area_index < 0 || area_index >= CarLibrary::kAreas)
        return ctx.fail("Init: course area " + std::to_string(area_index) + " is outside the module's table (not native)");
    const Obj area_entry = img.ptr(CarLibrary::kAreaTable + 8 * area_index);
    // 18. Start and goal.
    float goal;
    if (ctx.carried) {
        const Obj carry = ctx.carry.obj();
        const Obj player = ctx.carry.car(0);
        // With a place of 1000 + 200000, a carried +0x04 of 150000 and +0x08 of 50000, the start
        // is 201000, the base 51000 and the goal 251000. The base thus lies behind the car by the
        // distance already covered.
        const float s = fp::add(player.f32(0x14), player.f32(0x10));
        img.set_f32(kPlayerStart, s);
        img.set_f32(kStoryBase, fp::sub(s, carry.f32(0x04)));
        goal = mode > 2 ? fp::add(fp::add(player.f32(0x10), carry.f32(0x08)), player.f32(0x14)) : kNoGoal;
    } else {
        // In a fresh race the start and the base are the same point.
        img.set_f32(kPlayerStart, cfg.f32(0x458));
        img.set_f32(kStoryBase, cfg.f32(0x458));
        goal = mode > 2 ? cfg.f32(0x45C) : kNoGoal;
    }
    ctx.goal = goal;
    // 19. Trail and target car.
    if (cfg.u64(0x2F8) != 0 && cfg.i32(0x300) != 0 && write_work_file(kTrailFile, cfg.ptr(0x2F8), cfg.i32(0x300)) &&
        e_mode == 6) {
        // The trail file is written in any mode whose configuration brings a trail, because the
        // write comes before the mode test. Only mode 6 goes on to build the target car from it.
        if (cfg.u8(0x1B9)) return ctx.fail("Init: the Target tutorial with a trail (SConfigPlay +0x1B9) is not native");
        if (!parts.target_build(ctx, kTrailFile))
            return ctx.fail("Init: the Target car's trail did not load or does not start on its ramp (not native)");
    }
    const Obj target = img.ptr(rva::kTargetCar);
    // 20. Seed.
    const uint32_t seed = target ? target.u32(0x30) : cfg.u32(0x3C);
    // With a target car the seed is the word at its +0x30, not the configured one. The area
    // processor and the sampling block receive this same seed.
    img.set_u32(rva::kRandomState, seed);
    // 21. Area processor.
    area_processor(ctx, target, seed);
    // 22. Sections.
    float first_value = 0.0f, last_distance = 0.0f;
    if (!sections(ctx, e_mode, goal, first_value, last_distance)) return false;
    // 23. Race state.
    const bool wall = e_mode != 4 && e_mode != 8 && cfg.u8(0x35) != 0;
    // The third argument is 0 for modes 0 to 2, 2 for a race with a carry-over and 1 for the other
    // modes. limit stays FLT_MAX unless the story series set it.
    parts.race_state_init(w.rules, wall, mode <= 2 ? 0 : (ctx.carried ? 2 : 1), limit);
    // 24.
    if (ctx.carried) img.set_f32(0x29B4F8, ctx.carry.obj().f32(0x0C));
    img.set_u64(0x29B4F0, 0);
    img.set_u8(0x29B14C, 1);
    img.set_i32(0x29ADB4, ctx.carried ? ctx.carry.obj().i32(0x14) : cfg.i32(0x30));
    // These checks wait until step 19 has settled whether a target car exists, and come before the
    // steps that build rivals and place the player.
    if (!start_rows(ctx, e_mode) || !rival_car_types(ctx, e_mode, target)) return false;
    // 25. The target rival of a battle without a target car.
    if (e_mode == 6 && !target) {
        // The start record is filled before target_rival_start is called. phantom_init writes the
        // same three fields for each of its phantoms.
        const Obj start = img.at(kRivalStarts);
        start.set_f32(0, 0.0f);
        start.set_f32(4, -1800.0f);
        start.set_f32(8, 33333.332f);
        parts.target_rival_start(ctx);
    }
    // 26. Phantom battle.
    const int32_t phantoms = (cfg.u8(0x348) ? 1 : 0) + (cfg.u8(0x378) ? 1 : 0) + (cfg.u8(0x3A8) ? 1 : 0);
    if (e_mode == 7) {
        const int32_t ramp = cfg.i32(0x30C);
        if (ramp < 0 || ramp >= kRampCount)
            return ctx.fail("Init: phantom ramp " + std::to_string(ramp) + " is outside the module's table (not native)");
        // The player's type and those of all three phantom blocks must be valid, whatever the
        // number of phantoms, since phantom_init computes a place for each block.
        for (uint32_t at : {0x000u, 0x3D8u, 0x3FCu, 0x420u})
            if (!valid_car_type(img, cfg.i32(at)))
                return ctx.fail("Init: car type " + std::to_string(cfg.i32(at)) + " has no car record (not native)");
        const int32_t p[3] = {cfg.i32(0x350), cfg.i32(0x380), cfg.i32(0x3B0)};
        const int32_t h[3] = {cfg.i32(0x354), cfg.i32(0x384), cfg.i32(0x3B4)};
        phantom_init(ctx, phantoms, p, h, goal);
    }
    // 27. Start lane flag.
    int32_t lane = 0;
    if (e_mode == 6) {
        const Obj rival1 = img.ptr(rva::kRivalCar1);
        if (target || rival1) {
            const float x = target ? target.ptr(0x10).f32(4) : rival1.f32(0x764);
            // The flag is 1 only when x is at least 1450 away from the reference at +8 and less
            // than 1450 from the one at +0. With references of -1800 at +0 and 1800 at +8, x =
            // -1700 gives 1 and x = 0 gives 0.
            lane = std::fabs(fp::sub(img.f32(kLaneRefs + 8), x)) >= 1450.0f &&
                           std::fabs(fp::sub(img.f32(kLaneRefs), x)) < 1450.0f
                       ? 1
                       : 0;
        }
    }
    // 28. Player car.
    const Obj car = w.allocate(3624);
    img.set_ptr(rva::kPlayerCar, car);
    PlayerCarInit start;
    start.config = cfg;
    start.area = area_entry;
    start.peers = img.i32(rva::kLinkPeerCount);
    // Relies on steps 19 and 25, which create the target car or the rival that takes its place.
    start.opponent = (target || img.ptr(rva::kRivalCar1)) ? 1 : 0;
    start.lane = lane;
    start.phantoms = phantoms;
    start.start = img.f32(kPlayerStart);
    start.carry = ctx.carry_or_null();
    start.processor = img.ptr(kProcessor);
    start.frame_time = img.f32(rva::kFrameTime);
    float out[3] = {};
    parts.player_car_init(car, img.ptr(kCourseLink), ctx.library, start, grid_env(w), start_env(w), out);
    for (int i = 0; i < 3; ++i) img.set_f32(kStartRecords + 4 * i, out[i]);
    // Both updates work on the car that player_car_init has just filled, so they cannot move ahead
    // of it.
    parts.update_dynamics(car, input, w.env);
    parts.update_478(car, w.exec);
    // 29. Automatic drive record.
    const Obj drive = w.allocate(36);
    drive.set_u32(0x00, 0);
    drive.set_u32(0x04, 0x46D9038Eu);
    // Two copies of the player car's value at 0x954, which is why this record is made after the
    // car.
    drive.set_f32(0x0C, car.f32(0x954));
    drive.set_f32(0x10, car.f32(0x954));
    drive.set_u32(0x20, 2);
    img.set_ptr(kAutoDrive, drive);
    // 30. Story rivals.
    if (mode == 3) {
        int32_t level_row = cfg.i32(0x78), alternate = 0;
        if (!cfg.u8(0x34)) {
            // With the byte at 0x34 clear and 0x7C above 12, a sum below 2 switches to row 0 and
            // an alternate of s + 1: a sum of 0 gives 1, a sum of 1 gives 2. Otherwise the
            // configured row stands and alternate is 0.
            const int32_t s = cfg.i32(0x24) + cfg.i32(0x28);
            if (cfg.i32(0x7C) > 12 && s < 2) {
                level_row = 0;
                alternate = s + 1;
            }
        }
        // Capped at three, matching the car types that rival_car_types checked. A rival whose word
        // in the series is 0 is skipped without renumbering the others.
        const int32_t n = cfg.i32(0x80) < 3 ? cfg.i32(0x80) : 3;
        for (int32_t k = 1; k <= n; ++k)
            if (ctx.series.obj().i32(0x18 + 4 * (k - 1)) != 0) parts.story_rival_start(ctx, k, level_row, alternate);
    }
    // 31 to 33. Link cars, traffic, link extra cars.
    parts.link_cars_init(w, cfg, dll);
    if (parts.traffic_wanted(cfg)) parts.traffic_setup(w, cfg, target, car);
    parts.link_extra_init(w, cfg);
    // 34. Collision set.
    const Obj set = w.allocate(24);
    // 128 bytes hold the 16 pointers whose number is stored at +8.
    set.set_ptr(0x00, w.allocate(128));
    set.set_i32(0x08, 16);
    // The bits stand for 1.0 in mode 4 and 0.6 in the other modes.
    set.set_u32(0x10, mode == 4 ? 0x3F800000u : 0x3F19999Au);
    img.set_ptr(rva::kCollisionSet, set);
    // 35. Drive statistics.
    const Obj stats = w.allocate(28);
    stats.set_i32(0xC, 0x7FFF);
    img.set_ptr(kDriveStats, stats);
    img.set_ptr(0x29B418, w.allocate(8));
    const Obj wall_stats = w.allocate(220);
    wall_stats.set_f32(0x10, -100000000.0f);
    wall_stats.set_f32(0x14, -100000000.0f);
    wall_stats.set_i32(0xCC, 0x7FFF);
    img.set_ptr(0x29B318, wall_stats);
    // 36. Handicap list.
    if (!handicap_list(ctx, goal)) return false;
    // 37. Sampling block.
    if (cfg.u8(0x448) && (e_mode == 3 || e_mode == 6 || e_mode == 7)) sampling_block(ctx, e_mode, first_value, seed);
    // 38. Zone object.
    if (!((e_mode == 4 || e_mode == 8) && img.i32(rva::kLinkPeerCount) > 1) && !zone_object(ctx)) return false;
    // 39. Play log.
    const Obj log = w.allocate(64);
    log.set_i32(0, cfg.i32(0x450));
    log.set_i32(4, cfg.i32(0x454));
    img.set_ptr(rva::kPlayLog, log);
    // 40. Story progress.
    if (mode == 3) story_progress(ctx, last_distance);
    // 41. Map runner.
    if (e_mode == 1) {
        const Obj runner = w.allocate(600);
        parts.map_runner_ctor(runner);
        img.set_ptr(kMapRunner, runner);
        // The runner takes the processor from step 21 through kProcessor, and the pointer is in
        // place before map_runner_start is called.
        runner.set_ptr(0x190, img.ptr(kProcessor));
        parts.map_runner_start(runner, area_entry, cfg.f32(0x458), img);
    }
    return true;
}

}  // namespace vl::sim
