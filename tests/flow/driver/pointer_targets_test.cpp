// Pointer input turned into menu keys: steering by clicks and hover, the wheel, the right button, clicks on
// screens without targets, the give-up rules; row fitting; and the item finders on a scripted layout.
#include <gtest/gtest.h>

#include "data/folders.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/pointer_targets.h"
#include "flow/driver/screen_registry.h"
#include "input/footer_glyphs.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Items 0..5 in a row of 100-unit boxes at x = 100 i; the cursor follows left/right when `follows`.
struct RowScreen : FlowScreen {
    // Item 1 is the starting cursor and a wrap of 0 means a row with ends. Each switch lets a test
    // take away one behaviour: moving on keys, having targets, confirming by click or reacting to
    // hover.
    int current = 1, wrap = 0;
    bool follows = true, supported = true, click_confirms = true, hover = true;
    std::string tick(Flow&, const FlowInput&) override { return {}; }
    bool pointer(FlowPointerMap& map) override {
        // Answering false tells the pointer that this screen has no targets, so clicks and the
        // wheel fall back to plain keys.
        if (!supported) return false;
        for (int i = 0; i < 6; ++i) map.add(100.0f * i, 100, 100.0f * i + 100, 200, i);
        map.current = current;
        map.wrap = wrap;
        map.click_confirms = click_confirms;
        map.hover = hover;
        return true;
    }
    void follow(const FlowInput& in) {
        if (!follows) return;
        if (in.pressed[int(FlowKey::right)]) current = wrap ? (current + 1) % wrap : current + 1;
        // Adding wrap before subtracting keeps the left side of % from going negative: from item 0
        // of 6, (0 + 6 - 1) % 6 gives 5.
        if (in.pressed[int(FlowKey::left)]) current = wrap ? (current + wrap - 1) % wrap : current - 1;
    }
};

struct PointerRun {
    FlowPointer p;
    RowScreen s;
    int frame = 0;
    // Each step starts from an empty input, so any key found pressed afterwards was put there by
    // the pointer.
    FlowInput step() {
        FlowInput in;
        p.inject(in, &s, "row", frame++, false);
        return in;
    }
    // Steps until nothing is steered; the keys pressed, one letter per press (l, r, c = confirm).
    std::string drive(int limit = 200) {
        std::string keys;
        for (int i = 0; i < limit; ++i) {
            const FlowInput in = step();
            if (in.pressed[int(FlowKey::left)]) keys += 'l';
            if (in.pressed[int(FlowKey::right)]) keys += 'r';
            if (in.pressed[int(FlowKey::confirm)]) keys += 'c';
            // The cursor must move before the target is checked, as the next inject compares the
            // new position with the target. Once the target is below 0, steering is over, and the
            // limit stops a run that wouldn't end.
            s.follow(in);
            if (p.target < 0) break;
        }
        return keys;
    }
};

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override { footer_glyphs_frame_begin(); }
};

// x = 450 lies in the box of item 4. From item 1 that takes three presses to the right, and
// confirm follows only once the cursor has arrived.
TEST_F(PointerTest, ClickSteersToTheItemAndConfirmsOnArrival) {
    PointerRun r;
    flow_pointer_mouse(r.p, &r.s, false, 1, 450, 150, 0);
    EXPECT_EQ(r.drive(), "rrrc");
    EXPECT_EQ(r.s.current, 4);

    // A click on the current item confirms at once; without click_confirms it does nothing.
    r.p.event(1, 450, 150, 0);
    EXPECT_TRUE(r.step().pressed[int(FlowKey::confirm)]);
    r.s.click_confirms = false;
    r.p.event(1, 450, 150, 0);
    EXPECT_FALSE(r.step().pressed[int(FlowKey::confirm)]);
}

// From 0 to 5 in a ring of six is one step left but five steps right, so a single left press is
// expected.
TEST_F(PointerTest, RingTakesTheShorterWay) {
    PointerRun r;
    r.s.current = 0;
    r.s.wrap = 6;
    r.p.event(1, 550, 150, 0);
    EXPECT_EQ(r.drive(), "lc");
}

// Hovering at x = 350 moves the cursor from 1 to 3 and stops there. When the screen turns hover
// off, the same kind of event steers nothing.
TEST_F(PointerTest, HoverSteersWithoutConfirming) {
    PointerRun r;
    r.p.event(0, 350, 150, 0);
    EXPECT_EQ(r.drive(), "rr");
    EXPECT_EQ(r.s.current, 3);
    r.s.hover = false;
    r.p.event(0, 50, 150, 0);
    EXPECT_EQ(r.drive(), "");
}

TEST_F(PointerTest, AScreenThatIgnoresPressesIsGivenUpAfterFourPresses) {
    PointerRun r;
    r.s.follows = false;
    r.p.event(1, 450, 150, 0);
    std::vector<int> presses;
    // The target is set only when the first step handles the click, so the loop has to let step 0
    // through. An unanswered press is repeated every 16 steps, and 16 steps after the fourth one
    // the target is dropped.
    for (int i = 0; i < 100 && (i == 0 || r.p.target >= 0); ++i)
        if (r.step().pressed[int(FlowKey::right)]) presses.push_back(r.frame - 1);
    EXPECT_EQ(presses, (std::vector<int>{0, 16, 32, 48}));
    EXPECT_EQ(r.frame, 65);  // dropped at step 64
}

