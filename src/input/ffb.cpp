/*
 * Collects signals from the race's trace records, computes a motor command and a rumble from them
 * once per logic step, and sends these to the devices once per picture. ffb_record stores the
 * values of the various kinds until a kind-21 record closes the step and runs Ffb::frame, so a
 * step's other records must arrive before it. ffb_picture then reads the stored result, decides
 * whether output is allowed, and drives either a wheel or a gamepad through the backend.
 * Everything meets in the single Ffb object returned by F(), which has no locking.
 */
#include "base/output_files.h"
#include "base/switches.h"
#include "input/ffb.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "input/pad_backend.h"
#include "input/pad_map.h"
#include "input/pad_poll.h"

namespace vl {

namespace {

// Passes the calls on to the pad backend. The returned bool matters: a refused wheel force leads
// to the one-time message in send_wheel.
class SdlBackend final : public FfbBackend {
public:
    bool wheel(uint32_t device, float force, float damper) override {
        return pad_backend_wheel_force(device, PadWheelForce{force, damper});
    }
    void wheel_stop() override { pad_backend_wheel_stop(); }
    bool rumble(uint32_t device, const FfbRumble& r, int duration_ms) override {
        return pad_backend_rumble(device, r.low, r.high, r.left_trigger, r.right_trigger, duration_ms);
    }
    void rumble_stop() override { pad_backend_rumble_stop(); }
};

// The one force-feedback state; its fields start at the values ffb_reset restores.
struct Ffb {
    FfbBackend* backend = nullptr;  // null: the built-in one
    FfbCabinet cabinet;
    FfbRumbleModel model;
    FfbSignals signals;
    FfbState state;
    int records = 0;             // kind-21 records since the last picture
    double record_time = -1;     // the last picture that followed records
    bool focus = true;
    bool wheel_running = false;
    uint32_t wheel_id = 0;
    bool rumble_running = false;
    uint32_t rumble_id = 0;
    FfbRumble last_rumble;
    double last_rumble_time = -1;
    double test_start = -1;
    std::string unforced_name;   // the last device reported without force feedback
    std::FILE* log = nullptr;
    bool log_read = false;

    // A backend that was set is only borrowed and never deleted here, so it must outlive its use.
    FfbBackend& be() {
        static SdlBackend sdl;
        return backend ? *backend : sdl;
    }

    // The variable is looked up once, at the first log line; log_read is set even if it is empty,
    // so later lines skip the lookup. "1" means stderr, other text is a file name.
    bool log_on() {
        if (!log_read) {
            log_read = true;
            if (const std::string v = env_text("VL_FFB_LOG"); !v.empty()) {
                if (v == "1") {
                    log = stderr;
                } else {
                    log = output_open(v, "w", "ffb: VL_FFB_LOG");
                }
            }
        }
        return log != nullptr;
    }

    // The format string is argument 2 for the attribute because `this` counts as argument 1.
    // Flushing after each line keeps the log complete if the program ends abruptly.
    __attribute__((format(printf, 2, 3))) void logf(const char* format, ...) {
        if (!log_on()) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(log, format, args);
        va_end(args);
        std::fflush(log);
    }

    void close_log() {
        if (log != stderr) output_close(log);
        log = nullptr;
    }

    // Besides silencing the devices this forgets the fade and the rumble memory. The next racing
    // step finds cabinet.on false and fades the force in from zero again, and a contact still held
    // then is not felt as a new hit.
    void stop(const char* reason) {
        if (wheel_running) be().wheel_stop();
        if (rumble_running) be().rumble_stop();
        if (wheel_running || rumble_running) logf("ffb: stop (%s)\n", reason);
        wheel_running = rumble_running = false;
        wheel_id = rumble_id = 0;
        last_rumble = FfbRumble{};
        last_rumble_time = -1;
        cabinet.reset();
        model = FfbRumbleModel{};
        state.active = false;
        state.stop_reason = reason;
    }

    void frame(uint32_t number);
    void send_wheel(const PadRaw& raw, uint32_t id, float position, float sign);
    void send_rumble(const PadRaw& raw, double now);
};

Ffb& F() {
    static Ffb f;
    return f;
}

// What is no number drives nothing.
float num(float v) { return std::isfinite(v) ? v : 0.0f; }

float clampf(float v, float lo, float hi) { return std::clamp(v, lo, hi); }
// Clamps before scaling: with `hi` 200, 150 gives 1.5 and 250 gives 2.0.
float percent(int32_t v, int32_t hi) { return static_cast<float>(std::clamp(v, 0, hi)) / 100.0f; }
// A float truncated to an integer within a range (clamping first keeps large values defined).
int32_t to_int(float v, int32_t lo, int32_t hi) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, static_cast<float>(lo), static_cast<float>(hi)));
}

