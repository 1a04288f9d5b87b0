// The race session object: the model drawn for a race slot, a car model's tyre radius and the one-time
// mini-map set-up.
#include "race/replay_player.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"

namespace vl {
namespace {

using test::GameFolderLayout;

// A track whose records gave a car type and, for a scene-set actor, a car name.
ReplayTrack track_of(int car_type, const std::string& name = {}) {
    ReplayTrack t;
    t.car_type = car_type;
    t.name = name;
    return t;
}

// Each test gets a fresh folder with cars and story data and a player with no rival settings, so
// an answer comes only from what the test itself sets.
class RivalModel : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_folder_cars(game_);
        test::write_folder_story(game_);
    }
    test::FakeGame game_;
    ReplayPlayer s_;
};

// The sources are added from weakest to strongest: the track's car type, then the slot's actor or
// versus car, then the one car for all slots. Each new one must override those before it.
TEST_F(RivalModel, FirstAnswerWins) {
    const ReplayTrack typed = track_of(8);  // ECarType 8: the RX-8 of the folder
    const std::string second = GameFolderLayout::kSecondCar;

    EXPECT_EQ(s_.rival_model(1, &typed), second) << "only the track's car type is known";
    EXPECT_EQ(s_.rival_model(1, nullptr), "");

    s_.actor_models[2] = "PLC_ACTOR";
    CarConfig versus;
    versus.car = "PLC_VERSUS";
    // Versus rivals count from slot 1, so a list of one covers slot 1 only and slot 2 looks
    // further.
    s_.rival_configs = {versus};
    EXPECT_EQ(s_.rival_model(1, &typed), "PLC_VERSUS");
    EXPECT_EQ(s_.rival_model(2, &typed), "PLC_ACTOR") << "slot 2 with one versus rival falls through to the actors";

    s_.rival_car = "PLC_ALL";
    for (int slot : {0, 1, 2, 7}) EXPECT_EQ(s_.rival_model(slot, &typed), "PLC_ALL") << slot;
}

// With the story position given, the story's answer is final even when it is empty: the typed
// track could supply a car for slot 2 but is not asked.
TEST_F(RivalModel, StoryRivalsAndSceneActors) {
    const ReplayTrack typed = track_of(8);
    s_.replay.story_episode = GameFolderLayout::kRivalEpisode;
    s_.story_series = true;
    EXPECT_EQ(s_.rival_model(1, &typed), GameFolderLayout::kRivalCar);
    EXPECT_EQ(s_.rival_model(2, &typed), "") << "no rival in slot 2: the story answer stands";

    // The rival's car folder gone: empty while the story position was given, else the track's car type.
    std::filesystem::remove_all(game_.path(std::string("data/car/car_data/charCar/") + GameFolderLayout::kRivalCar));
    EXPECT_EQ(s_.rival_model(1, &typed), "");
    s_.story_series = false;
    // Mode 3 without the given story position no longer insists on the story's car. Its folder is
    // gone, so car type 8 decides.
    s_.replay.mode = 3;
    EXPECT_EQ(s_.rival_model(1, &typed), GameFolderLayout::kSecondCar);

    // Out of the story mode, the track's own name is tried before its car type, but only if a car
    // folder of that name exists.
    s_.replay.mode = 0;
    const ReplayTrack actor = track_of(8, GameFolderLayout::kPlayerCar);
    EXPECT_EQ(s_.rival_model(5, &actor), GameFolderLayout::kPlayerCar) << "an actor's own car when its folder exists";
    const ReplayTrack missing = track_of(8, "CRC_NOBODY");
    EXPECT_EQ(s_.rival_model(5, &missing), GameFolderLayout::kSecondCar);
}

// Each way the lookup can break off gives a radius of 0 and no error: no file, no inc_normal
// entry, an unclosed name, or a name without a mesh.
TEST(TireModelRadius, FromTheTyreMeshOrZero) {
    test::FakeGame game;
    test::write_folder_cars(game);
    EXPECT_NEAR(tire_model_radius(GameFolderLayout::kPlayerCar), 3.15f, 1e-4f);
    EXPECT_EQ(tire_model_radius("PLC_NOSUCH"), 0.0f) << "no TireModelType file";

    game.write("data/car/tire/model_type/TireModelType_PLC_BARE.lua", "inc_size_up = { \"TIRE_B_R\" }\n");
    EXPECT_EQ(tire_model_radius("PLC_BARE"), 0.0f) << "no inc_normal entry";
    game.write("data/car/tire/model_type/TireModelType_PLC_OPEN.lua", "inc_normal = { \"TIRE_A_R\n");
    EXPECT_EQ(tire_model_radius("PLC_OPEN"), 0.0f) << "no closing quote";
    game.write("data/car/tire/model_type/TireModelType_PLC_ODD.lua", "inc_normal = { \"NO_SUCH_MESH\" }\n");
    EXPECT_EQ(tire_model_radius("PLC_ODD"), 0.0f) << "a mesh the tyre model does not hold";
}

TEST(InitMiniMap, SceneSetsHaveNoneAndAReadyMapIsKept) {
    ReplayPlayer s;
    s.replay.from_scene = 1;
    EXPECT_FALSE(s.init_mini_map());
    EXPECT_FALSE(s.mini_map_ready);
    // from_scene is still 1 here, so the true result shows that the ready flag is looked at before
    // the scene-set refusal.
    s.mini_map_ready = true;
    EXPECT_TRUE(s.init_mini_map()) << "already set up: nothing loaded again";
}

}  // namespace
}  // namespace vl
