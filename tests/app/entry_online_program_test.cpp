// The entry road against the test game server in runs of the program on the synthetic game folder: the
// card touch announces update news, whose broken picture file is skipped with one line while the next news
// shows its picture over the car select; a card the server knows no user for takes its data over (the
// explanation pages, the question, the transfer and its message) or registers anew, and a "no" leaves
// without the card.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/entry_screen_files.h"
#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/game_server.h"
#include "fixtures/newcar_screen_files.h"
#include "fixtures/nut_writer.h"
#include "fixtures/picture_file.h"
#include "fixtures/temp_dir.h"
#include "net/pb.h"
#include "race_runs.h"
#include "fixtures/run_program.h"

namespace vl {
namespace {

constexpr const char* kCode = "58316209475831620947";

using vl::test::has;

std::string sha1(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

// A news picture file as the server hands it out: `count` textures of 8x8 pixels, red but for the last,
// which is green (RGBA in an "NTWD" file).
std::string news_nut(int count) {
    test::NutSpec spec;
    for (int i = 0; i < count; ++i) {
        test::NutTexSpec t = test::nut_texture(uint32_t(i + 1), test::kNutCode14, 8, 8);
        for (size_t p = 0; p + 3 < t.data.size(); p += 4) {
            const bool last = i == count - 1;
            t.data[p] = last ? 0 : 255;
            t.data[p + 1] = last ? 255 : 0;
            t.data[p + 2] = 0;
            t.data[p + 3] = 255;
        }
        spec.textures.push_back(t);
    }
    const test::Bytes b = test::make_nut(spec);
    return std::string(b.begin(), b.end());
}

// Pixels of the box (stage units) where green outweighs red and blue by 80.
int green_pixels(const test::PictureFile& p, const float* box) {
    const float s = float(p.w) / 1360.0f;
    int n = 0;
    for (int y = int(box[1] * s); y < int(box[3] * s); ++y)
        for (int x = int(box[0] * s); x < int(box[2] * s); ++x)
            if (p.at(x, y, 1) > p.at(x, y, 0) + 80 && p.at(x, y, 1) > p.at(x, y, 2) + 80) ++n;
    return n;
}

class EntryOnlineProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_game_folder(*game, {});
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    // From the card screen: the card key at step 50 (once the prompt is up) touches the card on the
    // server; then a batch of steps driven by the input, and one picture.
    test::RaceRun run(int frames, const std::string& input, std::vector<std::string> env = {}) {
        test::write_text(ini, "[network]\nserver = " + server.url() + "\naccess_code = " + kCode + "\nasync = off\n");
        env.insert(env.end(), {"VL_QUIT_AFTER_PICTURES=2", "no_proxy=127.0.0.1"});  // the test's own values come first and win
        return test::run_vorlyn({"--data", game->root(), "--config", ini, "--flow-start", "card", "--card-file",
                                 home.file("cards/1.json"), "--flow-frames", std::to_string(frames),
                                 "--flow-input", "card+50:card" + (input.empty() ? "" : "," + input)},
                                env, home.path());
    }

    // A card the server knows no user for (the touch's answer names none), with data kept for it on the
    // server (transfer state `transfer`, the card system's account 77). The transfer takes over a user with
    // one car; from then on the touch finds that user.
    void unknown_card(uint32_t transfer) {
        const uint32_t user = server.with_state([](test::GsState& s) {
            test::GsUser& u = s.add_user("kept-for-the-card");
            u.kitocard_id = 77;
            s.add_car(u.id, test::gs_car_message("KEPT", 1, 2, 3));
            s.transfer_interval = 0;
            return u.id;
        });
        server.on_method("load_user", [transfer, user, taken = taken](test::GsState& state, const test::GsCall& call,
                                                              pb::Writer& answer) {
            answer.u(1, 0).u(4, 77);
            if (call.request.has(6)) {  // the transfer's polling: ready at once
                *taken = true;
                return std::optional<test::HttpReply>{};
            }
            if (!*taken) {
                answer.u(22, transfer);
                return std::optional<test::HttpReply>{};
            }
            answer.u(6, user);
            for (uint32_t id : state.user(user)->cars) {
                answer.s(11, state.car(id)->message);
                answer.s(12, pb::Writer().u(4, 0).u(8, 1).bytes);
            }
            return std::optional<test::HttpReply>{};
        });
    }

    static test::FakeGame* game;
    std::shared_ptr<bool> taken = std::make_shared<bool>(false);  // the kept data went to the card's user
    test::TempDir home, out;
    test::GameServer server;
    const std::string ini = home.file("net.ini");
};

test::FakeGame* EntryOnlineProgram::game = nullptr;

TEST_F(EntryOnlineProgram, UpdateNewsShowsItsPictureAndABrokenFileIsSkipped) {
    const std::string broken = std::string("NTWD\0\2\0\11", 8) + "not a picture file";  // says 9 textures
    const std::string news = news_nut(6);
    server.on_resource("news4", [broken](test::GsState&, const test::GsCall&, pb::Writer& w) {
        w.bytes = broken;
        return std::optional<test::HttpReply>{};
    });
    server.on_resource("news6", [news](test::GsState&, const test::GsCall&, pb::Writer& w) {
        w.bytes = news;
        return std::optional<test::HttpReply>{};
    });
    const auto file = [&](uint32_t id, uint32_t type, const std::string& url, const std::string& body) {
        return pb::Writer().u(1, id).u(2, type).u(3, body.size()).s(4, server.url() + url).s(5, sha1(body))
            .u(6, 0).u(7, uint64_t(1) << 40).bytes;
    };
    server.with_state([&](test::GsState& s) {
        test::GsUser& u = s.add_user(kCode);
        s.add_car(u.id, test::gs_car_message("RYO", 1, 2, 3));
        s.drive_information = pb::Writer().u(7, 1).u(8, 1).bytes;  // both news announced
        s.blobs["file_list"] =
            pb::Writer().s(1, file(41, 4, "/resource/news4", broken)).s(1, file(61, 6, "/resource/news6", news)).bytes;
    });
    const std::string shot = out.file("news.png");
    const test::RaceRun r = run(200, "", {"VL_WINDOW_SHOT=1:" + shot});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "flow: net: contents 41 (type 4): ")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: net: contents 61 (type 6): ")) << r.err;
    EXPECT_TRUE(has(r.err, "screen car_select")) << r.err;
    // The broken file: one line, and the next news shows its sixth picture.
    EXPECT_TRUE(has(r.err, "flow: B051_31 kind 4: contents 41 has 0 textures, not shown\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: B051_31 update news kind 6 (contents 61)\n")) << r.err;
    EXPECT_FALSE(has(r.err, "lacks b051_31_update_img00.tga")) << r.err;
    const test::PictureFile p = test::read_picture(shot);
    ASSERT_FALSE(p.empty()) << r.err;
    const float* box = test::UpdateNewsMovie::kPicture;
    const float s = float(p.w) / 1360.0f;
    const int area = int((box[2] - box[0]) * s) * int((box[3] - box[1]) * s);
    EXPECT_GT(green_pixels(p, box), area / 3) << "the sixth picture in the news place\n" << r.err;
    const float left[4] = {0, 0, box[0] - 20, 768};
    EXPECT_EQ(green_pixels(p, left), 0) << "green outside the news place";
}

// The data transfer from the card information: three explanation pages, the question answered yes, the
// transfer run against the server and its message; the card then holds the kept user's car. Answered no,
// the play goes on without the card.
TEST_F(EntryOnlineProgram, ACardTakesOverItsDataOrGoesOnWithoutIt) {
    unknown_card(2);
    const std::string pages = "card_info+10/10:gas,transfer_convert+10/10:gas,";
    test::RaceRun r = run(900, pages + "transfer_select+10:gas,transfer_done+10/10:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> road = {
        "screen card_info",
        "flow: card information (B051_18)\n",
        "flow: transfer: no user id: TransferModule, transfer_state 2\n",
        "screen transfer_convert",
        "flow: transfer: B101_7 page 0\n",
        "flow: transfer: B101_7 page 2\n",
        "flow: transfer: B101_7 page 4\n",
        "screen transfer_select",
        "B101_8 take over: yes\n",
        "screen transfer_wait",
        "screen transfer_done",
        "flow: transfer: B101_4 transferred\n",
        "screen car_select",
    };
    size_t last = 0;
    for (const std::string& line : road) {
        const size_t found = r.err.find(line, last);
        ASSERT_NE(found, std::string::npos) << "in order: " << line << "\n" << r.err;
        last = found;
    }
    EXPECT_EQ(server.count("start_transfer"), 1u) << r.err;
    EXPECT_FALSE(has(r.err, "network error window")) << r.err;

    *taken = false;  // the card as it came in the first time
    r = run(600, pages + "transfer_select+10:right,transfer_select+20:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "B101_8 take over: no\n")) << r.err;
    EXPECT_TRUE(has(r.err, "flow: transfer: B101_8 no -> the guest's car select (Card/0)\n")) << r.err;
    EXPECT_TRUE(has(r.err, "screen new_card")) << r.err;
    EXPECT_EQ(server.count("start_transfer"), 1u) << "no second transfer";
}

// Without data kept for it, the card is registered anew: the message, the question answered yes, and the
// new car.
TEST_F(EntryOnlineProgram, ANewCardIsRegistered) {
    unknown_card(0);
    const test::RaceRun r = run(400, "card_info+10/10:gas,registration_msg+10/10:gas,registration_select+10:gas");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> road = {
        "flow: card information (B051_18)\n",
        "flow: transfer: no user id: TransferModule, transfer_state 0\n",
        "screen registration_msg",
        "flow: transfer: B051_27 message 12\n",
        "screen registration_select",
        "B051_28 register: yes\n",
        "screen new_car",
    };
    size_t last = 0;
    for (const std::string& line : road) {
        const size_t found = r.err.find(line, last);
        ASSERT_NE(found, std::string::npos) << "in order: " << line << "\n" << r.err;
        last = found;
    }
}

// A new player's car is refused by the server when the name entry registers it: the refusal shows the
// notice that the card is already entered elsewhere and the play goes on without the card; a call left
// without an answer goes the same way after the network error window, without the notice. The notice's
// layout is a square of its own here, so that the shot shows it.
TEST_F(EntryOnlineProgram, ARefusedNewCarShowsTheDoubleEntryNoticeAndGoesOnAsAGuest) {
    test::FakeGame own;
    test::write_game_folder(own, {});
    test::write_square_movie(own.root(), "DRIVE/entry/CMN_MSG_ENTRY00", {});
    // The keyboard's first cell, left to the end key; gas closes the network error window over the name entry.
    const std::string road = "card_info+10/10:gas,new_car+10/20:gas,name_entry+10:gas,name_entry+14:left,"
                             "name_entry+18:gas,name_entry+150/20:gas,double_entry+40:gas";
    for (const bool answered : {true, false}) {
        test::GameServer gs;
        gs.with_state([&](test::GsState& s) {
            s.add_user(kCode);  // a user without cars: the touch leads to a new car
            s.refuse_cars = 13;
        });
        if (!answered) gs.fail_next("create_car", 100, test::HttpReply{500, "text/plain", {}, "down"});
        test::write_text(ini, "[network]\nserver = " + gs.url() + "\naccess_code = " + kCode + "\nasync = off\n");
        const std::string shot = out.file(answered ? "double_entry.png" : "mode_select.png");
        const test::RaceRun r = test::run_vorlyn(
            {"--data", own.root(), "--config", ini, "--flow-start", "card", "--card-file", home.file("cards/1.json"),
             "--flow-input", "card+50:card," + road},
            {"VL_QUIT_AFTER_PICTURES=700", "no_proxy=127.0.0.1",
             "VL_WINDOW_SHOT=" + std::string(answered ? "double_entry+30:" : "mode_select+5:") + shot},
            home.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(gs.count("create_car"), 1u) << r.err;
        std::vector<std::string> lines = {"screen name_entry", "flow: name ア\n", "flow: registered PLC_SE3P for ア (1 cars"};
        if (answered)
            lines.insert(lines.end(), {"flow: net: create_car failed (EntryWait error 13)\n",
                                       "flow: car entry not made: double_entry\n", "screen double_entry",
                                       "double entry (B051_2_5)\n", "flow: double entry out\n"});
        else
            lines.insert(lines.end(), {"flow: net: create_car failed (EntryWait error 3)\n",
                                       "flow: net: create_car failed: network error window (B021 kind 1)\n",
                                       "network error window closed\n", "flow: car entry not made: mode_select\n"});
        // Without the card: the mode select of a play without a card.
        lines.insert(lines.end(), {"screen mode_select", "mode select B051_15_1 (story / time attack; no card)"});
        size_t last = 0;
        for (const std::string& line : lines) {
            const size_t found = r.err.find(line, last);
            ASSERT_NE(found, std::string::npos) << "in order: " << line << "\n" << r.err;
            last = found;
        }
        EXPECT_FALSE(has(r.err, "screen car_entry")) << r.err;
        EXPECT_EQ(has(r.err, "screen double_entry"), answered) << r.err;

        // The notice's square stands out of the dark background; the mode select has none there.
        const test::PictureFile p = test::read_picture(shot);
        ASSERT_FALSE(p.empty()) << r.err;
        const float sc = float(p.w) / 1360.0f;
        const float* b = test::NameEntryMovie::kSquare;
        const int x = int((b[0] + b[2]) / 2 * sc), y = int((b[1] + b[3]) / 2 * sc);
        const int middle = p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2);
        if (answered)
            EXPECT_GT(middle, 600) << r.err;
        else
            EXPECT_LT(middle, 600) << r.err;
        EXPECT_LT(p.at(int(60 * sc), y, 0) + p.at(int(60 * sc), y, 1) + p.at(int(60 * sc), y, 2), 600) << r.err;
    }
}

}  // namespace
}  // namespace vl