// Wheel amounts add up until they reach half a step: 0.3 + 0.3 is enough for one press, a single
// -0.4 is not, and a second one is. Without targets the wheel presses up instead of left.
TEST_F(PointerTest, WheelGathersHalfAStepAndRightButtonGoesBack) {
    PointerRun r;
    r.p.event(2, 0, 0, 0.3f);
    r.p.event(2, 0, 0, 0.3f);
    EXPECT_TRUE(r.step().pressed[int(FlowKey::left)]);  // up the list
    r.p.event(2, 0, 0, -0.4f);
    EXPECT_FALSE(r.step().pressed[int(FlowKey::right)]);
    r.p.event(2, 0, 0, -0.4f);
    EXPECT_TRUE(r.step().pressed[int(FlowKey::right)]);
    r.s.supported = false;
    r.p.event(2, 0, 0, 1);
    EXPECT_TRUE(r.step().pressed[int(FlowKey::up)]);
    r.p.event(3, 0, 0, 0);
    EXPECT_TRUE(r.step().pressed[int(FlowKey::back)]);
}

// With no targets to hit, only the height of the click matters: y = 600 confirms, while y = 700
// falls into the footer and doesn't.
TEST_F(PointerTest, ClickWithoutTargetsConfirmsOnlyAboveTheFooter) {
    PointerRun r;
    r.s.supported = false;
    r.p.event(1, 300, 700, 0);
    EXPECT_FALSE(r.step().pressed[int(FlowKey::confirm)]);
    r.p.event(1, 300, 600, 0);
    EXPECT_TRUE(r.step().pressed[int(FlowKey::confirm)]);
}

// The pointer stays out of the way until the first accepted event. Events during a race or without
// a screen aren't accepted, so seen stays false.
TEST_F(PointerTest, NothingBeforeTheFirstEventNorDuringARace) {
    PointerRun r;
    FlowInput in;
    r.p.inject(in, &r.s, "row", 0, false);
    EXPECT_FALSE(r.p.seen);
    flow_pointer_mouse(r.p, &r.s, true, 1, 450, 150, 0);  // a race: ignored
    EXPECT_FALSE(r.p.seen);
    flow_pointer_mouse(r.p, nullptr, false, 1, 450, 150, 0);
    EXPECT_FALSE(r.p.seen);
    r.p.event(1, 450, 150, 0);
    // Switching screens throws away the waiting click, since it was aimed at the old screen's
    // boxes. The record that a pointer has been used stays.
    r.p.screen_switched();
    EXPECT_EQ(r.drive(), "");
    EXPECT_TRUE(r.p.seen);
}

TEST(PointerMap, FitRowNeverWidensAndNeverOverlaps) {
    FlowPointerMap m;
    m.add(10, 0, 190, 300, 0);   // centre 100, width 180
    m.add(110, 0, 290, 300, 1);  // centre 200
    m.add(310, 0, 490, 50, 2);   // centre 400, height 50
    // Each box shrinks around its centre to at most 0.96 of the distance to the nearest neighbour.
    // Centres 100 and 200 are 100 apart, giving 96. The third is 200 away, which would allow 192,
    // so it keeps its 180.
    m.fit_row();
    EXPECT_FLOAT_EQ(m.boxes[0].x1 - m.boxes[0].x0, 96);
    EXPECT_FLOAT_EQ(m.boxes[1].x1 - m.boxes[1].x0, 96);
    EXPECT_FLOAT_EQ(m.boxes[2].x1 - m.boxes[2].x0, 180);
    EXPECT_FLOAT_EQ(m.boxes[0].y1 - m.boxes[0].y0, 96);  // never taller than wide
    EXPECT_FLOAT_EQ(m.boxes[2].y1 - m.boxes[2].y0, 50);
    EXPECT_LE(m.boxes[0].x1, m.boxes[1].x0);
    // Overlapping boxes: the later one wins.
    FlowPointerMap o;
    o.add(0, 0, 100, 100, 0);
    o.add(50, 0, 150, 100, 1);
    EXPECT_EQ(o.hit(75, 50)->item, 1);
    // A box includes its left edge but not its right one, so x = 100 is already outside the first
    // box and hits only the second.
    EXPECT_EQ(o.hit(100, 50)->item, 1);
    EXPECT_EQ(o.hit(150, 50), nullptr);  // x1 is outside
}

// The inner block ends the layer's life before gfx::shutdown, since its GPU objects need the
// backend to still be running.
TEST(PointerMap, FindsTheLayoutsItemsByName) {
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    test::TempDir dir;
    set_game_root(dir.path());
    test::write_menu_layer_movie(dir.path(), "T_ITEMS00");
    {
        MenuLayer layer;
        FlowPointerMap empty;
        // A layer without a movie isn't treated as a failure: the call answers true and leaves the
        // map empty.
        EXPECT_TRUE(flow_pointer_find_items(empty, layer));  // no movie: nothing
        EXPECT_TRUE(empty.boxes.empty());
        ASSERT_TRUE(layer.load("T_ITEMS00", 10));
        // The finder reads the current item from this value, so it is set before the search.
        layer.set("sel_select00", 2.0);
        FlowPointerMap map;
        EXPECT_TRUE(flow_pointer_script_items(map, layer));
        EXPECT_EQ(map.current, 2);
        ASSERT_EQ(map.boxes.size(), 6u);
        EXPECT_TRUE(map.hover);
        for (int i = 0; i < 6; ++i) {
            const auto& b = map.boxes[i];
            EXPECT_EQ(b.item, i);
            // Centres are 150 units apart, from 150 for item 0 to 900 for item 5. The 90 expected
            // for the width is 100 * 0.9, so the movie's scaling must be applied to the box.
            EXPECT_NEAR((b.x0 + b.x1) / 2, 150 + 150 * i, 0.01);
            EXPECT_NEAR(b.x1 - b.x0, 90, 0.01);  // scaled by 0.9
            EXPECT_NEAR((b.y0 + b.y1) / 2, 350, 0.01);
        }
    }
    set_game_root("");  // no override: the folder follows ORVT_ROOT again
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
