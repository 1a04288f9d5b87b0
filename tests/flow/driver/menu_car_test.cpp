// The menu car picture's size rule, the car description made from a card car, and the menus' 3D car
// object on the GPU layer's dummy backend: opening, playback, putting its picture into a layout's atlas
// and giving its GPU objects back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/menu_car_files.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_layer.h"
#include "gpu/arena.h"
#include "gpu/resolution.h"
#include "models/car.h"
#include "models/menu_car_view.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// The stage is 1360x768. A render size close to that shape scales each axis by its own ratio,
// while other shapes use the smaller of the two ratios for both axes, so the picture keeps its
// proportions.
TEST(MenuCarSize, InProportionOnTheStagesShapeElseByTheSmallerRatio) {
    struct Case {
        // w and h are the size asked for in stage units, rw and rh the render size, and ew and eh
        // the expected pixels. The 1366x772 row tells the two rules apart: the smaller ratio,
        // 1366/1360, would give a height of 302, while the height's own ratio gives 303. In the
        // 1920x1080 row, 400 * 1.40625 is exactly 562.5, so halves round up to 563.
        int w, h, rw, rh, ew, eh;
    };
    const Case cases[] = {
        {400, 300, 1920, 1080, 563, 422},  // 16:9 is not the stage's shape: s = 1.40625
        {400, 300, 2720, 1536, 800, 600},  // the stage's shape: (400*2720+680)/1360, (300*1536+384)/768
        {401, 301, 1366, 772, 403, 303},   // (401*1366+680)/1360 = 403.27, (301*772+384)/768 = 303.06
        {400, 300, 1920, 1200, 565, 424},  // s = 1.41176: 564.7 and 423.5 rounded
        {400, 300, 1360, 768, 400, 300},
        {1, 1, 100, 50, 1, 1},             // never below one pixel
        {400, 300, 0, 0, 1, 1},            // no render size yet
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        menu_car_view_size(c.w, c.h, c.rw, c.rh, w, h);
        EXPECT_EQ(w, c.ew) << c.rw << "x" << c.rh;
        EXPECT_EQ(h, c.eh) << c.rw << "x" << c.rh;
    }
}

// The same FlowCar is converted three times: untouched, with every look field filled, and with a
// plate frame in range. Text fields are split into numbers on the way, so "2,3" becomes wing kind
// 2 and mount 3.
TEST(MenuCarConfig, TakesTheCardCarsLook) {
    FlowCar car;
    EXPECT_EQ(menu_car_config(car).car, "PLC_CP9A6_GSR");  // no model: the default
    EXPECT_EQ(menu_car_config(car).color, 0);              // the card's -1 keeps colour 0
    car.player_car = "PLC_XX";
    car.color = 3;
    car.wheel = 7;
    car.gt_wing = "2,3";
    car.plate = "TOKYO,1234,stripe1,2";
    car.plate_frame = 5;  // outside 1..4: the plate text's frame stays
    CarConfig c = menu_car_config(car);
    EXPECT_EQ(c.car, "PLC_XX");
    EXPECT_EQ(c.color, 3);
    EXPECT_EQ(c.wheel, 7);
    EXPECT_EQ(c.gt_wing.kind, 2);
    EXPECT_EQ(c.gt_wing.mount, 3);
    EXPECT_EQ(c.plate.number, 1234);
    EXPECT_EQ(c.plate.frame, 2);
    EXPECT_EQ(c.plate.frame_color, 2);
    // A frame of 4 is within 1..4, so the card's own frame and frame colour now replace the 2 and
    // 2 that came with the plate text.
    car.plate_frame = 4;
    car.plate_frame_color = 1;
    c = menu_car_config(car);
    EXPECT_EQ(c.plate.frame, 4);
    EXPECT_EQ(c.plate.frame_color, 1);
}

// No GPU backend is set up here, so each of these calls has to do without GPU objects. A car
// without a view reports frame 0 of 0 and stays still even after play and show_frame.
TEST(MenuCar3DNoView, AnswersNothingAndIgnoresEverything) {
    MenuCar3D car;
    EXPECT_FALSE(car.ready());
    EXPECT_EQ(car.frame(), 0);
    EXPECT_EQ(car.frames(), 0);
    EXPECT_FALSE(car.moving());
    FlowCar card_car;
    car.tick();
    car.play(1, 5);
    car.show_frame(3);
    car.replace_car(0, &card_car);
    car.set_vs(true);
    car.render();
    EXPECT_FALSE(car.moving());
    EXPECT_EQ(car.frame(), 0);
    // An empty list means no slots at all and is refused. A list of null entries is different: it
    // opens slots that can be filled later.
    EXPECT_FALSE(car.open({}, test::kMenuMotion, true, 400, 300)) << "no cars: no view";
    EXPECT_FALSE(car.ready());
}

