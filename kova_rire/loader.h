// Loads the game's Windows x86-64 logic module into this process: lays its file out at its preferred
// address (relocating when it lands elsewhere), binds its imports to the host runtime, disables its stack
// probe, makes its code executable, runs its initialisers and entry routine, and finds the 33 exports of
// the race interface. Every offset, size and count read from the file is checked against the file or the
// image before use, so a damaged module gives a message instead of corrupting memory.
#pragma once

#include <cstdint>
#include <string>

#include "ms_abi.h"

namespace vl::kova {

// Constants of the one module build that the program serves (RVAs into the image).
constexpr uint32_t kProbeRva = 0x57280;  // first byte of the stack probe: 0x48, made a return
constexpr uint32_t kCodeBytes = 0x58000;  // headers and code, made read + execute
constexpr uint32_t kStatusInitRvas[2] = {0x58298, 0x582A0};
constexpr uint32_t kInitRvas[7] = {0x58258, 0x58260, 0x58268, 0x58270, 0x58278, 0x58280, 0x58288};
constexpr uint32_t kEntryRva = 0x56FAC;

constexpr int kExportCount = 33;
// The decorated names of the race interface, in lookup order.
extern const char* const kExportNames[kExportCount];

struct Vec3 {
    float x, y, z;
};

// The bound exports (Microsoft x64 convention; bool results are one byte).
struct Exports {
    KOVA_MSABI void (*Init)(const void* config);
    KOVA_MSABI void (*Exec)(const void* input);
    KOVA_MSABI void (*End)();
    KOVA_MSABI void (*EndWithFiles)(void* sampling, int* sampling_len, void* run, int* run_len, void* habit,
                                    int* habit_len);
    KOVA_MSABI void (*GetPlayState)(void* out);
    KOVA_MSABI bool (*Get2DInfoMeter)(void* out);
    KOVA_MSABI bool (*Get2DInfoRace)(void* out);
    KOVA_MSABI bool (*GetInfoMyCarDisp)(void* disp, void* effect);
    KOVA_MSABI bool (*GetInfoCarCamera)(void* out);
    KOVA_MSABI bool (*GetSEInfoMyCar)(void* out);
    KOVA_MSABI bool (*GetInfoRivalCarDisp)(int index, void* disp, void* effect);
    KOVA_MSABI bool (*GetInfoOtherCarDisp)(int index, void* disp, void* effect);
    KOVA_MSABI bool (*GetPlayResult)(void* out);
    KOVA_MSABI bool (*GetPlayLog)(void* out);
    KOVA_MSABI bool (*GetReactiveParam)(void* out);
    KOVA_MSABI bool (*GetInfoMyCarPlace)(void* out);
    KOVA_MSABI bool (*Get2DInfoSign)(void* out);
    KOVA_MSABI bool (*Get2DInfoJctSelect)(void* out);
    KOVA_MSABI bool (*Get2DInfoTimeAttack)(void* out);
    KOVA_MSABI bool (*GetInfoJctBlockDisp)(void* out);
    KOVA_MSABI bool (*Get2DInfoCutIn)(void* out);
    KOVA_MSABI bool (*GetInfoMirrorCamera)(void* out);
    KOVA_MSABI bool (*Get2DInfoStory)(void* out);
    KOVA_MSABI bool (*GetInfoLine)(Vec3* a, Vec3* b, float ahead);
    KOVA_MSABI bool (*GetSEListener)(void* out);
    KOVA_MSABI bool (*GetSEInfoRivalCar)(int index, void* out);
    KOVA_MSABI bool (*GetSEInfoOtherCar)(int index, void* out);
    KOVA_MSABI bool (*Get2DInfoTarget)(void* out);
    KOVA_MSABI bool (*Get2DInfoPhantom)(void* out);
    KOVA_MSABI bool (*Get2DInfoBattle)(void* out);
    KOVA_MSABI bool (*GetInfoJctDecideLine)(Vec3* a, Vec3* b, Vec3* c);
    KOVA_MSABI bool (*GetInfoGoalLine)(Vec3* a, Vec3* b);
    KOVA_MSABI bool (*GetInfoSplitLine)(Vec3* a, Vec3* b);
};
static_assert(sizeof(Exports) == kExportCount * sizeof(void*));

// One mapped module image.
struct Module {
    uint8_t* base = nullptr;
    uint64_t size = 0;
    uint64_t preferred = 0;  // ImageBase
};

extern uint8_t* kova_pe_base;  // the image, once mapped
extern uint8_t* g_base;        // the image, once initialised
extern Exports E;              // the exports that main binds

// Loads and initialises the module file at `path` and binds its exports into `exports`. On failure `error`
// holds the line to print (without its line feed) and the caller exits with 1; the image is unmapped
// unless module code has already run.
bool load_module(const char* path, Module& module, Exports& exports, std::string& error);
// Unmaps an image (for tests: the program keeps its module to the end).
void unload_module(Module& module);
// The address of a named export of a loaded image, or null.
void* find_export(const Module& module, const char* name);

}  // namespace vl::kova
