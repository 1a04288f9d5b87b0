/*
 * Runs the whole path from drive options to a written configuration log. The Writer fixture builds
 * a fake game folder, parses option pairs into DriveOptions, calls write_drive_config and reads
 * the log back as a ConfigPlay, while the messages are caught in `err`. Tests then compare the
 * record's fields, the description in DriveSetup and the message text. They cover the built-in
 * template and template logs made on the spot, including what must survive from a template and
 * which inputs must leave no output behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "car_files.h"
#include "drive/config_play.h"
#include "drive/drive_config.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trace_stream.h"

namespace fs = std::filesystem;
using vl::ConfigPlay;
using vl::test::TraceRecord;
using namespace vl::cfg;

namespace {

// A game folder with a few cars, the story rivals' cars and three story episodes.
struct Writer : ::testing::Test {
    vl::test::FakeGame game;
    // Declared before `out`, whose initialiser calls it; members are initialised in declaration
    // order.
    vl::test::TempDir out_dir;
    std::string out = out_dir.file("drive/config.bin");
    std::string err;

    Writer() {
        vl::test::write_tire_define(game);
        vl::test::write_car(game, vl::test::plain_car("PLC_SE3P", 8));
        vl::test::write_car(game, vl::test::plain_car("PLC_FD3S", 9));
        vl::test::TestCar wide = vl::test::plain_car("PLC_FC3S", 10);
        // Widths 1.5 and 0.5 instead of 1.0 and 1.0 give this car other dimensions: its front
        // begins with 2.6375 instead of 3.25 and its rear with 9.8625 instead of 9.25. That also
        // proves that the named width from TireDefine.lua is looked up.
        wide.width_entries = "TIRE_WIDTH_SCALE_WIDE, 0.5,";
        vl::test::write_car(game, wide);
        for (const char* rival : {"CRC_SE3P_Ryo", "CRC_FD3S_Kei", "CRC_FC3S_Ken"}) {
            // Rival folders have tyre files but no ModelID and no player folder, so a rival's type
            // has to come from elsewhere: CRC_SE3P_Ryo is expected as type 8, like PLC_SE3P.
            vl::test::TestCar c = vl::test::plain_car(rival, -1);
            c.player_folder = false;
            vl::test::write_car(game, c);
            vl::test::write_rival_car_folder(game, rival);
        }
        // The rival lines of 009A carry a number after the name and the others do not, so both
        // forms are read. Later tests expect these three as ESeries 9, 10 and 14, so the series
        // number is not the episode number.
        vl::test::write_story_file(game, {{"009A", "RF_009A KgUp_Haneda", 3, {"Ryo 1", "Kei 2", "Ken 3"}},
                                          {"009B", "RF_009B KgUp_Haneda", 3, {"Ryo", "Kei", "Ken"}},
                                          {"012A", "RF_012A C1In_Ginza", 2, {"Kei", "Ryo"}}});
    }

    // Writes with the given options; the standard error text lands in `err`.
    bool write(const std::vector<std::string>& args, const std::string& tpl = vl::kBuiltinTemplate,
               vl::DriveSetup* setup_out = nullptr, const std::string& path = "") {
        vl::DriveOptions o;
        // Arguments are option and value pairs, and the callback hands over the value. Parsing
        // must succeed even for values that are refused later: "--drive-gearbox cvt" is accepted
        // here and turned down by write_drive_config.
        for (size_t i = 0; i + 1 < args.size(); i += 2) EXPECT_TRUE(o.parse(args[i], [&] { return args[i + 1]; }));
        vl::DriveSetup setup;
        // The capture starts after parsing, so `err` holds only what write_drive_config prints.
        testing::internal::CaptureStderr();
        const bool ok = vl::write_drive_config(tpl, o, path.empty() ? out : path, setup);
        err = testing::internal::GetCapturedStderr();
        if (setup_out) *setup_out = setup;
        return ok;
    }
    ConfigPlay written(const std::string& path = "") {
        const auto records = vl::test::read_trace_file(path.empty() ? out : path);
        EXPECT_EQ(records.size(), 1u);
        ConfigPlay c;
        // Kind 1 is the INIT record. The log must hold exactly one record, with frame and sub 0,
        // whatever position the INIT record had in the template.
        if (records.size() == 1 && records[0].kind == 1 && records[0].frame == 0 && records[0].sub == 0) {
            EXPECT_TRUE(ConfigPlay::from(records[0].payload.data(), records[0].payload.size(), c));
        }
        return c;
    }
    // Every call writes to the same path, so a second template in one test replaces the first.
    std::string tpl_file(const std::vector<TraceRecord>& records) {
        const std::string path = out_dir.file("template.bin");
        vl::test::write_bytes(path, vl::test::trace_bytes(records));
        return path;
    }
};

// The block that plain_car's numbers lead to. The middle values equal half the outside diameters,
// 6.0 / 2 = 3.0 and 6.5 / 2 = 3.25, and the last ones equal TirePos entries 2 and 8, which are
// 2.25 and 8.25.
vl::CarInfo plain_block(int type) { return vl::CarInfo{type, {3.25f, 3.0f, 2.25f}, {9.25f, 3.25f, 8.25f}, 5, 0}; }
const char* const kSe3pText = "SE3P (8), front (3.25, 3, 2.25), rear (9.25, 3.25, 8.25)";

TEST_F(Writer, BuiltInWithoutOptionsResolvesOnlyThePlayerCar) {
    vl::DriveSetup setup;
    ASSERT_TRUE(write({}, vl::kBuiltinTemplate, &setup)) << err;
    EXPECT_EQ(setup.description,
              std::string("car PLC_SE3P = ") + kSe3pText + ", P17 H17 AT, card, mode (template) Story, seed 0xd2c2b2a0");
    EXPECT_EQ(setup.car, "PLC_SE3P");
    EXPECT_EQ(setup.car_type, 8);
    // 1148 bytes: 20 bytes of headers and the 1128-byte record.
    EXPECT_EQ(fs::file_size(out), 8u + 12u + 1128u);
    ConfigPlay want = ConfigPlay::builtin();
    // The built-in record has a car of type 0 here; resolving the player's car is the one
    // difference allowed.
    want.set_car(kPlayerCar, plain_block(8));
    EXPECT_EQ(written().bytes, want.bytes);
    EXPECT_EQ(err, "");
}

// An output path that is a link into a folder that is not there: the folder is made, the link stays.
TEST_F(Writer, AnOutputBehindALinkIsWrittenWhereItPoints) {
    fs::create_directories(out_dir.file("drive"));
    // A relative link target counts from the link's own folder, so drive/config.bin leads to
    // gone/config.bin beside `drive`. Replacing the output by renaming a new file over it would
    // lose the link.
    fs::create_symlink("../gone/config.bin", out);
    ASSERT_TRUE(write({})) << err;
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_EQ(fs::file_size(out_dir.file("gone/config.bin")), 8u + 12u + 1128u);
}

// The fields each mode writes, on the built-in record.
TEST_F(Writer, EachModeWritesItsFields) {
    struct Field {
        size_t off;
        int64_t value;  // i32, or a byte when `byte`
        bool byte = false;
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<Field> fields;
        // A piece of the description, not all of it; it is searched for anywhere in the text.
        std::string description_part;
    };
    // The meaning of a course depends on the mode. "12" alone is story episode 012A, but with mode
    // vs it is entry ramp 12; "C1In" alone selects Time Attack. Fields of the modes not chosen are
    // listed with 0 where they must be cleared. Tunes go through the clamp: 30,10 is stored as 24
    // and 10, 30,30 as 24 and 10, and a versus rival without a tune takes the --drive-tune of 20
    // as 20 and 14. Ghost and phantom battles without a named car use the player's.
    const Case cases[] = {
        {{"--drive-course", "C1In"},
         {{kMode, 5}, {kTaStage, 123}, {kTaTraffic, 0, true}, {kBattleStage, 0}, {kVsRamp, 0}, {kRaceField, 123},
          {kRaceFieldStage, 0}, {kSeries, 0}, {kStoryRivals, 0}},
         ", Time Attack TA_C1In (EStage 123), no traffic, seed"},
        {{"--drive-course", "ta_hiroshima", "--drive-traffic", "on"},
         {{kMode, 5}, {kTaStage, 152}, {kTaTraffic, 1, true}, {kRaceField, 152}},
         ", Time Attack TA_Hiroshima (EStage 152), traffic on"},
        {{"--drive-course", "9"},
         {{kMode, 3}, {kSeries, 9}, {kStoryRivals, 3}, {kStoryRivalCar, 8}, {kStoryRivalCar + 36, 9},
          {kStoryRivalCar + 72, 10}, {kRaceField, 11}, {kRaceFieldStage, 43}, {kTaStage, 0}, {kBattleStage, 0}},
         ", story episode 009A (ESeries 9; RaceField RF_009A KgUp_Haneda), rivals Ryo 1 in SE3P (8)"},
        {{"--drive-course", "009B", "--drive-story-loss", "2"}, {{kMode, 3}, {kSeries, 10}, {kStoryLosses, 2}},
         "; Ken in FC3S (10), front (3.25, 3, 2.25), rear (9.25, 3.25, 8.25), losses 2"},
        {{"--drive-course", "12"}, {{kMode, 3}, {kSeries, 14}, {kStoryRivals, 2}, {kRaceField, 14}},
         ", story episode 012A (ESeries 14;"},
        {{"--drive-mode", "story", "--drive-course", "12", "--drive-rival", "PLC_FC3S", "--drive-rival", "8",
          "--drive-rival", "PLC_FD3S"},
         {{kStoryRivals, 2}, {kStoryRivalCar, 10}, {kStoryRivalCar + 36, 8}, {kStoryRivalCar + 72, 0}},
         ", rivals Kei in FC3S (10), front (2.6375, 3, 2.25), rear (9.8625, 3.25, 8.25); Ryo in SE3P"},
        {{"--drive-mode", "vs", "--drive-course", "12"},
         {{kMode, 4}, {kBattleStage, 261}, {kVsRamp, 12}, {kVsRivals, 0}, {kRaceField, 261}, {kTaStage, 0},
          {kLinkPlay, 1, true}},
         ", versus (EGameMode_Battle) from N9In_Kiba (ERamp 12, Battle.eStage 261), no rivals (link play off), "
         "traffic, seed"},
        {{"--drive-course", "WtEast_Shibuya"}, {{kMode, 4}, {kBattleStage, 264}, {kVsRamp, 54}}, "(ERamp 54,"},
        {{"--drive-vs-self", "1,2", "--drive-vs-rival", "0,1,PLC_FD3S,30,10", "--drive-vs-rival", "3,4,PLC_FC3S",
          "--drive-vs-dist", "1500000.9", "--drive-vs-noboost", "1", "--drive-course", "ERamp_57", "--drive-tune", "20"},
         {{kMode, 4}, {kBattleStage, 266}, {kVsRamp, 57}, {kSelfPcb, 1}, {kSelfPlayer, 2}, {kVsRivals, 2},
          {kVsPcb, 0}, {kVsPlayer, 1}, {kVsCar, 9}, {kVsTuneP, 24}, {kVsTuneH, 10}, {kVsPcb + 4, 3}, {kVsPlayer + 4, 4},
          {kVsCar + 36, 10}, {kVsTuneP + 4, 20}, {kVsTuneH + 4, 14}, {kNoBoost, 1, true}, {kLinkPlay, 1, true}},
         "link play: self PCB 1 player 2, 2 rival(s); PCB 0 player 1 FD3S (9), front (3.25, 3, 2.25), rear (9.25, "
         "3.25, 8.25) P24 H10; PCB 3 player 4 FC3S"},
        {{"--drive-mode", "ghost", "--drive-course", "KgUp_Shibaura", "--drive-ghost", "PLC_FD3S", "--drive-ghost-crown",
          "on", "--drive-ghost-hours", "5", "--drive-ghost-lose", "2", "--drive-target-stage", "300"},
         {{kMode, 6}, {kTargetStage, 300}, {kTargetRamp, 20}, {kGhostCar, 9}, {kGhostTuneP, 17}, {kGhostTuneH, 17},
          {kGhostHours, 5}, {kGhostLosses, 2}, {kGhostCrown, 1, true}, {kSampling, 1, true}, {kTrailSize, 0},
          {kRaceField, 260}, {kTaStage, 0}},
         ", ghost battle (EGameMode_Target) from KgUp_Shibaura (ERamp 20), Target.eStage 300, ghost PLC_FD3S = FD3S "
         "(9), front (3.25, 3, 2.25), rear (9.25, 3.25, 8.25) P17 H17, crown, 5 h old, 2 losses, sampling on"},
        {{"--drive-mode", "ghost", "--drive-course", "4", "--drive-ghost-tune", "30,30"},
         {{kTargetStage, 260}, {kTargetRamp, 4}, {kGhostCar, 8}, {kGhostTuneP, 24}, {kGhostTuneH, 10}},
         "ghost PLC_SE3P = SE3P"},
        {{"--drive-mode", "phantom", "--drive-course", "ERamp_4", "--drive-tune", "12,11"},
         {{kMode, 7}, {kPhantomStage, 260}, {kPhantomRamp, 4}, {kPhantomPresent, 1}, {kPhantomPresent + 48, 1},
          {kPhantomPresent + 96, 1}, {kPhantomTuneP + 96, 12}, {kPhantomTuneH + 96, 11}, {kPhantomCar + 72, 8},
          {kSampling, 1, true}, {kRaceField, 260}},
         ", phantom battle (EGameMode_Phantom) from C1In_Kandabashi (ERamp 4), eStage 260, 3 phantoms PLC_SE3P = "},
        {{"--drive-mode", "phantom", "--drive-course", "C1In_Kandabashi", "--drive-ghost", "PLC_FD3S", "--drive-ghost",
          "", "--drive-ghost-tune", "-1", "--drive-ghost-tune", "10,5"},
         {{kPhantomPresent, 1}, {kPhantomCar, 9}, {kPhantomTuneP, 17}, {kPhantomPresent + 48, 1},
          {kPhantomCar + 36, 8}, {kPhantomTuneP + 48, 10}, {kPhantomTuneH + 48, 5}, {kPhantomPresent + 96, 0}},
         ", 2 phantoms PLC_FD3S = FD3S (9), front (3.25, 3, 2.25), rear (9.25, 3.25, 8.25) P17 H17, PLC_SE3P = SE3P"},
    };
    for (const Case& c : cases) {
        // Reads args[1] without a check, so each case needs at least one option pair.
        SCOPED_TRACE(c.args[1] + (c.args.size() > 3 ? " " + c.args[3] : ""));
        vl::DriveSetup setup;
        ASSERT_TRUE(write(c.args, vl::kBuiltinTemplate, &setup)) << err;
        const ConfigPlay w = written();
        // Byte fields are read with u8, because an i32 read would take in the three bytes that
        // follow.
        for (const Field& f : c.fields)
            EXPECT_EQ(f.byte ? w.u8(f.off) : w.i32(f.off), f.value) << "offset 0x" << std::hex << f.off;
        EXPECT_NE(setup.description.find(c.description_part), std::string::npos) << setup.description;
    }
}

TEST_F(Writer, SingleRivalRunDistanceAndPhantomWording) {
    vl::DriveSetup setup;
    ASSERT_TRUE(write({"--drive-vs-dist", "1500000.9", "--drive-course", "12"}, vl::kBuiltinTemplate, &setup)) << err;
    // The record keeps the fraction as far as a float can, while the description cuts it off and
    // shows 1500000.
    EXPECT_FLOAT_EQ(written().f32(kRunDist), 1500000.9f);
    EXPECT_NE(setup.description.find("no rivals (link play off), fRunDist 1500000 mm, traffic"), std::string::npos);

    ASSERT_TRUE(write({"--drive-mode", "phantom", "--drive-course", "4", "--drive-ghost", "PLC_FD3S"},
                      vl::kBuiltinTemplate, &setup));
    // One named ghost gives one phantom and the singular word; with none named, all three slots
    // are filled with the player's car, as the next case shows.
    EXPECT_NE(setup.description.find(", 1 phantom PLC_FD3S = FD3S (9)"), std::string::npos) << setup.description;
    ASSERT_TRUE(write({"--drive-mode", "phantom", "--drive-course", "4", "--drive-car", "PLC_FD3S"},
                      vl::kBuiltinTemplate, &setup));
    EXPECT_NE(setup.description.find(", 3 phantoms PLC_FD3S = FD3S (9)"), std::string::npos) << setup.description;
}

TEST_F(Writer, TuneClampWarnsAndStoresWhatTheLogicKeeps) {
    // P is limited to 24 first, then H to what is left of 34: 20,20 becomes 20 and 34 - 20 = 14. A
    // single number counts for both, so "0" gives 0 and 0. 24,10 sits exactly on both limits and
    // must pass without a warning.
    const struct {
        const char* tune;
        int p, h;
        bool warned;
    } cases[] = {{"30,10", 24, 10, true}, {"20,20", 20, 14, true}, {"24,10", 24, 10, false}, {"0", 0, 0, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(write({"--drive-tune", c.tune}));
        const ConfigPlay w = written();
        EXPECT_EQ(w.tune_p(), c.p) << c.tune;
        EXPECT_EQ(w.tune_h(), c.h) << c.tune;
        // The message names the tune as it was asked for; only the two warned cases reach it, and
        // their first digit tells them apart.
        const std::string msg = "drive: tune P" + std::string(c.tune[0] == '3' ? "30 H10" : "20 H20") +
                                " is outside what the DLL keeps (each <= 24, sum <= 34): using P" +
                                std::to_string(c.p) + " H" + std::to_string(c.h) + "\n";
        EXPECT_EQ(err, c.warned ? msg : "") << c.tune;
    }
}

TEST_F(Writer, RefusalsPrintTheirTextAndWriteNothing) {
    // Long enough to be a log, so it is refused for its contents and not for its size.
    vl::test::write_text(out_dir.file("notalog.bin"), "XOVA and more bytes than a header");
    // One byte short of 1128: an INIT record this small counts as none.
    const std::string short_init = tpl_file({{1, 0, 0, std::vector<uint8_t>(1127)}});
    const std::string unknown_course =
        "unknown course 101. Time Attack courses: C1In C1Out RingLeft RingRight TesvarEast TesvarWest K1_Down K1_Up "
        "Osaka HakoneFor HakoneBack TokyoAll KanagawaAll Nagoya Fukuoka YokohamaIn YokohamaOut YaesuIn YaesuOut L3L4In "
        "L3L4Out L4L5In L4L5Out L5L3In L5L3Out WesternAll TurnPikeUp TurnPikeDown Kobe Hiroshima; story episodes "
        "001..100 (009A, 009B ...); entry ramps: ERamp names (KgUp_Shibaura ...)";
    struct Case {
        std::vector<std::string> args;
        std::string tpl;
        std::string text;
        std::string path = "";
    };
    // Each text is only the start of the expected message, so long lists may be cut off. The
    // output path cases reach the game folder directly, as the folder itself, and through ".." and
    // a link, and one names the template as "/./t.bin"; comparing paths as plain strings would let
    // the last three through.
    const Case cases[] = {
        {{"--drive-gearbox", "cvt"}, vl::kBuiltinTemplate, "--drive-gearbox takes at or mt"},
        {{"--drive-traffic", "some"}, vl::kBuiltinTemplate, "--drive-traffic takes on or off"},
        {{"--drive-view", "2"}, vl::kBuiltinTemplate, "--drive-view takes 1st or 3rd"},
        {{"--drive-card", "maybe"}, vl::kBuiltinTemplate, "--drive-card takes on or off"},
        {{"--drive-mode", "drift", "--drive-course", "C1In"}, vl::kBuiltinTemplate,
         "--drive-mode takes ta, story, vs, ghost or phantom"},
        {{"--drive-mode", "ta"}, vl::kBuiltinTemplate, "--drive-mode needs --drive-course"},
        {{"--drive-course", "101"}, vl::kBuiltinTemplate, unknown_course},
        {{"--drive-mode", "ta", "--drive-course", "12"}, vl::kBuiltinTemplate,
         "unknown course 12 for --drive-mode ta. Time Attack courses: C1In"},
        {{"--drive-course", "050"}, vl::kBuiltinTemplate, "no section Series_050 in data/Kova/ytConfigStorySeries.txt"},
        {{"--drive-car", "PLC_NOPE"}, vl::kBuiltinTemplate, "unknown car PLC_NOPE (PLC_<id>"},
        {{"--drive-mode", "ghost", "--drive-course", "4", "--drive-ghost", "Diablo"}, vl::kBuiltinTemplate,
         "no playerCar directory has ECarType Diablo (its dimensions are needed)"},
        {{"--drive-vs-rival", "4,1,PLC_FD3S", "--drive-course", "4"}, vl::kBuiltinTemplate,
         "--drive-vs-rival takes a PCB number of 0 to 3"},
        {{"--drive-vs-self", "7,1", "--drive-course", "4"}, vl::kBuiltinTemplate,
         "--drive-vs-self takes a PCB number of 0 to 3"},
        {{}, out_dir.file("notalog.bin"), out_dir.file("notalog.bin") + " is not an kova_trace log"},
        {{}, out_dir.file("missing.bin"), out_dir.file("missing.bin") + " is not an kova_trace log"},
        {{}, short_init, short_init + " has no INIT record"},
        {{}, vl::kBuiltinTemplate, "--drive-config-out must not be inside the game directory",
         game.path("data/drive.bin")},
        {{}, vl::kBuiltinTemplate, "--drive-config-out must not be inside the game directory", game.root()},
        {{}, vl::kBuiltinTemplate, "--drive-config-out must not be inside the game directory",
         out_dir.path() + "/../" + fs::path(out_dir.path()).filename().string() + "/link/x.bin"},
        {{}, out_dir.file("t.bin"), "--drive-config-out must not be the template itself",
         out_dir.path() + "/./t.bin"},
        {{}, vl::kBuiltinTemplate, "cannot write " + out_dir.file("notalog.bin/x.bin"),
         out_dir.file("notalog.bin/x.bin")},
    };
    // A link to the game folder from the output side is still inside it.
    fs::create_directory_symlink(game.root(), out_dir.file("link"));
    // Has to be a valid template, so that the refusal comes from the output being the same file.
    vl::test::write_bytes(out_dir.file("t.bin"), vl::test::trace_bytes({{1, 0, 0, std::vector<uint8_t>(1128)}}));
    for (const Case& c : cases) {
        const std::string path = c.path.empty() ? out : c.path;
        EXPECT_FALSE(write(c.args, c.tpl, nullptr, path)) << c.text;
        EXPECT_EQ(err.rfind("drive: " + c.text, 0), 0u) << err;
        EXPECT_EQ(err.back(), '\n');
        // `out` is checked after each case, so one that wrote by mistake is named by its own text.
        EXPECT_FALSE(fs::exists(out)) << c.text;
    }
    EXPECT_FALSE(fs::exists(game.path("data/drive.bin")));
    EXPECT_EQ(fs::file_size(out_dir.file("t.bin")), 1148u) << "the template is untouched";
}

TEST_F(Writer, TemplateBytesSurviveWhereNothingIsWritten) {
    // A template whose INIT record is longer than 1128 bytes, comes after another record and is full of
    // stale pointers and odd bytes.
    std::vector<uint8_t> init(1200);
    for (size_t i = 0; i < init.size(); ++i) init[i] = static_cast<uint8_t>(0x40 + i * 13);
    ConfigPlay t;
    std::copy(init.begin(), init.begin() + 1128, t.bytes.begin());
    // The mode and the car type must be real values, since the pattern would give numbers that
    // stand for neither. The changed 1128 bytes then go back into the longer payload.
    t.set_i32(kMode, 5);
    t.set_i32(kPlayerCar, 9);
    std::copy(t.bytes.begin(), t.bytes.end(), init.begin());
    // The INIT record to use stands second and has sub 3. The empty one after it would fail if the
    // reader took the last INIT record instead of the first.
    const std::string tpl = tpl_file({{10, 0, 0, std::vector<uint8_t>(8)}, {1, 0, 3, init}, {1, 0, 0, {}}});

    // The TA course with the template's player car: what Time Attack writes, and the seed.
    vl::DriveSetup setup;
    // The seed has more than 32 bits; the low 32 are kept, giving 0x23456789.
    ASSERT_TRUE(write({"--drive-course", "Kobe", "--drive-seed", "0x123456789"}, tpl, &setup)) << err;
    EXPECT_EQ(setup.car_type, 9);
    // The car comes from the template as a type only, so there is no folder name to report.
    EXPECT_EQ(setup.car, "");
    EXPECT_EQ(setup.description.rfind("car (template) FD3S (9), P", 0), 0u) << setup.description;
    EXPECT_NE(setup.description.find(", seed 0x23456789"), std::string::npos) << setup.description;
    const ConfigPlay w = written();
    // Everything that Time Attack may write, including the story, battle and race field parts that
    // it clears or sets. Car blocks count 33 bytes, not 36, so their last three must stay. Stale
    // addresses are in none of these ranges, which means the writer passes them on unchanged.
    std::map<size_t, size_t> written_ranges = {
        {kMode, 4},   {kTaStage, 4},       {kTaTraffic, 1}, {kStoryValue, 16}, {kStoryRivalCar, 33},
        {kStoryRivalCar + 36, 33}, {kStoryRivalCar + 72, 33}, {kBattleStage, 8}, {kRaceField, 20}, {kSeed, 4}};
    std::vector<bool> touched(1128, false);
    for (const auto& [off, n] : written_ranges)
        for (size_t i = off; i < off + n; ++i) touched[i] = true;
    for (size_t i = 0; i < 1128; ++i) {
        if (touched[i]) continue;
        ASSERT_EQ(w.bytes[i], t.bytes[i]) << "byte 0x" << std::hex << i << " changed";
    }
    // Courses are numbered in the order of the list in the refusal text, from C1In = 123; Kobe is
    // 28 places later, so 151.
    EXPECT_EQ(w.i32(kTaStage), 151);
    EXPECT_EQ(w.u32(kSeed), 0x23456789u);

    // Without a course nor a mode the mode part stays the template's; traffic still applies in Time Attack.
    ASSERT_TRUE(write({"--drive-traffic", "1"}, tpl, &setup)) << err;
    EXPECT_EQ(written().u8(kTaTraffic), 1);
    EXPECT_EQ(setup.description.find("mode (template)"), std::string::npos);
    EXPECT_EQ(err, "");
}

TEST_F(Writer, StoryOnTheSameEpisodeKeepsTheTemplatesRivals) {
    ConfigPlay t = ConfigPlay::builtin();
    // The template is already on series 9, which is episode 009A, but with two rivals where the
    // episode has three. Types 27, 60 and 61 differ from the episode's cars, so kept and rewritten
    // blocks can be told apart.
    t.set_i32(kMode, 3);
    t.set_i32(kSeries, 9);
    t.set_i32(kStoryRivals, 2);
    t.set_i32(kStoryLosses, 1);
    t.set_i32(kStoryRivalCar, 27);
    t.set_i32(kStoryRivalCar + 36, 60);
    t.set_i32(kStoryRivalCar + 72, 61);
    t.set_i32(kRaceFieldStage, 0);
    const std::string tpl = tpl_file({{1, 0, 0, std::vector<uint8_t>(t.bytes.begin(), t.bytes.end())}});

    vl::DriveSetup setup;
    // "ESeries_9a" is another spelling of 009A. The rivals and losses stay, while the race field
    // is written anew: its stage goes from 0 to 43.
    ASSERT_TRUE(write({"--drive-course", "ESeries_9a", "--drive-traffic", "on"}, tpl, &setup)) << err;
    const ConfigPlay w = written();
    EXPECT_EQ(w.i32(kStoryRivals), 2);
    EXPECT_EQ(w.i32(kStoryRivalCar), 27);
    EXPECT_EQ(w.i32(kStoryRivalCar + 72), 61);
    EXPECT_EQ(w.i32(kRaceFieldStage), 43);
    EXPECT_NE(setup.description.find(", rivals (the template's: BNR34, AE86), losses 1"), std::string::npos)
        << setup.description;
    // An option that does not fit the mode brings a warning, not a refusal; the write still
    // succeeds.
    EXPECT_EQ(err, "drive: --drive-traffic only applies to Time Attack (story and vs always have traffic)\n");

    // Rivals given: the template's are replaced; more than the episode has are left out with a warning.
    ASSERT_TRUE(write({"--drive-course", "012", "--drive-rival", "8", "--drive-rival", "9", "--drive-rival", "10"}, tpl,
                      &setup));
    EXPECT_EQ(err, "drive: episode 012A has 2 rival(s); extra --drive-rival ignored\n");
    EXPECT_EQ(written().i32(kStoryRivals), 2);
    // Moving to another episode also drops the template's loss count, from 1 to 0.
    EXPECT_EQ(written().i32(kStoryLosses), 0);
}

}  // namespace
