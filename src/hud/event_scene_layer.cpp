#include "hud/event_scene_layer.h"

#include <algorithm>

#include "drive/replay_camera.h"

namespace vl {

bool EventSceneLayer::init(const std::string& scene_folder, const std::string&) {
    folder = scene_folder;
    active = false;
    return false;
}

void EventSceneLayer::update(double scene_time) { time = scene_time; }

bool event_scene_span(const std::string& folder, int& first, int& last) {
    const std::vector<CameraShot> shots = load_camera_shots(folder + "/CamData.EES");
    if (shots.empty()) return false;
    int lo = shots.front().start, hi = shots.front().start + shots.front().frames;
    for (const CameraShot& s : shots) {
        lo = std::min(lo, s.start);
        hi = std::max(hi, s.start + s.frames);
    }
    first = lo;
    last = hi;
    return true;
}

std::string cutin_car_name(const std::string& model_key) { return model_key; }

}  // namespace vl
