// The entry chain's notices at a card touch against the test game server, in runs of the program: the
// prizes the card won in the previous ghost bingo event (handed over with the user's answer) and the Koshien
// notices of a finished tournament, each shown with its movie before the car select.
#include <gtest/gtest.h>

#include <string>

#include "event_runs.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "net/pb.h"

namespace vl {
namespace {

using test::frame_of;
using test::has;
using test::switched_at;
using W = pb::Writer;

class CardNoticeProgram : public test::EventRuns {
public:
    // The same card touch stopped on the notice after `frames` steps: its picture shows the notice's movie
    // (the layer movie's white squares, and not the gap between them).
    void expect_shown_at(const test::EventServer& o, int frames, const std::string& screen) {
        const std::string shot = home.file(screen + ".png");
        const test::RaceRun r = run("card", frames, "50:card", {"VL_WINDOW_SHOT=1:" + shot}, {"--config", o.ini});
        ASSERT_EQ(r.status, 0) << r.err;
        const int shown = switched_at(r.err, screen);
        ASSERT_GT(shown, 0) << r.err;
        ASSERT_EQ(test::next_switch(r.err, shown), -1) << "the picture is the notice's\n" << r.err;
        expect_layer_drawn(shot, r.err);
    }
    static void expect_layer_drawn(const std::string& shot, const std::string& log);
};

void CardNoticeProgram::expect_layer_drawn(const std::string& shot, const std::string& log) {
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << log;
    const float sx = p.w / 1360.0f, sy = p.h / 768.0f;
    const int y = int((test::MenuLayerMovie::kTop + 50) * sy);
    const int on = int((test::MenuLayerMovie::kLeft + 50) * sx), off = int((test::MenuLayerMovie::kLeft + 125) * sx);
    EXPECT_GT(p.at(on, y, 0) + p.at(on, y, 1) + p.at(on, y, 2), 600);
    EXPECT_LT(p.at(off, y, 0) + p.at(off, y, 1) + p.at(off, y, 2), 600);
}

TEST_F(CardNoticeProgram, ThePreviousBingoPrizesAreShownOnceAtTheCardTouch) {
    test::EventServer o(home);
    // A title and a meter won in the previous bingo event.
    o.server.with_state([](test::GsState& s) {
        s.user_by_code(test::EventServer::kEventAccess)->extra =
            W().s(39, W().u(1, 1).u(2, 400).u(3, 7).bytes).s(39, W().u(1, 2).u(2, 19).u(3, 1200).bytes).bytes;
    });
    const test::RaceRun r = run("card", 420, "50:card", {}, {"--config", o.ini});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    EXPECT_TRUE(has(e, "flow: net: previous_acquired_bingo_prize: 2 prizes\n")) << e;
    const int shown = switched_at(e, "bingo_prev_prize");
    ASSERT_GT(shown, 50) << e;
    EXPECT_EQ(frame_of(e, "PreviousAcquiredBingoPrize: B174_09_WINDOW00, 2 prizes \\(category:id 400:7 19:1200\\)\n"),
              shown)
        << e;
    // In on its second frame, 180 frames shown, then out.
    const int done = frame_of(e, "PreviousAcquiredBingoPrize done\n");
    EXPECT_GE(done - shown, 182) << e;
    EXPECT_EQ(switched_at(e, "car_select", shown), done) << "the chain goes on to the car select\n" << e;
    EXPECT_EQ(switched_at(e, "bingo_prev_prize", shown + 1), -1) << "the prizes are shown once\n" << e;
    expect_shown_at(o, shown + 60, "bingo_prev_prize");
}

TEST_F(CardNoticeProgram, AFinishedKoshienIsToldAtTheCardTouch) {
    test::EventServer o(home);
    // Koshien 4 with every period past but the last: the tournament is over (phase 12) and its store open.
    const uint64_t day = 86400, n = o.now;
    W times;
    times.u(1, 4);
    const int fields[10] = {2, 3, 4, 5, 6, 7, 9, 10, 15, 16};
    for (int i = 0; i < 10; ++i) times.u(fields[i], i < 9 ? n - uint64_t(10 - i) * day : n + day);
    o.blob("register_system_info", W().s(37, W().s(1, times.bytes).u(3, 1).u(4, 1).u(5, 1).bytes).bytes);
    const test::RaceRun r = run("card", 1500, "50:card", {}, {"--config", o.ini});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const int shown = switched_at(e, "koshien_round_notice");
    ASSERT_GT(shown, 50) << e;
    EXPECT_TRUE(has(e, "flow: B175_4_RoundNotice: step 0: DRIVE/ghost_battle/B175_04_MSG_SEL00")) << e;
    EXPECT_TRUE(has(e, "flow: B175_4_RoundNotice: step 1: DRIVE/ghost_battle/B175_04_03_WINDOW01")) << e;
    EXPECT_TRUE(has(e, "flow: B175_4_RoundNotice: tutorial 59 confirmed\n")) << e;
    EXPECT_GT(switched_at(e, "car_select", shown), shown) << e;
    expect_shown_at(o, shown + 60, "koshien_round_notice");
}

}  // namespace
}  // namespace vl
