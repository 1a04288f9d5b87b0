// The race: Init and frame 0, then one frame per input read from standard input (Exec and the 54 getter
// calls), every record written to the trace stream on standard output and flushed once per frame, and at
// the end of the input the module's End with its output files, the end record and the statistics.
#pragma once

#include <cstdint>

#include "loader.h"

namespace vl::kova {

constexpr uint32_t kPlayerCarRva = 0x29B3E0;  // the module's pointer to the player car object
constexpr uint32_t kPlayerCarBytes = 3624;

// End buffers handed to the module's End.
constexpr int kSamplingBytes = 322896;
constexpr int kRunBytes = 262144;
constexpr int kHabitBytes = 1024;

// Runs the whole race on the loaded and bound module with the patched configuration record (at least
// 1128 bytes) and ends the process: 0 when the input ended at a frame boundary, 1 when it ended inside an
// input or when standard output failed. The exit status tells how the race ended; an End output that
// could not be written is reported on standard error and does not change it.
[[noreturn]] void run_race(const Module& module, const uint8_t* config);

// Ends the race once (later calls do nothing): End, or End with buffers and the output files. A sampling
// file that cannot be written stops the outputs there, so no run or habit file is touched.
void end_race();

}  // namespace vl::kova
