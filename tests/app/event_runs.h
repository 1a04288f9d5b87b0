// Runs of the program for the ghost events' screens (competition, Koshien, stamps, expedition): one
// synthetic game folder per test suite, a fresh home folder per test with the card the test writes, runs
// that stop after their batch of steps, the test game server with one card and its car, runs whose ghost
// races are the stand-in logic module's, and readers of the flow's log (screen switches and logged frames).
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/game_server.h"
#include "fixtures/hud_race.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "race_runs.h"

namespace vl::test {

// The flow frame at which a screen whose name matches `screen` (a regular expression) became current, the
// first time from frame `from` on; -1 when it never did.
inline int switched_at(const std::string& log, const std::string& screen, int from = 0) {
    const std::regex re("flow: frame (\\d+): screen (?:" + screen + ")( \\(stub\\))?\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
        if (std::stoi((*it)[1]) >= from) return std::stoi((*it)[1]);
    return -1;
}

// The frame of the first screen switch after `after` (the start screen is entered on frame 0); -1 none.
inline int next_switch(const std::string& log, int after) {
    const std::regex re(R"(flow: frame (\d+): screen \w+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
        if (std::stoi((*it)[1]) > after) return std::stoi((*it)[1]);
    return -1;
}

// The flow frame of the first log line "flow: frame N: " + pattern (a regular expression); -1 when none.
inline int frame_of(const std::string& log, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex("flow: frame (\\d+): " + pattern))) return -1;
    return std::stoi(m[1]);
}

class EventRuns : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        game = new FakeGame;
        write_game_folder(*game, {});
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    // Writes the card file that the test's runs then take.
    void write_card(const FlowCard& card) {
        write_text(card_path, card_to_json(card));
        card_written = true;
    }

    // A run from the screen `start` for `frames` steps with the key script `input` (none when empty), the
    // environment additions `env` and the further arguments `more`; it ends after its batch of steps.
    RaceRun run(const std::string& start, int frames, const std::string& input, std::vector<std::string> env = {},
                const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--data", game->root(), "--flow-start", start, "--flow-frames",
                                         std::to_string(frames)};
        if (card_written) args.insert(args.end(), {"--card-file", card_path});
        args.insert(args.end(), more.begin(), more.end());
        if (!input.empty()) args.insert(args.end(), {"--flow-input", input});
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        return run_vorlyn(args, env, home.path());
    }

    inline static FakeGame* game = nullptr;
    TempDir home;
    const std::string card_path = home.file("cards/1.json");
    bool card_written = false;
};

// The test game server with the event handlers, one card (access code kEventAccess) holding one car, and
// the network settings that make a run use it (`ini`, for "--config").
struct EventServer {
    static constexpr const char* kEventAccess = "58316209475831620947";

    GameServer server;
    std::string ini;
    uint64_t now = uint64_t(std::time(nullptr));
    uint32_t car_id = 0;  // the card's car on the server

    explicit EventServer(const TempDir& dir) {
        add_event_handlers(server);
        server.with_state([&](GsState& s) {
            GsUser& user = s.add_user(kEventAccess);
            car_id = s.add_car(user.id, gs_car_message("Mine", 1, 2, 3)).id;
        });
        ini = dir.file("net.ini");
        write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = " + kEventAccess + "\nasync = off\n");
    }
    void blob(const std::string& name, const std::string& bytes) {
        server.with_state([&](GsState& s) { s.blobs[name] = bytes; });
    }
};

// Runs whose ghost races are raced: a synthetic folder with the stand-in logic module, whose race is its
// scripted ghost race (the player at full throttle reaches the goal, 1000 units on, ahead of the ghost).
struct StandinGhostRaces {
    RaceFolder folder{600.0f};
    std::string race = folder.work.file("ghost_race.kova");

    StandinGhostRaces() {
        if (folder.standin) write_hud_race_template(race, HudRaceKind::ghost, 1000);
    }
    bool ready() const { return folder.standin; }
    // A run from `start` for `frames` steps with the key script `keys`, gas held in the race, the further
    // arguments `more`, in the home folder `home`, with the environment additions `env`.
    RaceRun run(const std::string& start, int frames, const std::string& keys, const std::vector<std::string>& more,
                const std::string& home, std::vector<std::string> env = {}) const {
        std::vector<std::string> args = {"--data", folder.game.root(), "--flow-start", start, "--flow-frames",
                                         std::to_string(frames), "--flow-input", keys, "--drive", race, "--drive-keys",
                                         "0-" + std::to_string(frames) + ":gas"};
        args.insert(args.end(), more.begin(), more.end());
        env.insert(env.end(), {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off", "no_proxy=127.0.0.1"});
        return run_vorlyn(args, env, home);
    }
};

}  // namespace vl::test
