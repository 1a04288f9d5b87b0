#include "race/replay_player.h"

#include "platform/window.h"

namespace vl {

bool ReplayPlayer::parse_arg(const std::string&, const std::function<std::string()>&) { return false; }

void ReplayPlayer::event(const window::Event&) {}

void ReplayPlayer::unfocused() {}

void ReplayPlayer::advance_frames(int) {}

void ReplayPlayer::advance_scene(double step) {
    if (source.empty() || paused) return;
    scene_frame += step;
}

std::string ReplayPlayer::title() const { return source.empty() ? "vorlyn" : "vorlyn: " + source; }

int32_t ReplayPlayer::play_state(int64_t) const { return -1; }

}  // namespace vl
