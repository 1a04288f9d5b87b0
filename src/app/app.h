// The application object: everything the shell, the frame loop and the race orchestration share.
#pragma once

#include <cstdint>

namespace vl {

class App {
public:
    int64_t pictures = 0;  // pictures shown so far (counted by the frame pacer); 0 while starting
};

extern App G;

}  // namespace vl
