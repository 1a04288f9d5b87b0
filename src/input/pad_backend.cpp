/*
 * Reads controllers through SDL by polling and drives their rumble and wheel forces. The first
 * poll, or attaching the virtual controller, starts SDL; each poll then closes devices that have
 * gone, opens new ones and appends one snapshot per open device. Rumble and force calls look
 * devices up by SDL instance id in the list the poll maintains, so they reach only devices a poll
 * has opened. Force feedback is opened on the first force sent to a device and is released when
 * that device closes.
 */
#include "input/pad_backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "input/pad_poll.h"

namespace vl {

namespace {

// One open device. With a gamepad set, the joystick pointer is borrowed from it and must not be
// closed separately.
struct Dev {
    uint32_t id = 0;
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* gamepad = nullptr;  // null when opened as a plain joystick
    PadRaw info;                            // the fixed part of the snapshot
};

struct Haptic {
    uint32_t id = 0;
    SDL_Haptic* handle = nullptr;  // null when opening failed: not tried again while the device stays
    // Effect ids from SDL; -1 means the effect was not created, so it is neither updated nor
    // destroyed.
    int constant = -1, damper = -1;
    bool constant_running = false, damper_running = false;
    float last_force = 2.0f, last_damper = 2.0f;  // out of range: the next value is always sent
    bool opened = false, has_constant = false, has_damper = false;
    bool cartesian = false;  // the constant force takes a Cartesian direction on this device
    std::string note;
};

// State 2 is final: start() runs only in state 0, so a failed start is reported once and not
// repeated on each poll.
int g_state = 0;  // 0 not started, 1 running, 2 failed
std::vector<Dev> g_open;
std::vector<Haptic> g_haptic;
PadUpkeep g_upkeep;

// The pointer leads into g_open and is good only until a device is added or erased there.
Dev* find_dev(uint32_t id) {
    for (Dev& d : g_open)
        if (d.id == id) return &d;
    return nullptr;
}

Haptic* find_haptic(uint32_t id) {
    for (Haptic& h : g_haptic)
        if (h.id == id) return &h;
    return nullptr;
}

// A level 0..1 as a motor or coefficient value; what is not a number drives nothing.
Uint16 level16(float v, float full) {
    // std::clamp lets a NaN through, and rounding that to an integer has no defined value. For
    // finite input, 0.5 with full 65535 gives 32767.5, rounded to 32768.
    if (!std::isfinite(v)) return 0;
    return static_cast<Uint16>(std::lround(std::clamp(v, 0.0f, 1.0f) * full));
}

// The two halves of the 16-bit range differ by one, so each has its own divisor: -32768 gives
// exactly -1 and 32767 exactly 1.
float axis_value(Sint16 v) { return v < 0 ? static_cast<float>(v) / 32768.0f : static_cast<float>(v) / 32767.0f; }

void start() {
    // The hints come before the subsystem starts, so they already hold when it does. This one
    // keeps SDL from taking over the interrupt and terminate signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Controllers keep reporting while the window does not have the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL's event pump no longer updates the joysticks; the SDL_JoystickUpdate call in
    // pad_backend_poll does it.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "vorlyn: controllers: SDL could not start (%s): no controller\n", SDL_GetError());
        g_state = 2;
        return;
    }
    // Devices are read by polling only.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    // A failure here costs only the wheel forces; the state still becomes running and controllers
    // are read as usual.
    if (SDL_WasInit(SDL_INIT_HAPTIC) == 0 && SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0)
        std::fprintf(stderr, "vorlyn: controllers: SDL's force feedback could not start (%s): no wheel forces\n",
                     SDL_GetError());
    g_state = 1;
    SDL_version v;
    SDL_GetVersion(&v);
    std::fprintf(stderr, "vorlyn: controllers: SDL %d.%d.%d\n", v.major, v.minor, v.patch);
}

void stop_rumble(SDL_Joystick* js) {
    SDL_JoystickRumble(js, 0, 0, 0);
    if (SDL_JoystickHasRumbleTriggers(js)) SDL_JoystickRumbleTriggers(js, 0, 0, 0);
}

// Effects are stopped and destroyed before their handle is closed. Records whose opening failed
// hold no handle and are only erased.
void close_haptics(uint32_t id) {
    for (Haptic& h : g_haptic) {
        if (h.id != id || !h.handle) continue;
        SDL_HapticStopAll(h.handle);
        if (h.constant >= 0) SDL_HapticDestroyEffect(h.handle, h.constant);
        if (h.damper >= 0) SDL_HapticDestroyEffect(h.handle, h.damper);
        SDL_HapticClose(h.handle);
    }
    // A reconnected wheel opens its haptics again.
    std::erase_if(g_haptic, [&](const Haptic& h) { return h.id == id; });
}

// The haptic handle was opened from this joystick, so it has to be closed first.
void close_dev(Dev& d) {
    std::fprintf(stderr, "vorlyn: controller closed: %s\n", d.info.name.c_str());
    close_haptics(d.id);
    SDL_JoystickRumble(d.joystick, 0, 0, 0);
    // Closing the game controller also releases the joystick it opened, so exactly one of the two
    // close calls is made.
    if (d.gamepad) SDL_GameControllerClose(d.gamepad);
    else SDL_JoystickClose(d.joystick);
}

// An unlisted type gives an empty family, which leaves the choice in the menu code to the device's
// name.
const char* family_of(SDL_GameControllerType t) {
    switch (t) {
        case SDL_CONTROLLER_TYPE_XBOX360:
        case SDL_CONTROLLER_TYPE_XBOXONE: return "xbox";
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5: return "playstation";
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return "switch";
        default: return "";
    }
}

// The index is a place in SDL's current device list and may change with the next update; the id
// stays with the device while it is connected, so only the id is stored.
void open_dev(int index, uint32_t id, double now) {
    PadRaw info;
    info.id = id;
    const SDL_JoystickType type = SDL_JoystickGetDeviceType(index);
    SDL_GameController* gc = nullptr;
    SDL_Joystick* js = nullptr;
    if (SDL_IsGameController(index)) {
        gc = SDL_GameControllerOpen(index);
        if (gc) js = SDL_GameControllerGetJoystick(gc);
        // A game controller without a joystick is given up here, so that the plain joystick
        // opening below can still be tried.
        if (gc && !js) {
            SDL_GameControllerClose(gc);
            gc = nullptr;
        }
    }
    if (!js) js = SDL_JoystickOpen(index);
    if (!js) {
        const int tries = g_upkeep.open_failed(id, now);
        // Reports the first failure and then every fifteenth (tries 1, 15, 30), so a device that
        // stays unavailable does not flood the log.
        if (tries == 1 || tries % 15 == 0)
            std::fprintf(stderr, "vorlyn: controller %u could not be opened (try %d, tried again): %s\n", id, tries,
                         SDL_GetError());
        return;
    }
    g_upkeep.opened(id);
    info.connected = true;
    info.gamepad = gc != nullptr;
    info.wheel = type == SDL_JOYSTICK_TYPE_WHEEL;
    const char* name = gc ? SDL_GameControllerName(gc) : SDL_JoystickName(js);
    // SDL may return no name; the replacement keeps the name from being empty.
    info.name = name && *name ? name : "controller";
    const Uint16 vendor = SDL_JoystickGetVendor(js), product = SDL_JoystickGetProduct(js);
    char text[64];
    // When both numbers are 0 the field stays empty. Otherwise each is padded to four hex digits:
    // 0x12 and 0xab become "0012:00ab".
    if (vendor || product) {
        std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
        info.vid_pid = text;
    }
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(js), text, sizeof text);
    info.guid = text;
    // A GUID made only of zeros is stored as empty, which the log line shows as "?".
    if (info.guid.find_first_not_of('0') == std::string::npos) info.guid.clear();
    if (gc) info.family = family_of(SDL_GameControllerGetType(gc));
    // read_dev loops up to these counts, so they are limited to the sizes of the snapshot arrays;
    // a negative error answer from SDL becomes 0.
    info.axis_count = std::clamp(SDL_JoystickNumAxes(js), 0, kPadRawAxes);
    info.button_count = std::clamp(SDL_JoystickNumButtons(js), 0, kPadRawButtons);
    info.hat_count = std::clamp(SDL_JoystickNumHats(js), 0, kPadRawHats);
    std::fprintf(stderr, "vorlyn: controller opened: %s [%s] %s%s, %d axes, %d buttons, %d hats (GUID %s)\n",
                 info.name.c_str(), info.vid_pid.empty() ? "?" : info.vid_pid.c_str(),
                 gc ? "gamepad layout" : "joystick", info.wheel ? ", SDL: a racing wheel" : "", info.axis_count,
                 info.button_count, info.hat_count, info.guid.empty() ? "?" : info.guid.c_str());
    g_open.push_back(Dev{id, js, gc, std::move(info)});
}

