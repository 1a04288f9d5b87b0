// What the launcher does when it opens, done for the run even while its screen cannot be shown: the saved
// cards list is loaded (made anew on the first run, repaired when damaged) and, for an online choice, the
// first check of the server starts in the background and reports in the log.
#pragma once

#include "config/config.h"
#include "launcher/launcher.h"

namespace vl {

void launcher_start_work(const LaunchChoice& choice, const AppConfig& config);

}  // namespace vl
