// The story event-scene layer: the 2D layers drawn over an event scene. So far its state, its set-up and
// its clock; reading and drawing the scene's 2D layer movies come with the rest of the HUD subsystem, so
// until then a scene's set-up finds no layers and the 3D scene plays alone.
#pragma once

#include <functional>
#include <string>

namespace vl {

class EventSceneLayer {
public:
    // Called with the layer's name, a variable name and an integer whenever one of its scripts sets a value.
    std::function<void(const std::string& layer, const std::string& name, int value)> write_hook;
    bool active = false;          // an event scene is shown
    int filter_kind = 0;          // the post filter the scene asks for
    float filter_strength = 0;
    double time = -1.0;           // the scene time (frames) of the last update
    bool speed_set = false;       // the scene sets its own playback speed
    float speed = 1.0f;
    std::string folder;

    // Loads the scene folder's 2D layers for the cut-in car's display name; false when there are none or
    // they do not load (none can be read yet).
    bool init(const std::string& scene_folder, const std::string& cutin_name);
    // Steps the layers to the scene time.
    void update(double scene_time);
};

// The first and last camera frame of a scene folder's "/CamData.EES"; false when it cannot be read.
bool event_scene_span(const std::string& folder, int& first, int& last);
// The car's display name for the event-scene cut-ins (the model key until the cut-in texts are read).
std::string cutin_car_name(const std::string& model_key);

}  // namespace vl