// Expects `out` to start as a copy of d.info, since the loops use the counts in it. The raw inputs
// are read for every device, the standard layout only for one opened as a gamepad.
void read_dev(const Dev& d, PadRaw& out) {
    for (int i = 0; i < out.axis_count; ++i) out.axes[i] = axis_value(SDL_JoystickGetAxis(d.joystick, i));
    for (int i = 0; i < out.button_count; ++i) out.buttons[i] = SDL_JoystickGetButton(d.joystick, i) ? 1 : 0;
    // The low four bits are the directions up 1, right 2, down 4 and left 8, so up and right
    // together read 3.
    for (int i = 0; i < out.hat_count; ++i) out.hats[i] = SDL_JoystickGetHat(d.joystick, i) & 0x0F;
    if (!d.gamepad) return;
    for (int i = 0; i < kPadLayoutAxes; ++i)
        out.pad_axes[i] = axis_value(SDL_GameControllerGetAxis(d.gamepad, static_cast<SDL_GameControllerAxis>(i)));
    // SDL's y grows downwards, but pad_menu_bits takes a positive y as up: a stick pushed fully up
    // reads -1 and becomes 1.
    out.pad_axes[1] = -out.pad_axes[1];  // up positive
    out.pad_axes[3] = -out.pad_axes[3];
    // Axes 4 and 5 are the triggers, which run from 0 to 1 and not to both sides.
    out.pad_axes[4] = std::clamp(out.pad_axes[4], 0.0f, 1.0f);
    out.pad_axes[5] = std::clamp(out.pad_axes[5], 0.0f, 1.0f);
    // a, b, x, y, lb, rb, back, start, l3, r3, up, down, left, right
    static constexpr SDL_GameControllerButton kButtons[kPadLayoutButtons] = {
        SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,           SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,       SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_DPAD_UP,     SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
    for (int i = 0; i < kPadLayoutButtons; ++i)
        out.pad_buttons[i] = SDL_GameControllerGetButton(d.gamepad, kButtons[i]) ? 1 : 0;
}

// Assigning a fresh value clears the direction numbers left over from an earlier use. The
// Cartesian form points along the first axis.
void set_direction(SDL_HapticDirection& dir, bool cartesian) {
    dir = SDL_HapticDirection{};
    if (cartesian) {
        dir.type = SDL_HAPTIC_CARTESIAN;
        dir.dir[0] = 1;
    } else {
        dir.type = SDL_HAPTIC_STEERING_AXIS;
    }
}

SDL_HapticEffect constant_effect(float level, bool cartesian) {
    // The effect is a union, so it is zeroed as a whole and then only the member matching the type
    // is filled in.
    SDL_HapticEffect e{};
    e.type = SDL_HAPTIC_CONSTANT;
    set_direction(e.constant.direction, cartesian);
    // The effect plays until it is stopped, so a new force only needs an update and not another
    // start.
    e.constant.length = SDL_HAPTIC_INFINITY;
    // The device pushes against the sign the game gives.
    e.constant.level = static_cast<Sint16>(std::lround(level * -32767.0f));
    return e;
}

SDL_HapticEffect damper_effect(float coefficient) {
    SDL_HapticEffect e{};
    e.type = SDL_HAPTIC_DAMPER;
    set_direction(e.condition.direction, false);
    e.condition.length = SDL_HAPTIC_INFINITY;
    // Full saturation on both sides leaves the coefficient alone to set the strength of the
    // resistance.
    e.condition.right_sat[0] = e.condition.left_sat[0] = 0xFFFF;
    // Both directions get the same coefficient, so the wheel resists equally either way; 0.25
    // becomes 8192.
    const auto c = static_cast<Sint16>(std::lround(coefficient * 32767.0f));
    e.condition.right_coeff[0] = e.condition.left_coeff[0] = c;
    return e;
}

void open_haptic(Haptic& h, const Dev& d) {
    // The checks run in order and the first that fails leaves its reason in the note. The handle
    // is assigned inside the last condition, so it stays null in all three cases.
    if (SDL_WasInit(SDL_INIT_HAPTIC) == 0) h.note = "SDL's force feedback is not running";
    else if (SDL_JoystickIsHaptic(d.joystick) != SDL_TRUE) h.note = "no force feedback";
    else if (!(h.handle = SDL_HapticOpenFromJoystick(d.joystick)))
        h.note = std::string("force feedback could not be opened: ") + SDL_GetError();
    if (!h.handle) {
        std::fprintf(stderr, "vorlyn: %s: %s (no wheel forces)\n", d.info.name.c_str(), h.note.c_str());
        return;
    }
    h.opened = true;
    const unsigned features = SDL_HapticQuery(h.handle);
    // The device's own centring spring would add to the forces sent from here, so it is switched
    // off where the device allows it.
    const bool autocentre_off = (features & SDL_HAPTIC_AUTOCENTER) && SDL_HapticSetAutocenter(h.handle, 0) == 0;
    if (features & SDL_HAPTIC_GAIN) SDL_HapticSetGain(h.handle, 100);
    if (features & SDL_HAPTIC_CONSTANT) {
        // The effect is created at level 0, so opening the device does not move the wheel. If the
        // steering-axis direction is refused, the Cartesian one is tried, and the flag records
        // which form later updates must use.
        SDL_HapticEffect e = constant_effect(0, false);
        h.constant = SDL_HapticNewEffect(h.handle, &e);
        if (h.constant < 0) {
            e = constant_effect(0, true);
            h.constant = SDL_HapticNewEffect(h.handle, &e);
            h.cartesian = h.constant >= 0;
        }
    }
    if (features & SDL_HAPTIC_DAMPER) {
        SDL_HapticEffect e = damper_effect(0);
        h.damper = SDL_HapticNewEffect(h.handle, &e);
    }
    h.has_constant = h.constant >= 0;
    h.has_damper = h.damper >= 0;
    // Without a constant force pad_backend_wheel_force answers false before it reaches the damper,
    // so a damper alone is not used.
    if (!h.has_constant) h.note = "no constant force effect";
    const char* name = SDL_HapticName(SDL_HapticIndex(h.handle));
    std::fprintf(stderr, "vorlyn: %s: force feedback (%s): constant force %s, damper %s, autocentre %s, %d axes\n",
                 d.info.name.c_str(), name ? name : "?", h.has_constant ? "yes" : "no", h.has_damper ? "yes" : "no",
                 autocentre_off ? "off" : "-", SDL_HapticNumAxes(h.handle));
}

}  // namespace

