/*
 * Turns a scene folder into a list of replay options, plays it through the race session and falls
 * back to the next car slot, then to the race, when loading fails. start_flow_event reads the
 * scene's frame span, collects the slots whose track holds a car and hands them one by one to
 * load_slot, which rebuilds the session, parses the options and loads the scene. A rear event
 * takes the same path with G.orch.rear_event set beforehand, because load_slot reads that flag.
 * event_scene_args builds its options for the shell from the same helpers. The flow context
 * carries the request and the folder; the loaded scene lives in G.
 */
#include "app/event_scenes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>

#include "app/app.h"
#include "app/race_prep.h"
#include "app/scene_load.h"
#include "base/bytes.h"
#include "data/car_ids.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/prof_sinks.h"
#include "drive/drive_lookup.h"
#include "flow/driver/flow_race.h"
#include "flow/results/race_option_list.h"
#include "gpu/arena.h"
#include "hud/event_scene_layer.h"
#include "flow/card/story_tables.h"

namespace vl {

namespace {

// Distance from one track record to the next; a record must fit whole before it is read.
constexpr size_t kTrackRecordBytes = 384;

std::string track_path(const std::string& folder, int slot) {
    return folder + "/CarData" + std::to_string(slot) + ".EES";
}

// The rear event of episode index 9 (episode 10) has an extra actor in slot 3.
void episode_ten_actor(std::vector<std::string>& list) {
    // A null name leaves the list as it is, since a std::string cannot be built from null.
    if (const char* name = car_id_name(228)) list.insert(list.end(), {"--replay-actor", std::string("3=") + name});
}

}  // namespace

// The map of last values is shared with the hook and lives as long as it. Each call starts an
// empty map, so a new scene's values are not compared with the previous scene's.
void install_write_hook() {
    auto last = std::make_shared<std::map<std::string, std::string>>();
    G.event_layer.on_change = [last](const std::string& layer, const std::string& name, int value) {
        log_event_value(*last, layer, name, value);
    };
}

namespace {

// Tries one slot of the scene; true when its scene loaded.
bool load_slot(FlowContext& ctx, int slot, int start) {
    // Must come first: it destroys and rebuilds G.replay, so whatever was set on the player
    // earlier would be lost.
    fresh_scene_session(ctx);
    std::vector<std::string> list{"--replay", track_path(ctx.event_path, slot), "--replay-stream", "--replay-actors",
                                  "--replay-frame", std::to_string(start)};
    if (const int series = scene_story_series(ctx.event_path); series > 0)
        list.insert(list.end(), {"--replay-story-series", std::to_string(series)});
    const int index = story_episode_index(ctx);
    event_scene_course(index, G.orch.rear_event, ctx.race_time_zone() == 1, list);
    // The remainder makes index 9 and index 109 alike here.
    if (G.orch.rear_event && index % 100 == 9) episode_ten_actor(list);
    const std::string joined = parse_race_args(list);
    std::fprintf(stderr, "flow: event:%s\n", joined.c_str());
    if (!init_scene()) return false;
    const prof::LoadScope scope("event", "2D layers");
    // A failed 2D layer is only logged; the slot still counts as loaded. Layers that are already
    // active are not set up again.
    if (!G.event_layer.active && !G.event_layer.init(ctx.event_path, cutin_car_name(G.car.car)))
        std::fprintf(stderr, "flow: event: no 2D layers in %s (the 3D scene alone)\n", ctx.event_path.c_str());
    return true;
}

}  // namespace

// The context must have a selected car, as the pointer is used without a test. An empty car name
// or a negative colour keeps the value G.car already has, while the custom colour is copied in
// every case.
void fresh_scene_session(const FlowContext& ctx) {
    G.arena.open();
    // Destroying and rebuilding in place resets every member while the player keeps its address in
    // G.
    G.replay.~ReplayPlayer();
    new (&G.replay) ReplayPlayer();
    const FlowCar& car = *ctx.selected_car();
    if (!car.player_car.empty()) G.car.car = car.player_car;
    if (car.color >= 0) G.car.color = car.color;
    G.car.custom_color = car.custom_color;
    apply_card_plate(car);
}

// Looks for one finite, non-zero float among the twelve at bytes 16 to 63 of each record; a track
// with only zeros there counts as having no car. The header gives the record count, the last frame
// and the offset of the first record.
bool scene_track_bytes_have_car(const std::vector<unsigned char>& b) {
    if (b.size() < 512) return false;
    const uint32_t count = u32_at(b, 260);
    const float last = f32_at(b, 268);
    // Written as a negated comparison so that a NaN is refused along with negative values.
    if (count == 0 || !(last >= 0)) return false;
    const size_t first = u32_at(b, 280);
    for (uint32_t n = 0; n < count; ++n) {
        const size_t at = first + size_t(n) * kTrackRecordBytes;
        // The size test stands before the reads and so guards them. With the first record at 512,
        // record 1 starts at 896 and needs a file of at least 1280 bytes. A last frame of 2.5 lets
        // records 0, 1 and 2 be looked at.
        if (at + kTrackRecordBytes > b.size() || double(n) > double(last)) break;
        for (size_t k = 16; k < 64; k += 4) {
            const float v = f32_at(b, at + k);
            if (std::isfinite(v) && v != 0) return true;
        }
    }
    return false;
}

bool scene_track_exists(const std::string& folder, int slot) {
    return scene_track_bytes_have_car(read_file(track_path(folder, slot)));
}

// Takes the text after the last "ESeries_" up to the next slash, or to the end without one, and
// searches the series numbers for an equal name. From "x/ESeries_012/RearEvent" it looks for
// "012".
int scene_story_series(const std::string& folder) {
    const size_t at = folder.rfind("ESeries_");
    if (at == std::string::npos) return 0;
    const size_t from = at + 8;
    const size_t slash = folder.find('/', from);
    const std::string name = folder.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    for (int n = 1; n <= 511; ++n)
        if (story_series_name(n) == name) return n;
    return 0;
}

void event_scene_course(int index, bool rear, bool night, std::vector<std::string>& list) {
    int area = story_episode_area(index);
    if (rear) {
        bool rear_night = night;
        // The lookup works on a copy of the night flag, which is adopted only together with a
        // different area. When the rear event stays in the episode's own area, the caller's night
        // value stands.
        const int rear_area = story_rear_event_area(index, rear_night);
        if (rear_area != area) {
            area = rear_area;
            night = rear_night;
        }
    }
    list.insert(list.end(), {"--replay-area", std::to_string(area)});
    if (night) list.insert(list.end(), {"--drive-time", "night"});
}

bool start_flow_event(FlowContext& ctx, bool under_tips) {
    // Second half of a two-step start: the call under TIPS01 loaded the scene and left the request
    // at 2, so this one only switches it on, without loading again.
    if (!under_tips && ctx.event_request == 2 && !G.replay.source_path.empty()) {
        ctx.event_request = 0;
        G.racing = G.event_scene_on = true;
        std::fprintf(stderr, "flow: frame %d: event scene %s goes on from TIPS01's out at scene frame %d\n",
                     G.flow.frame, ctx.event_path.c_str(), int(G.replay.scene_time));
        return true;
    }
    ctx.event_request = 0;
    int first = 0, last = 0;
    {
        const prof::LoadScope scope("event", "span");
        if (!event_scene_span(ctx.event_path, first, last)) return false;
    }
    const int start = first + ctx.event_offset;
    // With first 0 and last 300, an offset of 298 still starts and 299 is refused.
    if (start >= last - 1) return false;
    std::vector<int> slots;
    for (int s = 0; s < 4; ++s)
        if (scene_track_exists(ctx.event_path, s)) slots.push_back(s);
    std::fprintf(stderr, "flow: event: GPU resources before: %s\n", gpu_counts().text().c_str());
    bool loaded = false;
    for (size_t i = 0; i < slots.size() && !loaded; ++i) {
        // Clears what the failed slot left behind before the next one loads. After the last
        // failure the reset below does the same for the race; with no slots nothing was loaded, so
        // none is needed.
        if (i > 0) reset_scene("event", G.race_count + 1);
        loaded = load_slot(ctx, slots[i], start);
    }
    if (!loaded) {
        std::fprintf(stderr, "flow: event: the scene %s did not load: the race\n", ctx.event_path.c_str());
        if (!slots.empty()) reset_scene("event", G.race_count + 1);
        return false;
    }
    // Installed before the first layer update, so the values written by that update reach the log
    // too.
    install_write_hook();
    const ReplayPlayer& r = G.replay;
    G.event_layer.update(r.scene_time + (r.replay.from_scene == 1 ? r.past_end_ees : double(r.past_end)));
    if (under_tips)
        ctx.event_request = 2;
    else
        G.racing = G.event_scene_on = true;
    G.orch.event_end_frame = last;
    race_preload(ctx, G.course_model.stage, {}, "");
    std::fprintf(stderr, "flow: frame %d: event scene %s: frames %d..%d, %s %d\n", G.flow.frame - (under_tips ? 1 : 0),
                 ctx.event_path.c_str(), first, last, under_tips ? "under TIPS01 from" : "on screen from",
                 int(r.past_end + r.scene_time));
    return true;
}

bool start_rear_event(FlowContext& ctx) {
    // Called as the race ends: its result members are this race's (race_done is set after the rear event).
    if (ctx.mode != 1 || !ctx.event_mode || ctx.story_episode.empty() || ctx.race_retired || ctx.race_time_up ||
        ctx.race_rank != 0)
        return false;
    const std::string folder = game_root() + "/data_jp/scene/ESeries_" + ctx.story_episode + "/RearEvent";
    std::error_code ec;
    if (!std::filesystem::exists(folder + "/CamData.EES", ec)) return false;
    ctx.event_path = folder;
    ctx.event_offset = 0;
    // Set before the start because load_slot chooses area, time and extra actor by it; undone with
    // the path when the scene does not play.
    G.orch.rear_event = true;
    if (start_flow_event(ctx, false)) {
        std::fprintf(stderr, "flow: frame %d: rear event %s\n", G.flow.frame, folder.c_str());
        return true;
    }
    G.orch.rear_event = false;
    ctx.event_path.clear();
    return false;
}

std::vector<std::string> event_scene_args(const std::string& name) {
    const std::string folder = game_root() + "/data_jp/scene/" + name;
    int slot = -1;
    for (int s = 0; s < 4 && slot < 0; ++s)
        if (scene_track_exists(folder, s)) slot = s;
    if (slot < 0) {
        std::fprintf(stderr, "--event-scene %s: no car track\n", name.c_str());
        std::exit(2);
    }
    std::vector<std::string> list{"--replay", track_path(folder, slot), "--replay-stream", "--replay-actors"};
    if (const int n = scene_story_series(folder); n > 0) {
        list.insert(list.end(), {"--replay-story-series", std::to_string(n)});
        const std::string series = story_series_name(n);
        const int episode = std::atoi(series.c_str());
        const bool rear = name.find("RearEvent") != std::string::npos;
        if (episode > 0) {
            // Series numbers count from 1 and repeat by the hundred here: 12 and 112 both give
            // index 11. A name that does not begin with a number reads as 0 and gets no course
            // options.
            const int index = (episode - 1) % 100;
            event_scene_course(index, rear, story_episode_time_zone(index) == 1, list);
            if (rear && index == 9) episode_ten_actor(list);
        }
    }
    return list;
}

}  // namespace vl
