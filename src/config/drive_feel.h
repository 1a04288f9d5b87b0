// Drive feel: turns held keys (and a stick or wheel position) into analogue steering and pedal values, once
// per logic step, ramped like a hand on a wheel. The tuning is the [input] section of the configuration.
#pragma once

namespace vl {

struct AppConfig;

struct DriveFeel {
    float steer_rise = 0.25f;          // s from centre to full lock with a steering key held
    float steer_return = 1.0f / 6.0f;  // s from full lock back to centre
    float speed_from = 80;             // km/h up to which the keys give full lock
    float speed_to = 220;              // km/h from which the keys give speed_lock of full lock
    float speed_lock = 0.5f;           // fraction of full lock at and above speed_to; 1 = no limit
    float gas_rise = 0.1f;             // s from where the accelerator acts (0.2) to fully down
    float gas_return = 0;              // s from fully down to released
    float brake_rise = 0.1f;           // s from where the brake acts (0.26) to fully down
    float brake_return = 0;            // s from fully down to released
    float pad_outer = 0.95f;           // stick deflection that counts as full lock
    float pad_curve = 1.5f;            // stick response exponent (1 = linear)
    bool pad_speed = false;            // the keys' speed-dependent lock applies to the stick too
};

// The tuning in force.
DriveFeel& drive_feel();

// The ramp state of one race; all zero at its start.
struct DriveFeelState {
    float steer = 0;  // -1 (left) .. 1 (right)
    float gas = 0;    // 0..1
    float brake = 0;  // 0..1

    struct In {
        bool gas = false, brake = false, left = false, right = false;  // keys held
        float speed = 0;        // the car's speed, km/h
        bool stick_on = false;  // a controller is connected: its steering is used
        bool stick_raw = false; // the steering is a wheel's position, used unshaped
        float stick = 0;        // the controller's steering, nominally -1..1
    };

    // One logic step of 1/60 s.
    void step(const In& in, const DriveFeel& feel);
};

// The keys' lock factor at a speed in km/h.
float drive_feel_lock(const DriveFeel& feel, float speed);
// The shaped stick steering for a stick value.
float drive_feel_stick(const DriveFeel& feel, float x);

// Reads the [input] keys that are present into `feel`; out-of-range values are kept out with a warning.
void drive_feel_from_config(AppConfig& config, DriveFeel& feel);

}  // namespace vl
