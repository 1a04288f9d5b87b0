// The race kinds' HUDs over live races of the real program. The stand-in logic module sends what the game's
// logic sends in a story, ghost-battle and phantom race (the distances, the rivals' cars ahead of the
// player, the kind's own record, the result at the goal and the cut-in record); the synthetic folder holds
// the race HUD's movies. Each run drives the race for a number of logic frames and takes one picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/cutin_files.h"
#include "fixtures/game_folder.h"
#include "fixtures/hud_mode_files.h"
#include "fixtures/hud_race.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"

namespace vl {
namespace {

using test::HudRaceKind;

constexpr const char* kDrive = "data_jp/flash/DRIVE/Race/Drive/";
// With the goal 1000 units on, the player reaches it at logic frame 218 (the stand-in's drive at full
// throttle); the ghost battle's end is over by frame 500.
constexpr int kStoryGoal = 218;
constexpr int kGhostEnd = 500;

struct Shot : test::PictureFile {
    std::string err;
};

// The pixels where two pictures of one size differ, as a box on the 340x192 picture (empty: none).
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    bool empty() const { return count == 0; }
    void add(int x, int y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y), ++count;
    }
};
Box differing(const Shot& a, const Shot& b, int row0, int row1) {
    Box box;
    if (a.w != b.w || a.h != b.h) return box;
    for (int y = std::max(row0, 0); y < std::min(row1, a.h); ++y)
        for (int x = 0; x < a.w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(a.at(x, y, c) - b.at(x, y, c));
            if (sum > 24) box.add(x, y);
        }
    return box;
}

// A synthetic game folder with the race HUD's movies and a race of one kind on the stand-in module.
class HudRace {
public:
    HudRace(HudRaceKind kind, float goal, const test::HudRaceEvents& events = {}) {
        if (!f.standin) return;
        test::write_folder_race_hud(f.game);
        test::write_hud_race_template(path(), kind, goal, events);
        use_ = path();
    }
    bool ready() const { return f.standin; }
    std::string path() const { return f.work.file("hud_race.kova"); }
    // The folder's plain drive (no HUD records, no rivals) in place of the kind's race.
    void plain() { use_ = f.template_path(); }
    // Another race of the folder in place of the kind's race.
    void use(const std::string& template_path) { use_ = template_path; }

    Shot shot(int frames, const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {}) {
        test::TempDir home, out;
        Shot s;
        const std::string file = out.file("race.png");
        std::vector<std::string> args = {"--data", f.game.root(), "--drive", use_,
                                         "--drive-frames", std::to_string(frames), "--drive-keys",
                                         "0-" + std::to_string(frames) + ":gas", "--shot", file};
        args.insert(args.end(), extra.begin(), extra.end());
        const test::RaceRun r = test::run_vorlyn(args, env, home.path(), size);
        s.err = r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        static_cast<test::PictureFile&>(s) = test::read_picture(file);
        if (std::getenv("VL_TEST_SHOW_LOG")) std::fputs(s.err.c_str(), stderr);
        return s;
    }

    test::RaceFolder f{600.0f};
    std::string size = "340x192";  // the pictures' size

private:
    std::string use_;
};

// ---- Story ---------------------------------------------------------------------------------------------

// The rival's mark floats over the rival's car: the mark's square (the marker movie's, drawn from the
// projected point) starts over the car that the race draws there, and the marker says "in front".
TEST(HudModesProgram, TheStoryRivalsMarkStandsOverItsCar) {
    HudRace race(HudRaceKind::story, 20000);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    race.f.game.write(std::string(kDrive) + "000_CMN_RACE_RIVALMARK_STORY.LMD", test::hud_mode_layer_lmd({0, 0}, 160));
    constexpr int kFrames = 100;  // the rival 7 m ahead of the player
    const Shot marked = race.shot(kFrames, {"--hud", "on"}, {"VL_HUD_LOG=RIVALMARK"});
    const Shot bare = race.shot(kFrames, {"--hud", "off"});
    race.plain();
    const Shot alone = race.shot(kFrames, {"--hud", "off"});
    ASSERT_FALSE(marked.empty() || bare.empty() || alone.empty()) << marked.err;
    EXPECT_NE(marked.err.find("hud: story rivals: "), std::string::npos) << marked.err;
    EXPECT_NE(marked.err.find("RIVALMARK_STORY#0 rv_dfds_num_pm = 1"), std::string::npos) << marked.err;

    // Rows 45 to 145 (stage 180 to 580) hold no other layer: what the HUD adds there is the mark.
    const Box mark = differing(marked, bare, 45, 145);
    const Box car = differing(bare, alone, 0, bare.h);
    ASSERT_FALSE(car.empty()) << "the rival's car is not drawn";
    ASSERT_FALSE(mark.empty()) << "the mark is not drawn";
    const int side = mark.x1 - mark.x0 + 1;
    EXPECT_NEAR(side, mark.y1 - mark.y0 + 1, 2) << "a square";
    EXPECT_GE(side, 8);
    EXPECT_GE(mark.x0, car.x0 - 2) << "the mark starts over the car";
    EXPECT_LE(mark.x0, car.x1 + 2) << "the mark starts over the car";
    EXPECT_LE(mark.y0, car.y1) << "the mark is above the car's lowest row";
}

