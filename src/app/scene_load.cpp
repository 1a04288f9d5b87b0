/*
 * Fills the shared application object G with all that a race or a single picture shows. init_scene
 * runs the steps in order: post-processing pictures, backdrop, player car, developer rival, then
 * either the race scene or the picture scene, and the HUD last. A replay source path chooses the
 * race, and the same choice travels on as `source`. Failures differ in weight: a bad
 * post-processing picture or an unloadable picture course ends the process, a missing player car
 * or a failed race session makes init_scene return false, and most others are logged or replaced
 * by a fallback.
 */
#include "app/scene_load.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/app.h"
#include "app/race_end.h"
#include "base/switches.h"
#include "data/car_ids.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "data/prof_sinks.h"
#include "drive/drive_lookup.h"
#include "drive/replay.h"
#include "flow/driver/flow_race.h"
#include "fx/car_ambient.h"
#include "hud/event_scene_layer.h"
#include "race/race_frames.h"
#include "stage/stage_resolve.h"

namespace vl {

namespace {

[[noreturn]] void exit_1(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::exit(1);
}

// The pattern must take one int and then one string, in that order. Text beyond 1023 characters is
// cut.
std::string format_int_text(const char* pattern, int n, const std::string& s) {
    char line[1024];
    std::snprintf(line, sizeof line, pattern, n, s.c_str());
    return line;
}

// The two environment switches of a night race, read once per process.
bool night_light_on() {
    // Only the exact text "off" switches it off; any other value leaves it on.
    static const bool on = env_text("VL_REPLAY_NIGHT_LIGHT") != "off";
    return on;
}
bool night_post_on() {
    static const bool on = env_text("VL_REPLAY_NIGHT_POST") != "off";
    return on;
}

void load_post_pictures() {
    // Inputs after the third are ignored.
    for (size_t k = 0; k < G.post_inputs.size() && k < 3; ++k)
        if (!load_image_texture(G.post_inputs[k], G.post_input_textures[k]))
            exit_1("could not load " + G.post_inputs[k] + "\n");
    // The textures are kept in G because the post chain is handed only their views.
    G.post_override_textures.resize(G.post_overrides.size());
    for (size_t k = 0; k < G.post_overrides.size(); ++k) {
        const auto& [slot, path] = G.post_overrides[k];
        // A failed load skips set_override, so no view of an unloaded picture reaches the chain.
        // An unreadable file and a refused slot end with the same message.
        if (!load_image_texture(path, G.post_override_textures[k]) ||
            !G.post_chain.set_override(slot, G.post_override_textures[k].view))
            exit_1(format_int_text("bad --post-override %d=%s\n", slot, path));
    }
}

void load_backdrop() {
    // The picture's path starts from the folder above the game root. Without a name, or when
    // loading fails, a plain grey stands in, so the backdrop never stops a scene.
    if (G.camera.env_png.empty() || !load_image_texture(game_root() + "/../" + G.camera.env_png, G.env_backdrop))
        G.env_backdrop = make_solid(150, 160, 175, 255);
}

// A race or picture without its own car cannot run: the scene does not load (the flow gives that race or
// scene up, a developer run ends).
bool load_player_car() {
    if (!G.main_car.load(G.car)) {
        std::fprintf(stderr, "could not load car %s (game root %s)\n", G.car.car.c_str(), game_root().c_str());
        return false;
    }
    G.main_car.composite_paint();
    if (G.qa) G.main_car.qa_report();
    return true;
}

void load_developer_rival() {
    // Needs a rival from the camera, a rival car name and no replay source. A failed load is only
    // logged, and second_car_loaded stays false.
    if (!G.camera.rival_given || !G.replay.source_path.empty() || G.replay.rival_car.empty()) return;
    CarConfig c;
    c.car = G.replay.rival_car;
    G.second_car_loaded = G.second_car.load(c);
    if (G.second_car_loaded)
        G.second_car.composite_paint();
    else
        std::fprintf(stderr, "could not load the rival car %s\n", c.car.c_str());
}

// With camera_light the camera's own car lighting stays, but the night flag and night_sun apply
// all the same.
void night_light(bool camera_light) {
    G.lighting.night = true;
    if (!camera_light) night_car_lighting(G.lighting);
    night_sun(G.lighting);
}

bool race_scene() {
    ReplayPlayer& r = G.replay;
    const double start = G.picture_frame_given ? G.picture_frame : -1.0;
    // The session works on the gimmick sets that G owns, through these pointers, so they are
    // handed over before init.
    r.gimmick_sets = {&G.gimmicks, &G.rail_runners, &G.pattern_runners};
    if (!r.init(G.car, G.car_given, G.stage, G.stage_given, start, !G.shot.empty(), G.course_model, G.lighting))
        return false;
    // Any non-empty name would do for load_hud, which treats a stage as night only when G.course
    // is not empty.
    G.course = "replay";
    if (G.qa) G.course_model.qa_report();  // the race's course, loaded by the session
    // The session's time replaces the frame that was asked for, without its fraction: 12.8 becomes
    // 12.
    G.picture_frame = std::trunc(r.scene_time);
    if (stage_is_night(G.course_model.stage) && night_light_on()) {
        G.lighting.night = true;
        if (!G.camera.light_given) night_car_lighting(G.lighting);
        night_sun(G.lighting);
        // Nested on purpose of effect: with the night light switched off, the night
        // post-processing stays off too, whatever its own switch says.
        if (night_post_on()) G.post_params = kNightPost;
    }
    if (!G.mini_map_out.empty()) r.init_mini_map();
    if (!G.mirror_out.empty()) r.init_mirror(G.course_model.stage);
    return true;
}

// The --traffic placements: a whole car is placed as seen from the picture's eye, in the stage's shade when
// its lamps' height (0.3 above the placement) lies in a zone; a model part goes in as given.
void add_traffic() {
    // Used only in the message below; changing it does not move the distance at which add_car
    // drops a car.
    constexpr float kHidden = 3500;  // add_car queues nothing this far from the camera
    for (const TrafficSpec& spec : G.traffic_specs) {
        if (spec.slot != -1) {
            G.traffic.add(spec);
            continue;
        }
        // The raised copy serves the zone lookup alone; the car itself is placed by the unchanged
        // matrix.
        Vec3 at = position_of(spec.matrix);
        at.y += 0.3f;
        // The zones were filled by shade_placed_car earlier in picture_scene. A stage without
        // zones leaves every car unshaded.
        const bool shaded = G.shade_zones.triangles > 0 && G.shade_zones.find(at, -1) != nullptr;
        if (!G.traffic.add_car(spec.name, spec.matrix, spec.spin, G.eye, shaded, nullptr))
            std::fprintf(stderr, "traffic %s: not drawn (%.0f or more from the camera, or no model)\n", spec.name.c_str(),
                         double(kHidden));
    }
    if (!G.traffic.entries.empty()) std::fprintf(stderr, "traffic: %zu draw items\n", G.traffic.entries.size());
}

// VL_GIMMICK_TIME: the course picture's gimmick clock (negative becomes 0) and the stage's three gimmick sets.
void load_picture_gimmicks(const std::string& stage) {
    const std::optional<int32_t> time = switch_int("VL_GIMMICK_TIME");
    if (!time) return;
    G.scene.gimmick_frame = std::max(0, *time);
    // Spaced so that the ids of the three sets stay apart as long as each set needs fewer than
    // 100000.
    static constexpr int32_t kIdBase[3] = {0, 100000, 200000};
    // The order matters, because the index is also passed to load and picks the id base.
    StageGimmick* sets[3] = {&G.gimmicks, &G.rail_runners, &G.pattern_runners};
    for (int k = 0; k < 3; ++k) sets[k]->load(G.course_model, stage, k, kIdBase[k]);
}

// VL_LIST: the course's draw items whose description holds the switch's text (every one for an empty
// text), then every traffic draw item.
void list_items() {
    if (!switch_set("VL_LIST")) return;
    const std::string want = env_text("VL_LIST");
    for (size_t i = 0; i < G.course_model.items.size(); ++i) {
        const std::string d = G.course_model.describe(i);
        if (d.find(want) != std::string::npos) std::fprintf(stderr, "item %zu: %s\n", i, d.c_str());
    }
    for (size_t i = 0; i < G.traffic.entries.size(); ++i)
        std::fprintf(stderr, "traffic item %zu: %s\n", i, G.traffic.describe(i).c_str());
}

// A developer picture that names neither a course nor a car only, nor a camera, draws the stage's first area:
// `--shot` alone or `--stage` alone shows the course, not the car on grey.
bool default_course_wanted() {
    // A car given without a stage makes the third test false and stays a car picture; a car given
    // together with a stage still gets the course.
    return G.course.empty() && !G.use_flow && (G.stage_given || !G.car_given) && !G.camera.read &&
           G.post_inputs.empty() && G.ui_layer.name.empty();
}

// The car stands on the road a few metres ahead of the placed eye, turned as the eye looks, so that the
// picture shows course and car.
void place_car_ahead_of_eye() {
    if (G.car_at_given || G.camera.car_given) return;
    constexpr float kAhead = 110, kEyeHeight = 30;
    // G.yaw is in radians and car_at[3] in degrees. An eye at (0, 50, 0) with yaw 0 puts the car
    // at (0, 20, 110), facing 0 degrees.
    G.car_at[0] = G.eye.x + kAhead * std::sin(G.yaw);
    G.car_at[1] = G.eye.y - kEyeHeight;
    G.car_at[2] = G.eye.z + kAhead * std::cos(G.yaw);
    G.car_at[3] = static_cast<float>(G.yaw * 180.0 / 3.14159265);
    G.car_at_given = true;
    std::fprintf(stderr, "car at %.1f,%.1f,%.1f,%.1f (ahead of the eye; --car-at to choose)\n", G.car_at[0],
                 G.car_at[1], G.car_at[2], G.car_at[3]);
}

// The stage's shade zones: a car placed inside one casts a fainter shadow and, unless the camera file set the
// light, loses the main light's colour while its direction bends as in a race's full shade.
void shade_placed_car(const std::string& stage) {
    // The full depth is set first and stands when the stage has no zones or the car is outside
    // them.
    G.main_car.shadow_base = kShadeDepth;
    const uint64_t triangles = G.shade_zones.init(stage, "SHADOW", "");
    if (triangles == 0) return;
    const bool placed = G.camera.car_given || G.car_at_given;
    // A car matrix from the camera wins over car_at; its elements 12 to 14 are the position.
    const Vec3 at = G.camera.car_given ? Vec3{G.camera.car.m[12], G.camera.car.m[13], G.camera.car.m[14]}
                                       : Vec3{G.car_at[0], G.car_at[1], G.car_at[2]};
    // Without a placement the position means nothing, so the lookup is skipped and the car counts
    // as outside.
    const bool inside = placed && G.shade_zones.find(at, -1) != nullptr;
    std::fprintf(stderr, "shade: %zu SHADOW zone triangles%s\n", size_t(triangles),
                 inside ? ", the car is inside one" : "");
    if (!inside) return;
    const ShadeLight shade{0.3f, 0.0f};
    // Level 0.3 leaves three tenths of the full shadow base.
    G.main_car.shadow_base = shade.level * kShadeDepth;
    if (G.camera.light_given) return;
    std::fill(std::begin(G.lighting.light_col), std::end(G.lighting.light_col), 0.0f);
    shade.light_dir(G.lighting.light_dir, kShadeDepth, G.lighting.light_dir);
}

void picture_scene() {
    // Has to be asked before G.course is filled in on the next line, because the test wants it
    // empty. The answer is needed again further down, to place the car.
    const bool default_course = default_course_wanted();
    if (default_course) G.course = first_stage_area(G.stage);
    const std::string& stage = G.stage;
    if (!G.course_model.load(stage, G.course, area_sections(G.course)))
        exit_1("could not load course " + stage + "/" + G.course + "\n");
    // From here on the steps use the stage name that the course model holds after loading, not the
    // one asked for.
    const std::string& loaded = G.course_model.stage;
    G.env_map.init(loaded);
    if (G.mini_map) G.navi_map.init(loaded);
    load_picture_gimmicks(loaded);
    // The mirror is made only when something will use it: a mirror picture to write or a HUD in a
    // race mode.
    if (G.camera.mirror_given && !G.env_static && (!G.mirror_out.empty() || G.hud.race_mode >= 0))
        G.rear_mirror.init(loaded);
    shade_placed_car(loaded);
    // These overrides follow shade_placed_car so that the camera's values replace the shadow base
    // it chose. A negative density means that none was given.
    if (G.camera.shadow_density >= 0) G.main_car.shadow_base = G.camera.shadow_density;
    if (G.camera.shadow_given) {
        G.main_car.shadow_frame_set = true;
        for (int i = 0; i < 16; ++i) G.main_car.shadow_frame.m[i] = G.camera.shadow.m[i];
    }
    // With a static environment whose projection picture is unnamed or does not load, neither
    // branch below runs and G.scene_env keeps its value.
    GpuTexture projection;
    if (G.env_static && !G.camera.proj_png.empty() &&
        load_image_texture(game_root() + "/../" + G.camera.proj_png, projection)) {
        G.env_static_texture = projection;
        G.scene_env = projection;
    } else if (!G.env_static) {
        G.scene_env = EnvMap::as_texture(G.env_map.env);
    }
    if (stage_is_night(loaded)) {
        G.post_params = kNightPost;
        night_light(G.camera.light_given);
        if (!G.camera.read && !read_stage_fog(loaded, G.lighting))
            std::fprintf(stderr, "no fog table for %s\n", loaded.c_str());
    }
    if (G.qa) G.course_model.qa_report();
    // The eye has to be settled by now: the car placement and the traffic's distance test below
    // both read G.eye.
    if (!G.camera.read && !G.eye_given && G.course_model.place_eye(G.eye, G.yaw))
        std::fprintf(stderr, "eye %.1f,%.1f,%.1f yaw %.1f (above the road of %s; --eye to choose)\n", G.eye.x, G.eye.y,
                     G.eye.z, G.yaw * 180.0 / 3.14159265, loaded.c_str());
    if (default_course && !G.course.empty() && G.show_car) place_car_ahead_of_eye();
    add_traffic();
    // Comes last because it also lists the draw items that add_traffic has just queued.
    list_items();
}

// The rival model of a car type: the player's car when it is of that type, else the first player car of it.
std::string rival_of_type(int type) {
    if (ecartype_of(G.car.car) == type) return G.car.car;
    const std::vector<std::string> cars = player_cars_of_type(type);
    // When no player car has the type, the name is empty; race_setup_of stores it as it is and
    // still gives the rival an id.
    return cars.empty() ? std::string() : cars.front();
}

// Gathers what the race HUD needs from the replay and the session. Modes 6 and 7 find their rivals
// through the car types in the replay's tracks, modes 4 and 8 through the versus lists; in other
// modes the rival fields keep their defaults.
RaceSetup race_setup_of(const ReplayPlayer& r, bool night) {
    const Replay& replay = r.replay;
    RaceSetup s;
    s.mode = replay.mode;
    s.night = night;
    s.gearbox = replay.gearbox;
    s.ta_stage = replay.ta_stage;
    s.story_position = replay.story_episode;
    s.tune_power = replay.tune_power;
    s.tune_handling = replay.tune_handling;
    s.car_id = car_id_of(r.player_model);
    const int mode = replay.mode;
    if (mode == 6 || mode == 7) {
        for (int k = 0; k < (mode == 6 ? 1 : 3); ++k) {
            // Rival k is read from track k + 1, so track 0 is never taken as a rival. In mode 7
            // with two tracks, only rival 0 can be filled; the missing tracks count as type 0 and
            // are passed over.
            const int slot = k + 1;
            const int type = slot < int(replay.tracks.size()) ? replay.tracks[size_t(slot)].car_type : 0;
            if (type > 0) s.rival_cars[size_t(k)] = rival_of_type(type);
            if (type > 0) s.rival_ids[size_t(k)] = k + 1;
            if (mode == 6 && type > 0) s.target_car = s.rival_cars[0];
        }
    }
    if (mode == 4 || mode == 8) {
        for (int k = 0; k < 3; ++k) {
            // One list is enough to make a rival. With one versus car and two vs_rivals, the
            // second rival gets its name from the options and keeps power 0, handling 0 and no
            // title.
            if (size_t(k) >= r.versus_cars.size() && size_t(k) >= r.drive_options.vs_rivals.size()) continue;
            const std::string name =
                size_t(k) < r.drive_options.vs_rivals.size() ? r.drive_options.vs_rivals[size_t(k)].car : std::string();
            const std::string plate = size_t(k) < r.versus_texts.size() ? r.versus_texts[size_t(k)] : std::string();
            FlowCar car;
            int power = 0, handling = 0;
            if (size_t(k) < r.versus_cars.size()) {
                const net::VsCar& v = r.versus_cars[size_t(k)];
                car.player_car = v.model_key;
                car.title = v.title;
                power = int(v.tune_power);
                handling = int(v.tune_handling);
                car.tune_power = power;
                car.tune_handling = handling;
            }
            std::string titles;
            for (const std::string& line : title_lines(car.title)) titles += (titles.empty() ? "" : "\n") + line;
            const size_t i = size_t(k);
            s.rival_ids[i] = k + 1;
            s.rival_cars[i] = name;
            s.rival_names[i] = plate;
            s.rival_status[i] = car_status_text(car);
            s.rival_titles[i] = titles;
            std::fprintf(stderr, "hud: versus rival %d: \"%s\" \"%s\" P%d H%d \"%s\"\n", k, name.c_str(), plate.c_str(),
                         power, handling, s.rival_status[i].c_str());
        }
    }
    return s;
}

void hud_take_mini_map(bool source) {
    const ReplayPlayer& r = G.replay;
    // The HUD is given textures only from a map that was made; otherwise it keeps what it had.
    if (source && r.mini_map_ready)
        G.hud.set_mini_map(NaviMap::as_texture(r.navi_map.white_target), NaviMap::as_texture(r.navi_map.grey_target));
    else if (!source && G.mini_map)
        G.hud.set_mini_map(NaviMap::as_texture(G.navi_map.white_target), NaviMap::as_texture(G.navi_map.grey_target));
}

void hud_take_mirror(bool source) {
    if (source && G.replay.mirror.ready)
        G.hud.set_mirror(G.replay.mirror.texture());
    else if (!source && G.rear_mirror.ready)
        G.hud.set_mirror(G.rear_mirror.texture());
}

void hud_mini_map_and_mirror(bool source) {
    ReplayPlayer& r = G.replay;
    HudLayer& hud = G.hud;
    // Asked only after load_hud has set the HUD up, since the HUD itself says whether it has a map
    // layer and wants a mirror. race_scene may already have made the map or the mirror for a
    // picture file, so both init calls must stand being repeated.
    if (source && hud.has_mini_map_layer() && hud.mini_map) r.init_mini_map();
    hud_take_mini_map(source);
    if (source && hud.wants_mirror()) r.init_mirror(G.course_model.stage);
    hud_take_mirror(source);
}

void load_hud(bool source) {
    HudLayer& hud = G.hud;
    ReplayPlayer& r = G.replay;
    // A hud_switch of 1 forces the HUD on, a negative one leaves the choice to r.rire and the
    // fixed meter, and 0 turns it off.
    const bool wanted = hud.hud_switch == 1 || (hud.hud_switch < 0 && (r.rire || hud.fixed_meter));
    if (!wanted) return;
    const prof::LoadScope scope("race HUD", "init");
    // A replay with a scene folder shows event layers in place of the meter, race HUD, map and
    // mirror, hence the return even when the layers fail to load.
    if (source && !r.replay.scene_folder.empty()) {
        if (!G.event_layer.init(r.replay.scene_folder, cutin_car_name(G.car.car)))
            std::fprintf(stderr, "scene: no event layers in %s\n", r.replay.scene_folder.c_str());
        return;
    }
    const std::string car = source ? r.player_model : G.car.car;
    const bool night = stage_is_night(G.course_model.stage) && !G.course.empty();
    // Null for a picture or when the player's index has no track, and the car type is then -1. The
    // cast turns a negative index into a huge one, which fails the same test.
    const ReplayTrack* track = source && size_t(r.replay.player) < r.replay.tracks.size()
                                   ? &r.replay.tracks[size_t(r.replay.player)]
                                   : nullptr;
    const int car_type = track ? track->car_type : -1;
    if (!hud.meter.init(car, night, source ? r.replay.tune_power : 0, car_type, hud.meter_item, hud.meter_name)) {
        std::fprintf(stderr, "meter: not loaded for %s, running without the meter\n", car.c_str());
        if (source) hud.init_race(car, race_setup_of(r, night));  // no HUD: the race still ends by its play states
    } else if (source) {
        if (!hud.init_race(car, race_setup_of(r, night)))
            std::fputs("hud: the race HUD files did not load\n", stderr);
        else if (!r.helper_records())
            std::fputs("hud: the simulation did not run: the HUD goes without the records the log lacks\n", stderr);
        // Handed over whether or not the HUD files loaded.
        r.frame_limit = hud_frame_limit;
    } else if (hud.race_mode >= 0 && !hud.init_camera_race(car, night)) {
        std::fputs("hud: the race HUD files did not load\n", stderr);
    }
    hud_mini_map_and_mirror(source);
}

}  // namespace

// Makes no targets, unlike hud_mini_map_and_mirror: it only passes on the textures that exist now,
// which suits a caller that has just remade them.
void hud_take_map_and_mirror(bool source) {
    hud_take_mini_map(source);
    hud_take_mirror(source);
}

std::vector<int> area_sections(const std::string& area) {
    if (area.empty()) return {};
    // A single character other than a digit, comma or space makes the area a name and not a list:
    // "3,4" gives sections 3 and 4, "009A" gives none.
    for (char c : area)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',' && c != ' ') return {};
    std::vector<int> sections;
    for (float n : numbers_in(area)) sections.push_back(static_cast<int>(n));
    return sections;
}

bool init_scene() {
    const prof::LoadScope scope("scene (race)", G.use_flow ? "flow" : "");
    load_post_pictures();
    load_backdrop();
    // The car comes before the scene because race_scene passes G.car to the session and
    // picture_scene sets shadow values on G.main_car.
    if (!load_player_car()) return false;
    load_developer_rival();
    const bool source = !G.replay.source_path.empty();
    if (!source)
        picture_scene();
    else if (!race_scene())
        return false;
    // The HUD needs the loaded course's stage for its night look and, in a race, the session's
    // tracks and tuning, so it cannot move ahead of the scene.
    load_hud(source);
    return true;
}

}  // namespace vl
