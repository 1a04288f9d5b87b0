// The visual model number of a car model, read from its car data file ("VisualModelID = n").
#pragma once

#include <string>

namespace vl {

// The number of the model key ("PLC_..."), -1 when its car data file is missing or names none.
// Cached for the run, misses included; any thread.
int car_visual_model_id(const std::string& model);

}  // namespace vl
