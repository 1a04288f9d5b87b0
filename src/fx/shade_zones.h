// The stage's shade, clip and tunnel zones. Only the type so far: reading a stage's zones comes with the
// rest of the effects subsystem, and until then a stage has none.
#pragma once

#include <string>

namespace vl {

class ShadeZones {
public:
    std::string stage;  // the stage the zones were read for; empty while none are
};

}  // namespace vl
