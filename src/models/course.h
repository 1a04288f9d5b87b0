// The loaded course stage. So far only the switches the shell sets; stage loading, section streaming and
// drawing come with the rest of the model subsystem.
#pragma once

#include <string>

namespace vl {

class Course {
public:
    std::string stage;     // the loaded stage's folder name; empty while none is loaded
    bool use_clip = true;  // the stage's clip tables decide which items are shown (off with --no-clip)
};

}  // namespace vl