bool all_zero(const FfbRumble& r) {
    return r.low == 0 && r.high == 0 && r.left_trigger == 0 && r.right_trigger == 0;
}

// Changes of up to 0.02 per motor do not count, which saves sending commands for differences too
// small to matter.
bool differs(const FfbRumble& a, const FfbRumble& b) {
    return std::fabs(a.low - b.low) > 0.02f || std::fabs(a.high - b.high) > 0.02f ||
           std::fabs(a.left_trigger - b.left_trigger) > 0.02f || std::fabs(a.right_trigger - b.right_trigger) > 0.02f;
}

void Ffb::frame(uint32_t number) {
    const FfbOptions& o = ffb_options();
    FfbSignals& s = signals;
    s.frame = number;
    const bool racing = s.state == 1 || s.state == 2;
    // Called only on a change, because enable restarts the fade.
    if (racing != cabinet.on) cabinet.enable(racing);
    const float params[4] = {s.center, s.spring, s.visc, s.torque};
    // With force feedback switched off the scale is 0, which zeroes spring, viscosity and torque
    // while the fade itself goes on.
    const FfbMotor motor = cabinet.frame(params, o.ffb ? 1.0f : 0.0f);
    // Steering -1..1 becomes 127.5..895.5, with 511.5 straight ahead. The force from it is only
    // published and logged; send_wheel computes its own from the real wheel's position.
    const float position = clampf(s.steer, -1, 1) * 384 + 511.5f;
    const float force = ffb_motor_force(motor, position, percent(o.ffb_spring, 200)) * percent(o.ffb_strength, 100);

    // The model runs outside a race too, so its memory of contacts and gear stays current; its
    // result is dropped below.
    FfbRumble r = model.frame(s);
    const float rumble_scale = o.rumble ? percent(o.rumble_strength, 100) : 0.0f;
    if (!racing) r = FfbRumble{};
    r.low *= rumble_scale;
    r.high *= rumble_scale;
    r.left_trigger = o.rumble_triggers ? r.left_trigger * rumble_scale : 0.0f;
    r.right_trigger = o.rumble_triggers ? r.right_trigger * rumble_scale : 0.0f;

    state.signals = s;
    state.motor = motor;
    state.force = force;
    state.rumble = r;
    ++records;
    logf("ffb: frame %u state %d in %+.3f %.2f %.2f | p %+.4f %.4f %.4f %+.4f | gain %.3f center %d spring %d visc %d "
         "torque %d | force %+.4f | wall %d%d car %d%d shake %.3f slip %+.3f vy %.0f %.1f km/h tacho %.3f gear %d | "
         "pad %.2f %.2f %.2f %.2f\n",
         s.frame, s.state, s.steer, s.gas, s.brake, s.center, s.spring, s.visc, s.torque, motor.gain, motor.center,
         motor.spring, motor.visc, motor.torque, force, s.wall[0], s.wall[1], s.car[0], s.car[1], s.shake, s.slip,
         s.vy, s.speed * 0.0036f, s.tacho, s.gear, r.low, r.high, r.left_trigger, r.right_trigger);
    // The sounds have been used for this step. The copy in state.signals was taken earlier and
    // still shows them.
    s.sound_events[0] = s.sound_events[1] = false;
}

void Ffb::send_wheel(const PadRaw& raw, uint32_t id, float position, float sign) {
    const FfbOptions& o = ffb_options();
    const float strength = percent(o.ffb_strength, 100);
    // Recomputed at each picture from the wheel's present position, so the spring follows the hand
    // between logic steps.
    const float pull = ffb_motor_force(state.motor, position * 384 + 511.5f, percent(o.ffb_spring, 200));
    // When another device takes over the steering, the old one must not keep its last force.
    if (wheel_running && wheel_id != id) be().wheel_stop();
    const float force = (o.ffb_reverse ? -sign : sign) * strength * pull;
    // Full viscosity at full strength with the damper option at 200 would give 2.0, hence the cap
    // at 1.
    const float damper =
        std::min(strength * static_cast<float>(state.motor.visc) / 127.0f * percent(o.ffb_damper, 200), 1.0f);
    if (be().wheel(id, force, damper)) {
        if (!wheel_running) logf("ffb: wheel forces on (%s)\n", raw.name.c_str());
        wheel_running = true;
        wheel_id = id;
        state.active = true;
    } else if (raw.name != unforced_name) {
        unforced_name = raw.name;
        std::fprintf(stderr, "ffb: %s: no force feedback through SDL (the wheel works without it)\n",
                     raw.name.c_str());
    }
}

