// The start-up sequence: the command line's play options and the kind of run, the log file, the
// configuration and the option record, the game folder (asked for on a first start), the data and pack
// checks, packs and language, folders and tool paths, the LAN link, the network, crash reports, the first
// screen and card, the release check and whether the launcher comes first. It runs once, before any window
// exists, and ends the process itself for the one-shot tools (--print-config, --set-data, --check-data,
// --machine-info, --crash-test, --self-update) and on every start-up failure.
#pragma once

#include "app/play_options.h"

namespace vl {

// The launcher is shown before the menu flow (set by startup in play runs that are not headless).
extern bool g_launcher_on;

void startup(int argc, char** argv, StartOptions& options);

}  // namespace vl
