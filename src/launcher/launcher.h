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
    bool shown = false;
    bool start_asked = false;
    bool quit_asked = false;
    std::string config_path;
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
