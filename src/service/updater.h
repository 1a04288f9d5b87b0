// The self-update and its journal. A release the release check found is downloaded with its signed
// manifest; the manifest's Ed25519 signature is checked against the key built into the program before
// anything else is looked at. The package goes straight to disk, refused once it runs past the manifest's
// size, and must have that size and the manifest's SHA-512 digest. The package (a zip holding one program
// folder with bin/vorlyn) is unpacked by our own zip reader into a staging folder, copied next to the
// install root and swapped into its place; the old copy stays aside. The update journal then counts the new
// version's starts: a run that gets far enough confirms it and the old copy goes; a third start without a
// confirmation puts the old copy back and starts it.
#pragma once

#include <cstdint>
#include <string>

#include "service/release_check.h"

namespace vl {

struct UpdaterStatus {
    int32_t state = 0;  // 0 nothing started, 1 working, 2 installed, 3 failed
    std::string stage;
    std::string release;  // the tag being installed
    std::string detail;   // why it failed
    int64_t size = 0;     // the package's size as the manifest gives it
    int64_t received = 0;  // the package's bytes downloaded so far
};

// Whether this copy can replace itself (worked out once per run); reason says why not, in English. With
// reason_args, reason is the text for tr, "$1" standing for the first of reason_args.
bool updater_can_install(std::string* reason = nullptr, std::vector<std::string>* reason_args = nullptr);
// Starts installing the release on a worker thread; false when refused (the status then says why).
bool updater_start(const UpdateInfo& release);
UpdaterStatus updater_status();
// Whether the update under way can still be cancelled: it has not begun to install.
bool updater_can_cancel();
// Cancels the update under way before it installs: its download ends within about a second and what it
// downloaded is removed at once; the state goes back to 0 ("update cancelled") once the worker has ended.
// False when there is nothing to cancel.
bool updater_cancel();
// The program ends: a download under way is cancelled (its package removed), and an install that has not begun
// to swap the program in place does not begin. Waits only for a swap already under way (two renames).
void updater_shutdown();
// Counts, confirms or rolls back a pending update at start; may end the process (status 0) after a
// roll-back.
void updater_startup();
// Confirms the running version once per run (at the 300th picture of a playing run).
void updater_started_ok();
// Starts the program at the install root again; true when the start was issued.
bool updater_restart();
// --self-update WORD: "install" or no word, "startup", "finish"; the exit status. An interrupt or a stop
// while it installs cancels a download under way and ends it with status 1.
int self_update_cli(const std::string& word);

// The folder that is replaced: VL_UPDATE_ROOT when set, else the folder that held bin/vorlyn when the running
// program started (empty when the program does not run from such a folder).
std::string update_install_root();

// For tests: forgets this run's status, installability and confirmation.
void updater_reset();

}  // namespace vl
