/*
 * Carries one race's sound from the options to the finished capture. Options are parsed first,
 * because start copies most of them into the engine once and does not look at them again. Trace
 * records are only stored as they arrive; step then hands the player's newest one, with the
 * rivals, traffic and listener, to the engine and marks it used. Gains, the service clock and the
 * list of races live in the shared SysSound object, which also renders the capture at the end. The
 * engine outlives its detachment from the device, since the summary and the capture still read it.
 */
#include "drive/drive_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/drive_sound.h"
#include "audio/race_se.h"
#include "audio/sound_capture.h"
#include "audio/sound_device.h"
#include "base/output_files.h"
#include "audio/sound_tables.h"
#include "audio/sys_sound.h"
#include "base/bytes.h"
#include "data/car_ids.h"
#include "data/prof_sinks.h"
#include "drive/drive_lookup.h"

namespace vl {

namespace {

// The service's own clock when it runs one (a menu-flow race), else none.
bool service_clock(int& clock) {
    // `clock` is left untouched on false, so callers supply their own fallback.
    audio::SysSound& sys = audio::sys_sound();
    if (!sys.flow_clock) return false;
    clock = sys.clock;
    return true;
}

}  // namespace

DriveAudio::~DriveAudio() {
    // The engine is detached while it still exists: members are destroyed only after this body has
    // run, and the capture below needs the engine too.
    if (device_open) stop();
    sound_device_release();
    if (!capture_finished_) write_capture();
}

void DriveAudio::finish_capture() {
    if (capture_finished_) return;
    // Set before writing, so a capture that fails here is not tried again by the destructor.
    capture_finished_ = true;
    write_capture();
}

// `next` is called only in branches that take a value; an unknown option returns false with
// nothing consumed, so the caller can offer it elsewhere.
bool DriveAudio::parse_arg(const std::string& option, const std::function<std::string()>& next) {
    audio::SysSound& sys = audio::sys_sound();
    // Any word other than the given one switches the setting on: "--doppler no" leaves doppler at
    // 1.
    auto off_flag = [&](const char* off) { return next() != off; };
    if (option == "--volume") {
        volume = static_cast<float>(std::atof(next().c_str()));
        std::lock_guard<std::mutex> lock(sys.mutex);
        sys.master_gain = volume;
    } else if (option == "--no-sound") {
        sound_on = 0;
        sys.enabled = false;
    } else if (option == "--race-bgm") {
        race_bgm = std::atoi(next().c_str());
    } else if (option == "--ui-volume") {
        const float v = static_cast<float>(std::atof(next().c_str()));
        std::lock_guard<std::mutex> lock(sys.mutex);
        sys.se_gain = v;
    } else if (option == "--bgm-volume") {
        const float v = static_cast<float>(std::atof(next().c_str()));
        std::lock_guard<std::mutex> lock(sys.mutex);
        // The option's 1.0 becomes a gain of 0.6005, unlike the other two gains, which are stored
        // as given.
        sys.bgm_gain = v * 0.6005f;
    } else if (option == "--flow-race-bgm") {
        flow_race_bgm = std::atoi(next().c_str());
    } else if (option == "--se-volume") {
        effect_volume = static_cast<float>(std::atof(next().c_str()));
    } else if (option == "--sound-pan") {
        pan = off_flag("off");
    } else if (option == "--doppler") {
        doppler = off_flag("off");
    } else if (option == "--sound-fx") {
        effects_on = off_flag("off");
    } else if (option == "--sound-layout") {
        arcade_layout = off_flag("stereo");
        sys.arcade_layout = arcade_layout != 0;
    } else if (option == "--sound-tune") {
        tune_override = std::atoi(next().c_str());
    } else if (option == "--sound-out") {
        capture_path = next();
        sys.recording = true;
    } else if (option == "--sound-device") {
        device_wanted = 1;
    } else {
        return false;
    }
    return true;
}

void DriveAudio::record(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length) {
    switch (kind) {
    case kTraceInit:
        // Kept even before start, which reads the mode and the tune level from it. When the engine
        // already runs, a new configuration also restarts it.
        configuration.assign(payload, payload + length);
        // restart itself refuses an engine that was never set up
        if (engine && engine->running()) engine->restart();
        break;
    case kTraceSeRival:
        // Subs 1 to 3 fill rivals 0 to 2, and subs 4 to 15 below fill traffic 0 to 11; a record
        // outside its range is dropped.
        if (sub >= 1 && sub <= 3) audio::CarSoundInfo::parse(payload, length, cars.rivals[sub - 1u]);
        break;
    case kTraceSeOther:
        if (sub >= 4 && sub <= 15) audio::CarSoundInfo::parse(payload, length, cars.traffic[sub - 4u]);
        break;
    case kTraceSeListener: {
        // A record without a full position is ignored and the previous listener stays. One of 24
        // bytes gives position and velocity, with front and up zero.
        if (length < 12) break;
        // position, velocity, front and up, three floats each; zero past the payload
        float v[12] = {};
        std::memcpy(v, payload, std::min<uint32_t>(length, sizeof v));
        audio::Nu3dListener& l = cars.listener;
        // The offsets into `v` count floats while the lengths count bytes: 12 bytes are three
        // floats.
        std::memcpy(l.position, v, 12);
        std::memcpy(l.velocity, v + 3, 12);
        std::memcpy(l.front, v + 6, 12);
        std::memcpy(l.up, v + 9, 12);
        cars.listener_valid = true;
        break;
    }
    case kTraceSeMyCar:
        // Parsing waits for step, so if two of these records arrive before it, the later one
        // replaces the earlier.
        player_sound.assign(payload, payload + length);
        player_sound_frame = frame;
        player_sound_new = 1;
        break;
    default:
        break;
    }
}

std::string DriveAudio::bgm_name(int id) {
    if (id >= 0 && id <= 139) return audio::bgm_title(id);
    return id == 140 ? "NO BGM" : "none";
}

int DriveAudio::auto_bgm(std::string& source) const {
    // Offset 112 is cfg::kMode and 124 is cfg::kSeries; 128 bytes are what reading the second one
    // needs. A shorter configuration counts as mode 0 and ends with no music.
    const int mode = configuration.size() >= 128 ? i32_at(configuration, 112) : 0;
    const int type = audio::car_bgm_row(0)[audio::kCarBgmType];
    if (mode == 3) {
        const std::string name = story_series_name(i32_at(configuration, 124));
        const int n = std::atoi(name.c_str());
        source = "story episode " + name + ", sound type " + std::to_string(type);
        // Episodes count from 1 and the table index from 0, wrapping after 100: episodes 1 and 101
        // both give index 0. A name that doesn't start with a positive number gives -1.
        return n > 0 ? audio::story_race_bgm((n - 1) % 100, type, 0) : -1;
    }
    if (mode == 5 || mode == 6) {
        source = std::string(mode == 5 ? "time attack" : "ghost") + ": RANDOM of sound type " + std::to_string(type);
        return audio::random_bgm(type);
    }
    source = "mode " + std::to_string(mode) + ": no bgm_id";
    return -1;
}

void DriveAudio::start(const std::string& car_name, const std::string& fallback, bool no_device) {
    if (!sound_on || started) return;
    // Set before anything can fail, so there is a single attempt per race. A car without an engine
    // sound returns below before the device is opened or music is chosen.
    started = 1;
    const std::string car = car_name.empty() ? fallback : car_name;
    const int sound = audio::DriveSound::engine_sound_of(car);
    if (sound < 0) {
        std::fprintf(stderr, "sound: the car file of %s names no EngineSound: no engine sound\n", car.c_str());
        return;
    }
    const int config_tune = audio::DriveSound::tune_level_of(configuration.data(), configuration.size());
    engine = std::make_shared<audio::DriveSound>();
    engine->volume = volume;
    engine->capture = !capture_path.empty();

    rate = 48000;
    {
        const prof::LoadScope scope("race sound", "device");
        // The device comes before setup because setup needs the output rate, and an opened device
        // replaces the 48000 default with its own. A device that does not open leaves the engine
        // running at 48000.
        if ((!no_device || device_wanted) && sound_device_open()) {
            device_open = 1;
            rate = sound_device_rate();
        }
    }

    std::string source;
    int bgm = -1;
    // -2 means the option was not given, so -1 can still be passed on as a real choice. --race-bgm
    // wins over the flow's music, which wins over the automatic pick.
    if (race_bgm != -2) {
        bgm = race_bgm;
        source = "--race-bgm";
    } else if (flow_race_bgm != -2) {
        bgm = flow_race_bgm;
        source = "the flow";
    } else {
        bgm = auto_bgm(source);
    }
    std::fprintf(stderr, "sound: race BGM %d %s (%s)\n", bgm, bgm_name(bgm).c_str(), source.c_str());
    {
        const prof::LoadScope scope("race sound", "BGM");
        audio::sys_sound().bgm(bgm, 50);
    }

    // First the override, then the configuration, then level 4; with both at -1 the tune is 4.
    const int tune = tune_override >= 0 ? tune_override : config_tune >= 0 ? config_tune : 4;
    std::string error;
    bool set_up = false;
    {
        const prof::LoadScope scope("race sound", "engine");
        set_up = engine->setup(sound, tune, rate, &error);
    }
    if (!set_up) {
        std::fprintf(stderr, "sound: %s: no engine sound\n", error.c_str());
        // The summary reads the engine's counters, so it has to come before the reset. Music
        // started above is not stopped here.
        if (device_open) {
            sound_device_engine(nullptr);
            device_open = 0;
            device_summary();
        }
        engine.reset();
        return;
    }
    const int valve = audio::DriveSound::valve_type_of(car);
    // A negative valve type is passed as 0.
    engine->se.set_car(sound == 6 && car_id_of(car) != 9, std::max(valve, 0));
    // A story race (game mode 3) brakes with the one brake tone whatever the logic's brake kind.
    engine->se.fixed_brake = configuration.size() >= 116 && i32_at(configuration, 112) == 3;
    engine->se_volume = effect_volume;
    engine->cars.pan = pan != 0;
    engine->cars.doppler = doppler != 0;
    engine->sound_fx = effects_on != 0;
    engine->cars.filters = effects_on != 0;
    engine->set_arcade(arcade_layout != 0);
    // Attached last, so the device gets an engine whose setup and settings are complete.
    if (device_open) sound_device_engine(engine.get());

    char tune_text[96];
    // This text only explains the choice in the log line. Bytes 52 and 36 of the configuration are
    // cfg::kCard and cfg::kTuneP.
    if (tune_override >= 0)
        std::snprintf(tune_text, sizeof tune_text, "--sound-tune");
    else if (config_tune < 0)
        std::snprintf(tune_text, sizeof tune_text, "no SConfigPlay");
    else
        std::snprintf(tune_text, sizeof tune_text, "SConfigPlay: card play %d, tune power %d", configuration[52],
                      i32_at(configuration, 36));
    char device_text[128];
    if (device_open)
        std::snprintf(device_text, sizeof device_text, "device %d Hz, %d channel(s), buffer %d frames", rate,
                      sound_device_channels(), sound_device_buffer_frames());
    else
        std::snprintf(device_text, sizeof device_text, "no device");
    std::fprintf(stderr, "sound: %s EngineSound %d, tune level %d (%s) -> layer %d, envelope group %d; %s%s%s\n",
                 car.c_str(), sound, tune, tune_text, engine->engine.layer, engine->engine.ed_row, device_text,
                 capture_path.empty() ? "" : "; capture -> ", capture_path.c_str());
}

// Shorter and shorter prefixes are tried before the whole rest: "CRC_R35_A_B" asks for "R35_A",
// then "R35", and at last "R35_A_B". The first name with a sound wins.
int DriveAudio::rival_engine_sound(const std::string& name) {
    if (name.rfind("CRC_", 0) != 0) return audio::DriveSound::engine_sound_of(name);
    const std::string rest = name.substr(4);
    // An underscore at position 0 must end the loop: 0 - 1 would wrap to npos and start the search
    // again from the end.
    for (size_t at = rest.rfind('_'); at != std::string::npos; at = at ? rest.rfind('_', at - 1) : std::string::npos) {
        const int id = audio::DriveSound::engine_sound_of(rest.substr(0, at));
        if (id >= 0) return id;
        if (at == 0) break;
    }
    return audio::DriveSound::engine_sound_of(rest);
}

void DriveAudio::step(const CGameInput& input) {
    // Without a fresh player record nothing is advanced, and the rivals and traffic collected so
    // far wait for the next step.
    if (!engine || !player_sound_new) return;
    audio::SeMyCar car;
    if (!audio::SeMyCar::parse(player_sound.data(), player_sound.size(), car)) return;
    // Fixed once, on the first record that parses, as the origin of the capture's timeline.
    if (first_sound_frame < 0) {
        int clock = 0;
        first_sound_frame = service_clock(clock) ? clock : static_cast<int32_t>(player_sound_frame);
    }
    for (int k = 1; k <= 3; ++k) {
        // Each slot is looked up the first time its rival is present and not again, even when no
        // sound was found; then its tone keeps the value it had.
        if (!cars.rivals[static_cast<size_t>(k - 1)].present || rival_named[static_cast<size_t>(k - 1)]) continue;
        rival_named[static_cast<size_t>(k - 1)] = 1;
        const std::string name = rival_name ? rival_name(k) : std::string();
        const int id = name.empty() ? -1 : rival_engine_sound(name);
        if (id >= 0) engine->cars.rival_tones[static_cast<size_t>(k - 1)] = id;
        std::fprintf(stderr, "sound: rival %d %s: EngineSound %d%s\n", k, name.empty() ? "(no car)" : name.c_str(),
                     id, id < 0 ? " (no RIVALCAR tone)" : "");
    }
    engine->tunnel = tunnel != 0;
    engine->muted = phase != 0;
    // Growth of the captured data shows whether this step produced any, and the old size is the
    // index of the new entry. The race is registered with SysSound at the first such step and
    // keeps that slot.
    const size_t before = engine->captured().size();
    engine->step(player_sound_frame, car, input.accel, &cars);
    if (engine->captured().size() > before) {
        audio::SysSound& sys = audio::sys_sound();
        if (race_slot < 0) race_slot = sys.race_add(engine);
        int clock = 0;
        const int index = static_cast<int>(before);
        // Without a service clock, time is counted from the first frame: first frame 120 and index
        // 30 give clock 150.
        if (!service_clock(clock)) clock = first_sound_frame + index;
        sys.race_step(race_slot, clock, static_cast<uint32_t>(index));
    }
    player_sound_new = 0;
    // Presence lasts for one step, so a car must be reported again before the next one to count.
    for (auto& r : cars.rivals) r.present = false;
    for (auto& t : cars.traffic) t.present = false;
}

void DriveAudio::stage_se(int id, float level) {
    if (engine && engine->running()) engine->stage_se(id, level);
}

// The two counters are shown as differences: a total of 12 with 10 already seen prints 2. The
// queue length is the current value.
std::string DriveAudio::status() {
    if (!device_open || !engine) return {};
    const audio::DriveSound::Stats s = engine->device_stats();
    char text[128];
    std::snprintf(text, sizeof text, ", sound %llu repeated / %llu dropped, %zu queued",
                  static_cast<unsigned long long>(s.frames_without - repeated_seen),
                  static_cast<unsigned long long>(s.dropped - dropped_seen), s.queued);
    repeated_seen = s.frames_without;
    dropped_seen = s.dropped;
    return text;
}

void DriveAudio::device_summary() const {
    if (!engine) return;
    const audio::DriveSound::Stats s = engine->device_stats();
    // Seconds come from the sample count over the engine's rate: 96000 at 48000 Hz is 2.00 s.
    std::fprintf(stderr,
                 "sound: device played %.2f s (%llu game frames, %llu repeated, %llu dropped), peak %.3f, %llu "
                 "samples clipped\n",
                 static_cast<double>(s.samples_out) / rate, static_cast<unsigned long long>(s.frames_played),
                 static_cast<unsigned long long>(s.frames_without), static_cast<unsigned long long>(s.dropped),
                 static_cast<double>(s.peak), static_cast<unsigned long long>(s.clipped));
}

void DriveAudio::stop() {
    if (!device_open) return;
    // Detached before the counters are read for the summary. Clearing device_open makes a second
    // call do nothing, as when the destructor follows an explicit stop.
    sound_device_engine(nullptr);
    device_open = 0;
    device_summary();
}

void DriveAudio::write_capture() {
    audio::SysSound& sys = audio::sys_sound();
    // An engine isn't required: races already registered with SysSound are enough, and are then
    // rendered at 48000 Hz without a .csv.
    if (capture_path.empty() || (sys.races.empty() && !engine)) return;
    const int out_rate = engine ? rate : 48000;
    int clock = 0;
    // With a service clock the file begins at clock 0, otherwise at the race's first sound frame,
    // so there is no silent lead-in.
    const int start = service_clock(clock) || first_sound_frame < 0 ? 0 : first_sound_frame;
    std::vector<float> samples;
    // The end is kept from falling before the start when no later clock was recorded.
    sys.render(samples, out_rate, start, std::max(start, sys.max_clock + 1));
    std::string info;
    if (!audio::write_wav16(capture_path, samples, out_rate, 2, &info)) {
        std::fprintf(stderr, "sound: cannot write %s\n", capture_path.c_str());
        output_failed();
        return;
    }
    const bool csv = engine && engine->write_csv(capture_path);
    if (engine && !csv) {
        std::fprintf(stderr, "sound: cannot write the .csv beside %s\n", capture_path.c_str());
        output_failed();
    }
    // Clock steps become samples at 60 steps per second: first frame 120 with start 0 at 48000 Hz
    // gives sample 96000. When the file starts at that frame the result is 0.
    const size_t at = first_sound_frame < 0 ? 0
                                            : static_cast<size_t>(first_sound_frame - start) *
                                                  static_cast<size_t>(out_rate) / 60;
    std::fprintf(stderr, "sound: %s%s; %s; engine at sample %zu (frame %d) -> %s%s\n", info.c_str(),
                 engine ? engine->effects_summary().c_str() : "", sys.summary().c_str(), at, first_sound_frame,
                 capture_path.c_str(), csv ? " (+ .csv)" : "");
}

}  // namespace vl
