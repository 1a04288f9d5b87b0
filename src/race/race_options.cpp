// The race option list: one option at a time, values pulled from the same list.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "data/folders.h"
#include "drive/trace_log.h"
#include "race/replay_player.h"

namespace vl {

namespace {

// The index matches the order of the held keys in `ReplayPlayer::event`: gas 0, brake 1, left 2,
// right 3. The match is exact, so "Gas" gives -1.
int key_of(const char* name) {
    static constexpr const char* kKeys[4] = {"gas", "brake", "left", "right"};
    for (int k = 0; k < 4; ++k)
        if (std::string(name) == kKeys[k]) return k;
    return -1;
}

// "A-B:KEY" items separated by commas; bad items are reported and skipped, empty ones (a trailing or doubled
// comma) left out.
void parse_key_spans(const std::string& list, std::vector<KeySpan>& out) {
    size_t at = 0;
    // The test includes the end of the list, so the text after the last comma gets its turn. With
    // no comma left, `comma` becomes the size and `at` moves one past it, which ends the loop,
    // also for an empty list.
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(at, comma - at);
        if (item.empty()) {
            at = comma + 1;
            continue;
        }
        int a = 0, b = 0;
        char key[16] = {};
        // The width 15 leaves room for the closing zero in `key`. "10-50:gas" reads three values
        // and becomes the span 10, 50 with key 0. With fewer than three the key is never looked
        // up.
        const int read = std::sscanf(item.c_str(), "%d-%d:%15s", &a, &b, key);
        const int k = read == 3 ? key_of(key) : -1;
        // A span must end after it starts, so "50-50:gas" is reported just like an unknown key.
        if (k >= 0 && a < b)
            out.push_back({a, b, k});
        else
            std::fprintf(stderr, "--drive-keys: cannot read \"%s\" (A-B:gas|brake|left|right)\n", item.c_str());
        at = comma + 1;
    }
}

// Turns each pair of hex digits into one byte: "0aff" gives the two bytes 10 and 255. A single
// digit left at the end is dropped, and a pair that is not hex becomes a zero byte.
std::string hex_bytes(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

}  // namespace

// Takes one option and returns whether it was recognised. A branch calls `next` once for each
// value its option needs, and plain flags never call it, since an extra call would swallow the
// following option. Most options only store their value, so a repeated one usually replaces the
// earlier.
bool ReplayPlayer::parse_arg(const std::string& option, const std::function<std::string()>& next) {
    const std::string& o = option;
    // Text that is not a number reads as 0 here and in `real`, without a message.
    auto num = [&] { return std::atoi(next().c_str()); };
    auto real = [&] { return std::atof(next().c_str()); };

    if (o == "--replay") {
        source_path = next();
    } else if (o == "--replay-cam") {
        const std::string v = next();
        // Any word other than chase or side selects mode 0, the recorded camera.
        replay_cam = v == "chase" ? 1 : v == "side" ? 2 : 0;
    } else if (o == "--replay-solo") {
        replay_solo = true;
    } else if (o == "--replay-actor") {
        const std::string v = next();
        const size_t eq = v.find('=');
        // `atoi` stops at the equals sign, so "2=name" stores "name" under actor 2. A value
        // without the sign changes nothing.
        if (eq != std::string::npos) actor_models[std::atoi(v.c_str())] = v.substr(eq + 1);
    } else if (o == "--replay-stream") {
        replay_stream = true;
    } else if (o == "--replay-actors") {
        replay_actors = true;
    } else if (o == "--replay-story-series") {
        story_series = true;
        replay.story_episode = num();
    } else if (o == "--replay-area") {
        replay.scene_area = num();
    } else if (o == "--replay-frame") {
        start_frame = real();
    } else if (o == "--replay-check") {
        replay_check = 1;
    } else if (o == "--replay-check-all") {
        replay_check = 2;
    } else if (o == "--rival-car") {
        rival_car = next();
    } else if (o == "--drive") {
        source_path = next();
        rire = true;
    } else if (drive_options.parse(o, next)) {
        rire = true;
        // A path already given by `--drive` or `--replay` stays. The template only fills the gap,
        // and a later `--drive` still replaces it.
        if (source_path.empty()) source_path = drive_template();
    } else if (o == "--drive-time") {
        const std::string v = next();
        // Every value but "night" means day, including one reported on the next line.
        night = v == "night";
        if (v != "day" && v != "night") std::fprintf(stderr, "--drive-time takes day or night (not %s)\n", v.c_str());
    } else if (o == "--drive-helper") {
        helper_path = next();
    } else if (o == "--versus") {
        // Out of range counts are pulled in rather than refused: 1 becomes 2 and 9 becomes 4. The
        // option also switches to driving by itself.
        versus_players = std::clamp(num(), 2, 4);
        rire = true;
    } else if (o == "--versus-node") {
        link_config.node = num();
    } else if (o == "--versus-group") {
        link_config.group = num();
    } else if (o == "--versus-peer") {
        link_config.peers.push_back(next());
    } else if (o == "--versus-relay") {
        link_config.relay = next();
    } else if (o == "--versus-room") {
        link_config.room = next();
    } else if (o == "--versus-port") {
        link_config.port = num();
    } else if (o == "--versus-iface") {
        link_config.interface = next();
    } else if (o == "--versus-car") {
        versus_car = hex_bytes(next());
    } else if (o == "--versus-driver") {
        versus_driver = next();
    } else if (o == "--versus-car-id") {
        versus_car_id = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
    } else if (o == "--versus-record") {
        const std::string v = next();
        // Starts as zeros, so a short list leaves the rest at 0: "3,1" gives 3, 1, 0, 0, 0, 0.
        std::array<int, 6> r{};
        std::sscanf(v.c_str(), "%d,%d,%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
        versus_record = r;
    } else if (o == "--versus-timezone") {
        versus_timezone = num();
    } else if (o == "--versus-extreme") {
        versus_extreme = num();
    } else if (o == "--versus-multicast") {
        const std::string v = next();
        link_config.multicast = v == "on" || v == "1";
        // Records that the user chose a setting, which the value alone cannot tell when it equals
        // the default.
        multicast_given = true;
    } else if (o == "--versus-lockstep") {
        lockstep = num();
    } else if (o == "--drive-sim") {
        const std::string v = next();
        if (v == "native" || v == "helper")
            native = v == "native";
        else
            std::fprintf(stderr, "--drive-sim takes native or helper (not %s)\n", v.c_str());
    } else if (o == "--drive-trail") {
        trail_path = next();
    } else if (o == "--drive-sampling-out") {
        sampling_out = next();
    } else if (o == "--drive-phantom-run" || o == "--drive-phantom-habit") {
        const int k = num();
        // The file is pulled before K is checked. Otherwise a bad K would leave the file name
        // behind to be read as the next option.
        const std::string file = next();
        if (k < 0 || k > 3)
            std::fprintf(stderr, "%s K FILE: K is 0..3 (not %d)\n", o.c_str(), k);
        else if (o == "--drive-phantom-run")
            phantom_paths[static_cast<size_t>(k)].first = file;
        else
            phantom_paths[static_cast<size_t>(k)].second = file;
    } else if (o == "--drive-run-out") {
        run_out = next();
    } else if (o == "--drive-habit-out") {
        habit_out = next();
    } else if (o == "--drive-inputs") {
        replay_inputs = true;
    } else if (o == "--drive-frames") {
        drive_frames = std::max(0, num());
    } else if (o == "--drive-hold") {
        const std::string v = next();
        // The hold is on only when all three numbers were read. They then pass through
        // `bounded_input`, so what is stored are its bounded values and not the raw text.
        hold = std::sscanf(v.c_str(), "%f,%f,%f", &hold_values[0], &hold_values[1], &hold_values[2]) == 3;
        CGameInput held;
        held.accel = hold_values[0];
        held.brake = hold_values[1];
        held.steer = hold_values[2];
        held = bounded_input(held);
        hold_values = {held.accel, held.brake, held.steer};
    } else if (o == "--drive-keys") {
        parse_key_spans(next(), key_spans);
    } else if (o == "--drive-seconds") {
        drive_seconds = real();
    } else {
        // Options unknown here are offered to the audio settings, whose answer becomes the result.
        return audio.parse_arg(o, next);
    }
    return true;
}

}  // namespace vl
