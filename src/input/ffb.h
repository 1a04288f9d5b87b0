// Force feedback: the cabinet's wheel motor command rebuilt from the race logic's trace records (a centring
// point, a spring, a viscosity and a torque), turned into a force and a damper for a racing wheel, and gamepad
// rumble modelled from the player car (hits, scrapes, road shake, gear changes, the rev limiter, wheel spin,
// locked wheels). Records come once per logic step; the devices are driven once per picture through an
// exchangeable backend. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "input/ffb_options.h"

namespace vl {

// What one logic frame's records gave.
struct FfbSignals {
    uint32_t frame = 0;  // of the last kind-21 record
    int32_t state = 0;   // the game state (kind 10)
    float center = 0, spring = 0.3f, visc = 0.5f, torque = 0;  // the cabinet's reactive parameters (kind 21)
    float steer = 0, gas = 0, brake = 0;                       // the step's input (kind 2)
    uint8_t wall[2] = {}, car[2] = {};                         // contacts of the player car (kind 3)
    float speed = 0;   // times 0.0036 gives km/h
    float impact = 0;  // contact strength 0..1
    float slip = 0;    // tyre slip; negative under wheel spin
    float shake = 0;   // road shake 0..1
    float vy = 0;      // logged only
    bool valid = false;  // speed, shake and vy were numbers
    float tacho = 0;     // rev counter 0..1 (kind 11)
    int32_t gear = 0;
    bool sound_events[2] = {};  // the car's gear sounds (kind 16), held until the next kind-21 record
};

// The cabinet's motor command.
struct FfbMotor {
    int32_t center = 511;  // 0..1023
    int32_t spring = 0;    // 0..127
    int32_t visc = 0;      // 0..127
    int32_t torque = 0;    // -128..127
    float gain = 0;        // 0..1
};

struct FfbRumble {
    float low = 0, high = 0, left_trigger = 0, right_trigger = 0;  // 0..1
};

// The force gain and its one-second fade when a race starts or ends.
struct FfbCabinet {
    float gain = 0;
    float from = 0;     // the gain when the fade began
    int32_t step = 60;  // 0..60
    bool on = false;    // the target is full gain
    bool fading = false;

    void enable(bool on);
    void reset();
    // One logic frame: the faded gain times `scale` and the command from the parameters (centre, spring,
    // viscosity, torque).
    FfbMotor frame(const float params[4], float scale);
};

// The spring pull towards the command's centre and the torque at a wheel position (0..1023, centre 511.5),
// -1..1.
float ffb_motor_force(const FfbMotor& m, float position, float spring_scale);

struct FfbRumbleModel {
    float hit = 0, knock = 0, last_shake = 0, peak_shake = 0;
    bool wall_was = false, car_was = false, started = false;
    int32_t last_gear = 0;

    FfbRumble frame(const FfbSignals& s);
};

// What force feedback last computed and sent.
struct FfbState {
    FfbSignals signals;  // taken at each kind-21 record
    FfbMotor motor;
    float force = 0;     // at the game's own steering, times the strength
    FfbRumble rumble;
    bool active = false;      // a wheel force or rumble was accepted since the last stop
    std::string stop_reason;  // given to the last stop
};

// The devices forces go to; the built-in one drives SDL's haptic and rumble.
class FfbBackend {
public:
    virtual ~FfbBackend() = default;
    // A constant force -1..1 and a damper 0..1 on a wheel.
    virtual bool wheel(uint32_t device, float force, float damper) = 0;
    virtual void wheel_stop() = 0;
    virtual bool rumble(uint32_t device, const FfbRumble& r, int duration_ms) = 0;
    virtual void rumble_stop() = 0;
};

// Every trace record of a live or replayed race, in stream order (`sub` is not read).
void ffb_record(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length);
// Once per displayed picture; `paused` while the pause menu is open.
void ffb_picture(double now_seconds, bool paused);
void ffb_focus(bool focused);
void ffb_shutdown();
// The force test of the settings panel: one way, the other way, then still; about a second.
void ffb_test(double now_seconds);
// Null restores the built-in backend.
void ffb_set_backend(FfbBackend* backend);
const FfbState& ffb_state();
// Everything back to its start values except the backend and the log.
void ffb_reset();
// Reads VL_FFB_LOG again at the next log line (a log file is closed).
void ffb_log_reset();

}  // namespace vl
