/*
 * Hands out one shared settings object, built on the first call.
 */
#include "input/ffb_options.h"

namespace vl {

FfbOptions& ffb_options() {
    static FfbOptions options;
    return options;
}

}  // namespace vl
