// libFuzzer target: NUD models (blobs, records, materials, geometry and bone decoding, the check).
#include <cstdio>
#include <cstdlib>

#include "fuzz/container_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = vl::test::walk_nud(std::span<const uint8_t>(data, size));
    if (!broken.empty()) {
        std::fprintf(stderr, "nud: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
