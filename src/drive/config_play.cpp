/*
 * Builds and edits the race configuration inside one flat byte array, copying values in and out at
 * fixed offsets. Neither the accessors nor these functions check an offset against the array, so
 * callers must pass ones that fit. Repeated car blocks and phantom sets are reached by adding a
 * stride to the offset of the first.
 */
#include "drive/config_play.h"

namespace vl {

const char* game_mode_name(int32_t mode) {
    static const char* const kNames[] = {"NONE", "MapRunner", "Ending", "Story", "Battle",
                                         "TimeAttack", "Target", "Phantom", "Event"};
    return mode >= 0 && mode <= 8 ? kNames[mode] : "?";
}

// Bytes not written here stay 0 from the array's initializer: kGearbox and both rival counts, for
// instance.
ConfigPlay ConfigPlay::builtin() {
    using namespace cfg;
    ConfigPlay c;
    const CarInfo def;
    c.set_car(kPlayerCar, def);
    for (int i = 0; i < 3; ++i) {
        // Three 36-byte blocks from 0x084 end at 0x0F0, exactly where kBattleStage begins, so a
        // wider block would run into the next field.
        c.set_car(kStoryRivalCar + kCarBlockBytes * i, def);
        c.set_car(kVsCar + kCarBlockBytes * i, def);
        c.set_car(kPhantomCar + kCarBlockBytes * i, def);
    }
    c.set_car(kGhostCar, def);
    c.set_i32(kTuneP, 17);
    c.set_i32(kTuneH, 17);
    c.set_i32(kView, 1);
    c.set_u8(kCard, 1);
    c.set_i32(kLinkArea, 1);
    c.set_u32(kSeed, 0xD2C2B2A0u);
    c.set_i32(kMode, kModeStory);
    c.set_f32(kRunDist, 2000000.0f);
    c.set_u8(kLinkPlay, 1);
    // Slot 0 keeps its zero, so the three values are 0, 1 and 2, while the player numbers below
    // are 1, 2 and 3.
    c.set_i32(kVsPcb + 4, 1);
    c.set_i32(kVsPcb + 8, 2);
    for (int i = 0; i < 3; ++i) c.set_i32(kVsPlayer + 4 * i, i + 1);
    for (int i = 0; i < 64; ++i) c.set_f32(kFloatTable + 4 * i, 0.0123456f);
    c.set_f32(kHandicap0, 1.0f);
    c.set_i32(kRaceField, 83);
    c.set_i32(kRaceFieldStage, 43);
    c.set_f32(kRaceFieldB, 100000000.0f);
    return c;
}

bool ConfigPlay::from(const uint8_t* data, size_t size, ConfigPlay& out) {
    // Surplus bytes are ignored, and on false `out` is unchanged.
    if (size < kBytes) return false;
    std::memcpy(out.bytes.data(), data, kBytes);
    return true;
}

CarInfo ConfigPlay::car(size_t off) const {
    CarInfo c;
    c.type = i32(off);
    for (int i = 0; i < 3; ++i) {
        c.front[i] = f32(off + 4 + 4 * i);
        c.rear[i] = f32(off + 16 + 4 * i);
    }
    c.word = i32(off + 0x1C);
    c.flag = u8(off + 0x20);
    return c;
}

void ConfigPlay::set_car(size_t off, const CarInfo& c) {
    set_i32(off, c.type);
    for (int i = 0; i < 3; ++i) {
        set_f32(off + 4 + 4 * i, c.front[i]);
        set_f32(off + 16 + 4 * i, c.rear[i]);
    }
    set_i32(off + 0x1C, c.word);
    set_u8(off + 0x20, c.flag);
}

void ConfigPlay::reset_rivals() {
    using namespace cfg;
    for (size_t off : {kStoryValue, kStoryLosses, kSeries, kStoryRivals}) set_i32(off, 0);
    for (int i = 0; i < 3; ++i) set_car(kStoryRivalCar + kCarBlockBytes * i, CarInfo{});
}

void ConfigPlay::set_race_field(int32_t index, int32_t stage, float a, float b, int32_t last) {
    using namespace cfg;
    set_i32(kRaceField, index);
    set_i32(kRaceFieldStage, stage);
    set_f32(kRaceFieldA, a);
    set_f32(kRaceFieldB, b);
    set_i32(kRaceFieldLast, last);
}

void ConfigPlay::clear_stale_pointers(const uint64_t link_buffers[5]) {
    using namespace cfg;
    for (int i = 0; i < 5; ++i) set_u64(kLinkBuffers + 8 * i, link_buffers[i]);
    auto clear = [&](size_t addr, size_t size) {
        // A pair whose address is already 0 keeps its size as stored.
        if (u64(addr) == 0) return;
        set_u64(addr, 0);
        set_i32(size, 0);
    };
    clear(kTrailAddr, kTrailSize);
    // For set 3 the habit address sits at 0x340 + 3 * 48 = 0x3D0, and its eight bytes end where
    // kPhantomCar begins.
    for (size_t k = 0; k < 4; ++k) {
        clear(kPhantomRunAddr + kPhantomStride * k, kPhantomRunSize + kPhantomStride * k);
        clear(kPhantomHabitAddr + kPhantomStride * k, kPhantomHabitSize + kPhantomStride * k);
    }
}

}  // namespace vl