// Appends to `out` without clearing it, and adds nothing when SDL could not start.
void pad_backend_poll(std::vector<PadRaw>& out) {
    if (g_state == 0) start();
    if (g_state != 1) return;
    const double now = pad_clock_now();
    // Has to come before the reads below: automatic updates are off, so without it device values
    // and the device list would not change.
    SDL_JoystickUpdate();
    // Only the device events: the window's events share SDL's queue.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    std::vector<std::pair<int, uint32_t>> listed;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // A negative id is SDL's error answer. The index is kept beside the id because opening
        // takes an index, while everything else goes by id.
        if (id >= 0) listed.emplace_back(i, static_cast<uint32_t>(id));
    }
    std::vector<uint32_t> ids;
    for (const auto& l : listed) ids.push_back(l.second);

    // Gone devices are closed before new ones are opened. One that is still listed but no longer
    // attached is closed too.
    for (auto it = g_open.begin(); it != g_open.end();) {
        const bool present = std::find(ids.begin(), ids.end(), it->id) != ids.end();
        if (present && SDL_JoystickGetAttached(it->joystick)) {
            ++it;
            continue;
        }
        close_dev(*it);
        it = g_open.erase(it);
    }
    g_upkeep.listed(ids);
    // Devices already open are passed over, and after a failed opening the upkeep decides when the
    // next try may come.
    for (const auto& [index, id] : listed)
        if (!find_dev(id) && g_upkeep.may_open(id, now)) open_dev(index, id, now);

    // Snapshots follow SDL's listing order and not the order of opening; a listed device that is
    // not open yet gets none.
    for (uint32_t id : ids) {
        const Dev* d = find_dev(id);
        if (!d) continue;
        // The fixed part is copied first, and the current values are then read straight into the
        // stored element.
        out.push_back(d->info);
        read_dev(*d, out.back());
    }
}

