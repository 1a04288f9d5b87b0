// The ghost driver of a phantom battle: it follows a run (a recorded or generated drive, 60-byte records in
// increasing course distance), and once a frame looks the run up at its ghost's distance, builds a driving
// field from the road edges, its target line, the traffic and the other cars, and writes the 36-byte control
// block (+0x150) that the ghost car consumes. Two attention generators, drawn from the race's random
// generator, vary its gaps and lines.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

inline constexpr uint32_t kGhostDriverSize = 376;
inline constexpr int kGhostDriverControl = 0x150;
inline constexpr int kRunQueryBytes = 52;

// The run record in the race heap: {records address, i32 count}.
namespace ghost_run {
inline constexpr int kRecords = 0x00, kCount = 0x08;
inline constexpr int kSize = 16;
}  // namespace ghost_run

// Copies the habit block, clears the control block and seeds both attention generators.
void ghost_driver_init(Obj driver, Obj run, Obj habit, Obj image, float goal);
// One frame of the driver of `car` (a ghost car object).
void ghost_driver_think(Obj driver, Obj car, Obj image);
// One step of an attention generator (28 bytes).
void noise_step(Obj generator, Obj image);
// The run at a distance, interpolated between its records, into 52 bytes.
void run_path_query(Obj run, Obj out, float distance);
// The course row (10 f32) at any distance, walking the areas from the tracker's: out[0] the distance within the
// area, out[1..9] the row's words 1..9 interpolated.
void course_point_ahead(Obj tracker, float* out, Obj image, float distance);

}  // namespace vl::sim
