/*
 * Turns the session into the option list a race is started with, and holds small helpers for rival
 * lists, option parsing and event logging. FlowContext::drive_args writes the options shared by
 * the modes first, then branches on the mode to a course, a ghost race, a versus or a story
 * episode, and closes with the music. The builders append to one vector of strings, where an
 * option's name comes directly before its value or values. They read the session and leave it
 * unchanged, so overrides used here still have to be written to the car after the race.
 */
#include "flow/results/race_option_list.h"

#include "flow/driver/flow_race.h"
#include "flow/card/ghost_files.h"
#include "flow/driver/menu_log.h"
#include "flow/server/crown_queries.h"
#include "net/versus_match.h"
#include "flow/card/story_tables.h"

namespace vl {

namespace {

// The crown mark of each crown index; -1: the crown shows no mark.
constexpr int kFlash[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 11};

void add(std::vector<std::string>& args, const char* option, const std::string& value) {
    args.push_back(option);
    args.push_back(value);
}

std::string tune_text(int power, int handling) { return std::to_string(power) + "," + std::to_string(handling); }

// "--drive-ghost" and "--drive-ghost-tune" of one pick; the race's own car and tune stand in for what the
// pick leaves open.
void add_ghost(std::vector<std::string>& args, const FlowGhostPick& pick, const FlowCar& car, int power,
               int handling) {
    // Power and handling fall back separately: a pick with power 5 and handling -1 in a race tuned
    // 6,7 gives "5,7".
    add(args, "--drive-ghost", pick.player_car.empty() ? car.player_car : pick.player_car);
    add(args, "--drive-ghost-tune",
        tune_text(pick.tune_power < 0 ? power : pick.tune_power, pick.tune_handling < 0 ? handling : pick.tune_handling));
}

void add_sampling_and_night(std::vector<std::string>& args, const FlowContext& c) {
    // The run and habit outputs go to the temporary names that the result step looks up again
    // through ghost_temp_file, so both sides must keep using that function.
    if (!c.sampling_out.empty()) {
        add(args, "--drive-sampling-out", c.sampling_out);
        add(args, "--drive-run-out", ghost_temp_file(c, false));
        add(args, "--drive-habit-out", ghost_temp_file(c, true));
    }
    if (c.night == 1) add(args, "--drive-time", "night");
}

void add_crown(std::vector<std::string>& args, const FlowContext& c) {
    const int crown = c.pick.crown;
    // The range test has to stay ahead of the table lookup below, which has 19 entries.
    if (!c.crown_race || !c.crown_locked || crown < 0 || crown > 18) return;
    add(args, "--drive-ghost-crown", "on");
    // The option counts marks from 1 while the table counts from 0: crown 11 maps to 12 and is
    // sent as "13", crown 18 maps to 11 and is sent as "12". Crowns 14 to 17 have no mark, so the
    // option is left out.
    if (kFlash[crown] >= 0) add(args, "--ghost-crown-mark", std::to_string(kFlash[crown] + 1));
    if (net_crown_all(c)) add(args, "--ghost-crown-all", "1");
}

void add_ghost_race(std::vector<std::string>& args, const FlowContext& c, const FlowCar& car, int p, int h) {
    // Two or more picks make a phantom race; a single pick races as a plain ghost, and just that
    // form carries the crown, kind and trail options.
    const bool phantom = c.picks.size() >= 2;
    add(args, "--drive-course", c.pick.ramp);
    add(args, "--drive-mode", phantom ? "phantom" : "ghost");
    add(args, "--drive-target-stage", std::to_string(c.pick.stage));
    if (!phantom) {
        add_ghost(args, c.pick, car, p, h);
        add_crown(args, c);
        if (c.ghost_mode == 4 && c.competition_id != 0) add(args, "--ghost-race-kind", "11");
        if (!c.pick.ghost_path.empty()) add(args, "--drive-trail", c.pick.ghost_path);
        add_sampling_and_night(args, c);
        return;
    }
    for (const FlowGhostPick& pick : c.picks) add_ghost(args, pick, car, p, h);
    // These options take two values, a slot and a file. Slots 1 to 3 are the picks in order, and
    // slot 0 below is the player's own run. A pick without a file is skipped but keeps its slot
    // number, so the others do not shift.
    for (size_t k = 0; k < c.picks.size() && k < 3; ++k) {
        const std::string slot = std::to_string(k + 1);
        if (!c.picks[k].run_path.empty()) args.insert(args.end(), {"--drive-phantom-run", slot, c.picks[k].run_path});
        if (!c.picks[k].habit_path.empty())
            args.insert(args.end(), {"--drive-phantom-habit", slot, c.picks[k].habit_path});
    }
    if (!c.own_run.empty()) args.insert(args.end(), {"--drive-phantom-run", "0", c.own_run});
    if (!c.own_habit.empty()) args.insert(args.end(), {"--drive-phantom-habit", "0", c.own_habit});
    add_sampling_and_night(args, c);
}

void add_story_race(std::vector<std::string>& args, const FlowContext& c, const FlowCar& car) {
    add(args, "--drive-course", c.story_episode);
    add(args, "--drive-mode", "story");
    if (c.race_time_zone()) add(args, "--drive-time", "night");
    if (c.card_path.empty()) return;
    const int e = episode_index(c.story_episode);
    // Each episode of a set of 20 has a two-bit loss count from 0 to 3. Index 47 is place 7 in its
    // set, so its count sits in bits 14 and 15. apply_story writes the same layout.
    add(args, "--drive-story-loss", std::to_string((car.story.st_lose_bits >> (2 * (e % 20))) & 3));
}

}  // namespace

int crown_flash(int crown) { return crown >= 0 && crown <= 18 ? kFlash[crown] : -1; }

std::vector<std::string> FlowContext::drive_args() const {
    std::vector<std::string> args;
    const FlowCar& car = *selected_car();
    // An override of 0 or more wins over the car's own setting for this race; -1 means none. The
    // car itself stays as it is here.
    const int p = tune_power_override >= 0 ? tune_power_override : car.tune_power;
    const int h = tune_handling_override >= 0 ? tune_handling_override : car.tune_handling;
    const bool manual = gearbox_override >= 0 ? gearbox_override != 0 : car.gearbox_mt;
    add(args, "--drive-car", car.player_car);
    add(args, "--drive-tune", tune_text(p, h));
    add(args, "--drive-gearbox", manual ? "mt" : "at");
    add(args, "--drive-card", card_in ? "on" : "off");
    if (card_in && car.setting.meter != 0) add(args, "--meter-item", std::to_string(car.setting.meter));
    switch (mode) {
        case 2:
            add(args, "--drive-course", ta_course);
            add(args, "--drive-mode", "ta");
            if (night == 1) add(args, "--drive-time", "night");
            break;
        case 3: add_ghost_race(args, *this, car, p, h); break;
        case 4:
            add(args, "--drive-course", versus_course);
            add(args, "--drive-mode", "vs");
            add(args, "--versus", std::to_string(versus_players));
            // A versus passes the number itself for day and night alike, where the other modes add
            // a time option for night alone.
            add(args, "--versus-timezone", std::to_string(night));
            break;
        // Mode 1 and any value without a case of its own run as a story race.
        default: add_story_race(args, *this, car); break;
    }
    add(args, "--flow-race-bgm", std::to_string(race_bgm_id()));
    return args;
}

std::vector<FlowRivalShow> rival_shows_of(const std::vector<net::VsPeer>& peers) {
    std::vector<FlowRivalShow> shows;
    for (const net::VsPeer& peer : peers) {
        FlowRivalShow s;
        s.name = peer.car.driver;
        s.title = peer.car.title;
        s.player_car = peer.car.model_key;
        s.tune_power = static_cast<int32_t>(peer.car.tune_power);
        s.tune_handling = static_cast<int32_t>(peer.car.tune_handling);
        if (!s.player_car.empty()) {
            // The status text is worked out from a temporary car holding just the key and the
            // tune. A peer without a model key keeps an empty status but still gets its entry, so
            // the list stays in step with the peers.
            FlowCar car;
            car.player_car = s.player_car;
            car.tune_power = s.tune_power;
            car.tune_handling = s.tune_handling;
            s.status = car_status_text(car);
        }
        shows.push_back(std::move(s));
    }
    return shows;
}

std::function<std::string()> option_value_supplier(const std::vector<std::string>& list, size_t& index) {
    // Both the list and the index are captured by reference, so they must outlive the supplier.
    // With four entries and the index at 2, the first call answers entry 3 and moves the index
    // there; the next answers "" and leaves it at 3.
    return [&list, &index]() -> std::string {
        if (index + 1 >= list.size()) return {};
        return list[++index];
    };
}

void log_event_value(std::map<std::string, std::string>& last, const std::string& movie, const std::string& name,
                     int value) {
    menu_log_write("DRIVE/Race/" + movie, name, as::Value::number(value), last);
}

}  // namespace vl