// The tests keep their views as locals, so these are destroyed, and their GPU objects given back,
// before TearDown shuts the backend down.
class MenuCar3DView : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        // The render size outlives a single test, so the old one is kept here and put back in
        // TearDown. The fixed 1920x1080 is what makes the expected picture size 563x422.
        saved = render_res();
        set_render_res(1920, 1080, 1);
        test::write_menu_car_files(game);
        test::write_folder_cars(game);
        // PROBE_CAR is a layout whose only atlas carries the name that the put test replaces.
        test::write_menu_layer_movie(game.root(), "PROBE_CAR", {{"cmn_car_dummy00.tga", {0, 0, 1360, 768}}});
    }
    void TearDown() override {
        set_render_res(saved.width, saved.height, saved.samples);
        gfx::shutdown();
    }
    // Tests compare this count before and after an action, because the absolute number may include
    // images that don't belong to the view.
    static int live_images() { return gpu_counts().images; }

    test::FakeGame game;
    RenderRes saved;
    FlowCar car = [] {
        FlowCar c;
        c.player_car = test::GameFolderLayout::kPlayerCar;
        return c;
    }();
};

// The motion has 60 frames. Playback takes a direction and a step count, and -1 as the count runs
// on without an end, while show_frame stops playback and holds the given frame.
TEST_F(MenuCar3DView, OpensEmptySlotsInItsOwnSizeAndPlaysTheMotion) {
    MenuCar3D view;
    ASSERT_TRUE(view.open({nullptr, nullptr}, test::kMenuMotion, true, 400, 300)) << "empty slots only";
    EXPECT_TRUE(view.ready());
    EXPECT_EQ(view.frames(), 60);
    // 1920x1080 is not the stage's shape: s = 1.40625.
    EXPECT_EQ(view.texture().width, 563);
    EXPECT_EQ(view.texture().height, 422);
    view.show_frame(10);
    EXPECT_FALSE(view.moving());
    view.tick();
    EXPECT_EQ(view.frame(), 10) << "held";
    view.play(-1, -1);
    EXPECT_TRUE(view.moving());
    // Twelve steps back from frame 10 reach -2, which wraps to 58 in a motion of 60 frames.
    for (int i = 0; i < 12; ++i) view.tick();
    EXPECT_EQ(view.frame(), 58) << "backwards, wrapping at the first frame";
    view.show_frame(20);
    view.play(1, 3);
    // Five ticks are given but only three steps were asked for, so the frame goes from 20 to 23
    // and the last two ticks change nothing.
    for (int i = 0; i < 5; ++i) view.tick();
    EXPECT_EQ(view.frame(), 23);
    EXPECT_FALSE(view.moving()) << "held after its three steps";
}

// Two refusals are checked: the VL_MENU_CAR switch set to 0, and a motion file that can't be
// loaded. The switch is limited to the inner block, since the second open must get as far as
// loading the motion.
TEST_F(MenuCar3DView, RefusesWhenSwitchedOffOrTheMotionIsMissing) {
    MenuCar3D view;
    {
        test::ScopedEnv off("VL_MENU_CAR", "0");
        EXPECT_FALSE(view.open({&car}, test::kMenuMotion, true, 400, 300));
        EXPECT_FALSE(view.ready());
        EXPECT_EQ(view.texture().image.id, MenuCar3D::transparent().image.id) << "the transparent picture stands in";
    }
    const int before = live_images();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(view.open({&car}, "data/none.MED", true, 400, 300));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("menu car: could not load the motion data/none.MED"), std::string::npos) << err;
    EXPECT_FALSE(view.ready());
    EXPECT_EQ(live_images(), before) << "a failed open gives back what it made";
}

// Opening an open view again has to release the first set of objects; otherwise the count would
// grow with each open. The inner block ends the view's life before the final count.
TEST_F(MenuCar3DView, GivesBackItsGpuObjectsOnReopenAndDestruction) {
    const int before = live_images();
    {
        MenuCar3D view;
        ASSERT_TRUE(view.open({&car, nullptr}, test::kMenuMotion, true, 400, 300));
        view.render();
        const int opened = live_images();
        EXPECT_GT(opened, before);
        ASSERT_TRUE(view.open({&car, nullptr}, test::kMenuMotion, true, 400, 300));
        EXPECT_EQ(live_images(), opened) << "the old view's objects went with it";
        // Slot 1 was opened empty, so this adds a car after opening. The final count therefore
        // also covers cars that came in through replace_car.
        view.replace_car(1, &car);
        view.render();
    }
    EXPECT_EQ(live_images(), before) << "the view's objects, replaced cars' included, went with it";
}

