#include "launcher/launcher.h"

#include <mutex>

#include "launcher/heartbeat.h"

namespace vl {

namespace {

struct HeartbeatState {
    std::mutex mutex;
    std::string name;
    bool card = false;
};

HeartbeatState& heartbeat() {
    static HeartbeatState state;
    return state;
}

}  // namespace

bool Launcher::open(const std::string& config_file, const std::string& card_file) {
    config_path = config_file;
    card_path = card_file;
    shown = false;
    return false;
}

Launcher& launcher() {
    static Launcher instance;
    return instance;
}

void heartbeat_state(const std::string& name, bool card) {
    heartbeat_changed(name, card);
    HeartbeatState& h = heartbeat();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.name = name;
    h.card = card;
}

std::string heartbeat_state_name() {
    HeartbeatState& h = heartbeat();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.name;
}

bool heartbeat_state_card() {
    HeartbeatState& h = heartbeat();
    std::lock_guard<std::mutex> lock(h.mutex);
    return h.card;
}

}  // namespace vl
