/*
 * Turns raw command-line text into the fields of one options object, one option per call, and
 * tells whether any field that shapes the race was set. The option name is settled first, then its
 * value is fetched, then one branch stores it. Scalar fields keep the last value given, while
 * rivals and ghosts pile up in order of use. State builds up across calls, so option order matters
 * where several options write the mode.
 */
#include "drive/drive_options.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "drive/c_scan.h"
#include "drive/drive_lookup.h"

namespace vl {

namespace {

// The caller picks the value for unknown words, so it decides whether bad input stays distinct
// from an unset field. "ON" gives 1.
int32_t on_off(const std::string& value, int32_t invalid) {
    const std::string v = ascii_lower(value);
    if (v == "on" || v == "1") return 1;
    if (v == "off" || v == "0") return 0;
    return invalid;
}

}  // namespace

bool DriveOptions::parse(const std::string& name, const std::function<std::string()>& next_value) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the 8 cut off next is the prefix length.
    if (name.rfind("--drive-", 0) != 0) return false;
    const std::string opt = name.substr(8);
    static const char* const kNames[] = {"car",      "tune",       "view",         "mode",        "course",
                                         "gearbox",  "traffic",    "rival",        "card",        "seed",
                                         "story-loss", "config-out", "vs-self",    "vs-rival",    "vs-dist",
                                         "vs-noboost", "carryover", "ghost",       "ghost-tune",  "target-stage",
                                         "ghost-crown", "ghost-hours", "ghost-lose"};
    bool known = false;
    // The name must be settled before the value is fetched, or a foreign option would lose its
    // argument. A new option needs both an entry in this list and a branch below.
    for (const char* n : kNames) known = known || opt == n;
    if (!known) return false;
    const std::string v = next_value();

    if (opt == "car") {
        car = v;
    } else if (opt == "tune") {
        int32_t p = 0, h = 0;
        const int n = c_scan_pair(v, p, h);
        if (n >= 1) {
            tune_p = p;
            // A single number serves for both halves: "5" gives 5 and 5, "5,7" gives 5 and 7.
            tune_h = n == 2 ? h : p;
        }
    } else if (opt == "view") {
        const std::string l = ascii_lower(v);
        view = l == "0" || l == "1st" ? 0 : l == "1" || l == "3rd" ? 1 : -2;
    } else if (opt == "mode") {
        mode = ascii_lower(v);
    } else if (opt == "course") {
        course = v;
    } else if (opt == "gearbox") {
        const std::string l = ascii_lower(v);
        gearbox = l == "mt" ? 1 : l == "at" ? 0 : -2;
    } else if (opt == "traffic") {
        traffic = on_off(v, -2);
    } else if (opt == "rival") {
        rivals.push_back(v);
    } else if (opt == "card") {
        card = on_off(v, -2);
    } else if (opt == "seed") {
        // Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8.
        seed = std::strtoll(v.c_str(), nullptr, 0);
    } else if (opt == "story-loss") {
        const int32_t n = c_atoi(v);
        // Clamped to 0..3, so "-2" gives 0 and "7" gives 3.
        story_losses = n < 0 ? 0 : n > 3 ? 3 : n;
    } else if (opt == "config-out") {
        config_out = v;
    } else if (opt == "vs-self") {
        int32_t p = 0, n = 0;
        const int got = c_scan_pair(v, p, n);
        if (got >= 1) self_pcb = p;
        if (got >= 2) self_player = n;
        // Replaces an earlier mode; a mode option given later replaces this in turn.
        mode = "vs";
    } else if (opt == "vs-rival") {
        mode = "vs";
        const std::vector<std::string> parts = split_commas(v);
        if (parts.size() < 3) {
            std::fprintf(stderr, "--drive-vs-rival takes PCB,NO,CAR[,P,H] (not %s)\n", v.c_str());
            // Still true, because the value has been consumed; no rival is added.
            return true;
        }
        VsRival r;
        r.pcb = c_atoi(parts[0]);
        r.player = c_atoi(parts[1]);
        r.car = parts[2];
        // "1,2,CAR,5" gives 5 and 5, a fifth part then overrides the second, and with three parts
        // both stay -1.
        if (parts.size() >= 4) r.tune_p = r.tune_h = c_atoi(parts[3]);
        if (parts.size() >= 5) r.tune_h = c_atoi(parts[4]);
        vs_rivals.push_back(r);
    } else if (opt == "vs-dist") {
        vs_dist = static_cast<float>(std::strtod(v.c_str(), nullptr));
        mode = "vs";
    } else if (opt == "vs-noboost") {
        no_boost = c_atoi(v) != 0 ? 1 : 0;
    } else if (opt == "carryover") {
        keep_carryover = ascii_lower(v) == "keep";
    } else if (opt == "ghost") {
        ghosts.push_back(v);
        // Copied again on every use, yet it remains the first ghost since the list only grows at
        // its end.
        first_ghost = ghosts[0];
    } else if (opt == "ghost-tune") {
        int32_t p = 0, h = 0;
        const int n = c_scan_pair(v, p, h);
        if (n >= 1) {
            ghost_tunes.emplace_back(p, n == 2 ? h : p);
            first_ghost_tune = ghost_tunes[0];
        }
    } else if (opt == "target-stage") {
        target_stage = c_atoi(v);
    } else if (opt == "ghost-crown") {
        ghost_crown = on_off(v, -1);
    } else if (opt == "ghost-hours") {
        const int32_t n = c_atoi(v);
        // Negative input becomes 0, keeping -1 for "not given".
        ghost_hours = n < 0 ? 0 : n;
    } else if (opt == "ghost-lose") {
        const int32_t n = c_atoi(v);
        ghost_losses = n < 0 ? 0 : n;
    }
    return true;
}

bool DriveOptions::any() const {
    // Fields compared with -1 also count when they hold the invalid mark -2, so a mistyped gearbox
    // still registers as given.
    return !car.empty() || tune_p >= 0 || gearbox != -1 || !course.empty() || !mode.empty() || traffic != -1 ||
           !rivals.empty() || seed >= 0 || card != -1 || view != -1 || story_losses >= 0 || !first_ghost.empty() ||
           first_ghost_tune.first >= 0 || target_stage >= 0 || ghost_crown >= 0 || ghost_hours >= 0 ||
           ghost_losses >= 0 || self_pcb >= 0 || !vs_rivals.empty() || vs_dist > 0.0f || no_boost >= 0;
}

}  // namespace vl