// The first column of the picture holding a magenta pixel; -1 when none does.
int magenta_left(const test::PictureFile& p) {
    for (int x = 0; x < p.w; ++x)
        for (int y = 0; y < p.h; ++y)
            if (p.at(x, y, 0) > 180 && p.at(x, y, 1) < 90 && p.at(x, y, 2) > 180) return x;
    return -1;
}

// A picture drawn half-way between two logic frames shows the rival's car where it is between them, and the
// rival's mark goes with it: the mark (recorded in the newer frame) is moved by the view's offset to stand
// half-way between the places frames 139 and 140 give it. Frame 140: the rival's car closes in fast.
TEST(HudModesProgram, AMarkBetweenTwoLogicFramesStandsBetweenTheirPlaces) {
    HudRace race(HudRaceKind::story, 20000);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    race.size = "680x384";
    race.f.game.write(std::string(kDrive) + "000_CMN_RACE_RIVALMARK_STORY.LMD",
                      test::hud_mode_layer_lmd({0, 0}, 160, {255, 0, 255, 255}));
    const Shot older = race.shot(139, {"--hud", "on"});
    const Shot newer = race.shot(140, {"--hud", "on"});
    const Shot half = race.shot(140, {"--hud", "on"}, {"VL_VIEW_FORCE=0.5", "VL_VIEW_LOG=1"});
    ASSERT_FALSE(older.empty() || newer.empty() || half.empty()) << half.err;
    const int a = magenta_left(older), b = magenta_left(newer), h = magenta_left(half);
    ASSERT_TRUE(a >= 0 && b >= 0 && h >= 0) << a << " " << b << " " << h << "\n" << half.err;
    EXPECT_GE(a - b, 6) << "the mark moves between the two frames";
    EXPECT_NEAR(h, (a + b) / 2.0, 1.0) << a << " " << b;
    const std::regex line(
        R"(view mark 0: tick frame 140 at [-\d.]+ [-\d.]+ z [\d.]+, view 139 \+ 0\.500 at .*, drawn ([-+\d.]+) )");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(half.err, m, line)) << half.err;
    EXPECT_GT(std::stof(m[1]), 5.0f) << "half a frame's move, in stage units";
}

// The mean colour of a block of the picture.
std::array<double, 3> mean(const test::PictureFile& p, int x0, int y0, int x1, int y1) {
    std::array<double, 3> m{};
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int c = 0; c < 3; ++c) m[size_t(c)] += p.at(x, y, c);
    for (double& v : m) v /= std::max(n, 1);
    return m;
}

