// SConfigPlay, the logic module's 1128-byte race configuration, kept as a flat byte image and read and
// written field by field at the module's own offsets. It travels as the payload of trace record kind 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/trace.h"

namespace vl {

// Field offsets (fields not named here are carried through unchanged).
namespace cfg {
inline constexpr size_t kPlayerCar = 0x000;      // car block
inline constexpr size_t kTuneP = 0x024;          // i32 0..24
inline constexpr size_t kTuneH = 0x028;          // i32 0..24, P + H <= 34
inline constexpr size_t kGearbox = 0x02C;        // i32 0 AT, 1 MT
inline constexpr size_t kView = 0x030;           // i32 0 bumper, 1 third person
inline constexpr size_t kCard = 0x034;           // u8
inline constexpr size_t kLinkArea = 0x038;       // i32, course link-area setting
inline constexpr size_t kSeed = 0x03C;           // u32
inline constexpr size_t kTimeStamp = 0x040;      // u64 seconds
inline constexpr size_t kLinkBuffers = 0x048;    // 5 x u64: own, peers 1..4
inline constexpr size_t kMode = 0x070;           // i32 eMode
inline constexpr size_t kStoryValue = 0x074;     // i32
inline constexpr size_t kStoryLosses = 0x078;    // i32 0..3
inline constexpr size_t kSeries = 0x07C;         // i32 ESeries
inline constexpr size_t kStoryRivals = 0x080;    // i32 0..3
inline constexpr size_t kStoryRivalCar = 0x084;  // 3 car blocks
inline constexpr size_t kBattleStage = 0x0F0;    // i32 Battle.eStage
inline constexpr size_t kVsRamp = 0x0F4;         // i32 ERamp
inline constexpr size_t kRunDist = 0x0F8;        // f32 mm
inline constexpr size_t kNoBoost = 0x0FC;        // u8
inline constexpr size_t kLinkPlay = 0x0FD;       // u8
inline constexpr size_t kSelfPlayer = 0x100;     // i32
inline constexpr size_t kSelfPcb = 0x104;        // i32
inline constexpr size_t kVsRivals = 0x108;       // i32 0..3
inline constexpr size_t kVsPcb = 0x10C;          // 3 x i32
inline constexpr size_t kVsPlayer = 0x118;       // 3 x i32
inline constexpr size_t kVsCar = 0x124;          // 3 car blocks
inline constexpr size_t kVsTuneP = 0x190;        // 3 x i32
inline constexpr size_t kVsTuneH = 0x19C;        // 3 x i32
inline constexpr size_t kTaStage = 0x1A8;        // i32 EStage 123..152
inline constexpr size_t kTaTraffic = 0x1AC;      // u8
inline constexpr size_t kTargetStage = 0x1B0;    // i32 Target.eStage
inline constexpr size_t kTargetRamp = 0x1B4;     // i32 ERamp
inline constexpr size_t kTargetFlag = 0x1B8;     // u8
inline constexpr size_t kTargetTutorial = 0x1B9; // u8
inline constexpr size_t kTargetByte = 0x1BA;     // u8
inline constexpr size_t kFloatTable = 0x1BC;     // 64 x f32
inline constexpr size_t kGhostCar = 0x2BC;       // car block
inline constexpr size_t kGhostTuneP = 0x2E0;     // i32
inline constexpr size_t kGhostTuneH = 0x2E4;     // i32
inline constexpr size_t kGhostHours = 0x2E8;     // i32
inline constexpr size_t kGhostLosses = 0x2EC;    // i32
inline constexpr size_t kGhostCrown = 0x2F0;     // u8
inline constexpr size_t kTrailAddr = 0x2F8;      // u64
inline constexpr size_t kTrailSize = 0x300;      // i32
inline constexpr size_t kPhantomStage = 0x308;   // i32
inline constexpr size_t kPhantomRamp = 0x30C;    // i32 ERamp
inline constexpr size_t kPhantomFlag = 0x310;    // i32
// Phantom set k (0..3), 48 bytes apart.
inline constexpr size_t kPhantomStride = 48;
inline constexpr size_t kPhantomRunSize = 0x32C;    // i32
inline constexpr size_t kPhantomRunAddr = 0x330;    // u64
inline constexpr size_t kPhantomHabitSize = 0x338;  // i32
inline constexpr size_t kPhantomHabitAddr = 0x340;  // u64
inline constexpr size_t kPhantomPresent = 0x348;    // i32, phantoms 0..2
inline constexpr size_t kPhantomTuneP = 0x350;      // i32
inline constexpr size_t kPhantomTuneH = 0x354;      // i32
inline constexpr size_t kPhantomCar = 0x3D8;        // 3 car blocks
inline constexpr size_t kSampling = 0x448;          // u8
inline constexpr size_t kHandicap0 = 0x44C;         // f32
inline constexpr size_t kRaceField = 0x450;         // i32 race field index
inline constexpr size_t kRaceFieldStage = 0x454;    // i32
inline constexpr size_t kRaceFieldA = 0x458;        // f32
inline constexpr size_t kRaceFieldB = 0x45C;        // f32
inline constexpr size_t kRaceFieldLast = 0x460;     // i32

inline constexpr size_t kCarBlockBytes = 36;
inline constexpr size_t kLinkBufferBytes = 0x10000;  // each of the five link buffers
}  // namespace cfg

// Game modes (eMode).
enum GameMode : int32_t {
    kModeNone = 0,
    kModeMapRunner = 1,
    kModeEnding = 2,
    kModeStory = 3,
    kModeBattle = 4,
    kModeTimeAttack = 5,
    kModeTarget = 6,
    kModePhantom = 7,
    kModeEvent = 8,
};
// The EGameMode name as the drive configuration prints it; "?" above 8 or below 0.
const char* game_mode_name(int32_t mode);

// A car block (36 bytes) in memory; starts as the default block.
struct CarInfo {
    int32_t type = 0;                        // ECarType, 0 = none
    float front[3] = {7.0f, 3.0f, 14.0f};    // +0x04, +0x08, +0x0C
    float rear[3] = {7.0f, 3.0f, -14.0f};    // +0x10, +0x14, +0x18
    int32_t word = 5;                        // +0x1C
    uint8_t flag = 0;                        // +0x20
    bool operator==(const CarInfo&) const = default;
};

class ConfigPlay {
public:
    static constexpr size_t kBytes = kConfigPlayBytes;

