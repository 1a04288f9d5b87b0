#include "overlay/overlay.h"

#include <cstdio>

namespace vl {

void Overlay::notice(const std::string& text, double seconds) {
    std::fprintf(stderr, "vorlyn: %s\n", text.c_str());
    notices_.push_back({text, seconds});
}

Overlay& overlay() {
    static Overlay instance;
    return instance;
}

}  // namespace vl
