/*
 * Holds two program-wide objects, each built on first call and shared by reference.
 */
#include "config/pad_raw.h"

namespace vl {

std::vector<PadRaw>& pad_all() {
    static std::vector<PadRaw> devices;
    return devices;
}

PadScript& pad_script() {
    static PadScript script;
    return script;
}

}  // namespace vl
