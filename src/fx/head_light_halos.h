// Glow sprites over the head lights of racing and traffic cars, for the main and the rear-mirror camera.
// For now this holds the rear-mirror camera the halo effects share.
#pragma once

#include "models/vec.h"

namespace vl {

class HeadLightHalos {
public:
    // The rear-mirror camera of a step.
    struct Mirror {
        DMat4 view;  // world to camera
        Vec3 eye;
    };
};

}  // namespace vl
