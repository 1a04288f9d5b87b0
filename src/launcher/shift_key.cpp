#include "base/switches.h"
#include "launcher/shift_key.h"

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace vl {

bool launcher_shift_held() {
    // Program tests hold Shift through VL_LAUNCHER_SHIFT ("1" held, anything else not): the keyboard of
    // the machine that runs them is not theirs to press.
    if (switch_set("VL_LAUNCHER_SHIFT")) return switch_starts_with("VL_LAUNCHER_SHIFT", '1');
    // Before any window exists the only view of the keyboard is the display server's own: X11's keymap,
    // opened through the library loaded at run time so that a machine without X runs as before.
    const char* display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name) return false;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!x11) return false;
    using Open = void* (*)(const char*);
    using QueryKeymap = int (*)(void*, char*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    const auto query = reinterpret_cast<QueryKeymap>(dlsym(x11, "XQueryKeymap"));
    const auto keycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
    const auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    bool held = false;
    if (void* display = open && query && keycode && close ? open(display_name) : nullptr) {
        char keys[32] = {};
        query(display, keys);
        for (unsigned long shift : {0xFFE1ul, 0xFFE2ul}) {  // Shift_L, Shift_R
            const unsigned char code = keycode(display, shift);
            if (code && (keys[code / 8] & (1 << (code % 8)))) held = true;
        }
        close(display);
    }
    dlclose(x11);
    return held;
}

}  // namespace vl