// A replaced or cleared car gives back its textures, buffers and targets at once: however often the cars
// turn, the view holds one car's GPU objects per slot with a car.
TEST_F(MenuCar3DView, ReplacedAndClearedCarsGiveBackTheirGpuObjects) {
    // Buffers, images and views are compared together, since a leak in one kind may not show in
    // the others.
    const auto live = [] {
        const GpuCounts c = gpu_counts();
        return std::array<int, 3>{c.buffers, c.images, c.views};
    };
    MenuCar3D view;
    ASSERT_TRUE(view.open({nullptr, nullptr}, test::kMenuMotion, true, 400, 300));
    // Rendering before each count lets objects made on first drawing be included, so the three
    // baselines can be compared.
    view.render();
    const auto empty = live();
    view.replace_car(0, &car);
    view.render();
    const auto one = live();
    EXPECT_GT(one[1], empty[1]);
    view.replace_car(1, &car);
    view.render();
    const auto two = live();
    // The second car must cost exactly as much as the first in each kind. That makes the cost per
    // slot constant, which the later comparisons with one rely on.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(two[k] - one[k], one[k] - empty[k]) << "kind " << k;
    // The turns alternate between slots 0 and 1, so each slot is replaced six times while the
    // other keeps its car.
    for (int turn = 0; turn < 12; ++turn) {
        view.replace_car(turn % 2, &car);
        view.render();
        EXPECT_EQ(live(), two) << "turn " << turn;
    }
    // A null car clears the slot. There is no render before the next count, so the release has to
    // happen inside replace_car. The car left is the one in slot 1, and its cost equals that of
    // slot 0.
    view.replace_car(0, nullptr);
    view.replace_car(7, &car);  // no such slot
    EXPECT_EQ(live(), one);
    view.replace_car(1, nullptr);
    view.render();
    EXPECT_EQ(live(), empty);
}

// Each drawn car takes its body's world matrix moved to the mean of its wheel positions, where its floor
// piece is drawn.
TEST_F(MenuCar3DView, EachCarTakesItsFrameAtTheMeanOfItsWheels) {
    // This test works on MenuCarView directly, because it needs the slots, the motion tracks and
    // the car's ground frame.
    MenuCarView v;
    ASSERT_TRUE(v.init(64, 36, 0));
    ASSERT_TRUE(v.add_car(menu_car_config(car), 17, 17));
    ASSERT_TRUE(v.set_motion(test::kMenuMotion, true));
    v.frame = 7;
    v.set_car_drop(0, 2.5f);
    // The flag must be clear before drawing; only then does the check after render prove that
    // render set the frame.
    ASSERT_FALSE(v.slots[0].car->ground_frame_set);
    v.render();
    const Car& c = *v.slots[0].car;
    ASSERT_TRUE(c.ground_frame_set);
    // The matrix is looked up through slot_frame, as the slot's frame in the track is what the car
    // was drawn with, not necessarily v.frame.
    const Mat4& body = v.motion.tracks[0][size_t(v.slot_frame(0))].body;
    double mean[3] = {};
    for (int w = 0; w < 4; ++w) {
        const Vec3 p = c.wheel_position(w);
        mean[0] += p.x / 4.0, mean[1] += p.y / 4.0, mean[2] += p.z / 4.0;
    }
    // If the mean were at zero along z, a frame left at the body's origin could pass the z part of
    // the check, so the test car must have its axles off centre.
    ASSERT_NE(mean[2], 0.0) << "the folder's car has its axles off the middle";
    // Elements 0 to 11 hold the three axes, which must stay as they are: only the position moves.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(c.ground_frame.m[i], body.m[i], 1e-6) << i;
    for (int r = 0; r < 3; ++r) {
        // Expected position on axis r: the body's translation, less the 2.5 drop on y, plus the
        // wheel mean carried through the body's axes. The tolerance is wider than for the axes
        // because several float products are summed.
        const double at = body.m[12 + r] - (r == 1 ? 2.5 : 0.0) + body.m[r] * mean[0] + body.m[4 + r] * mean[1] +
                          body.m[8 + r] * mean[2];
        EXPECT_NEAR(c.ground_frame.m[12 + r], at, 1e-4) << r;
    }
}

TEST_F(MenuCar3DView, PutsItsPictureIntoTheNamedAtlas) {
    MenuLayer layer;
    ASSERT_TRUE(layer.load("PROBE_CAR", 10));
    ASSERT_EQ(layer.textures.size(), 1u);
    MenuCar3D view;
    ASSERT_TRUE(view.open({&car}, test::kMenuMotion, true, 400, 300));
    // With false the atlas entry gets the view's own picture. With true it gets a different image
    // of the same width.
    view.put(layer, "cmn_car_dummy00.tga", false);
    EXPECT_EQ(layer.textures[0].image.id, view.texture().image.id);
    view.put(layer, "cmn_car_dummy00.tga", true);
    EXPECT_NE(layer.textures[0].image.id, view.texture().image.id) << "the 3D scene's own picture";
    EXPECT_EQ(layer.textures[0].width, view.texture().width);
    testing::internal::CaptureStderr();
    view.put(layer, "cmn_car_dummy09.tga", false);
    // An unknown atlas name is reported with the layout's name, and the test expects that one line
    // and nothing else on stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "flow: PROBE_CAR has no atlas cmn_car_dummy09.tga\n");
}

}  // namespace
}  // namespace vl
