// The launcher shown before the game, and the launch choice it hands over. So far the choice and the
// launcher's flags; its screen and server check come with the rest of the launcher subsystem. Until then
// the launcher is never shown.
#pragma once

#include <string>

namespace vl {

struct LaunchChoice {
    bool online = false;
    std::string server;
    std::string access_code;
    std::string chip_id;
    std::string card_file;  // the offline card file
};

class Launcher {
public:
    // Opens the launcher on the configuration file and the offline card file; false when it cannot be shown
    // (its screen is not built yet), and the game starts without it.
    bool open(const std::string& config_file, const std::string& card_file);

    bool shown = false;
    bool start_asked = false;
    bool quit_asked = false;
    std::string config_path;
    std::string card_path;
    LaunchChoice choice;
};

// The process-wide launcher.
Launcher& launcher();

// The heartbeat's state: "launcher", "race", "menu" or "idle", and whether a card is in. The heartbeat
// thread that reports it comes with the server presence.
void heartbeat_state(const std::string& name, bool card);
// The state last set (for the heartbeat thread and for tests).
std::string heartbeat_state_name();
bool heartbeat_state_card();

}  // namespace vl
