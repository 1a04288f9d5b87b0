/* A tiny DLL built by the Windows cross compiler: its .data holds a marked table of absolute pointers, so that
   the module image loader can be checked against a real linker's relocation table. */
#include <stdint.h>

static const char target[] = "vorlyn relocation probe: first, second, third";
static const float numbers[4] = {1.5f, -2.25f, 1024.0f, 0.001f};

struct Probe {
    uint64_t head;
    const char* texts[3];
    const float* number;
    const struct Probe* self;
    uint64_t tail;
};

__declspec(dllexport) struct Probe vl_probe = {
    0x31424F5250564C56ull, /* "VLPRPROB1" marker, read as little-endian */
    {target, target + 25, target + 32},
    numbers + 2,
    &vl_probe,
    0x32424F5250564C56ull,
};
