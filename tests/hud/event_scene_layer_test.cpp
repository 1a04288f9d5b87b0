// The event-scene layer: its cues read from Event.xmlt, the catch-up and muted steps, going back in time,
// message, lettering and FLASH movies, slow motion, fades, filters and sounds, on the GPU layer's dummy
// backend with movies that follow the in/out protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/cutin_files.h"
#include "fixtures/fake_game.h"
#include "hud/event_scene_layer.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// The layer's own lines of a log (the sound service and the movies log too).
std::string own_lines(const std::string& log) {
    // Walks the log line by line, each with its line end. A last line without one is kept too,
    // because end then becomes the size of the log.
    std::string out;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string line = log.substr(at, end - at);
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("cutin: ", 0) == 0 || line.rfind("scene: ", 0) == 0) out += line;
        at = end;
    }
    return out;
}

const char* const kScene = "data_jp/scene/ESeries_T01/FrontEvent";

// Builds one cue from integer fields. Tags that aren't listed are left out of the file altogether,
// and so is FILE_NAME when the name is empty; the tests use this for cues without an end frame or
// a file.
test::XmltSeed fields(const std::vector<std::pair<std::string, int>>& f, const std::string& file = "") {
    test::XmltSeed s;
    for (const auto& [tag, v] : f) s.emplace_back(tag, std::to_string(v));
    if (!file.empty()) s.emplace_back("FILE_NAME", file);
    return s;
}

// The layer is a member and outlives TearDown, so its movies are cleared there by hand, while the
// graphics layer that their GPU objects belong to is still up.
class EventScene : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        target = make_render_target(340, 192, gfx::PixelFormat::rgba8, false, 1);
        // Layouts 00 and 02 get files and 01 doesn't, which the message test needs for a position
        // without a layout.
        for (const char* n : {"EVENT/EVENT_CUTIN00", "EVENT/EVENT_CUTIN02", "LETTER_A", "FLASH_A"}) test::write_cutin_layout(game, n);
        // The scene has two lines, numbers 0 and 1. Any higher MES_ID has no text.
        game.write(std::string(kScene) + "/Message.xmlt", test::message_xmlt({"zero", "the ##PLAYER_CAR##"}));
    }
    void TearDown() override {
        layer.reset();
        layer.layouts.clear();
        layer.letter_movies.clear();
        layer.flash_movies.clear();
        destroy_render_target(target);
        gfx::shutdown();
    }
    // Writes the cues first, since the layer reads them from the folder in init. The result is
    // what the layer itself logged while loading.
    std::string init(const std::string& event) {
        game.write(std::string(kScene) + "/Event.xmlt", event);
        testing::internal::CaptureStderr();
        layer.init(game.path(kScene), "GSR");
        return own_lines(testing::internal::GetCapturedStderr());
    }
    // Makes one step to time t, in frames, and returns the lines of that step alone, so a test can
    // check exactly when something happens.
    std::string update(double t) {
        testing::internal::CaptureStderr();
        layer.update(t);
        return own_lines(testing::internal::GetCapturedStderr());
    }
    test::FakeGame game;
    RenderTarget target;
    EventSceneLayer layer;
};

// A step runs through every whole frame since the last one. The first step here jumps to 10, so
// the sound at frame 5 is passed over without being heard or logged.
TEST_F(EventScene, CatchUpStepsAreMutedAndGoingBackReplaysSilently) {
    init(test::xmlt_list("SE", {fields({{"START_FRAME", 5}, {"BANK", 2}, {"ID", 16}}),
                                fields({{"START_FRAME", 11}, {"BANK", 1}, {"ID", 7}}),
                                fields({{"START_FRAME", 12}, {"END_FRAME", 14}, {"BANK", 3}, {"ID", 9}, {"LOOP", 1}})}));
    ASSERT_TRUE(layer.active);
    // The cue with LOOP set gets a loop number; the one checked without it has -1.
    EXPECT_EQ(layer.ses[2].loop_no, 902);
    EXPECT_EQ(layer.ses[0].loop_no, -1);
    EXPECT_EQ(update(10.0), "") << "frames 0 to 9 muted, 10 heard";
    EXPECT_EQ(layer.prev, 10.0f);
    std::string log = update(12.5);
    // The step from 10 to 12.5 covers frames 11 and 12, so one call logs two sounds, each with its
    // own frame.
    EXPECT_EQ(log, "scene: frame 11: SE 1 / 7\nscene: frame 12: SE 3 / 9 (loop)\n");
    EXPECT_TRUE(layer.ses[2].playing);
    update(14.0);
    EXPECT_TRUE(layer.ses[2].playing) << "stops after its end frame";
    update(15.0);
    EXPECT_FALSE(layer.ses[2].playing);

    // 8 lies before the last time of 15. The layer starts again and catches up silently, so the
    // sound at frame 5 is neither logged nor marked as playing.
    EXPECT_EQ(update(8.0), "") << "back in time: reset, then muted from frame 0";
    EXPECT_EQ(layer.time, 8.0);
    EXPECT_FALSE(layer.ses[0].playing);
    EXPECT_EQ(update(8.0), "");
}

