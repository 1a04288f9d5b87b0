// The race Init of the native sequence: a race configuration (SConfigPlay) becomes the complete starting state
// of a race inside the module image, in the module's own order. The steps that belong to the car, course,
// rules, rival, traffic and link code are reached through the frame's call table (seq_parts.h).
#pragma once

#include <cstdint>
#include <string>

#include "sim/car/car_library.h"
#include "sim/frame/obj.h"
#include "sim/frame/world.h"

namespace vl::sim {

class DllImage;

// RVAs of the globals Init sets up beyond those of globals.h.
namespace init_rva {
inline constexpr uint32_t kLinkSlotRange = 0x29B660;   // f32 390.0
inline constexpr uint32_t kLinkSlotWord = 0x29B664;    // u16 0x1015
inline constexpr uint32_t kPeerSlots = 0x29B6F8;       // i32 4 in 3 x 3 x 7 slots
inline constexpr uint32_t kInitWord = 0x29B58C;        // u16: byte 0x29B58D is the initialised flag
inline constexpr uint32_t kCourseLink = 0x29B478;      // pointer, 2552 bytes
inline constexpr uint32_t kStartRecords = 0x29CE48;    // player start (3 f32) and three 12-byte rival starts
inline constexpr uint32_t kRivalStarts = 0x29CE54;
inline constexpr uint32_t kTuneTables = 0x29AEEC;      // u32 cleared
inline constexpr uint32_t kSeriesName = 0x281D38;      // text: the story series file name
inline constexpr uint32_t kRaceFields = 0x65830;       // 305 entries of 24 bytes: name pointer, area list, kind
inline constexpr uint32_t kRampTable = 0x674D0;        // 76 entries of 32 bytes
inline constexpr uint32_t kTaRamps = 0x584B0;          // 30 x {i32 ramp, f32 length}
inline constexpr uint32_t kTaStages = 0x585A0;         // 30 stage records of 68 bytes
inline constexpr uint32_t kLaneRefs = 0x584A4;         // f32 at +0 and +8: the two start lanes
inline constexpr uint32_t kPlayerStart = 0x29B3B4;     // f32 player start distance
inline constexpr uint32_t kStoryBase = 0x29B01C;       // f32 story base distance
inline constexpr uint32_t kCarTableA = 0x29B020;       // the CarLibrary's three tables
inline constexpr uint32_t kCarTableB = 0x29ADC0;
inline constexpr uint32_t kCarTableC = 0x29AEF0;
inline constexpr uint32_t kTargetConfig = 0x29B2F0;    // pointer, 504 bytes
inline constexpr uint32_t kProcessor = 0x29B4E0;       // pointer: the area processor head
inline constexpr uint32_t kAutoDrive = 0x29B4D8;       // pointer, 36 bytes
inline constexpr uint32_t kFlagsA = 0x29B338;          // pointer, 36 bytes
inline constexpr uint32_t kHandicapList = 0x29B3E8;    // pointer
inline constexpr uint32_t kSampling = 0x29B480;        // pointer
inline constexpr uint32_t kZones = 0x29B468;           // pointer
inline constexpr uint32_t kStoryProgress = 0x29B350;   // pointer
inline constexpr uint32_t kMapRunner = 0x29B4D0;       // pointer
inline constexpr uint32_t kDriveStats = 0x29B4B0;      // pointer
inline constexpr uint32_t kPhantomRuns = 0x29B360;     // 3 pointers
inline constexpr uint32_t kPlayerHabit = 0x29B380;     // pointer
inline constexpr uint32_t kZoneTable = 0x591E4;        // 12-byte entries, ended by a first word 0
inline constexpr uint32_t kCountTable = 0x58420;       // 32-byte rows by phantom count
inline constexpr uint32_t kCarRecords = 0x28C900;      // pointers to the 80-byte car records by ECarType
}  // namespace init_rva

// The carry-over record (0xB0 bytes), all zero when no carry-over file is read:
//   +0x00 i32 race field, +0x04 f32 distance travelled, +0x08 f32 distance to the goal, +0x0C f32 remaining
//   clock, +0x10 f32 elapsed time, +0x14 u32 view word, +0x18..+0x1B presence (player, rivals 1..3),
//   +0x20 four 32-byte car records {+0 i32 route, +8 area pointer, +0x10 f32 distance from the area start,
//   +0x14 f32 area start, +0x18 f32 lateral}, +0xA0 four f32 speeds.
struct CarryOver {
    static constexpr size_t kBytes = 0xB0;
    alignas(8) uint8_t bytes[kBytes] = {};
    Obj obj() { return Obj(static_cast<void*>(bytes)); }
    Obj car(int k) { return obj().at(0x20 + 32 * k); }
};

// The series record that rival_parse_series fills (0x34 bytes used).
struct SeriesRecord {
    static constexpr size_t kBytes = 0x40;
    alignas(8) uint8_t bytes[kBytes] = {};
    Obj obj() { return Obj(static_cast<void*>(bytes)); }
};

// The environments Init builds for the car set-up (module layout: the World, then the operations).
using SeriesFn = void (*)(void* user, Obj out, int32_t a, int32_t b);
using StartTrackerFn = void (*)(void* user, Obj object, Obj second);
struct GridEnv {
    World* world = nullptr;
    SeriesFn g_series = nullptr;
};
struct StartEnv {
    World* world = nullptr;
    StartTrackerFn s_tracker = nullptr;
    RoadToWorldFn s_r2w = nullptr;
};
GridEnv grid_env(World& w);
StartEnv start_env(World& w);

// The start record of the player car (PlayerCarInit).
struct PlayerCarInit {
    Obj config;           // the race's configuration copy
    Obj area;             // the area table entry of cfg+0x454
    int32_t peers = 0;    // link peer count
    uint8_t opponent = 0; // 1 when a target car or rival car 1 exists
    int32_t lane = 0;     // start lane flag F
    int32_t phantoms = 0; // phantom count c
    float start = 0.0f;   // player start distance
    Obj carry;            // the carry-over record or null
    Obj processor;        // the area processor head
    float frame_time = 0.0f;
};

// What the phantom battle set-up hands to the ghost Parts (eMode 7).
struct PhantomSetup {
    int32_t count = 0;             // c: present phantom sets
    int32_t tune_p[3] = {};        // P list
    int32_t tune_h[3] = {};        // H list
    float goal = 0.0f;             // G
    alignas(8) uint8_t location[3][32] = {};  // course location records of phantoms 0..2
};

// One call of seq_init.
struct InitCtx {
    World& w;
    const DllImage& dll;
    CarLibrary library;
    Obj image;
    Obj config;                  // the race's copy (after step 6)
    std::string* error = nullptr;
    SeriesRecord series;         // mode 3
    CarryOver carry;
    bool carried = false;        // the carry-over applies
    float goal = 0.0f;           // G, from the start and goal step on

    InitCtx(World& world, const DllImage& image_file, std::string* error_text);
    // Copies the message into the error text; always false, for `return ctx.fail(...)`.
    bool fail(const std::string& message) const;
    Obj carry_or_null() { return carried ? carry.obj() : Obj(); }
};

// The whole Init: false with a message in *error for set-ups that have no native counterpart. A part
// without native code throws SeqMissing.
bool seq_init(World& w, const uint8_t* config, const DllImage& dll, std::string* error);

// The phantom battle set-up (eMode 7).
void phantom_init(InitCtx& ctx, int count, const int32_t* tune_p, const int32_t* tune_h, float goal);

// The carry-over file of a story race, relative to the work folder.
inline constexpr const char kCarryOverFile[] = "data/Kova/ytCarryover.txt";

// Reads data/Kova/ytCarryover.txt of the work folder into the record; false when the file does not open.
bool read_carryover(CarryOver& out, Obj image);
// "line N" of the first line of the carry-over file at path holding a carried number that reads as not
// finite, as read_carryover reads them; empty when there is none or the file does not open. The logic takes
// what it reads, as the module does: the bridge asks this before a race.
std::string carryover_fault(const char* path);

}  // namespace vl::sim
