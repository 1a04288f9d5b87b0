#include "sim/autopilot/autopilot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/frame/seq_missing.h"

namespace vl::sim {

namespace {

// Calls f(key, value) for each "key=value" part of a comma-separated list; parts without "=" are skipped.
template <class F>
void each_setting(const std::string& list, F f) {
    size_t at = 0;
    while (at <= list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string part = list.substr(at, end - at);
        const size_t eq = part.find('=');
        if (eq != std::string::npos) f(part.substr(0, eq), part.c_str() + eq + 1);
        at = end + 1;
    }
}

int32_t truncate(double v) { return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0; }

}  // namespace

void Autopilot::configure(const char* text) {
    if (!text || !*text || std::strcmp(text, "0") == 0) return;
    on_ = 1;
    race_mode_ = 0;
    race_ = RaceSettings{};
    display_valid_ = 0;
    std::memset(position_, 0, sizeof position_);
    std::memset(direction_, 0, sizeof direction_);
    slots_ = {};
    recovery_direction_ = 1;

    const std::string s = text;
    if (s == "race" || s.rfind("race:", 0) == 0) {
        race_mode_ = 1;
        RaceSettings& r = race_;
        struct Real {
            const char* key;
            double* v;
        };
        struct Int {
            const char* key;
            int32_t* v;
        };
        const Real reals[] = {{"aggr", &r.aggr},   {"grip", &r.grip},     {"brk", &r.brk},       {"react", &r.react},
                              {"ds", &r.ds},       {"look", &r.look},     {"look_min", &r.look_min}, {"kp", &r.kp},
                              {"kd", &r.kd},       {"ke", &r.ke},         {"hor", &r.hor},       {"tau", &r.tau},
                              {"ystep", &r.ystep}, {"plen", &r.plen},     {"pwid", &r.pwid},     {"ccol", &r.ccol},
                              {"cedge2", &r.cedge2}, {"cspeed", &r.cspeed}, {"chys", &r.chys},   {"amax", &r.amax},
                              {"vlt", &r.vlt},     {"cblock", &r.cblock}, {"tprev", &r.tprev},   {"tc", &r.tc},
                              {"alat", &r.alat},   {"lookm", &r.lookm},   {"mdist", &r.mdist},   {"cedge", &r.cedge},
                              {"ctol", &r.ctol},   {"margin", &r.margin}, {"apex", &r.apex},     {"entry", &r.entry},
                              {"ttc", &r.ttc},     {"cw", &r.cw},         {"slope", &r.slope},   {"latv", &r.latv},
                              {"wreach", &r.wreach}, {"vmax", &r.vmax}};
        const Int ints[] = {{"pp", &r.pp},       {"kw", &r.kw},     {"kedge", &r.kedge}, {"plan", &r.plan},
                            {"rel", &r.rel},     {"ctrl", &r.ctrl}, {"dhold", &r.dhold}, {"chord", &r.chord},
                            {"sag", &r.sag},     {"polys", &r.polys}, {"vel", &r.vel},   {"dbg", &r.dbg},
                            {"dump", &r.dump},   {"sysid", &r.sysid}, {"shift", &r.shift}};
        const std::string list = s.size() > 5 ? s.substr(5, 255) : std::string();
        each_setting(list, [&](const std::string& key, const char* value) {
            const double v = std::atof(value);
            for (const Real& e : reals)
                if (key == e.key) return void(*e.v = v);
            for (const Int& e : ints)
                if (key == e.key) return void(*e.v = truncate(v));
            std::fprintf(stderr, "%s: autopilot: unknown key %s\n", "drive", key.c_str());
        });
        if (r.ds < 1.0) r.ds = 1.0;
        r.kw = r.kw < 1 ? 1 : (r.kw > 20 ? 20 : r.kw);
        if (r.tau < 0.05) r.tau = 0.05;
        if (r.tc < 0.05) r.tc = 0.05;
        if (r.ystep < 0.1) r.ystep = 0.1;
        std::fprintf(stderr,
                     "%s: autopilot on (race): aggr %.2f, grip %.2f g, brake %.1f m/s2, look %.2f s (min %.0f m), kp %.2f\n",
                     "drive", r.aggr, r.grip, r.brk, r.look, r.look_min, r.kp);
        shift_ = r.shift != 0;
        return;
    }

    each_setting(s, [&](const std::string& key, const char* value) {
        const double v = std::atof(value);
        if (key == "kp") steer_gain_ = v;
        else if (key == "kmh") set_speed_ = v;
        else if (key == "look") look_time_ = v;
        else if (key == "look_min") min_look_ = v;
        else if (key == "shift") shift_ = v != 0.0;
        else if (key == "lat") lateral_ = v, lateral_given_ = 1;
        else std::fprintf(stderr, "drive: autopilot: unknown key %s\n", key.c_str());
    });
    std::fprintf(stderr, "drive: autopilot on (native): %.0f km/h, kp %.2f, look %.2f s (min %.0f mm)\n", set_speed_,
                 steer_gain_, look_time_, min_look_);
}

void Autopilot::set_disp(const uint8_t* display) {
    float f[7];
    std::memcpy(f, display + 0x28, sizeof f);  // +0x28 .. +0x40
    const double dx = f[0], dz = f[2];
    heading_ = std::atan2(dz, dx);
    if (!race_mode_) return;
    position_[0] = static_cast<double>(f[4]) * 0.1;
    position_[1] = static_cast<double>(f[5]) * 0.1;
    position_[2] = static_cast<double>(f[6]) * 0.1;
    const double length = std::sqrt(dx * dx + dz * dz);
    direction_[0] = length > 0 ? dx / length : dx;
    direction_[1] = length > 0 ? dz / length : dz;
    display_valid_ = 1;
}

void Autopilot::apply(uint8_t*, World&) {
    if (!on_) return;
    throw SeqMissing(race_mode_ ? "the autopilot's race mode" : "the autopilot");
}

}  // namespace vl::sim
