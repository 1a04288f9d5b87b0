// The decisions of the start-up sequence that depend only on their inputs: the messages about the game
// folder, the quiet-run network rule, the LAN link from [versus], the card file, the driving template and
// whether the launcher comes first. The sequence itself (startup.h) applies them.
#pragma once

#include <string>
#include <vector>

#include "app/play_options.h"
#include "config/config.h"
#include "net/link_config.h"

namespace vl {

// The text shown when no game folder was found: the reason, the candidates looked at and where to give it.
std::string game_folder_message(const std::string& reason, const std::vector<std::string>& tried,
                                const std::string& cfgpath);
// A missing game folder ends the start instead of asking for it: a folder named by --data or ORVT_ROOT is
// wrong, or the run is no play run, is headless, or is a --check-data / --machine-info tool run.
bool game_folder_fatal(const std::string& reason, bool play, bool headless, const StartOptions& options);

// A quiet run on the user's own configuration plays offline: [network] server is dropped and enabled is
// set off in memory (never in the file). True when that was done.
bool quiet_run_offline(AppConfig& config, bool quiet, bool test_config, bool allow_user_network);

// The LAN link of [versus]; false (link untouched) when neither a node nor a relay other than "off" is set.
bool link_config_from(const AppConfig& config, net::LinkConfig& link);

// The card file: `by_code` when it is the per-access-code file (its path then comes from the access code),
// else `file` is the configured card file or "none" for the built-in card.
struct CardChoice {
    bool by_code = true;
    std::string file;
};
CardChoice card_choice(const AppConfig& config);

// The driving template to set: "" (nothing), ":builtin:", or a path (--drive-template as given, the
// configuration's value resolved against the file's folder).
std::string drive_template_choice(const std::string& option, const AppConfig& config);

// Whether the launcher is shown first: --launcher shows it; --no-launcher or a developer run hides it;
// else [launcher] show (default on), else a Shift key held now.
bool launcher_first(const StartOptions& options, const AppConfig& config, bool shift_held);

}  // namespace vl