    std::array<uint8_t, kBytes> bytes{};

    // The built-in configuration (":builtin:").
    static ConfigPlay builtin();
    // The first 1128 bytes of a kind-1 payload; false when it is shorter.
    static bool from(const uint8_t* data, size_t size, ConfigPlay& out);

    template <class T>
    T get(size_t off) const {
        T v;
        std::memcpy(&v, bytes.data() + off, sizeof v);
        return v;
    }
    template <class T>
    void put(size_t off, T v) {
        std::memcpy(bytes.data() + off, &v, sizeof v);
    }
    int32_t i32(size_t off) const { return get<int32_t>(off); }
    uint32_t u32(size_t off) const { return get<uint32_t>(off); }
    uint64_t u64(size_t off) const { return get<uint64_t>(off); }
    float f32(size_t off) const { return get<float>(off); }
    uint8_t u8(size_t off) const { return bytes[off]; }
    void set_i32(size_t off, int32_t v) { put(off, v); }
    void set_u32(size_t off, uint32_t v) { put(off, v); }
    void set_u64(size_t off, uint64_t v) { put(off, v); }
    void set_f32(size_t off, float v) { put(off, v); }
    void set_u8(size_t off, uint8_t v) { bytes[off] = v; }

    // A car block; writing sets +0x00 to +0x20 and leaves the three bytes after it alone.
    CarInfo car(size_t off) const;
    void set_car(size_t off, const CarInfo& c);

    int32_t mode() const { return i32(cfg::kMode); }
    int32_t series() const { return i32(cfg::kSeries); }
    int32_t tune_p() const { return i32(cfg::kTuneP); }
    int32_t tune_h() const { return i32(cfg::kTuneH); }
    int32_t player_type() const { return i32(cfg::kPlayerCar); }

    // The rivals of a story race cleared: 0x074..0x080 to 0, the three story rival blocks to the default.
    void reset_rivals();
    // The race field block at 0x450.
    void set_race_field(int32_t index, int32_t stage, float a, float b, int32_t last);

    // Before a stored record is used: the five link buffer slots get fresh addresses, and every blob
    // address/size pair (trail, phantom runs and habits) whose address is set is cleared, since a record
    // from a log still holds the addresses of the process that wrote it. The caller then fills the pairs
    // for which it has data.
    void clear_stale_pointers(const uint64_t link_buffers[5]);
};

}  // namespace vl