void Ffb::send_rumble(const PadRaw& raw, double now) {
    if (rumble_running && rumble_id != raw.id) be().rumble_stop();
    const FfbRumble& r = state.rumble;
    // A command lasts 150 ms, so an unchanged rumble is sent again after 75 ms to avoid a gap.
    // Silence needs no renewal.
    const bool send = differs(r, last_rumble) || (!all_zero(r) && now - last_rumble_time > 0.075);
    if (!send) return;
    if (be().rumble(raw.id, r, 150)) {
        rumble_id = raw.id;
        state.active = true;
    }
    rumble_running = !all_zero(r);
    last_rumble = r;
    last_rumble_time = now;
}

}  // namespace

void FfbCabinet::enable(bool target_on) {
    // Starting from the present gain avoids a jump when the direction changes in the middle of a
    // fade.
    from = gain;
    on = target_on;
    step = 0;
    fading = true;
}

void FfbCabinet::reset() {
    gain = from = 0;
    step = 60;
    on = fading = false;
}

FfbMotor FfbCabinet::frame(const float params[4], float scale) {
    const double target = on ? 1.0 : 0.0;
    // Sixty steps lead to the target: fading in from 0, step 30 gives 0.5 and step 59 about 0.98;
    // the following frame sets 1 exactly.
    if (fading && step < 60) {
        const double t = step / 60.0;
        gain = step == 0 ? from : static_cast<float>((1 - t) * from + t * target);
        ++step;
    } else {
        gain = static_cast<float>(target);
    }
    // The scale is left out of the stored gain, so an option change does not disturb the fade.
    const float g = gain * scale;
    const float center = num(params[0]), spring = num(params[1]), visc = num(params[2]), torque = num(params[3]);
    FfbMotor m;
    // Maps -1..1 onto 0..1024 and then shifts down by one: 0 gives 512 and so 511, 1 gives 1023,
    // and -1 gives 0. Values outside land on the ends.
    const int32_t c = to_int((center + 1) * 0.5f * 1024, -1, 1025);
    m.center = c <= 0 ? 0 : c < 1024 ? c - 1 : 1023;
    m.spring = to_int(g * spring * 127, 0, 127);
    // Viscosity does not follow the fade: it has its full value at any gain above zero.
    m.visc = g == 0 ? 0 : to_int(visc * 127, 0, 127);
    const float t = g * torque;
    // Negative values scale by 128 and positive ones by 127, which uses the whole signed range.
    // ffb_motor_force divides by the same numbers, so both ends come back as exactly -1 and 1.
    m.torque = to_int(t >= 0 ? t * 127 : t * 128, -128, 127);
    m.gain = g;
    return m;
}

float ffb_motor_force(const FfbMotor& m, float position, float spring_scale) {
    // The spring reaches its full pull 96 positions from the centre at gain 1, or 48 at gain 0.5.
    // With spring 38 and the wheel at 895.5, the distance of -384.5 is cut to -96 and the pull is
    // -38/127, about -0.3. As the spring value is scaled by the gain too, half gain gives about a
    // quarter of that pull.
    const float limit = static_cast<float>(to_int(m.gain * 96, -96, 96));
    const float d = std::clamp(static_cast<float>(m.center) - position, -limit, limit);
    const float torque = m.torque < 0 ? static_cast<float>(m.torque) / 128 : static_cast<float>(m.torque) / 127;
    const float force = spring_scale * (static_cast<float>(m.spring) / 127) * (d / 96) + torque;
    return std::isfinite(force) ? std::clamp(force, -1.0f, 1.0f) : 0.0f;
}