// The battle panel shows each rival's car logo and face picture in its slot's atlas pictures: the episode's
// face and the rival car's small logo of the synthetic folder. A rival car whose logo file is missing is
// logged, and its slot keeps the movie's own (empty) picture.
TEST(HudModesProgram, TheStoryPanelShowsTheRivalsLogoAndFace) {
    using L = test::GameFolderLayout;
    constexpr std::array<float, 4> kLogo{40, 560, 240, 720}, kFace{280, 560, 480, 720};
    struct Case {
        bool logo_file;
        const char* line;  // expected in the log
    } cases[] = {
        {true, "hud: story rivals: "},
        {false, "hud: story: no car logo texture/logo_s/cmn_car_logo_s154.nut\n"},
    };
    for (const Case& c : cases) {
        HudRace race(HudRaceKind::story, 20000);
        if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        test::write_menu_layer_movie(race.f.game.root(), "DRIVE/Race/Drive/B021_05_01_STORY_RACE01",
                                     {{"cmn_car_logo_s000.tga", kLogo}, {"b021_05_01_chara_img000.tga", kFace}});
        if (!c.logo_file) std::filesystem::remove(race.f.game.path("data_jp/texture/logo_s/cmn_car_logo_s154.nut"));
        const Shot s = race.shot(100, {"--hud", "on"});
        ASSERT_FALSE(s.empty()) << s.err;
        EXPECT_NE(s.err.find(c.line), std::string::npos) << s.err;
        EXPECT_NE(s.err.find("(faces: 1 textures)"), std::string::npos) << s.err;
        // The synthetic layout's pictures show the upper right half of their boxes: a block in the boxes' upper
        // right corners, on the 340x192 picture (a quarter of the stage).
        const auto corner = [&](const std::array<float, 4>& b) {
            return mean(s, int(b[2] / 4) - 12, int(b[1] / 4) + 2, int(b[2] / 4) - 2, int(b[1] / 4) + 10);
        };
        const auto face = corner(kFace), logo = corner(kLogo);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(face[k], L::kRivalFaceColour[k], 12) << "face, channel " << k << "\n" << s.err;
            if (c.logo_file) EXPECT_NEAR(logo[k], L::kRivalLogoColour[k], 12) << "logo, channel " << k;
        }
        if (!c.logo_file)
            EXPECT_GT(std::abs(logo[1] - L::kRivalLogoColour[1]) + std::abs(logo[2] - L::kRivalLogoColour[2]), 80)
                << "no logo drawn";
    }
}

// The story race won at the goal: while the goal cut-in runs the race shows as its negative.
TEST(HudModesProgram, AWonStoryRaceShowsTheGoalNegative) {
    HudRace race(HudRaceKind::story, 1000);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const Shot before = race.shot(kStoryGoal - 18, {"--hud", "on"});
    const Shot nega = race.shot(kStoryGoal + 12, {"--hud", "on"});
    ASSERT_FALSE(before.empty() || nega.empty()) << nega.err;
    EXPECT_NE(nega.err.find("RaceLayoutStory 1,"), std::string::npos) << nega.err;
    // The sky between the buildings, above every HUD layer, turns into its negative.
    const auto a = mean(before, 140, 1, 200, 16), b = mean(nega, 140, 1, 200, 16);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(b[size_t(c)], 255 - a[size_t(c)], 40) << "channel " << c;
}

// A two-half story race reaches the end of its first half where the goal would be: the HUD fades the race
// to black and holds it there, once, without the goal's end sequence.
TEST(HudModesProgram, TheFirstHalfsEndFadesTheStoryRaceToBlack) {
    test::HudRaceEvents events;
    events.half_end = true;
    HudRace race(HudRaceKind::story, 1000, events);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const Shot before = race.shot(kStoryGoal - 5, {"--hud", "on"});
    const Shot held = race.shot(kStoryGoal + 60, {"--hud", "on"});
    ASSERT_FALSE(before.empty() || held.empty()) << held.err;
    EXPECT_EQ(before.err.find("story suspended"), std::string::npos) << before.err;
    const std::regex line(R"(hud: story suspended at frame (\d+) \(the A half's end\): black\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(held.err, m, line)) << held.err;
    EXPECT_GE(std::stoi(m[1].str()), kStoryGoal + 29) << "once the fade's 30 steps are done";
    EXPECT_EQ(test::count_of(held.err, "story suspended"), 1u) << held.err;
    EXPECT_EQ(held.err.find("RaceLayoutStory"), std::string::npos) << held.err;
    const auto lit = mean(before, 0, 0, before.w, before.h), dark = mean(held, 0, 0, held.w, held.h);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_GT(lit[c], 40) << "channel " << c;
        EXPECT_LT(dark[c], 3) << "channel " << c;
    }
}

