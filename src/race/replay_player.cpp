/*
 * Picks the car model for a rival slot, measures a tire's radius from its mesh and sets up the
 * mini map on demand. The model choice goes through its sources in a fixed order and checks some
 * names against the car folders on disk. The radius is found by following a mesh name from a Lua
 * text into the tire container.
 */
#include "race/replay_player.h"

#include <cmath>
#include <filesystem>

#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/files.h"
#include "data/nud.h"
#include "data/xmd.h"
#include "drive/car_types.h"
#include "drive/drive_lookup.h"
#include "drive/kova_client.h"
#include "models/car.h"
#include "net/local_link.h"
#include "net/versus_match.h"

namespace vl {

namespace {

bool car_folder_exists(const std::string& relative) {
    std::error_code ec;
    // With the error code, a missing or unreadable path gives false instead of an exception.
    return std::filesystem::is_directory(car_path(relative), ec);
}

// The story rival car of slot k (0..2) at a story position, when its folder exists.
std::string story_rival_here(int position, int k) {
    const char* name = story_rival_car(position, k);
    if (!name || !*name) return {};
    return car_folder_exists(std::string("car_data/charCar/") + name) ? name : std::string();
}

}  // namespace

ReplayPlayer::ReplayPlayer() { strobes[1].roof = true; }

ReplayPlayer::~ReplayPlayer() = default;

// The first source that answers wins: the fixed rival car, the slot's configuration, the actor
// table, the story, the track's name, then its car type. An empty string means no source had a
// model.
std::string ReplayPlayer::rival_model(int slot, const ReplayTrack* track) const {
    if (!rival_car.empty()) return rival_car;
    if (slot >= 1 && static_cast<size_t>(slot) <= rival_configs.size())
        return rival_configs[static_cast<size_t>(slot - 1)].car;
    if (auto it = actor_models.find(slot); it != actor_models.end()) return it->second;
    const bool rival_slot = slot >= 1 && slot <= 3;
    // In a story series this answer is final, even when empty; the story lookup for mode 3 below
    // falls through instead.
    if (rival_slot && story_series) return story_rival_here(replay.story_episode, slot - 1);
    if (track && !track->name.empty()) {
        // The CRC_ prefix selects the character folder. A name without a folder on disk is passed
        // over.
        const bool character = track->name.rfind("CRC_", 0) == 0;
        const std::string folder = (character ? "car_data/charCar/" : "car_data/playerCar/") + track->name;
        if (car_folder_exists(folder)) return track->name;
    }
    if (rival_slot && replay.mode == 3) {
        std::string name = story_rival_here(replay.story_episode, slot - 1);
        if (!name.empty()) return name;
    }
    if (track) return player_car_of(track->car_type);
    return {};
}

// Returns 0 when the text lacks the key or its quoted value, or when no vertex belongs to the
// named mesh.
float tire_model_radius(const std::string& model) {
    const std::string text = text_of(car_path("tire/model_type/TireModelType_" + model + ".lua"));
    const size_t key = text.find("inc_normal");
    if (key == std::string::npos) return 0;
    const size_t open = text.find('"', key);
    if (open == std::string::npos) return 0;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return 0;
    // The text between the first two quotes after the key: inc_normal = "abc" gives abc.
    const std::string mesh = text.substr(open + 1, close - open - 1);

    const std::vector<uint8_t> container = read_file(car_path("tire/tire_data.mdl"));
    float radius = 0;
    bool found = false;
    for (const XmdEntry& e : xmd_entries(container)) {
        std::vector<uint8_t> blob(container.begin() + static_cast<std::ptrdiff_t>(e.offset),
                                  container.begin() + static_cast<std::ptrdiff_t>(e.offset + e.size));
        NudModel nud;
        nud_parse(gunzip_if_needed(std::move(blob)), nud);
        for (const NudObject& object : nud.objects) {
            if (object.name != mesh) continue;
            for (const NudPoly& poly : object.polys) {
                std::vector<Vertex> vertices;
                std::vector<uint32_t> indices;
                nud_geometry(nud, poly, vertices, indices);
                for (const Vertex& v : vertices) {
                    // Distance from the first axis, taken as the wheel's axle: a vertex at (0.1,
                    // 0.3, 0.4) gives 0.5. The largest value over the matching objects is kept.
                    radius = std::max(radius, std::sqrt(v.position[1] * v.position[1] + v.position[2] * v.position[2]));
                    found = true;
                }
            }
        }
    }
    return found ? radius : 0;
}

// Can be called repeatedly: the map is initialised once, with the stage set at that moment.
// Replays from a scene get false and no map.
bool ReplayPlayer::init_mini_map() {
    if (mini_map_ready) return true;
    if (replay.from_scene == 1) return false;
    navi_map.init(replay.stage);
    mini_map_ready = true;
    return true;
}

}  // namespace vl
