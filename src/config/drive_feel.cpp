#include "config/drive_feel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/config.h"
#include "config/config_values.h"

namespace vl {

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kGasFloor = 0.2f;     // the logic reads the accelerator as released up to here
constexpr float kBrakeFloor = 0.26f;  // ... and the brake up to here
constexpr float kGasTravel = 0.013333335f;   // 0.8 of the travel in one step
constexpr float kBrakeTravel = 0.012333334f;  // 0.74 of the travel in one step
constexpr float kAtOnce = 1e9f;

// The share of a full movement made in one step when the whole movement takes `seconds`.
float per_step(float amount, float seconds) { return seconds > 0 ? amount / seconds : kAtOnce; }

float pedal(float cur, bool held, float floor, float travel, float rise, float ret) {
    if (held) return std::min(std::max(cur, floor) + per_step(travel, rise), 1.0f);
    const float g = cur - per_step(kStep, ret);
    return g < floor ? 0.0f : g;
}

float shaped(float a, float curve) { return curve == 1.0f ? a : std::pow(a, curve); }

struct Range {
    const char* key;
    float DriveFeel::*field;
    double min, max;
};

constexpr Range kRanges[] = {
    {"steer_rise", &DriveFeel::steer_rise, 0, 5},     {"steer_return", &DriveFeel::steer_return, 0, 5},
    {"speed_from", &DriveFeel::speed_from, 0, 500},   {"speed_to", &DriveFeel::speed_to, 0, 500},
    {"speed_lock", &DriveFeel::speed_lock, 0.05, 1},  {"gas_rise", &DriveFeel::gas_rise, 0, 5},
    {"gas_return", &DriveFeel::gas_return, 0, 5},     {"brake_rise", &DriveFeel::brake_rise, 0, 5},
    {"brake_return", &DriveFeel::brake_return, 0, 5}, {"pad_outer", &DriveFeel::pad_outer, 0.1, 1},
    {"pad_curve", &DriveFeel::pad_curve, 0.2, 5},
};

}  // namespace

DriveFeel& drive_feel() {
    static DriveFeel feel;
    return feel;
}

float drive_feel_lock(const DriveFeel& feel, float speed) {
    if (feel.speed_lock >= 1.0f || speed <= feel.speed_from) return 1.0f;
    if (feel.speed_to > speed && feel.speed_to > feel.speed_from)
        return 1.0f + (feel.speed_lock - 1.0f) * (speed - feel.speed_from) / (feel.speed_to - feel.speed_from);
    return feel.speed_lock;
}

float drive_feel_stick(const DriveFeel& feel, float x) {
    const float a = std::min(std::fabs(x) / std::max(feel.pad_outer, 0.05f), 1.0f);
    const float s = shaped(a, feel.pad_curve);
    return x < 0 ? -s : s;
}

void DriveFeelState::step(const In& in, const DriveFeel& feel) {
    gas = pedal(gas, in.gas, kGasFloor, kGasTravel, feel.gas_rise, feel.gas_return);
    brake = pedal(brake, in.brake, kBrakeFloor, kBrakeTravel, feel.brake_rise, feel.brake_return);

    const float dir = (in.right ? 1.0f : 0.0f) - (in.left ? 1.0f : 0.0f);
    const float target = dir * drive_feel_lock(feel, in.speed);
    const float rise = per_step(kStep, feel.steer_rise);
    const float ret = per_step(kStep, feel.steer_return);
    float cur = steer;
    if (cur * target >= 0) {
        const float allowed = std::fabs(target) >= std::fabs(cur) ? rise : ret;
        cur = cur < target ? std::min(cur + allowed, target) : std::max(cur - allowed, target);
    } else if (std::fabs(cur) > ret) {
        cur += cur > 0 ? -ret : ret;  // back towards the centre first
    } else {
        const float r = rise * (1.0f - std::fabs(cur) / ret);  // what is left of the step after the centre
        cur = std::clamp(target, -r, r);
    }
    steer = cur;

    if (!in.stick_on || dir != 0) return;  // a held steering key wins over the controller
    const float s = in.stick;
    if (s == 0) {
        if (in.stick_raw) steer = 0;
        return;  // a stick at rest lets the key ramp finish
    }
    if (in.stick_raw) {
        steer = std::clamp(s, -1.0f, 1.0f);
        return;
    }
    const float a = std::min(std::min(std::fabs(s), 1.0f) / std::max(feel.pad_outer, 0.05f), 1.0f);
    float v = shaped(a, feel.pad_curve);
    if (s < 0) v = -v;
    if (feel.pad_speed) v *= drive_feel_lock(feel, in.speed);
    steer = v;
}

void drive_feel_from_config(AppConfig& config, DriveFeel& feel) {
    for (const Range& r : kRanges) {
        if (!config.has("input", r.key)) continue;
        float& field = feel.*r.field;
        bool non_finite = false;
        const double v = config_number_checked(config, "input", r.key, field, non_finite);
        if (!non_finite && v >= r.min && v <= r.max) {
            field = static_cast<float>(v);
            continue;
        }
        char buf[96];
        std::snprintf(buf, sizeof buf, ": [input] %s must be %g..%g (kept %g)", r.key, r.min, r.max,
                      static_cast<double>(field));
        config.warnings.push_back(config.file + buf);
    }
    if (config.has("input", "pad_speed")) feel.pad_speed = config.flag("input", "pad_speed", feel.pad_speed);
    if (feel.speed_to < feel.speed_from) {
        config.warnings.push_back(config.file + ": [input] speed_to is below speed_from: speed_to = speed_from");
        feel.speed_to = feel.speed_from;
    }
}

}  // namespace vl
