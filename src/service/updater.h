// The release check and the self-update as start-up calls them. This build carries no release version
// (a development build), so there is never a release to check for, an update to install or one to finish;
// the download, the journal and the roll-back come with the rest of the updater.
#pragma once

#include <string>

#include "config/config.h"

namespace vl {

// The program's release version; empty in a development build.
std::string program_version();
// Starts the release check in the background (only the first call of a run does anything); logs
// "update: no check: <reason>" when no check is made.
void update_check_start(const AppConfig& config);
// Finishes or rolls back a pending self-update; nothing is pending without an update journal.
void updater_startup();
// --self-update WORD: "install" or no word, "startup", "finish"; the exit status.
int self_update_cli(const std::string& word);

}  // namespace vl