TEST_F(EventScene, MessageCuesShowTheirLineOnTheirLayoutAndShareIt) {
    // Five cues, of which three have a position that is read: 0, 0 and 1. The first two share a
    // layout.
    const std::string err = init(test::xmlt_list(
        "MESSAGE", {fields({{"START_FRAME", 2}, {"END_FRAME", 5}, {"MES_ID", 1}, {"POS", 0}}),
                    fields({{"START_FRAME", 8}, {"END_FRAME", 9}, {"MES_ID", 7}, {"POS", 0}}),
                    fields({{"START_FRAME", 1}, {"END_FRAME", 9}, {"MES_ID", 0}, {"POS", 6}}),
                    fields({{"START_FRAME", 1}, {"END_FRAME", 9}, {"MES_ID", 0}, {"POS", -1}}),
                    fields({{"START_FRAME", 1}, {"END_FRAME", 9}, {"MES_ID", 0}, {"POS", 1}})}));
    EXPECT_EQ(layer.messages.size(), 3u) << "positions 6 and -1 are not read";
    EXPECT_EQ(layer.layouts.size(), 1u) << "position 1 has no layout file";
    // The cue at position 1 is still counted as a message although its layout is missing, hence 3
    // messages on 1 layout.
    EXPECT_NE(err.find(": 3 messages on 1 layouts, 0 letterings, 0 post effects (0 fades drawn), 2 lines, 0 SE, 0 FLASH movies, 0 SLOW\n"),
              std::string::npos)
        << err;
    // The layouts are keyed by the cue's position.
    FlashInOut& l = layer.layouts.at(0);
    EXPECT_EQ(l.text_name, "event_cutin_selif_00");
    std::string log = update(2.0);
    EXPECT_EQ(log, "") << "cues react one step after their frame";
    log = update(3.0);
    EXPECT_EQ(log, "scene: frame 3: message 1 on EVENT_CUTIN00, face  \"the GSR\"\n");
    EXPECT_EQ(l.movie->texts["event_cutin_selif_00"], "the GSR");
    // Going in takes two steps: at frame 3 the text is put in and the request made, and at frame 4
    // the request reaches the movie.
    EXPECT_EQ(update(4.0), "scene: frame 4: EVENT/EVENT_CUTIN00 get_scene_inout = 1\n");
    log = update(6.0);
    // The cue ends at 5, so it goes out one step later, at 6.
    EXPECT_NE(log.find("scene: frame 6: EVENT_CUTIN00 out\n"), std::string::npos) << log;
    log = update(9.0);
    // The cue starts at 8 and shows at 9. Its number 7 is beyond the two lines, so the text is
    // empty, but the layout is sent in all the same.
    EXPECT_NE(log.find("scene: frame 9: message 7 on EVENT_CUTIN00, face  \"\"\n"), std::string::npos)
        << "the second cue sends the shared layout in again: " << log;
    EXPECT_TRUE(l.shown);
}

