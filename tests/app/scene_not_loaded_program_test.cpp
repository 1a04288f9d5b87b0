// Races and scenes that do not load, in runs of the program on the synthetic game folder: a card car that
// does not load (missing, named in the wrong case, a path, damaged files, a car the race's car table does not
// know) sends the race back to the title with the card written, and the attract that follows draws without
// a destroyed texture; from each place where the flow loads a scene (the story tips, the hand-over, the rear
// event, the story ending's scene) such a car is a scene that did not load and the flow goes on; the menu
// scene's own failures; a run that ends with exit() once the menus are up ends without a fault; race data
// whose numbers are not finite (a rival's, the player's, the carry-over) is refused before the race loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/cutin_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "event_runs.h"
#include "race_runs.h"
#include "road_log.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::after;
using test::has;

// What no run may show: a sanitizer's report, or a draw that the GPU layer refused.
void ends_without_fault(const test::RaceRun& r) {
    for (const char* fault : {"AddressSanitizer", "runtime error", "gfx: apply_bindings: ", "gfx: draw: "})
        EXPECT_FALSE(has(r.err, fault)) << fault;
}

// The suite's one synthetic folder and each case's home folder and card (those of the event runs).
class SceneNotLoaded : public test::EventRuns {
protected:
    // A card of one car, `model`, whose story is at `clear_count` episodes of division `division`.
    void write_card_of(const std::string& model, int division = 0, int clear_count = 0) {
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = "RYO";
        card.confirmed_tutorials = {26, 27};
        card.cars.emplace_back();
        card.cars[0].player_car = model;
        card.cars[0].story.st_clear_div_count = division;
        card.cars[0].story.st_clear_count = clear_count;
        // Blank lines after the card's text: the program writes it without them.
        test::write_text(card_path, card_to_json(card) + "\n\n");
    }

    test::RaceRun run_with(std::vector<std::string> args, std::vector<std::string> env) {
        args.insert(args.begin(), {"--data", game->root(), "--card-file", card_path});
        return test::run_vorlyn(args, env, home.path());
    }
};

