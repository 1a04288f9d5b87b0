// Cars on the wire: the car message that the server, the LAN versus link and the attract rankings carry
// for a card car, its writer and readers, the car sheet table (model key to maker, model and
// visual-model ids) and the table of time-attack course keys. Nothing here talks to the server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flow/card/card.h"
#include "net/pb.h"

namespace vl {

struct FlowContext;

// One car sheet of the game (a per-model Lua file of the car data folder).
struct NetSpecIds {
    std::string name;          // model key, "PLC_..."
    int maker = -1;
    int model = -1;
    int visual_model = -1;
    bool has_car_data = false; // the game has car_data/playerCar/<name>
};

// A car someone raced with, as the crown list and the ghost searches return it.
struct NetGhost {
    FlowCar car;
    FlowGhostRun run;
    std::string driver;
    uint32_t car_id = 0;
    int area = -1;
    int default_holder = 0;
    uint32_t crown_value = 0;
    int bingo_number = 0, bingo_kind = 0;
    int wanted = 0, wanted_score = 0, wanted_moves = 0;
    FlowCarEntry wanted_car;
};

constexpr int kTaCourses = 25;
// Most entries the menus take of one repeated answer field.
constexpr size_t kNetListMax = 4096;

// A text field of an answer cut as the client cuts answer texts (net::answer_text); the fallback when absent.
std::string net_text(const pb::Message& m, int32_t field, const std::string& fallback = {});
// The texts of a repeated field, at most kNetListMax of them, each cut as net_text.
std::vector<std::string> net_texts(const pb::Message& m, int32_t field);

// The table, built once from the game's car sheets (any thread).
const std::vector<NetSpecIds>& net_car_specs();
// Replaces the table (tests; the game's files are then not read).
void set_net_car_specs(std::vector<NetSpecIds> rows);
// The first row of a model key, or null.
const NetSpecIds* net_spec_of(const std::string& name);
// An integer assignment "name = n" in Lua text, the name standing alone; -1 when there is none.
int lua_int(const std::string& text, const std::string& name);

bool net_car_ids(const std::string& name, int& model, int& visual);
int net_car_maker(const std::string& name);
// The model key of a model and visual-model id pair (the first match with car data, else the first match,
// else the first row of that visual model with car data, else the stock car).
std::string net_player_car(int model, int visual);
// The course key of index 0..24, "" otherwise; the index of a key, -1 when it is none.
std::string ta_course_drive_name(int i);
int ta_course_id(const std::string& key);

// The car message (fields 1 to 49); id 0 and a user id 0 are left out.
std::string net_car_message(const FlowCar& car, const std::string& driver, uint32_t id);
// A card car read from the server's car record (the car message in field 2 and the play state).
FlowCar net_car_from(const pb::Message& record);
// The car message of a ghost.
NetGhost net_ghost_from_car(const pb::Message& message);
// The car message of car bytes received; the default car when they do not parse.
FlowCar net_car_of_bytes(const std::string& bytes);
// (net_selected_car_id and net_car_bytes are declared in flow_race.h.)

}  // namespace vl
