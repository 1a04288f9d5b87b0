// The screen registry, the flow driver's step (switches, race requests, fade, settings, test key, input
// mapping) and the network windows, with recording screens and without a game folder (layers load nothing,
// which the flow must survive).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/file_hold.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card_files.h"
#include "flow/driver/flow.h"
#include "flow/driver/net_wait.h"
#include "flow/driver/screen_registry.h"
#include "net/client.h"

namespace vl {
namespace {

FlowInput press(std::initializer_list<FlowKey> keys) {
    FlowInput in;
    for (FlowKey k : keys) in.held[int(k)] = in.pressed[int(k)] = 1;
    return in;
}

// What the recording screens saw, in order.
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

// Ticks answer the next name of `script` (one per tick, empty when used up); it records every call.
struct Recorder : FlowScreen {
    explicit Recorder(std::string n, int ud = 0) : name(std::move(n)), ud(ud) {}
    void enter(Flow&) override { events().push_back(name + ":enter"); }
    void leave(Flow&) override { events().push_back(name + ":leave"); }
    std::string tick(Flow&, const FlowInput& in) override {
        last = in;
        ++ticks;
        events().push_back(name + ":tick");
        return g_next.empty() ? std::string() : std::exchange(g_next, std::string());
    }
    int up_down() const override { return ud; }
    std::string name;
    int ud;
    int ticks = 0;
    FlowInput last;
    static inline std::string g_next;
};

const FlowScreenRegistrar kA("rec_a", [] { return std::make_unique<Recorder>("rec_a"); });
const FlowScreenRegistrar kB("rec_b", [] { return std::make_unique<Recorder>("rec_b"); });
const FlowScreenRegistrar kVertical("rec_vertical", [] { return std::make_unique<Recorder>("rec_vertical", 1); });
const FlowScreenRegistrar kView("rec_view", [] { return std::make_unique<Recorder>("rec_view", 2); });

Recorder& current(Flow& f) { return static_cast<Recorder&>(*f.screen); }

struct FlowFixture : ::testing::Test {
    void SetUp() override {
        events().clear();
        Recorder::g_next.clear();
        unsetenv("VL_FLOW_STUB_RACE");
        stub_race_counter() = 0;
        flow.start_race_hook = [this](FlowContext&) { return ++races, true; };
    }
    void steps(int n, const FlowInput& in = {}) {
        for (int i = 0; i < n; ++i) flow.step(in);
    }
    Flow flow;
    int races = 0;
};

TEST(ScreenRegistry, DuplicateIsLoggedOnceAndTheLaterFactoryWins) {
    testing::internal::CaptureStderr();
    FlowScreenRegistrar first("dup_card", [] { return std::make_unique<Recorder>("first"); });
    FlowScreenRegistrar second("dup_card", [] { return std::make_unique<Recorder>("second"); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "flow: screen \"dup_card\" registered twice\n");
    bool found = false;
    auto s = make_flow_screen("dup_card", &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(static_cast<Recorder&>(*s).name, "second");
    const std::vector<std::string> ids = flow_screen_ids();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "dup_card"), 1);
}

TEST_F(FlowFixture, StubWaitsForGasAndGoesBackToAttract) {
    bool found = true;
    auto stub = make_flow_screen("nobody_made_me", &found);
    EXPECT_FALSE(found);
    ASSERT_NE(dynamic_cast<StubScreen*>(stub.get()), nullptr);
    EXPECT_EQ(stub->tick(flow, press({FlowKey::brake})), "");
    EXPECT_EQ(stub->tick(flow, press({FlowKey::gas})), "attract");
    setenv("VL_FLOW_STUB_RACE", "0", 1);
    EXPECT_EQ(stub->tick(flow, press({FlowKey::gas})), "attract");

    // The flow switches to the stub all the same and marks it in the switch line.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(flow.start("nobody_made_me"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("flow: frame 0: screen nobody_made_me (stub)\n"
                       "flow: frame 0: no screen \"nobody_made_me\" yet (stub: gas = back to attract)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(dynamic_cast<StubScreen*>(flow.screen.get()), nullptr);
}

TEST_F(FlowFixture, StubRacesFollowTheListAndRepeatItsLastEntry) {
    setenv("VL_FLOW_STUB_RACE", "story:012,ta:C1Out", 1);
    StubScreen stub("mode_select");
    struct Want {
        int mode;
        const char* episode;
        const char* course;
    };
    const Want wants[] = {{1, "012", "C1In"}, {2, "012", "C1Out"}, {2, "012", "C1Out"}};
    for (const Want& w : wants) {
        EXPECT_EQ(stub.tick(flow, press({FlowKey::gas})), kFlowRace);
        EXPECT_EQ(flow.context.mode, w.mode);
        EXPECT_EQ(flow.context.story_episode, w.episode);
        EXPECT_EQ(flow.context.ta_course, w.course);
    }
    unsetenv("VL_FLOW_STUB_RACE");
}

TEST_F(FlowFixture, StartSwitchesAndEntersOnce) {
    EXPECT_FALSE(flow.start(""));
    EXPECT_EQ(flow.screen, nullptr);
    ASSERT_TRUE(flow.start("rec_a"));
    EXPECT_EQ(flow.screen_name, "rec_a");
    Recorder::g_next = "rec_b";
    steps(2);
    EXPECT_EQ(flow.screen_name, "rec_b");
    EXPECT_EQ(events(), (std::vector<std::string>{"rec_a:enter", "rec_a:tick", "rec_a:leave", "rec_b:enter",
                                                  "rec_b:tick"}));
    EXPECT_EQ(flow.frame, 2);
    flow.end_screen();
    EXPECT_EQ(events().back(), "rec_b:leave");
    EXPECT_EQ(flow.screen, nullptr);
}

// A play ends in the attract loop, however it got there: the card file is let go for another program.
TEST_F(FlowFixture, TheAttractLoopLetsTheCardFileGo) {
    test::TempDir dir;
    flow.context.card_path = dir.file("cards/1.json");
    ASSERT_TRUE(card_hold(flow.context, nullptr));
    FileHold other;
    ASSERT_TRUE(flow.start("rec_a"));
    EXPECT_EQ(other.take(flow.context.card_path), FileHold::Take::other) << "held through the play's screens";
    flow.switch_to("attract");
    EXPECT_EQ(other.take(flow.context.card_path), FileHold::Take::held);
}

TEST_F(FlowFixture, RaceWaitsForTheFadeThenHandsOver) {
    flow.start("rec_a");
    Recorder::g_next = kFlowRace;
    steps(1);
    EXPECT_TRUE(flow.race_pending);
    EXPECT_EQ(flow.race_from, "rec_a");
    EXPECT_EQ(flow.fade_state, 2);
    int handed_at = -1;
    for (int i = 1; i <= 40 && handed_at < 0; ++i) {
        flow.step({});
        if (races > 0) handed_at = i;
    }
    // 30 steps of 1/30 cover the picture; the step that completes the fade hands over.
    EXPECT_EQ(handed_at, 30);
    EXPECT_TRUE(flow.racing);
    EXPECT_EQ(std::count(events().begin(), events().end(), "rec_a:tick"), 1);
}

TEST_F(FlowFixture, RaceCutHandsOverInTheSameStep) {
    flow.start("rec_a");
    Recorder::g_next = kFlowRaceCut;
    steps(1);
    EXPECT_EQ(races, 1);
    EXPECT_EQ(flow.fade_state, 1);
}

TEST_F(FlowFixture, ARaceWaitsWhileThePreparationIsNotReady) {
    bool ready = false;
    flow.preload_ready_hook = [&] { return ready; };
    flow.start("rec_a");
    Recorder::g_next = kFlowRace;
    steps(40);
    EXPECT_EQ(races, 0);
    ready = true;
    steps(1);
    EXPECT_EQ(races, 1);
}

TEST_F(FlowFixture, CrownLockFailureGoesToItsScreenInsteadOfTheRace) {
    flow.start("rec_a");
    flow.context.crown_lock_failed = true;
    Recorder::g_next = kFlowRace;
    steps(32);
    EXPECT_EQ(races, 0);
    EXPECT_FALSE(flow.race_pending);
    EXPECT_EQ(flow.screen_name, "ghost_crown_locked");
    EXPECT_EQ(flow.fade_state, 4);
}

TEST_F(FlowFixture, TestKeySwitchesToTestModeWhichThenGetsTheKey) {
    flow.start("rec_a");
    flow.fade_out(0.5f, false);
    steps(1, press({FlowKey::test}));
    EXPECT_EQ(flow.screen_name, "test_mode");
    EXPECT_EQ(flow.fade_state, 1);
    EXPECT_EQ(flow.fade_level, 0);
    EXPECT_EQ(std::count(events().begin(), events().end(), "rec_a:tick"), 0);
    // On "test_mode" (a stub here) the key goes to the screen: the flow does not switch again.
    testing::internal::CaptureStderr();
    steps(1, press({FlowKey::test}));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("screen test_mode"), std::string::npos);
}

TEST_F(FlowFixture, SettingsOpenFromAScreenNotFromSettingsOrARace) {
    flow.open_settings();  // no screen yet: it returns to attract
    EXPECT_EQ(flow.settings_return, "attract");
    steps(1);
    EXPECT_EQ(flow.screen_name, "settings");
    flow.settings_return = "x";
    flow.open_settings();
    EXPECT_FALSE(flow.settings_requested);
    flow.switch_to("rec_a");
    Recorder::g_next = kFlowRace;
    steps(1);
    flow.open_settings();
    EXPECT_FALSE(flow.settings_requested);

    Flow other;
    other.start("rec_b");
    other.open_settings();
    EXPECT_EQ(other.settings_return, "rec_b");
    other.step({});
    EXPECT_EQ(other.screen_name, "settings");
    EXPECT_EQ(std::count(events().begin(), events().end(), "rec_b:tick"), 0);
}

TEST_F(FlowFixture, FadesTakeTheirStepsAndIgnoreRepeats) {
    flow.start("rec_a");
    flow.fade_out(0.5f, true);
    steps(29);
    EXPECT_EQ(flow.fade_state, 2);
    steps(1);
    EXPECT_EQ(flow.fade_state, 3);
    EXPECT_TRUE(flow.fade_white);
    flow.fade_out(2.0f, false);  // already covered: ignored
    EXPECT_TRUE(flow.fade_white);
    flow.fade_in(1.0f);
    steps(59);
    EXPECT_EQ(flow.fade_state, 4);
    steps(1);
    EXPECT_EQ(flow.fade_state, 1);
    EXPECT_EQ(flow.fade_level, 0);
    flow.fade_in(1.0f);  // already clear: ignored
    EXPECT_EQ(flow.fade_state, 1);
}

TEST_F(FlowFixture, InputIsMappedByTheScreensOrientation) {
    flow.start("rec_a");
    FlowInput in = press({FlowKey::confirm, FlowKey::back, FlowKey::up});
    steps(1, in);
    const FlowInput& a = current(flow).last;
    EXPECT_TRUE(a.pressed[int(FlowKey::gas)] && a.held[int(FlowKey::gas)]);
    EXPECT_TRUE(a.pressed[int(FlowKey::brake)]);
    EXPECT_FALSE(a.pressed[int(FlowKey::left)]);

    flow.switch_to("rec_vertical");
    steps(1, press({FlowKey::up}));
    EXPECT_TRUE(current(flow).last.pressed[int(FlowKey::left)]);
    EXPECT_EQ(current(flow).last.steer, -1);
    steps(1, press({FlowKey::down}));
    EXPECT_TRUE(current(flow).last.pressed[int(FlowKey::right)]);
    EXPECT_EQ(current(flow).last.steer, 1);
    FlowInput wheel = press({FlowKey::down});
    wheel.steer = -0.25f;  // a real steering value is kept
    steps(1, wheel);
    EXPECT_EQ(current(flow).last.steer, -0.25f);

    flow.switch_to("rec_view");
    steps(1, press({FlowKey::tab_right}));
    EXPECT_TRUE(current(flow).last.pressed[int(FlowKey::view)]);
    EXPECT_FALSE(current(flow).last.pressed[int(FlowKey::right)]);
}

TEST(NetWindows, ErrorRowsAndIconOverride) {
    EXPECT_STREQ(net_error_key(0, 0), "B021_6_0");
    EXPECT_STREQ(net_error_key(4, 1), "B021_10_1");
    EXPECT_STREQ(net_error_key(7, 0), "B021_10_0");
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", -1}, {"12", -1}, {"", -1}, {" 2", -1}};
    for (const auto& [text, want] : cases) EXPECT_EQ(allnet_icon_override(text), want) << text;
}

// A start at the versus with the server on takes the server's card only when its touch went well: a refusal
// (or a forced error) leaves no card in play, whatever card the session held.
TEST_F(FlowFixture, AVersusStartAfterAFailedCardTouchPlaysWithoutTheCard) {
    net::Config server;
    server.server = "http://127.0.0.1:1";
    for (const int error : {0, 15}) {
        SCOPED_TRACE(error);
        Flow f;
        f.context.card_error = error;
        net::configure(server);
        f.start("versus");
        net::configure(net::Config{});
        EXPECT_EQ(f.context.card_in, error == 0) << "the session's card has " << f.context.card.cars.size() << " cars";
    }
}

TEST_F(FlowFixture, ErrorWindowHoldsTheScreenUntilConfirmedAfter30Steps) {
    flow.start("rec_a");
    flow.context.net_error = 7;
    steps(9);
    steps(1, press({FlowKey::confirm}));  // the 10th step of the window: too early
    EXPECT_EQ(flow.error_close_frames, -1);
    steps(20);
    steps(1, press({FlowKey::confirm}));  // the 31st step
    EXPECT_EQ(flow.error_close_frames, 1);
    int closed_after = 0;
    while (flow.error_frames >= 0 && closed_after < 100) steps(1), ++closed_after;
    EXPECT_EQ(closed_after, 30);  // no out animation to wait for: 30 more steps
    EXPECT_EQ(flow.context.net_error, -1);
    EXPECT_EQ(current(flow).ticks, 0);  // not ticked while the window was up, out animation included
    steps(1);
    EXPECT_EQ(current(flow).ticks, 1);
}

TEST_F(FlowFixture, ErrorWindowClosesByItselfAfter1800Steps) {
    flow.start("rec_a");
    flow.context.net_error = 1;
    steps(1799);
    EXPECT_EQ(flow.error_close_frames, -1);
    steps(1);
    EXPECT_GE(flow.error_close_frames, 0);
    steps(31);
    EXPECT_EQ(flow.error_frames, -1);
    EXPECT_EQ(flow.context.net_error, -1);
}

// Asks for the connecting window while `ask` holds.
struct Asker : FlowScreen {
    std::string tick(Flow& f, const FlowInput&) override {
        if (g_ask) f.context.wait_layout = 2;
        return {};
    }
    static inline bool g_ask = false;
};
const FlowScreenRegistrar kAsker("rec_asker", [] { return std::make_unique<Asker>(); });

TEST_F(FlowFixture, ConnectingWindowComesAndGoesAndIsNotBroughtBackWhileGoing) {
    flow.start("rec_asker");
    Asker::g_ask = true;
    steps(1);
    EXPECT_EQ(flow.wait_state, 0);
    Asker::g_ask = false;
    steps(1);
    EXPECT_EQ(flow.wait_state, 1);
    Asker::g_ask = true;  // asking again while it goes out
    int gone_after = 0;
    while (flow.wait_state != 0 && gone_after < 100) steps(1), ++gone_after;
    // It counts 40 steps out (no out animation ends it sooner), is gone on the 40th, back on the next.
    EXPECT_EQ(gone_after, 41);
    EXPECT_EQ(flow.wait_state, 0);
    Asker::g_ask = false;
}

}  // namespace
}  // namespace vl
