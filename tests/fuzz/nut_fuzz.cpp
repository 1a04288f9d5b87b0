// libFuzzer target: NUT texture containers (headers, level sizes, texture data views).
#include <cstdio>
#include <cstdlib>

#include "fuzz/container_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = vl::test::walk_nut(std::vector<uint8_t>(data, data + size));
    if (!broken.empty()) {
        std::fprintf(stderr, "nut: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