TEST_F(EventScene, LetteringFlashSlowPostCuesAndTheChangeHook) {
    const std::string err = init(test::xmlt_list("LETTERING", {fields({{"START_FRAME", 1}, {"ANIM", 3}, {"LAYOUT", 4}}, "LETTER_A"),
                                       fields({{"START_FRAME", 1}}, "../LETTER_A")}) +
         test::xmlt_list("FLASH", {fields({{"START_FRAME", 2}}, "FLASH_A"), fields({{"START_FRAME", 2}}),
                                   fields({{"START_FRAME", 2}}, "FLASH_NONE")}) +
         test::xmlt_list("SLOW", {fields({{"START_FRAME", 0}, {"END_FRAME", 4}, {"TYPE_ID", 3}}),
                                  fields({{"START_FRAME", 0}, {"END_FRAME", 40}, {"TYPE_ID", 9}})}) +
         test::xmlt_list("POST_EFFECT", {fields({{"START_FRAME", 0}, {"END_FRAME", 10}, {"TYPE_ID", 0}, {"START_P", 0}, {"END_P", 1}}),
                                         fields({{"START_FRAME", 20}, {"END_FRAME", 30}, {"TYPE_ID", 4}, {"START_P", 2}, {"END_P", 2}, {"BLUR_R", 3}})}));
    EXPECT_EQ(layer.letter_movies.size(), 1u) << "a name leaving the flash folder is not loaded";
    // The cue for FLASH_NONE stays in the list without a movie, so there are two cues and one
    // movie.
    EXPECT_EQ(layer.flashes.size(), 2u) << "a FLASH cue without a file is dropped";
    EXPECT_EQ(layer.flash_movies.size(), 1u);
    EXPECT_NE(err.find("scene: FLASH FLASH_NONE not loaded\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("LETTER"), std::string::npos) << "a lettering movie is dropped without a line: " << err;
    std::vector<std::string> changes;
    // Collects the movies' reported changes in the order they happen, which lets the test check
    // that the animation and layout are chosen before the movie is sent in.
    layer.on_change = [&](const std::string& clip, const std::string& name, int v) {
        changes.push_back(clip + " " + name + " " + std::to_string(v));
    };
    update(0.0);
    // Type 3 slows time to a tenth. The cue of type 9 runs on to frame 40, yet the scale is back
    // at 1 at frame 5, so that type doesn't change it.
    EXPECT_FLOAT_EQ(layer.time_scale, 0.1f);
    EXPECT_TRUE(layer.fade_on);
    update(1.0);
    update(2.0);
    // The fade goes from 0 to 1 over 10 frames. At step 2 it is worked out for time 1, which gives
    // 1 / 10.
    EXPECT_FLOAT_EQ(layer.fade_alpha, 0.1f) << "interpolated at the previous step's time";
    update(3.0);
    // The cue starts at 1, is sent in at step 2 and reaches its movie at step 3.
    const std::vector<std::string> want{"LETTER_A set_anim 3", "LETTER_A set_layout 4", "LETTER_A get_scene_inout 1"};
    EXPECT_EQ(changes, want);
    update(4.0);
    EXPECT_EQ(changes.back(), "FLASH_A get_scene_inout 1") << "the FLASH cue went in at frame 3";
    EXPECT_EQ(layer.letter_movies.at("LETTER_A").get("set_anim"), 3);
    EXPECT_EQ(layer.flashes[0].state, 1);
    // The lettering has no end frame: it stays until its movie has gone out by itself.
    layer.letter_movies.at("LETTER_A").set("get_scene_inout", 2);
    layer.flash_movies.at("FLASH_A").set("get_scene_inout", 2);
    const std::string log = update(5.0);
    EXPECT_NE(log.find("scene: frame 5: lettering LETTER_A out\n"), std::string::npos) << log;
    EXPECT_NE(log.find("scene: frame 5: FLASH FLASH_A out\n"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(layer.time_scale, 1.0f) << "past 4 - 0.1";
    update(25.0);
    EXPECT_FALSE(layer.fade_on);
    EXPECT_EQ(layer.blur_kind, 5);
    // The cue's parameter stays at 2 from start to end, and 2 times its BLUR_R of 3 is 6. The fade
    // of frames 0 to 10 is long over by now.
    EXPECT_FLOAT_EQ(layer.blur_amount, 6.0f);
    layer.draw(target);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
}

// A layer with slow motion alone counts as active, since its time scale matters even though there
// is nothing to draw.
TEST_F(EventScene, OnlySlowCuesMakeAnActiveLayerThatDrawsNothingAndNoFileNoLayer) {
    init(test::xmlt_list("SLOW", {fields({{"START_FRAME", 0}, {"END_FRAME", 100}, {"TYPE_ID", 6}})}));
    EXPECT_TRUE(layer.active);
    update(1.0);
    EXPECT_FLOAT_EQ(layer.time_scale, 0.01f);
    layer.draw(target);
    EXPECT_EQ(gfx::error_count(), 0u);

    EventSceneLayer none;
    // Without a scene folder init fails, and updates then leave the time at -1 and the scale at 1,
    // so the owner may keep calling update.
    EXPECT_FALSE(none.init(game.path("data_jp/scene/absent"), "GSR"));
    none.update(5);
    EXPECT_EQ(none.time, -1);
    EXPECT_FLOAT_EQ(none.time_scale, 1.0f);
}

}  // namespace
}  // namespace vl
