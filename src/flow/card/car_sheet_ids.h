// The ids a car model's car data file gives the menus: its visual model ("VisualModelID = n") and its maker
// ("MakerID = n"). Each file is read once for the run, misses included; any thread.
#pragma once

#include <string>

namespace vl {

// The visual model number of the model key ("PLC_..."), -1 when its car data file is missing or names none.
int car_visual_model_id(const std::string& model);

// The maker id of the model key, -1 when its car data file is missing or has no "MakerID".
int car_maker(const std::string& model);

}  // namespace vl