FfbRumble FfbRumbleModel::frame(const FfbSignals& s) {
    const bool wall = s.wall[0] || s.wall[1];
    const bool car = s.car[0] || s.car[1];
    // The first call adopts the current contacts and gear, so that neither counts as a change.
    if (!started) {
        last_gear = s.gear;
        wall_was = wall;
        car_was = car;
        started = true;
    }
    // Leaves before the memory is updated, so hit and knock stay where they are until valid data
    // returns.
    if (!s.valid) return FfbRumble{};

    // Road shake: a held peak tells a rough surface from a rumble strip.
    const float shake = s.shake;
    // The peak follows the shake unless it drops quickly: after 0.8, a value of 0.7 is below 0.73
    // and the peak stays at 0.8.
    if (shake > last_shake * 0.9f + 0.01f) peak_shake = shake;
    const float held = peak_shake;
    last_shake = shake;
    float low, high;
    // With a peak of 0.8, a shake of 0.4 gives low 0.32 and high 0.3; with a peak of 0.4 the same
    // shake gives only high, at 0.72.
    if (held >= 0.6f) {
        low = std::min(shake * 0.8f, 1.0f);
        high = shake > 0.3f ? 0.3f : 0.0f;
    } else {
        low = 0;
        high = std::min(shake * 1.8f, 1.0f);
    }

    // Only a contact that begins starts a hit, from 0.3 at no impact to 1. The maximum keeps a
    // weak new contact from cutting short a strong one.
    if ((wall && !wall_was) || (car && !car_was)) hit = std::max(hit, clampf(s.impact * 0.7f + 0.3f, 0, 1));
    low = std::max(low, hit);
    if (wall || car) {
        low = std::max(low, s.impact * 0.3f + 0.15f);
        high = std::max(high, s.impact * 0.3f + 0.2f);
    }
    high = std::max(high, std::min(std::fabs(s.torque) * 1.2f, 1.0f));
    // Near the rev limit under throttle the buzz grows from 0.1 at 0.92 to 0.22 at 1.0.
    if (s.gas > 0.5f && s.tacho > 0.92f) high = std::max(high, (s.tacho - 0.92f) * 1.5f + 0.1f);

    // A changed gear number counts only between gears of 1 and above; the gear sounds cover other
    // shifts.
    const bool shifted = s.sound_events[0] || s.sound_events[1] || (last_gear >= 1 && s.gear >= 1 && last_gear != s.gear);
    // A shift restarts the knock at 0.4; it then falls to 0.22, 0.121 and so on, and ends below
    // 0.02.
    const float k = shifted ? 0.4f : knock;
    low = std::max(low, k);

    // Wheel spin starts at slip -0.35 and is full, 0.5, at -0.6; locking starts at 0.15 and is
    // full, 0.6, at 0.35. Spin goes to the right trigger and locking to the left.
    const float spin = s.gas > 0.3f ? clampf((-0.35f - s.slip) * 4, 0, 1) * 0.5f : 0.0f;
    const float locked = s.brake > 0.3f ? clampf((s.slip - 0.15f) * 5, 0, 1) * 0.6f : 0.0f;

    low = clampf(low, 0, 1);
    high = clampf(high, 0, 1);
    // The decay comes after use, so a new hit is felt at full strength for one step. A hit of 1 is
    // gone after 25 steps.
    hit *= 0.85f;
    if (hit < 0.02f) hit = 0;
    knock = k * 0.55f;
    if (knock < 0.02f) knock = 0;
    wall_was = wall;
    car_was = car;
    last_gear = s.gear;
    return FfbRumble{low, high, locked, spin};
}

void ffb_record(uint16_t kind, uint16_t, uint32_t frame, const uint8_t* p, uint32_t length) {
    Ffb& f = F();
    FfbSignals& s = f.signals;
    // A missing payload counts as empty, so the length tests below guard the reads. Records that
    // are too short leave the earlier values in place.
    if (!p) length = 0;
    switch (kind) {
        case 2:
            if (length < 12) return;
            s.gas = num(f32_at(p, 0));
            s.brake = num(f32_at(p, 4));
            s.steer = num(f32_at(p, 8));
            return;
        case 3: {
            if (length < 3024) return;
            s.wall[0] = p[276] ? 1 : 0;
            s.wall[1] = p[277] ? 1 : 0;
            s.car[0] = p[192] ? 1 : 0;
            s.car[1] = p[193] ? 1 : 0;
            s.speed = f32_at(p, 2792);
            s.impact = num(f32_at(p, 2800));
            s.slip = num(f32_at(p, 2820));
            s.shake = f32_at(p, 3020);
            s.vy = f32_at(p, 1840);
            s.valid = std::isfinite(s.speed) && std::isfinite(s.shake) && std::isfinite(s.vy);
            // One bad number among the three discards the car's motion as a whole, and `valid`
            // silences the rumble model.
            if (!s.valid) s.speed = s.impact = s.slip = s.shake = s.vy = 0;
            return;
        }
        case 10:
            if (length >= 4) s.state = i32_at(p, 0);
            return;
        case 11:
            if (length < 24) return;
            s.tacho = num(f32_at(p, 12));
            s.gear = i32_at(p, 20);
            return;
        case 16:
            if (length < 28) return;
            // Only ever set here, since several sound records may come before the kind-21 record
            // that uses them.
            if (p[27]) s.sound_events[0] = true;
            if (p[26]) s.sound_events[1] = true;
            return;
        case 21:
            // A short record still runs the frame, with the previous parameters.
            if (length >= 16) {
                s.center = num(f32_at(p, 0));
                s.spring = num(f32_at(p, 4));
                s.visc = num(f32_at(p, 8));
                s.torque = num(f32_at(p, 12));
            }
            f.frame(frame);
            return;
        default: return;
    }
}