namespace {

// The layout order of the snapshot's pad buttons as SDL's buttons; with every standard button in the
// virtual controller's mask, SDL numbers its joystick buttons in SDL's own button order.
constexpr SDL_GameControllerButton kLayoutButtons[kPadLayoutButtons] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,           SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,       SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_DPAD_UP,     SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT};

// A handle of its own, apart from the one a poll opens when it finds the virtual controller in the
// device list.
SDL_Joystick* g_virtual = nullptr;

Sint16 axis16(float v) { return static_cast<Sint16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

}  // namespace

// Calling it again is harmless: an attached controller is kept and the answer is true. It may also
// come before the first poll, since it starts SDL itself.
bool pad_backend_attach_virtual() {
    if (g_virtual) return true;
    if (g_state == 0) start();
    if (g_state != 1) return false;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Sets one bit for each button below the maximum; with four buttons it would be (1 << 4) - 1 =
    // 15.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "vorlyn virtual controller";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    // The setters need an open joystick and not an index. A failed attach and a failed opening
    // both leave the pointer null and share the message below.
    if (index >= 0) g_virtual = SDL_JoystickOpen(index);
    if (!g_virtual) {
        std::fprintf(stderr, "vorlyn: controllers: no virtual controller (%s)\n", SDL_GetError());
        return false;
    }
    std::fprintf(stderr, "vorlyn: controllers: a virtual controller is attached\n");
    return true;
}

