// The race scene set-up: after the race's options are parsed and the player's car is loaded, a live drive
// starts its logic and runs its first frames, a replay loads its trace log or scene set; then the start
// position, the cars to draw, the tyre radii, the course sections and the course, and the stage's zones,
// fog values and other cars. Also the race's end on the session's side: the logic and the race sound stop.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "base/switches.h"
#include "data/car_ids.h"
#include "data/prof_sinks.h"
#include "drive/car_types.h"
#include "drive/kova_client.h"
#include "gpu/lighting.h"
#include "models/car.h"
#include "models/course.h"
#include "net/local_link.h"
#include "race/replay_player.h"

namespace vl {

namespace {

// Null for a slot outside the tracks, which includes a negative player number.
const ReplayTrack* track_of(const Replay& r, int slot) {
    return slot >= 0 && size_t(slot) < r.tracks.size() ? &r.tracks[size_t(slot)] : nullptr;
}

// Without a player this refers to a shared empty track, so callers can read its fields without a
// null test.
const ReplayTrack& player_track(const Replay& r) {
    static const ReplayTrack empty;
    const ReplayTrack* t = track_of(r, r.player);
    return t ? *t : empty;
}

// The frame number held in bytes 52..55 of the own link record (0 while it is shorter).
int own_link_frame(const std::vector<uint8_t>& record) {
    if (record.size() < 56) return 0;
    int32_t f;
    std::memcpy(&f, record.data() + 52, 4);
    return f;
}

const char* car_type_name(int type) { return type >= 0 && type < kCarTypeCount ? kCarTypes[type] : ""; }

}  // namespace

// Sets up the scene in an order that later steps rely on: the logic or log first, then the
// player's model, the start time, the sections, and finally the course and the other cars. Returns
// false when the logic, the log or the course can't be loaded; a car that fails to load doesn't
// stop it.
bool ReplayPlayer::init(const CarConfig& config, bool config_names_car, const std::string& stage, bool stage_given,
                        double start_at, bool picture_run, Course& course, Lighting& lighting) {
    const prof::LoadScope whole("replay init", rire ? "rire" : "file");
    const std::string stage_override = stage_given ? stage : std::string();
    double t = 0;
    if (rire) {
        {
            const prof::LoadScope scope("race simulation", "start");
            // The client has to run before start_rire, which builds the replay from the live drive
            // rather than from a file.
            if (!start_client()) return false;
        }
        {
            const prof::LoadScope scope("race simulation", "first frame");
            if (!replay.start_rire(stage_override, night)) return false;
        }
        // The sound asks for a rival's model through this call, which uses the player object, so
        // it must not outlive it. A slot without a car gives an empty name.
        audio.rival_name = [this](int slot) -> std::string {
            const ReplayTrack* track = track_of(replay, slot);
            return track && track->first >= 0 ? rival_model(slot, track) : std::string();
        };
        {
            const prof::LoadScope scope("race sound", "start");
            const std::string name =
                config_names_car ? config.car : player_car_of(player_track(replay).car_type);
            audio.start(name, config.car, picture_run);
        }
        const int n = drive_frames;
        // Runs the wanted number of steps before the first picture, stopping early if the logic
        // ends.
        for (int i = 0; i < n && client && client->running(); ++i) rire_step(next_input());
        // In lockstep some steps may pass without the logic's own frame advancing. Extra steps
        // make up for that until its frame reaches n, but at most 2n of them: for 60 frames, up to
        // 120 more, so a rival that doesn't answer can't hold the loop for ever.
        if (link && lockstep >= 0 && n >= 1)
            for (int i = 0; i < 2 * n && client && client->running() && own_link_frame(own_link_record) < n; ++i)
                rire_step(next_input());
        const ReplayTrack& p = player_track(replay);
        const int last = p.last;
        const ReplayFrame& f = p.lookup(last);
        const int state = last >= 0 ? replay.play_state(last) : -1;
        const int type = p.car_type;
        std::fprintf(stderr,
                     "drive: %s, stage %s, frame %d%s, state %d, car at %.1f %.1f %.1f, forward %.3f %.3f, %.0f km/h, "
                     "ECarType %d %s\n",
                     source_path.c_str(), replay.stage.c_str(), last,
                     client && client->running() ? "" : " (the simulation has ended)", state, f.pose.m[12],
                     f.pose.m[13], f.pose.m[14], f.pose.m[8], f.pose.m[10], f.speed / 0.926, type,
                     car_type_name(type));
        t = last;
    } else {
        if (!replay.load(source_path, stage_override, night)) return false;
        // A start_frame of 0 or more takes precedence over the start_at argument.
        t = start_frame >= 0 ? start_frame : start_at;
    }

    // The player's model.
    const ReplayTrack& p = player_track(replay);
    std::string candidate;
    bool from_actor = false;
    // The car named by the drive's set-up is used only if its type agrees with the one the logic
    // reports; otherwise the model is derived from that type.
    if (rire && !drive_setup.car.empty() && drive_setup.car_type == p.car_type)
        candidate = drive_setup.car;
    else
        candidate = player_car_of(p.car_type);
    if (replay.from_scene == 1) {
        if (story_series)
            for (int slot = 1; slot <= 3; ++slot) {
                const ReplayTrack* track = track_of(replay, slot);
                // Slots of a story scene that have a track but no model are hidden, so that no car
                // is drawn for them.
                if (!track || track->first < 0 || !rival_model(slot, track).empty()) continue;
                replay.hidden[slot] = true;
                std::fprintf(stderr, "replay: scene slot %d: the race has no car there (not drawn)\n", slot);
            }
        if (replay_actors && ((story_series && replay.player != 0) || (!story_series && !p.name.empty()))) {
            candidate = rival_model(replay.player, &p);
            from_actor = true;
        }
    }
    CarConfig working = config;
    if (!config_names_car && !candidate.empty() && candidate != config.car) {
        // When the model comes from the scene's actor, the given configuration belongs to another
        // car, so a fresh one is used.
        if (from_actor) working = CarConfig{};
        working.car = candidate;
        auto car = std::make_unique<Car>();
        if (car->load(working)) {
            car->composite_paint();
            // player_car is a plain pointer, while model_cars owns the car from the next line on.
            // Moving the unique_ptr leaves the address valid, but erasing or replacing that entry
            // would leave player_car dangling.
            player_car = car.get();
            model_cars[candidate] = std::move(car);
        } else {
            // A car that can't be loaded puts the given configuration back, so player_model below
            // names the car still in use.
            working = config;
        }
    }
    player_model = working.car;

    // The start position.
    const int first = p.first;
    const int end = replay.from_scene == 1 ? replay.end_frame() : p.last;
    const double given = t;
    // A negative time means the first frame. Others are clamped: with frames 0 to 900, a start at
    // 950 becomes 900 and past_end is 50. Taking the larger of first and end keeps the bounds in
    // order for an empty track, as clamp requires.
    if (t < 0) {
        t = first;
    } else {
        t = std::clamp(t, double(first), double(std::max(first, end)));
    }
    scene_time = t;
    past_end = given > end && end >= 0 ? static_cast<int>(given - end) : 0;
    // Scenes keep the overrun with its fraction as well, where past_end has whole frames only.
    if (replay.from_scene == 1) past_end_ees = std::max(given - end, 0.0);
    prev_scene_time = next_scene_time = -1;
    held_time = 0;

    {
        const prof::LoadScope scope("race setup", "wheel radii");
        const float radius = tire_model_radius(player_model);
        // A model without a known radius leaves the present value, which is also the fallback for
        // the other slots below.
        if (radius > 0) player_tyre_radius = radius;
    }

    const int whole_t = static_cast<int>(std::floor(t));
    // These cases load only the sections seen from the camera at the start frame. A plain replay
    // loads those of the whole run from first to end.
    if (picture_run || replay_check == 1 || rire || replay_stream) {
        const ReplayCamera cam = replay.camera(whole_t, replay_cam);
        sections = replay.visible_sections(cam.eye, whole_t);
    } else {
        sections = replay.sections_between(first, end, -1);
    }
    std::string list;
    for (int s : sections) list += " " + std::to_string(s);
    std::fprintf(stderr, "replay: stage %s, sections%s\n", replay.stage.c_str(), list.c_str());

    // One radius for every slot, so the index is the slot number. Slots without a car take the
    // player's model to keep the list complete.
    tyre_radii.clear();
    for (size_t slot = 0; slot < replay.tracks.size(); ++slot) {
        const ReplayTrack& track = replay.tracks[slot];
        const bool own = int(slot) == replay.player || track.first < 0;
        const std::string model = own ? player_model : rival_model(int(slot), &track);
        const float radius = model.empty() ? 0.0f : tire_model_radius(model);
        tyre_radii.push_back(radius > 0 ? radius : player_tyre_radius);
    }

    // This check only prints its report and ends the program, before any course is loaded.
    if (replay_check == 2) {
        replay.report(whole_t, replay.sections_between(first, p.last, -1), tyre_radii, true);
        std::exit(0);
    }
    if (sections.empty() || !course.load(replay.stage, std::string(), sections)) {
        std::fprintf(stderr, "replay: no course sections at the car (stage %s)\n", replay.stage.c_str());
        return false;
    }
    if (env_text("VL_KEEPOUT") != "off") course.load_keepout();
    const std::string junction = env_text("VL_JUNCTION");
    // "on" and "off" decide by themselves. With any other value the junction is loaded in mode 4
    // only, when vs_stage is negative or 261.
    const bool junctions = junction == "on" || (junction != "off" && replay.mode == 4 &&
                                                 (replay.vs_stage < 0 || replay.vs_stage == 261));
    if (junctions) course.load_junction();
    // Stays -1 unless the mode is 5 and the stage is found in the table.
    zoziv_course = -1;
    if (replay.mode == 5)
        for (int i = 0; i < 25; ++i)
            if (kTaStage[i] == replay.ta_stage) zoziv_course = i;
    {
        const prof::LoadScope scope("race setup", "gimmicks");
        load_stage_env(course);
    }

    static const float kFarFog[4] = {0.60936f, 0.66146f, 0.75084f, 0.0f};
    std::copy(std::begin(kFarFog), std::end(kFarFog), lighting.fog_far);
    lighting.fog_param[0] = 1000;  // start
    lighting.fog_param[1] = 8000;  // end
    lighting.fog_param[2] = 0;     // the near fog factor
    lighting.fog_param[3] = 0.44501f;  // the far fog factor

    {
        const prof::LoadScope scope("race setup", "other cars");
        slot_cars.clear();
        // Rival configurations fill slots 1 to 3 in order, so the first goes to slot 1. These cars
        // belong to their slot and are put in before the loop below, which skips any slot that has
        // one.
        for (size_t i = 0; i < rival_configs.size() && i < 3; ++i) {
            auto car = std::make_unique<Car>();
            if (car->load(rival_configs[i])) {
                car->composite_paint();
                slot_cars[int(i) + 1] = std::move(car);
            } else {
                std::fprintf(stderr, "replay: could not load the versus rival's car %s\n", rival_configs[i].car.c_str());
            }
        }
        for (size_t slot = 0; slot < replay.tracks.size(); ++slot) {
            const ReplayTrack& track = replay.tracks[slot];
            if (int(slot) == replay.player || track.first < 0 || slot_cars.count(int(slot))) continue;
            const std::string m = rival_model(int(slot), &track);
            if (replay.mode == 3 && slot >= 1 && slot <= 3)
                std::fprintf(stderr, "replay: rival %zu: %s (episode %d)\n", slot, m.c_str(),
                             story_episode(replay.story_episode));
            // Cars are shared by model: two slots with the same model need one load, and the
            // player's model needs none here.
            if (m.empty() || m == player_model || model_cars.count(m)) continue;
            CarConfig c;
            c.car = m;
            auto car = std::make_unique<Car>();
            if (car->load(c)) {
                car->composite_paint();
                model_cars[m] = std::move(car);
            } else {
                // Not fatal: the set-up goes on without that model.
                std::fprintf(stderr, "replay: could not load car %s, using %s\n", m.c_str(), player_model.c_str());
            }
        }
    }
    if (replay_check == 1) replay.report(whole_t, sections, tyre_radii, false);
    return true;
}

// The link summary has to come before the stop, as it is made only while the logic is still
// running. The sound is stopped even when there is no client.
void ReplayPlayer::end_rire() {
    if (client && client->running()) link_race_summary();
    if (client) client->stop();
    audio.stop();
}

}  // namespace vl
