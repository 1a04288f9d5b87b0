/*
 * Gives FlowScript short texts of timed key holds and checks what they parse to and which keys
 * they press at a given step. parse fills the list of holds; apply then serves those set on
 * absolute steps, and apply_screen those that count from the entry to a screen. apply_screen keeps
 * state between calls (the visits and the opened gates), so its tests call it with rising steps.
 * The key array is zeroed before each call, so a set key comes from that call alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "flow/driver/flow_script.h"

namespace vl {
namespace {

bool held(const bool (&keys)[kFlowKeyCount], FlowKey key) { return keys[static_cast<int>(key)]; }

TEST(FlowScript, ParsesEveryItemFormAndRefusesBadOnes) {
    FlowScript s;
    // The empty item between the two commas is skipped: six pieces, five holds.
    ASSERT_TRUE(s.parse("120:gas,,100-160:confirm,car_select#2+30:confirm,tune#*+5/10:left,x:back"));
    ASSERT_EQ(s.holds.size(), 5u);
    EXPECT_EQ(s.holds[0].from, 120);
    EXPECT_EQ(s.holds[0].to, 120);
    EXPECT_EQ(s.holds[1].to, 160);
    EXPECT_EQ(s.holds[2].screen, "car_select");
    EXPECT_EQ(s.holds[2].visit, 2);
    EXPECT_EQ(s.holds[2].to, 30);
    // Visit 0 stands for "#*", a hold that applies on every visit.
    EXPECT_EQ(s.holds[3].visit, 0);
    EXPECT_EQ(s.holds[3].period, 10);
    EXPECT_EQ(s.holds[3].to, INT_MAX) << "a periodic hold without an end runs on";
    EXPECT_EQ(s.holds[4].from, 0) << "a global range reads its start like atoi";
    EXPECT_TRUE(s.has_screen_holds());

    // Among the refused: a range that ends before it starts, visit 0 (visits count from 1), a
    // period of 1, a gate name that is empty or not a plain file name, and a gate on a hold
    // without a screen.
    const char* bad[] = {"120gas", "120:jump", "160-100:gas", "+5:gas", "s#0+5:gas", "s+5/1:gas", "s+x:gas",
                         "s+5^:gas", "s+5^a/b:gas", "s+5^..:gas", "5^go:gas"};
    for (const char* text : bad) {
        FlowScript b;
        EXPECT_TRUE(b.parse("1:gas"));
        // The two holds left are 1:gas from the first parse and 2:brake: parse appends, and stops
        // at the bad item, so 3:card is not reached.
        EXPECT_FALSE(b.parse(std::string("2:brake,") + text + ",3:card")) << text;
        EXPECT_EQ(b.holds.size(), 2u) << "the holds before the bad item stay: " << text;
    }
}

TEST(FlowScript, HoldsOnAbsoluteSteps) {
    FlowScript s;
    ASSERT_TRUE(s.parse("120:gas,100-160:confirm"));
    EXPECT_FALSE(s.has_screen_holds());
    // Both ends of a range count, and at 120 the two holds overlap, so both keys are down.
    for (int step : {99, 100, 120, 160, 161}) {
        bool keys[kFlowKeyCount] = {};
        s.apply(step, keys);
        EXPECT_EQ(held(keys, FlowKey::gas), step == 120) << step;
        EXPECT_EQ(held(keys, FlowKey::confirm), step >= 100 && step <= 160) << step;
    }
}

TEST(FlowScript, ScreenHoldsCountFromEachEntry) {
    FlowScript s;
    ASSERT_TRUE(s.parse("car_select+30:confirm,car_select#2+30:back,car_select#*+30:left,tune+5/10:right"));
    struct Seen {
        int step;
        std::string screen;
        bool confirm, back, left, right;
    };
    // Entries are at steps 0, 40 and 60. For tune+5/10 that gives 45 and 55, not 50. Step 90 is 60
    // + 30 on the second visit: "#2" and "#*" press, while the hold without "#" belongs to the
    // first visit only.
    const Seen seen[] = {
        {0, "car_select", false, false, false, false},  {30, "car_select", true, false, true, false},
        {31, "car_select", false, false, false, false}, {40, "tune", false, false, false, false},
        {45, "tune", false, false, false, true},        {50, "tune", false, false, false, false},
        {55, "tune", false, false, false, true},        {60, "car_select", false, false, false, false},
        {90, "car_select", false, true, true, false},
    };
    for (const Seen& e : seen) {
        bool keys[kFlowKeyCount] = {};
        s.apply_screen(e.step, e.screen, keys);
        EXPECT_EQ(held(keys, FlowKey::confirm), e.confirm) << e.step;
        EXPECT_EQ(held(keys, FlowKey::back), e.back) << e.step;
        EXPECT_EQ(held(keys, FlowKey::left), e.left) << e.step;
        EXPECT_EQ(held(keys, FlowKey::right), e.right) << e.step;
    }
    // One entry per screen name, not per visit.
    EXPECT_EQ(s.visits.size(), 2u);
    EXPECT_EQ(s.visits[0].second, 2);
}

// A gated hold waits for its file in the gate folder; once seen the gate stays open, and the hold then keeps
// its own steps (a period counts from the hold's start, not from the gate's opening).
TEST(FlowScript, AGatedHoldWaitsForItsFile) {
    const std::string folder = testing::TempDir() + "flow_gates_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    FlowScript s;
    ASSERT_TRUE(s.parse("title+10/5^heard:gas,title+0-100:left"));
    EXPECT_EQ(s.holds[0].gate, "heard");
    EXPECT_EQ(s.holds[0].text, "title+10/5^heard");
    s.gates = folder;
    const auto gas_at = [&](int step) {
        bool keys[kFlowKeyCount] = {};
        s.apply_screen(step, "title", keys);
        EXPECT_TRUE(held(keys, FlowKey::left)) << "ungated holds go on: " << step;
        return held(keys, FlowKey::gas);
    };
    // This first call also marks the entry to the screen at step 0; the later steps count from it.
    EXPECT_FALSE(gas_at(0));
    EXPECT_FALSE(gas_at(10)) << "closed gate";
    EXPECT_FALSE(gas_at(15));
    const std::string file = folder + "/heard";
    // An empty file is enough to open the gate.
    std::fclose(std::fopen(file.c_str(), "w"));
    EXPECT_FALSE(gas_at(17)) << "open, but not on the hold's period";
    EXPECT_TRUE(gas_at(20));
    std::remove(file.c_str());
    EXPECT_TRUE(gas_at(25)) << "an opened gate stays open";
    ::rmdir(folder.c_str());
}

TEST(FlowKeys, NamesAndTheirEnd) {
    EXPECT_STREQ(flow_key_name(FlowKey::left), "left");
    EXPECT_STREQ(flow_key_name(FlowKey::gear6), "gear6");
    EXPECT_STREQ(flow_key_name(static_cast<FlowKey>(21)), "?");
}

}  // namespace
}  // namespace vl
