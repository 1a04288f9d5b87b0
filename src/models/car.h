// A car on screen, built from a CarConfig. So far only its description: loading its model files, drawing,
// posing and paint come with the rest of the model subsystem.
#pragma once

#include "models/car_config.h"

namespace vl {

class Car {
public:
    CarConfig config;     // the configuration after the load's corrections
    bool loaded = false;  // draw items are present (never, until car loading exists)
};

}  // namespace vl
