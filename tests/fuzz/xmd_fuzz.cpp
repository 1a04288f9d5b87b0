// libFuzzer target: XMD containers (entry tables, copies and inflation of the entries), their entries read
// as NUT files the way the texture loader reads them.
#include <cstdio>
#include <cstdlib>

#include "fuzz/container_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = vl::test::walk_xmd_of_nut(std::span<const uint8_t>(data, size));
    if (!broken.empty()) {
        std::fprintf(stderr, "xmd: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