void ffb_picture(double now, bool paused) {
    Ffb& f = F();
    // Records carry no time of their own, so the picture that follows them supplies it.
    if (f.records > 0) {
        f.record_time = now;
        f.records = 0;
    }
    PadRaw raw;
    pad_last(raw);
    uint32_t id = 0;
    float position = 0, sign = 1;
    const bool rig = raw.connected && raw.rig;
    if (rig) {
        const PadState st = pad_map(raw);
        id = st.steer_device;
        position = std::isfinite(st.steer_position) ? st.steer_position : 0.0f;
        sign = st.steer_sign;
    }
    const FfbOptions& o = ffb_options();

    // Handled before the pause and focus checks, so the test also works with the pause menu open.
    if (f.test_start >= 0) {
        const double t = now - f.test_start;
        if (t >= 1.1 || t < 0) {
            f.test_start = -1;
            f.stop("test over");
        } else if (rig && id) {
            // The push is 0.35 one way until 0.4 s, the other way until 0.8 s, then zero until the
            // test ends at 1.1 s. The strength option does not apply, the reverse option does.
            const float push = t < 0.4 ? 0.35f : t < 0.8 ? -0.35f : 0.0f;
            if (f.be().wheel(id, push * (o.ffb_reverse ? -sign : sign), 0)) {
                f.wheel_running = true;
                f.wheel_id = id;
            }
            return;
        } else if (raw.connected && !raw.rig && raw.id) {
            FfbRumble r;
            if (t < 0.5) r.low = r.high = 0.6f;
            if (f.be().rumble(raw.id, r, 150)) {
                f.rumble_running = true;
                f.rumble_id = raw.id;
            }
            return;
        }
    }

    const char* reason = paused ? "paused"
                         : !f.focus ? "focus lost"
                         : f.record_time < 0 || now - f.record_time > 0.15 ? "no race"
                                                                            : nullptr;
    if (reason) {
        // Stops only if something is still running or the gain is up, so an idle game does not
        // repeat the stop at each picture.
        if (f.wheel_running || f.rumble_running || f.cabinet.gain > 0) f.stop(reason);
        return;
    }

    if (o.ffb && rig && id) {
        f.send_wheel(raw, id, position, sign);
    } else if (f.wheel_running) {
        // Only the device is stopped; the cabinet keeps its gain, so switching the option back on
        // needs no new fade unless the option's own scale still holds it at zero.
        f.be().wheel_stop();
        f.wheel_running = false;
    }

    if (o.rumble && raw.connected && !raw.rig && raw.id) {
        f.send_rumble(raw, now);
    } else if (f.rumble_running) {
        f.be().rumble_stop();
        f.rumble_running = false;
        // Cleared so that the next rumble differs from it and is sent at once.
        f.last_rumble = FfbRumble{};
    }
}

void ffb_focus(bool focused) {
    Ffb& f = F();
    f.focus = focused;
    // Stops immediately instead of waiting for the next picture. Regaining focus only sets the
    // flag, and the next picture resumes.
    if (!focused) f.stop("focus lost");
}

void ffb_shutdown() {
    Ffb& f = F();
    f.test_start = -1;
    f.stop("exit");
    // Sent whatever the running flags say, so that no effect outlasts the program.
    f.be().wheel_stop();
    f.be().rumble_stop();
    if (f.log != stderr) f.close_log();
}

void ffb_test(double now) { F().test_start = now; }

void ffb_set_backend(FfbBackend* backend) { F().backend = backend; }

const FfbState& ffb_state() { return F().state; }

void ffb_reset() {
    Ffb& f = F();
    // The backend and the log are carried over by hand; without this the open log file would be
    // lost and VL_FFB_LOG read again.
    FfbBackend* backend = f.backend;
    std::FILE* log = f.log;
    const bool log_read = f.log_read;
    f = Ffb{};
    f.backend = backend;
    f.log = log;
    f.log_read = log_read;
}

void ffb_log_reset() {
    Ffb& f = F();
    f.close_log();
    f.log_read = false;
}

}  // namespace vl
