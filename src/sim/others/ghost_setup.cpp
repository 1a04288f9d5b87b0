/*
 * Builds up to three ghosts in two passes. The first pass finds a run for each present set, read
 * back from the configuration or generated, and puts it in the race heap. The second builds the
 * parameter block, handicap, habit, driver and car of each set that got a run. The passes can't be
 * merged, because the handicap calls receive the whole recorded array, which is complete only once
 * the first pass ends. What outlives Init is allocated from the race heap and published in image
 * tables with 8 bytes per ghost.
 */
#include "sim/others/ghost_setup.h"

#include <cstdio>
#include <cstring>

#include "sim/car/car_handicap.h"
#include "sim/car/car_object.h"
#include "sim/car/car_params.h"
#include "sim/car/wheel_contact.h"
#include "sim/files/habit_block.h"
#include "sim/files/phantom_build.h"
#include "sim/files/phantom_file.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/others/ghost_car.h"
#include "sim/others/ghost_driver.h"

namespace vl::sim {

namespace {

// The sets share this one path, each run overwriting the one before, so a run has to be read back
// before the next set is written.
const char kTempRunFile[] = "data/Kova/ytPhantomTempRun.bin";

constexpr uint32_t kParamBlocks = 0x29B320;  // 3 pointers: the ghosts' parameter blocks
constexpr uint32_t kParamBlockSize = 2552;
constexpr float kStartSpeedExtra[3] = {0.0f, 2694.4443f, 1694.4443f};

// Phantom set k + 1 of the configuration (set 0 is the player's).
uint32_t set_at(int k, uint32_t off) { return off + 48u * static_cast<uint32_t>(k); }

// A blob of the configuration: its address when it is set and holds at least `need` bytes.
Obj config_blob(Obj cfg, uint32_t address, uint32_t size, int64_t need) {
    // The size is compared as a signed number, so a negative one fails for a positive need and
    // gives the null object.
    const Obj p = cfg.ptr(address);
    return p && cfg.i32(size) >= need ? p : Obj();
}

// The set's stored run, through the temporary run file; false when there is none or it does not read back
// with records.
bool stored_run(PhantomRun& run, Obj cfg, int k) {
    // A need of 1 turns away empty and negative sizes, so the cast to size_t below gets a positive
    // number.
    const Obj blob = config_blob(cfg, set_at(k, 0x360), set_at(k, 0x35C), 1);
    if (!blob) return false;
    FILE* f = work_fopen(kTempRunFile, "wb");
    if (!f) return false;
    const size_t size = static_cast<size_t>(cfg.i32(set_at(k, 0x35C)));
    const bool written = std::fwrite(blob.data(), 1, size, f) == size;
    // The file is closed even after a short write, and a failed close counts as a failed write,
    // since buffered bytes may not have reached the disk. It must be closed before run_read opens
    // it by name.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) return false;
    if (!run_read(run, kTempRunFile)) {
        std::fprintf(stderr, "sim: Init: the stored run of phantom %d is broken (a generated run drives it)\n", k + 1);
        return false;
    }
    return run.count() > 0;
}

// The run's records in the race heap and its {address, count} record at image 0x29B360 + 8k.
Obj place_run(InitCtx& ctx, const PhantomRun& run, int k) {
    const Obj records = ctx.w.allocate(run.records.size());
    // An empty vector may give a null data pointer, which memcpy must not receive.
    if (!run.records.empty()) std::memcpy(records.data(), run.records.data(), run.records.size());
    const Obj rec = ctx.w.allocate(ghost_run::kSize);
    rec.set_ptr(ghost_run::kRecords, records);
    rec.set_u32(ghost_run::kCount, static_cast<uint32_t>(run.count()));
    ctx.image.set_ptr(init_rva::kPhantomRuns + 8 * k, rec);
    return rec;
}

// The habit block of a recorded ghost: the default, or the set's own when its blob holds one.
void recorded_habit(Obj habit, Obj cfg, int k) {
    // The default goes in first, so a blob that is missing, too short or without the magic still
    // leaves a complete habit block.
    habit_default(habit);
    const Obj blob = config_blob(cfg, set_at(k, 0x370), set_at(k, 0x368), kHabitSize);
    if (blob && blob.u32(0) == kHabitMagic) std::memcpy(habit.data(), blob.data(), kHabitSize);
}

}  // namespace

void phantom_cars(InitCtx& ctx, const PhantomSetup& setup) {
    const Obj img = ctx.image;
    const Obj cfg = ctx.config;
    const Obj processor = img.ptr(init_rva::kProcessor);
    const int32_t course = ctx.library.area_course(cfg.i32(0x454));
    const bool tutorial = cfg.u8(0x310) != 0;

    // Runs.
    bool present[3] = {}, recorded[3] = {};
    // A null entry marks an absent set, and the second pass skips it.
    Obj runs[3];
    for (int k = 0; k < 3; ++k) {
        present[k] = cfg.u8(set_at(k, 0x348)) != 0;
        if (!present[k]) continue;
        PhantomRun run;
        recorded[k] = stored_run(run, cfg, k);
        if (!recorded[k]) {
            // A failed read may have left the run partly filled, so generation starts from a fresh
            // one.
            run = PhantomRun();
            const Obj location(const_cast<uint8_t*>(setup.location[k]));
            run_generate(run, true, setup.tune_p[k], setup.tune_h[k], processor, location, setup.goal, img);
        }
        runs[k] = place_run(ctx, run, k);
    }

    float* frame_time = img.as<float>(rva::kFrameTime);
    for (int k = 0; k < 3; ++k) {
        if (!runs[k]) continue;
        // Parameter block and handicap.
        const Obj block = ctx.w.allocate(kParamBlockSize);
        img.set_ptr(kParamBlocks + 8 * k, block);
        const Obj car_block = cfg.at(0x3D8 + 36 * k);
        // In the tutorial both tune values come from the configuration for the parameter block
        // alone; the generated run and the handicap still use the set's own.
        const int32_t P = tutorial ? cfg.i32(0x24) : setup.tune_p[k];
        const int32_t H = tutorial ? cfg.i32(0x28) : setup.tune_h[k];
        CarDimensions dims;
        car_dimensions(dims, car_block);
        const Obj params =
            build_ghost_params(block, ctx.library, course, car_block.i32(0), P, H, dims, car_block.u8(0x20) != 0);
        alignas(8) uint8_t habit_bytes[kHabitSize] = {};
        const Obj habit(static_cast<void*>(habit_bytes));
        // The handicap lies inside the parameter block, so it is filled after the block is built
        // and before car_setup receives it.
        const Obj handicap = params.at(0x6B8);
        if (recorded[k]) {
            handicap_ghost_recorded(handicap, img, course, cfg.i32(0x24), cfg.i32(0x28), setup.tune_p, setup.tune_h,
                                    setup.count, k, recorded);
            recorded_habit(habit, cfg, k);
        } else {
            handicap_ghost_generated(handicap, img, course, cfg.i32(0x24), cfg.i32(0x28), setup.tune_p,
                                     setup.tune_h, setup.count, k, recorded, tutorial);
            habit_generated(habit);
        }
        // Driver.
        const Obj driver = ctx.w.allocate(kGhostDriverSize);
        img.set_ptr(rva::kGhostDriver1 + 8 * k, driver);
        // The habit bytes live on this loop's stack; the driver keeps its own copy.
        ghost_driver_init(driver, runs[k], habit, img, setup.goal);
        // Car.
        const Obj ghost = ctx.w.allocate(kGhostCarSize);
        ghost_car_ctor(ghost);
        img.set_ptr(rva::kGhostCar1 + 8 * k, ghost);
        const Obj car = ghost.at(kGhostCar);
        car_setup(car, static_cast<int16_t>(k + 1), 1, params, processor, 1, 1, 1, img, *frame_time);
        ghost_car_fields(ghost, params, frame_time, img);
        ghost.set_u8(kGhostControl, 0);
        const Obj location(const_cast<uint8_t*>(setup.location[k]));
        // The three speeds come to about 33333.3, 36027.8 and 35027.8, so the second ghost starts
        // fastest.
        car_place_at_start(car, location, fp::add(kStartSpeedExtra[k], 33333.332f), start_env(ctx.w));
        ghost_car_start_fields(ghost);
        alignas(8) uint8_t command[36] = {};
        const Obj cmd(static_cast<void*>(command));
        cmd.set_f32(8, 1.0f);
        // One control step runs during Init with a command that is zero except for 1.0 at offset
        // 8. The control byte was cleared above, so if it is nonzero afterwards, the state, update
        // and sound steps are left out.
        ghost_control(ghost, cmd, ctx.w.ghost);
        if (!ghost.u8(kGhostControl)) {
            ghost_state(ghost, ctx.w.ghost);
            update_478(car, ctx.w.exec);
            ghost_sound(ghost, ctx.w.ghost);
        }
    }
}

}  // namespace vl::sim
