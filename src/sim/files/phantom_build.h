// Building phantom runs: the race's samples turned into a run (thinned, resampled every 5 metres under constant
// acceleration between samples, tagged with sections and times), and the segments with their durations that
// the merge after a phantom race compares.
#pragma once

#include <cstdint>

#include "sim/files/phantom_file.h"
#include "sim/frame/obj.h"
#include "sim/frame/seq_init.h"

namespace vl::sim {

inline constexpr uint32_t kSectionEndsRva = 0x28CDA0;  // pointers by area id to ascending section ends
inline constexpr float kRunStep = 5000.0f;             // course units between run records

// The run record at distance h past q on the way to r (f: the frame time); out's +22 and +23 stay as they are.
void interp(Obj out, Obj q, Obj r, float h, float f);
// Replaces the run's records, segments and stamps by the race's run from a sampling block; the header stays.
void run_from_sampling(PhantomRun& run, Obj block, Obj image);
// Rebuilds the segments and the segment count from the records.
void run_build_segments(PhantomRun& run, Obj image);
// Replaces the run by one generated from the course's speed profiles along the route (a route processor),
// from the start placement (a course location record) to 400 m past the distance limit: weighted by the tune
// points, varied by three or four draws of the race's random generator (which they advance).
void run_generate(PhantomRun& run, bool varied, int32_t power, int32_t handling, Obj route, Obj start, float limit,
                  Obj image);

// The player's generated run of a phantom battle without a run of its own, from its start placement to the goal
// distance, with the tune points of the race's configuration, written to data/Kova/ytPhantomPlayerRun.bin
// (the frame's phantom_player_run entry).
void phantom_player_run(InitCtx& ctx, Obj location, float goal);

}  // namespace vl::sim