// A file of the game folder put back as it was when the case ends.
class Restore {
public:
    explicit Restore(std::string path) : path_(std::move(path)), bytes_(test::read_text(path_).value_or("")) {}
    ~Restore() { test::write_text(path_, bytes_); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string path_, bytes_;
};

// A story race started from the flow whose card car does not load: its line, then the race gives up and
// the flow goes back to the title, writes the card and reaches the attract, which draws as it should.
TEST_F(SceneNotLoaded, ACardCarThatDoesNotLoadSendsTheRaceBackToTheTitle) {
    using L = test::GameFolderLayout;
    const std::string model = game->path(std::string("data/car/car_data/playerCar/") + L::kSecondCar + "/" +
                                         L::kSecondCar + ".mdl");
    const std::string root = " (game root " + game->root() + ")\n";
    struct Case {
        std::string car;
        std::function<void(const std::string&)> harm;  // given the folder's car model file
        std::string line;
    };
    const Case cases[] = {
        {"PLC_FD3S", nullptr, "could not load car PLC_FD3S" + root},
        {"plc_se3p", nullptr, "could not load car plc_se3p" + root},
        {"../../../../etc/passwd", nullptr, "could not load car ../../../../etc/passwd" + root},
        {L::kSecondCar, [](const std::string& mdl) { test::write_text(mdl, ""); },
         std::string("could not load car ") + L::kSecondCar + root},
        {L::kSecondCar,
         [](const std::string& mdl) {
             const std::string bytes = test::read_text(mdl).value_or("");
             test::write_text(mdl, bytes.substr(0, bytes.size() / 2));
         },
         std::string("could not load car ") + L::kSecondCar + root},
        // The folder has its model, the race's car table does not know it: the race set-up refuses it.
        {L::kPoliceCar, nullptr, std::string("drive: unknown car ") + L::kPoliceCar + " ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.car + (c.harm ? " (damaged)" : ""));
        Restore keep(model);
        if (c.harm) c.harm(model);
        write_card_of(c.car);
        const std::string before = test::read_text(card_path).value_or("");
        const test::RaceRun r = run_with({"--flow-start", "race", "--flow-episode", "001"}, {"VL_QUIT_AFTER_PICTURES=60"});
        const test::LogOnFailure show{r.err};
        EXPECT_EQ(r.status, 0);
        size_t at = after(r.err, "flow: race 1: GPU resources before: ", 0);
        at = after(r.err, c.line, at);
        at = after(r.err, "flow: race 1: the race did not load: back to the title\n", at);
        at = after(r.err, "flow: race 1: released ", at);
        at = after(r.err, ": screen title_return\n", at);
        at = after(r.err, "flow: card " + card_path + " written (back to title)\n", at);
        after(r.err, ": screen attract\n", at);
        EXPECT_NE(test::read_text(card_path).value_or(""), before) << "the card is written";
        ends_without_fault(r);
    }
}

// Numbers that are not finite where a story race's logic would take them: in a rival's entry of the story
// rival text, in the rival's car files, in the carry-over of an episode that carries one, and in the player's
// own car files. Each is refused with its line before any logic runs, and the race does not load: back to the
// title. A carry-over that the episode does not read is left alone: that race runs. On a folder whose module
// races the menus' races natively, each case from a home of its own (the logic's work folder keeps its copy).
TEST(RaceData, NumbersThatAreNotFiniteSendTheRaceBackToTheTitle) {
    using L = test::GameFolderLayout;
    test::FakeGame game;
    test::GameFolderOptions options;
    options.menu_races = true;
    ASSERT_TRUE(test::write_game_folder(game, options).race_module);
    const std::string rival_text = game.path("data/Kova/ytConfigStoryRival.txt");
    const std::string series = game.path("data/Kova/ytConfigStorySeries.txt");
    const std::string carry = game.path("data/Kova/ytCarryover.txt");
    const auto tyres = [&](const std::string& car) { return game.path("data/car/position/pos/getTirePos_" + car + ".lua"); };
    const auto replaced = [](const std::string& text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
    };
    // The third number of the file's first "{ x, y, z }" row, its tyre's axle position, replaced.
    const auto axle = [](const std::string& text, const std::string& number) {
        const size_t row = text.find("{", text.find("TirePos"));
        const size_t third = text.find(",", text.find(",", row + 1) + 1);
        return text.substr(0, third + 1) + " " + number + text.substr(text.find(" }", third));
    };
    struct Change {
        std::string path;                                     // put back (or removed) afterwards
        std::function<std::string(const std::string&)> text;  // its new text from the old
    };
    const Change nan_carry{carry, [](const std::string&) { return "FIELD_001\n0\n0\nnan\n0\n0\nfalse 0 C1In 0 0 0 0\n"; }};
    struct Case {
        const char* what;
        std::vector<Change> changes;
        std::string line;  // empty: the race starts
    };
    const Case cases[] = {
        {"the rival's level",
         {{rival_text, [&](const std::string& t) { return replaced(t, "\t0.5 1,", "\tnan 1,"); }}},
         std::string("drive: cannot read data/Kova/ytConfigStoryRival.txt: ECharacter_") + L::kRivalCharacter +
             ": nan (a number that is not finite)\n"},
        {"the rival's tyre position", {{tyres(L::kRivalCar), [&](const std::string& t) { return axle(t, "1e39"); }}},
         std::string("drive: cannot read the tyre position / tyre model files of ") + L::kRivalCar +
             " (a number that is not finite)\n"},
        {"the carry-over of an episode that carries one",
         {{series, [&](const std::string& t) { return replaced(t, "Limit 0 false", "Limit 0 true"); }}, nan_carry},
         "drive: cannot read data/Kova/ytCarryover.txt: line 4 (a number that is not finite)\n"},
        {"the player's tyre position", {{tyres(L::kPlayerCar), [&](const std::string& t) { return axle(t, "1e39"); }}},
         std::string("drive: cannot read the tyre position / tyre model files of ") + L::kPlayerCar +
             " (a number that is not finite)\n"},
        {"the carry-over of an episode that carries none", {nan_carry}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir home;
        std::vector<std::string> made;
        {
            std::vector<std::unique_ptr<Restore>> keep;
            for (const Change& change : c.changes) {
                if (!fs::exists(change.path)) made.push_back(change.path);
                keep.push_back(std::make_unique<Restore>(change.path));
                test::write_text(change.path, change.text(keep.back()->bytes()));
            }
            const test::RaceRun r = test::run_vorlyn({"--data", game.root(), "--flow-start", "race", "--flow-episode", "001"},
                                                     {"VL_QUIT_AFTER_PICTURES=60"}, home.path());
            const test::LogOnFailure show{r.err};
            EXPECT_EQ(r.status, 0);
            const bool logic = has(r.err, "drive: native simulation (port/src/sim), native Init:");
            if (c.line.empty()) {
                EXPECT_TRUE(logic) << "the race starts";
                EXPECT_TRUE(has(r.err, "drive: simulation native: ")) << "and runs";
                EXPECT_FALSE(has(r.err, "drive: cannot read "));
            } else {
                size_t at = after(r.err, c.line, 0);
                at = after(r.err, "flow: race 1: the race did not load: back to the title\n", at);
                after(r.err, ": screen title_return\n", at);
                EXPECT_FALSE(logic) << "no logic runs";
            }
            ends_without_fault(r);
        }
        for (const std::string& path : made) fs::remove(path);
    }
}

// The places besides the race start where the flow loads a scene with the card's car: a car that does not
// load there is a scene that did not load, and the flow goes on as it does after one (the race that follows
// does not load either and the flow goes back to the title; after a won race the post-race screens follow).
TEST_F(SceneNotLoaded, ACardCarThatDoesNotLoadIsASceneThatDidNotLoadWhereverTheFlowLoadsOne) {
    const std::string scene = game->root() + "/data_jp/scene/";
    const std::string car = "could not load car PLC_FD3S (game root " + game->root() + ")\n";
    const std::string front = "flow: event: the scene " + scene + "ESeries_081/FrontEvent did not load: the race\n";
    const std::string race = "flow: race 1: the race did not load: back to the title\n";
    test::write_probe_scene(*game, "ESeries_081/FrontEvent", true);
    // TIPS01 whose layout raises tipsbg_flag as it comes in: the episode's front event starts under it.
    const test::Bytes flagged = test::first_item_square_lmd([](test::AsAsm& a) {
        using namespace test::op;
        a.get("_global").push("tipsbg_flag").get("get_scene_inout").op(kSetMember);
        a.get("_global").push("get_scene_flag_out").get("get_scene_inout").push(1.0).op(kSubtract).op(kSetMember);
    });
    const std::string tips01 = game->path("data_jp/flash/DRIVE/story_mode/B061_04_TIPS01.LMD");
    const std::vector<std::string> tips = {"--flow-start", "story_tips", "--flow-episode", "081", "--flow-frames", "1100"};
    struct Case {
        const char* what;
        bool flagged_tips;
        std::vector<std::string> args, env, lines;  // lines in order
    };
    const Case cases[] = {
        // Started under the tips, the scene is over by the hand-over, which starts the race alone.
        {"under the story tips", true, tips, {},
         {"TIPS01 tipsbg_flag: the race sequence starts", car, front, "flow: event 1: released ",
          ": story episode 081, the race (its event scene first)\n", car, race, ": screen title_return\n"}},
        {"at the hand-over", false, tips, {},
         {": story episode 081, the race (its event scene first)\n", "flow: event: GPU resources before: ", car, front,
          "flow: event 1: released ", car, race, ": screen title_return\n"}},
        {"the rear event of a won story race", false, {"--flow-start", "race", "--flow-frames", "60"},
         {"VL_FLOW_RACE_RESULT=0,600,rear,ep=001"},
         {car, "flow: event: the scene " + scene + "ESeries_001/RearEvent did not load: the race\n",
          "flow: event 1: released ", ": screen post_race\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Restore keep(tips01);
        if (c.flagged_tips) test::write_text(tips01, std::string(flagged.begin(), flagged.end()));
        write_card_of("PLC_FD3S");
        std::vector<std::string> env = c.env;
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        const test::RaceRun r = run_with(c.args, env);
        const test::LogOnFailure show{r.err};
        EXPECT_EQ(r.status, 0);
        size_t at = 0;
        for (const std::string& line : c.lines) at = after(r.err, line, at);
        EXPECT_FALSE(has(r.err, "event scene " + scene)) << "no event scene plays";
        ends_without_fault(r);
    }
}

// The story ending's scene, played under the menus: without camera data nothing is loaded; a scene whose
// car or whose event layers do not load is released. The ending goes on to its end either way.
TEST_F(SceneNotLoaded, TheEndingScenesFailuresAreLoggedAndTheEndingGoesOn) {
    const std::string name = "ESeries_Ending/FrontEvent";
    struct Case {
        const char* what;
        bool scene, layers;
        std::string car;
        std::vector<std::string> lines;  // in order
    };
    const Case cases[] = {
        {"no scene folder", false, false, test::GameFolderLayout::kSecondCar, {"flow: scene " + name + ": no camera data\n"}},
        {"a car that does not load", true, true, "PLC_FD3S",
         {"could not load car PLC_FD3S", "flow: scene " + name + " did not load\n", "flow: scene 1: released "}},
        {"no event layers", true, false, test::GameFolderLayout::kSecondCar,
         {"flow: scene: GPU resources before: ", "flow: scene " + name + " did not load\n", "flow: scene 1: released "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game->path("data_jp/scene/ESeries_Ending"));
        if (c.scene) test::write_probe_scene(*game, name, c.layers);
        write_card_of(c.car, 5, 9);
        const test::RaceRun r = run_with({"--flow-start", "race", "--flow-frames", "1200", "--flow-input", "tune_up+30:gas",
                                     "--flow-until", "story_ending_event+120"},
                                    {"VL_FLOW_RACE_RESULT=0,5 ep=100 log=00", "VL_QUIT_AFTER_PICTURES=2"});
        const test::LogOnFailure show{r.err};
        EXPECT_EQ(r.status, 0);
        size_t at = after(r.err, "story_ending_event (B065_Event: " + name + ")\n", 0);
        for (const std::string& line : c.lines) at = after(r.err, line, at);
        after(r.err, "ending event over at scene frame", at);
        EXPECT_EQ(has(r.err, "flow: scene: GPU resources before: "), c.scene) << "loaded only with camera data";
        EXPECT_FALSE(has(r.err, ": scene " + name + ": frames ")) << "the scene does not play";
        ends_without_fault(r);
    }
}

// Runs of the flow that end with exit() once the GPU is up: a start screen the flow refuses, and a race's
// developer picture that does not load once the menus are up. Their line, their status, and no fault as the
// program ends.
TEST_F(SceneNotLoaded, AFlowRunEndedByExitEndsWithItsLineAndNoFault) {
    write_card_of(test::GameFolderLayout::kSecondCar);
    const std::string missing = home.file("missing.png");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {"an empty start screen", {"--flow-start", ""}, "flow: the start screen \"\" is refused\n"},
        {"a race's post input", {"--flow-start", "race", "--flow-episode", "001", "--post-input", missing},
         "could not load " + missing + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::RaceRun r = run_with(c.args, {"VL_QUIT_AFTER_PICTURES=60"});
        const test::LogOnFailure show{r.err};
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.err, c.line));
        ends_without_fault(r);
    }
}

}  // namespace
}  // namespace vl
