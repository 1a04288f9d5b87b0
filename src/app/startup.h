// The start-up sequence: the command line's play options, the kind of run, the configuration and the
// option record, the game folder, the run's limits and logs. It runs once, before any window exists, and
// ends the process itself on a start-up failure.
//
// So far the steps a run needs to reach the frame loop: the first-start prompt, the data and pack checks,
// the log file, packs, the network and the launcher decision come with the rest of the start-up.
#pragma once

#include "app/play_options.h"

namespace vl {

void startup(int argc, char** argv, StartOptions& options);

}  // namespace vl