// Takes an index in the snapshot's layout order, for example 7 for start, and ignores one out of
// range. SDL applies the new state at its next joystick update, so the next poll shows it.
void pad_backend_virtual_button(int layout_button, bool down) {
    if (!g_virtual || layout_button < 0 || layout_button >= kPadLayoutButtons) return;
    SDL_JoystickSetVirtualButton(g_virtual, kLayoutButtons[layout_button], down ? SDL_PRESSED : SDL_RELEASED);
}

void pad_backend_virtual_stick(float x, float y) {
    if (!g_virtual) return;
    // The script's stick is the right one, as over a polled device (SDL's y grows downwards).
    SDL_JoystickSetVirtualAxis(g_virtual, SDL_CONTROLLER_AXIS_RIGHTX, axis16(x));
    // read_dev turns the sign back: a script's y of 1 is sent as -32767 and arrives in the
    // snapshot as nearly 1.
    SDL_JoystickSetVirtualAxis(g_virtual, SDL_CONTROLLER_AXIS_RIGHTY, axis16(-y));
}

// The answer is false when the device is not open or has no constant force. An id no poll has
// opened leaves no record, so a later call can still succeed.
bool pad_backend_wheel_force(unsigned id, const PadWheelForce& f) {
    if (g_state != 1) return false;
    Haptic* h = find_haptic(id);
    if (h && !h->handle) return false;
    if (!h) {
        const Dev* d = find_dev(id);
        if (!d) return false;
        // The record is stored before the opening is tried, so a failure is remembered and later
        // calls return early. Growing the vector can move the records, so a Haptic pointer taken
        // earlier must not be used after this.
        g_haptic.push_back(Haptic{});
        h = &g_haptic.back();
        h->id = id;
        open_haptic(*h, *d);
        if (!h->handle) return false;
    }
    if (!h->has_constant) return false;

    const float force = std::isfinite(f.force) ? std::clamp(f.force, -1.0f, 1.0f) : 0.0f;
    // Tiny changes are not sent to the device: from 0.5 to 0.5001 is less than 1/4096, about
    // 0.00024. An effect that is not running gets past this test, so its start is tried again on
    // each call.
    if (std::fabs(force - h->last_force) >= 1.0f / 4096 || !h->constant_running) {
        SDL_HapticEffect e = constant_effect(force, h->cartesian);
        // A device may accept the steering-axis direction when the effect is created and refuse it
        // on an update; the Cartesian form is then tried and kept if it works.
        if (SDL_HapticUpdateEffect(h->handle, h->constant, &e) != 0 && !h->cartesian) {
            e = constant_effect(force, true);
            if (SDL_HapticUpdateEffect(h->handle, h->constant, &e) == 0) h->cartesian = true;
        }
        h->last_force = force;
        if (!h->constant_running) h->constant_running = SDL_HapticRunEffect(h->handle, h->constant, 1) == 0;
    }
    if (!h->has_damper) return true;

    const float damper = std::isfinite(f.damper) ? std::clamp(f.damper, 0.0f, 1.0f) : 0.0f;
    // A nearly unchanged damper is skipped if it is running or the value is 0. A nonzero one whose
    // start failed goes on, so that the start is tried again.
    if (std::fabs(damper - h->last_damper) < 1.0f / 256 && (damper == 0 || h->damper_running)) return true;
    SDL_HapticEffect e = damper_effect(damper);
    SDL_HapticUpdateEffect(h->handle, h->damper, &e);
    h->last_damper = damper;
    if (!h->damper_running) h->damper_running = SDL_HapticRunEffect(h->handle, h->damper, 1) == 0;
    return true;
}

