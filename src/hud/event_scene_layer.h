// The story event-scene layer. Only its state so far: loading and playing event scenes come with the rest
// of the HUD subsystem, and until then no event scene is ever active.
#pragma once

namespace vl {

class EventSceneLayer {
public:
    bool active = false;          // an event scene is shown
    int filter_kind = 0;          // the post filter the scene asks for
    float filter_strength = 0;
    double time = 0;              // the scene time (frames) of the last update
};

}  // namespace vl