// Started from the menus, the won story race shows its result screen with the battle's rank and tune-up
// points; the race ends when the HUD's story end is over, and the flow takes the HUD's rank into the
// post-race screens. A folder without the result screen's layout skips the screen: the race still ends.
TEST(HudModesProgram, TheStoryEndHandsTheRaceOverToTheMenus) {
    for (const bool result_screen : {true, false}) {
        SCOPED_TRACE(result_screen ? "with the result screen" : "without the result screen");
        HudRace race(HudRaceKind::story, 1000);
        if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        if (!result_screen)
            std::filesystem::remove(race.f.game.path(std::string(kDrive) + "B061_07_RACE_RESULT00.LMD"));
        test::TempDir home;
        const test::RaceRun r = test::run_vorlyn(
            {"--data", race.f.game.root(), "--flow-start", "race", "--flow-course", "003", "--flow-frames", "1200",
             "--flow-until", "post_race", "--drive", race.path(), "--drive-keys", "0-1200:gas"},
            {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, home.path());
        ASSERT_EQ(r.status, 0) << r.err;
        if (std::getenv("VL_TEST_SHOW_LOG")) std::fputs(r.err.c_str(), stderr);
        const size_t result = r.err.find("hud: story result: rank 0, ");
        const size_t over = r.err.find("flow: race over at drive frame ");
        ASSERT_NE(over, std::string::npos) << r.err;
        if (result_screen) {
            ASSERT_NE(result, std::string::npos) << r.err;
            EXPECT_LT(result, over);
        } else {
            EXPECT_EQ(result, std::string::npos) << r.err;
        }
        const std::regex ended(R"(hud: story end at frame \d+: RaceLayoutStory 9,)");
        EXPECT_TRUE(std::regex_search(r.err, ended)) << r.err;
        EXPECT_NE(r.err.find("(rank 0, ", over), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("screen post_race\n", over), std::string::npos) << r.err;
    }
}

// A range cut-in of the episode starts when the player passes its distance: its layout comes in across the
// middle of the picture, and only there.
TEST(HudModesProgram, ACutInStartsAtItsDistanceInALiveRace) {
    HudRace race(HudRaceKind::story, 20000);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    constexpr int kFrames = 175;  // past 50 m (test::ProbeCutIns::kRange) since frame ~150
    const Shot with = race.shot(kFrames, {"--hud", "on"});
    std::filesystem::remove(race.f.game.path("data_jp/flash/DRIVE/Race/EVENT/RACE_CUTIN00.LMD"));
    const Shot without = race.shot(kFrames, {"--hud", "on"});
    ASSERT_FALSE(with.empty() || without.empty()) << with.err;
    const std::regex started(R"(cutin: frame \d+: range 50000 mm \(at \d+\) cut-in on layout 0 \(drawn\))");
    EXPECT_TRUE(std::regex_search(with.err, started)) << with.err;
    const Box band = differing(with, without, 0, with.h);
    ASSERT_FALSE(band.empty()) << "the cut-in is not drawn";
    EXPECT_GE(band.y0, 320 / 4 - 1);
    EXPECT_LE(band.y1, 440 / 4 + 1);
}

// The pixels of a stage rectangle (x, y, w, h on the 1360x768 stage) where the HUD of the first race draws
// and that of the second does not: each race's picture with its HUD against the same picture without it.
int drawn_only_by_first(const Shot& on1, const Shot& off1, const Shot& on0, const Shot& off0, float x, float y, float w,
                        float h) {
    const auto differs = [](const Shot& a, const Shot& b, int px, int py) {
        int sum = 0;
        for (int c = 0; c < 3; ++c) sum += std::abs(a.at(px, py, c) - b.at(px, py, c));
        return sum > 24;
    };
    const float sx = on1.w / 1360.0f, sy = on1.h / 768.0f;
    int n = 0;
    for (int py = int(y * sy); py < int((y + h) * sy); ++py)
        for (int px = int(x * sx); px < int((x + w) * sx); ++px)
            n += differs(on1, off1, px, py) && !differs(on0, off0, px, py);
    return n;
}

// The logic reports that the rival hits the player, then that the time has run out before the goal: the
// episode's hit cut-in comes in at the hit's frame (across the middle of the picture) and the time-up banner
// at the time-up's frame; the same race without those records shows neither. The episode's range cut-in is
// left out here: while the player approaches its distance no hit cut-in may start.
TEST(HudModesProgram, AHitAndATimeUpShowTheirCutInAndBannerAtTheirFrames) {
    constexpr uint32_t kHit = 100;
    constexpr int kTimeUp = 130;  // the race time runs from frame 10: 2 s
    constexpr int kShot = 145;
    const test::HudRaceEvents events{2.0f, kHit, test::ProbeCutIns::kHitCar};
    HudRace race(HudRaceKind::story, 20000, events);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    race.f.game.write("data_jp/scene/ESeries_003/Race/Event.xmlt",
                      test::xmlt_list("CUT_IN_HIT_0", {{{"CAR_ID", std::to_string(test::ProbeCutIns::kHitCar)},
                                                        {"POS", "1"}, {"MES_ID", "1"},
                                                        {"FACE_NAME", test::ProbeCutIns::kFace}}}));
    const Shot on1 = race.shot(kShot, {"--hud", "on"}), off1 = race.shot(kShot, {"--hud", "off"});
    const std::string plain = race.f.work.file("no_events.kova");
    test::write_hud_race_template(plain, HudRaceKind::story, 20000);
    race.use(plain);
    const Shot on0 = race.shot(kShot, {"--hud", "on"}), off0 = race.shot(kShot, {"--hud", "off"});
    ASSERT_FALSE(on1.empty() || off1.empty() || on0.empty() || off0.empty()) << on1.err;

    std::smatch m;
    const std::regex hit(R"(cutin: frame (\d+): hit \(car 1\) cut-in on layout 1 \(drawn\))");
    ASSERT_TRUE(std::regex_search(on1.err, m, hit)) << on1.err;
    EXPECT_EQ(std::stoi(m[1]), int(kHit)) << on1.err;
    // The race over at the time-up's frame; two steps of the story end later the banner comes in.
    ASSERT_TRUE(std::regex_search(on1.err, m, std::regex(R"(hud: story end at frame (\d+): RaceLayoutStory 11, )")))
        << on1.err;
    EXPECT_EQ(std::stoi(m[1]), kTimeUp) << on1.err;
    const std::regex banner(R"(hud: story end at frame (\d+): RaceLayoutStory 10, result 0, time up 1)");
    ASSERT_TRUE(std::regex_search(on1.err, m, banner)) << on1.err;
    EXPECT_EQ(std::stoi(m[1]), kTimeUp + 2) << on1.err;
    EXPECT_EQ(on0.err.find(" hit (car "), std::string::npos) << on0.err;
    EXPECT_EQ(on0.err.find("RaceLayoutStory 10,"), std::string::npos) << on0.err;

    // The banner's square (stage 220, 120, 40 wide) and the cut-in's squares across the middle (y 320 to 440).
    EXPECT_GT(drawn_only_by_first(on1, off1, on0, off0, 220, 120, 40, 40), 50) << "the time-up banner is not drawn";
    EXPECT_GT(drawn_only_by_first(on1, off1, on0, off0, 0, 320, 1360, 120), 200) << "the hit cut-in is not drawn";
    EXPECT_EQ(drawn_only_by_first(on0, off0, on1, off1, 220, 120, 40, 40), 0);
}

// ---- The render size changed during a race ------------------------------------------------------------

// The render size switched during a race remakes the mini map's targets; the HUD is given the new ones, and
// draws the race's map as a race at that size from its start does. The main HUD layout here shows the map's
// white layer in the lower right (its grey layer out of sight); the logic places the car on the C1 inbound
// road, whose piece the map draws.
TEST(HudModesProgram, ARenderSizeChangedMidRaceHandsTheHudTheNewMiniMap) {
    test::RaceFolder f(1e9f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::write_folder_race_hud(f.game);
    test::write_menu_layer_movie(f.game.root(), "DRIVE/Race/Drive/000_CMN_RACE_MAIN00",
                                 {{"cmn_map_dummy00.tga", {960, 368, 1360, 768}}, {"cmn_map_dummy01.tga", {0, 0, 1, 1}}});
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_HUD | STANDIN_PLACE;
    const std::string race = f.work.file("placed.kova");
    test::write_standin_race(race, o);
    test::TempDir out;
    const auto run = [&](const std::string& first_size, const std::string& name) {
        test::TempDir home;
        Shot s;
        const test::RaceRun r = test::run_vorlyn(
            {"--data", f.game.root(), "--drive", race, "--drive-keys", "0-100:gas", "--hud", "on"},
            {"VL_QUIT_AFTER_PICTURES=40", "VL_WINDOW_SHOT=40:" + out.file(name),
             "VL_RENDER_SWITCH=2:" + first_size + ":1,10:340x192:1"},
            home.path());
        EXPECT_EQ(r.status, 0) << r.err;
        s.err = r.err;
        static_cast<test::PictureFile&>(s) = test::read_picture(out.file(name));
        return s;
    };
    const Shot switched = run("200x112", "switched.png"), steady = run("340x192", "steady.png");
    ASSERT_FALSE(switched.empty() || steady.empty()) << switched.err;
    const auto handed = [](const std::string& err) { return test::count_of(err, "hud: mini map on\n"); };
    EXPECT_EQ(handed(switched.err), handed(steady.err) + 2) << "the map given again after each of the two refits\n"
                                                             << switched.err;
    const Box changed = differing(switched, steady, 0, steady.h);
    EXPECT_TRUE(changed.empty()) << changed.count << " pixels differ, in " << changed.x0 << "," << changed.y0 << " to "
                                 << changed.x1 << "," << changed.y1 << "\n" << switched.err;
}

// ---- The rear mirror -------------------------------------------------------------------------------------

// In the bumper view the main HUD layout shows the rear mirror in its mirror dummy's place (here a box across
// the top of the picture): a truck behind the player shows there, and nowhere else of the picture. A layout
// without the dummy leaves the mirror off, and says so.
TEST(HudModesProgram, TheBumperViewShowsTheRearMirrorInTheHud) {
    constexpr std::array<float, 4> kMirror{480, 40, 880, 200};
    test::RaceFolder f(1e9f);
    if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    test::write_folder_race_hud(f.game);
    const auto main_layout = [&](bool dummy) {
        std::vector<test::MenuLayerPicture> pictures;
        if (dummy) pictures.push_back({"cmn_mirror_dummy00.tga", kMirror});
        test::write_menu_layer_movie(f.game.root(), "DRIVE/Race/Drive/000_CMN_RACE_MAIN00", pictures);
    };
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_HUD | STANDIN_MIRROR | STANDIN_TRAFFIC;
    const std::string truck = f.work.file("truck.kova"), empty = f.work.file("empty.kova");
    test::write_standin_race(truck, o);
    o.flags = STANDIN_HUD | STANDIN_MIRROR;
    test::write_standin_race(empty, o);
    test::TempDir out;
    const auto run = [&](const std::string& race, const std::string& name) {
        test::TempDir home;
        Shot s;
        const test::RaceRun r = test::run_vorlyn({"--data", f.game.root(), "--drive", race, "--drive-view", "1st",
                                                  "--drive-frames", "20", "--hud", "on", "--shot", out.file(name)},
                                                 {}, home.path());
        EXPECT_EQ(r.status, 0) << r.err;
        s.err = r.err;
        static_cast<test::PictureFile&>(s) = test::read_picture(out.file(name));
        return s;
    };
    main_layout(true);
    const Shot with = run(truck, "with.png"), without = run(empty, "without.png");
    ASSERT_FALSE(with.empty() || without.empty()) << with.err;
    for (const Shot* s : {&with, &without})
        EXPECT_EQ(test::count_of(s->err, "hud: mirror on (in the bumper view)\n"), 1u) << s->err;
    const Box inside = differing(with, without, int(kMirror[1] / 4), int(kMirror[3] / 4));
    ASSERT_FALSE(inside.empty()) << "the truck does not show in the HUD's mirror\n" << with.err;
    EXPECT_GE(inside.x0, int(kMirror[0] / 4) - 1);
    EXPECT_LE(inside.x1, int(kMirror[2] / 4) + 1);
    EXPECT_TRUE(differing(with, without, int(kMirror[3] / 4) + 1, with.h).empty()) << "the truck outside the mirror";

    main_layout(false);
    const Shot bare = run(truck, "bare.png");
    EXPECT_NE(bare.err.find("hud: mirror dummy not found\n"), std::string::npos) << bare.err;
    EXPECT_NE(bare.err.find("hud: mini map dummies not found\n"), std::string::npos) << "the map is off too\n" << bare.err;
    EXPECT_TRUE(differing(bare, run(empty, "bare_empty.png"), 0, bare.h).empty()) << "a mirror without its dummy";
}

// ---- Ghost battles and phantoms -------------------------------------------------------------------------

TEST(HudModesProgram, AGhostBattleShowsItsMarkerThenItsResultWithDressUpPoints) {
    HudRace race(HudRaceKind::ghost, 1000);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const Shot end = race.shot(kGhostEnd, {"--hud", "on", "--dressup-point", "40"});
    ASSERT_FALSE(end.empty()) << end.err;
    EXPECT_NE(end.err.find("hud: ghost battle HUD (RaceLayoutTarget): 1 ghost "), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("hud: ghost battle marker at frame "), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("hud: ghost battle result: rank 0, "), std::string::npos) << end.err;
    EXPECT_NE(end.err.find(", done\n"), std::string::npos) << end.err;
}

TEST(HudModesProgram, APhantomBattleFollowsItsThreePhantoms) {
    HudRace race(HudRaceKind::phantom, 1000);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const Shot end = race.shot(kGhostEnd, {"--hud", "on"}, {"VL_HUD_LOG=BUNSHIN_RACE00"});
    ASSERT_FALSE(end.empty()) << end.err;
    EXPECT_NE(end.err.find("hud: phantom battle HUD (RaceLayoutPhantom): 3 ghosts "), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("hud: phantom battle end at frame "), std::string::npos) << end.err;
}

// ---- Ghost and phantom races set up by the menus ---------------------------------------------------------

// A run of the menus into the race on the kind's template (the menus' drive options over it), gas held from
// the race's start, until the post-race screen; the log.
std::string menu_race(HudRace& race, const std::vector<std::string>& flow, int frames) {
    test::TempDir home;
    std::vector<std::string> args = {"--data", race.f.game.root(), "--flow-frames", std::to_string(frames),
                                     "--flow-until", "post_race", "--drive", race.path(), "--drive-keys",
                                     "0-" + std::to_string(frames) + ":gas"};
    args.insert(args.end(), flow.begin(), flow.end());
    const test::RaceRun r = test::run_vorlyn(args, {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off"}, home.path());
    EXPECT_EQ(r.status, 0) << r.err;
    if (std::getenv("VL_TEST_SHOW_LOG")) std::fputs(r.err.c_str(), stderr);
    return r.err;
}

// From the ghost battle's course loading screen through its VS intro into the race the menus set up (the
// default rival on the ramp, the ghost's car and sampling set by the drive options): the stand-in drives the
// ghost, so the race shows the ghost battle's HUD, its marker and its result, and the flow goes on. A folder
// without the result screen's layout, or without the time-up banner's when the time runs out, skips that
// screen: the race still ends black and the flow goes on.
TEST(HudModesProgram, AGhostRaceFromTheLoadingScreenShowsTheGhostHud) {
    struct Case {
        const char* missing;  // a layout left out of the folder
        float goal;
        test::HudRaceEvents events;
        bool result_screen;
    } cases[] = {
        {nullptr, 1000, {}, true},
        {"B071_12_RACE_RESULT00", 1000, {}, false},
        {"B021_07_TIMEUP_MSG00", 20000, {2.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing ? std::string("without ") + c.missing : "with every layout");
        HudRace race(HudRaceKind::ghost, c.goal, c.events);
        if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
        if (c.missing) std::filesystem::remove(race.f.game.path(std::string(kDrive) + c.missing + ".LMD"));
        const std::string err = menu_race(
            race, {"--flow-start", "ghost_loading", "--flow-mode", "ghost", "--flow-course", "C1In_Kandabashi"}, 1400);
        const size_t start = err.find("flow: race: ");
        ASSERT_NE(start, std::string::npos) << err;
        EXPECT_NE(err.find("--drive-mode ghost --drive-target-stage ", start), std::string::npos) << err;
        EXPECT_NE(err.find("ghost battle (EGameMode_Target) from C1In_Kandabashi", start), std::string::npos) << err;
        EXPECT_NE(err.find("hud: ghost battle HUD (RaceLayoutTarget): 1 ghost PLC_CP9A6_GSR", start),
                  std::string::npos)
            << err;
        EXPECT_TRUE(
            std::regex_search(err.substr(start), std::regex(R"(hud: ghost battle marker at frame \d+: 1 mark )")))
            << err;
        const size_t result = err.find("hud: ghost battle result: rank 0, ", start);
        const size_t done = err.find(", done\n", start);
        const size_t over = err.find("flow: race over at drive frame ", start);
        ASSERT_NE(done, std::string::npos) << err;
        ASSERT_NE(over, std::string::npos) << err;
        EXPECT_LT(done, over);
        EXPECT_EQ(result != std::string::npos, c.result_screen) << err;
        if (c.result_screen) EXPECT_LT(result, over);
        EXPECT_NE(err.find("screen post_race", over), std::string::npos) << err;
    }
}

// The ghost battle's mode select, the rival list with three of the card's own runs chosen, the rival screen,
// the time zone, the course loading and the VS intro, then the phantom race the menus set up: the stand-in
// drives the three phantoms the drive options name, and the race shows the phantom battle's HUD with them.
TEST(HudModesProgram, APhantomRaceFromTheMenusFollowsItsThreePhantoms) {
    HudRace race(HudRaceKind::phantom, 1000);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    FlowCard card = FlowCard::new_card(3, 0);
    card.driver = "RYO";
    card.confirmed_tutorials = {2, 6, 22, 52, 40, 41};
    // Two cars of the synthetic folder's model, three runs between them.
    card.cars.resize(2);
    for (FlowCar& car : card.cars) car.player_car = "PLC_CP9A6_GSR";
    card.cars[0].ghosts = {{"C1In_Kandabashi", "a.trail", "", "", 3, 4, 0},
                           {"C1Out_Shibakouen", "b.trail", "", "", 5, 6, 0}};
    card.cars[1].ghosts = {{"Hs_Ujina", "c.trail", "", "", 7, 8, 0}};
    const std::string card_path = race.f.work.file("card.json");
    test::write_text(card_path, card_to_json(card));
    // The list (the first three rows chosen and confirmed), the rival screen, the time zone.
    const std::string keys = "20:gas,75:gas,87:right,89:gas,93:right,95:gas,110:gas,190:gas,250:gas,280:gas";
    const std::string err =
        menu_race(race, {"--flow-start", "ghost_battle", "--card-file", card_path, "--flow-input", keys}, 1500);
    const size_t start = err.find("flow: race: ");
    ASSERT_NE(start, std::string::npos) << err;
    EXPECT_NE(err.find("--drive-mode phantom", start), std::string::npos) << err;
    EXPECT_NE(err.find("hud: phantom battle HUD (RaceLayoutPhantom): 3 ghosts ", start), std::string::npos) << err;
    EXPECT_TRUE(std::regex_search(err.substr(start), std::regex(R"(hud: ghost battle marker at frame \d+: 3 marks )")))
        << err;
    EXPECT_TRUE(std::regex_search(err.substr(start), std::regex(R"(hud: phantom battle end at frame \d+: .*, done\n)")))
        << err;
    EXPECT_NE(err.find("screen post_race", start), std::string::npos) << err;
}

// ---- Versus ---------------------------------------------------------------------------------------------

// A versus race: the junction guide shows the two ways ahead and the way taken, the finish banner shows the
// player's place, and the end sequence fades to black.
TEST(HudModesProgram, AVersusRaceGuidesAtTheJunctionAndShowsItsFinish) {
    HudRace race(HudRaceKind::versus, 1000);
    if (!race.ready()) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    const Shot end = race.shot(kGhostEnd, {"--hud", "on"});
    ASSERT_FALSE(end.empty()) << end.err;
    EXPECT_NE(end.err.find("hud: versus HUD (RaceLayoutBattle): "), std::string::npos) << end.err;
    const std::regex ways(R"(hud: junction guide at frame (\d+): ways 9 / 10 )");
    const std::regex taken(R"(hud: junction guide at frame (\d+): way 0 taken)");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(end.err, a, ways)) << end.err;
    ASSERT_TRUE(std::regex_search(end.err, b, taken)) << end.err;
    EXPECT_LT(std::stoi(a[1]), std::stoi(b[1]));
    EXPECT_NE(end.err.find("hud: versus finish (B021_05_08_RANNYU_FINISH00) at frame "), std::string::npos) << end.err;
    EXPECT_NE(end.err.find(": place 0 of "), std::string::npos) << end.err;
}

}  // namespace
}  // namespace vl