void pad_backend_wheel_stop() {
    for (Haptic& h : g_haptic) {
        if (!h.handle || !(h.constant_running || h.damper_running)) continue;
        SDL_HapticStopAll(h.handle);
        h.constant_running = h.damper_running = false;
        // Back to the out-of-range value, so the next force is sent even if it equals the last
        // one. Handles and effects are kept, and only the running flags make the next call start
        // them again.
        h.last_force = h.last_damper = 2.0f;
    }
}

bool pad_backend_rumble(unsigned id, float low, float high, float left_trigger, float right_trigger, int ms) {
    if (g_state != 1) return false;
    const Dev* d = find_dev(id);
    if (!d) return false;
    // A negative duration becomes 0; converted directly to unsigned it would turn into a very long
    // one.
    const Uint32 length = static_cast<Uint32>(std::max(ms, 0));
    bool ok = SDL_JoystickRumble(d->joystick, level16(low, 65535), level16(high, 65535), length) == 0;
    if (SDL_JoystickHasRumbleTriggers(d->joystick)) {
        const bool triggers = SDL_JoystickRumbleTriggers(d->joystick, level16(left_trigger, 65535),
                                                         level16(right_trigger, 65535), length) == 0;
        // Success of either pair of motors is enough for a true answer.
        ok = ok || triggers;
    }
    return ok;
}

void pad_backend_rumble_stop() {
    // Wheel forces are not touched here; pad_backend_wheel_stop ends those.
    for (const Dev& d : g_open) stop_rumble(d.joystick);
}

PadHapticInfo pad_backend_haptic_info(unsigned id) {
    PadHapticInfo info;
    // The record exists only after a first wheel force, so until then the force fields keep their
    // initial values. The rumble fields below need only an open device.
    if (const Haptic* h = find_haptic(id)) {
        info.opened = h->opened;
        info.constant = h->has_constant;
        info.damper = h->has_damper;
        info.note = h->note;
    }
    if (const Dev* d = find_dev(id)) {
        info.rumble = SDL_JoystickHasRumble(d->joystick) == SDL_TRUE;
        info.trigger_rumble = SDL_JoystickHasRumbleTriggers(d->joystick) == SDL_TRUE;
    }
    return info;
}

}  // namespace vl
