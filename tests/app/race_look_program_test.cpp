// The race's look in a live race of the program on the synthetic game folder (the stand-in logic module):
// the number plate and the rear-window sticker on the car's tail, its brake lamps' halos at night, the
// marks, light trails and after-images of a car sliding from side to side, the ZOZIV gate's flash of a time
// attack, sparks off a wall, leaves kicked up on the toll road, the mini map and the quality report. Each is shot with the effect and again
// with its switch off or its data absent; the pictures differ where the effect is, in its colour, and hardly
// anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/game_folder.h"
#include "fixtures/picture_file.h"
#include "fixtures/stage_env_files.h"
#include "fixtures/standin/standin_layout.h"
#include "fixtures/standin_race.h"

namespace vl {
namespace {

struct Shot : test::PictureFile {
    std::string err;
};

struct Box {
    float x0, y0, x1, y1;  // fractions of the picture
};

// What changed between two shots: pixels differing by more than `tol` summed over RGB, inside the box and
// outside it, and how many of them moved the effect's way (nearer its colour, or brighter when it is added).
struct Diff {
    int inside = 0, outside = 0, toward = 0;
};

Diff diff(const Shot& on, const Shot& off, const Box& box, const int* colour, int tol = 6) {
    Diff d;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            int sum = 0, brighter = 0, near_on = 0, near_off = 0;
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(on.at(x, y, c) - off.at(x, y, c));
                brighter += on.at(x, y, c) - off.at(x, y, c);
                if (colour) {
                    near_on += std::abs(on.at(x, y, c) - colour[c]);
                    near_off += std::abs(off.at(x, y, c) - colour[c]);
                }
            }
            if (sum <= tol) continue;
            const bool in = x >= box.x0 * on.w && x < box.x1 * on.w && y >= box.y0 * on.h && y < box.y1 * on.h;
            (in ? d.inside : d.outside) += 1;
            if (colour ? near_on < near_off : brighter > 0) ++d.toward;
        }
    return d;
}

// The race fixture on a folder (the plain synthetic one, or with the toll-road stage).
class RaceLookRuns : public ::testing::Test {
protected:
    explicit RaceLookRuns(bool turnpike = false) : f(1e9f, turnpike) {}
    void SetUp() override {
        if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    }
    std::string race(const std::string& name, const test::StandinRaceOptions& o) {
        const std::string path = f.work.file(name + ".kova");
        test::write_standin_race(path, o);
        return path;
    }
    Shot shot(const std::string& race, int frames, const std::vector<std::string>& args,
              const std::vector<std::string>& env) {
        test::TempDir home, out;
        const std::string file = out.file("race.png");
        std::vector<std::string> a = {"--data", f.game.root(), "--drive", race, "--drive-frames", std::to_string(frames),
                                      "--drive-keys", "0-400:gas", "--shot", file};
        a.insert(a.end(), args.begin(), args.end());
        const test::RaceRun r = test::run_vorlyn(a, env, home.path());
        Shot s;
        s.err = r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        static_cast<test::PictureFile&>(s) = test::read_picture(file);
        return s;
    }
    test::RaceFolder f;
};

class RaceLookProgram : public RaceLookRuns {};

void expect_shown(const char* name, const Shot& on, const Shot& off, const Box& box, const int* colour, int least) {
    ASSERT_FALSE(on.empty()) << on.err;
    ASSERT_EQ(off.rgba.size(), on.rgba.size()) << name << "\n" << off.err;
    const Diff d = diff(on, off, box, colour);
    EXPECT_GE(d.inside, least) << name << " is not drawn\n" << on.err;
    EXPECT_LE(d.outside, d.inside / 20) << name << " changed the picture away from it";
    EXPECT_GE(d.toward, (d.inside + d.outside) * 8 / 10) << name << ": the change is not the effect's colour";
}

// The car's tail is in the middle of the picture, below its centre; the rear window above the plate.
const Box kTail{0.3f, 0.45f, 0.7f, 1.0f};

TEST_F(RaceLookProgram, TheCarCarriesItsPlateAndItsStickerText) {
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    const std::string r = race("plate", o);
    const Shot plate = shot(r, 20, {}, {});
    ASSERT_FALSE(plate.empty()) << plate.err;
    EXPECT_EQ(plate.err.find("plate: "), std::string::npos) << "the plate did not load\n" << plate.err;

    // The plate's own picture (white) against a car whose plate does not load (an unknown place: one line,
    // and the race goes on without the plate).
    static const int white[3] = {250, 250, 250}, black[3] = {0, 0, 0};
    const Shot nowhere = shot(r, 20, {"--plate", "QQQ"}, {});
    EXPECT_NE(nowhere.err.find("plate: unknown place QQQ"), std::string::npos) << nowhere.err;
    expect_shown("the plate", plate, nowhere, kTail, white, 12);
    // Digits composed onto the plate darken it.
    expect_shown("the plate's number", shot(r, 20, {"--plate", "ARG,1234"}, {}), plate, kTail, black, 12);
    // The sticker's letters show white on the rear window; without text the panel is see-through.
    const Shot sticker = shot(r, 20, {"--window-sticker", "WWWW"}, {});
    expect_shown("the sticker text", sticker, plate, Box{0.3f, 0.3f, 0.7f, 0.8f}, white, 6);

}

TEST_F(RaceLookProgram, ASlidingCarLeavesMarksTrailsAndARivalsAfterImages) {
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_SLIDE;
    const std::string r = race("slide", o);
    const Shot on = shot(r, 36, {}, {});
    static const int dark[3] = {10, 10, 10};
    struct Case {
        const char* name;
        const char* off_switch;
        const int* colour;  // null: added light
        Box box;
        int least;
    } cases[] = {
        // The marks lie on the road behind the wheels: between the camera and the car, low in the picture.
        {"tyre marks", "VL_TIRE_MARKS=off", dark, {0, 0.45f, 1, 1}, 30},
        // The tail lamps' trails follow the car's swing across the middle of the picture.
        {"light trails", "VL_TRAILS=off", nullptr, {0, 0.3f, 1, 0.9f}, 20},
        // The rival's lamps flare ahead of the player's car, above it in the picture.
        {"after-images", "VL_IMAGE_LAGS=off", nullptr, {0, 0, 1, 0.75f}, 30},
    };
    for (const Case& c : cases) expect_shown(c.name, on, shot(r, 36, {}, {c.off_switch}), c.box, c.colour, c.least);
}

// Braking at night lights the car's brake lamps: the log names a halo for each of its two tail lamps, and the
// halos glow over the car's tail (against the same race with the halos' range cut to nothing).
TEST_F(RaceLookProgram, BrakeLampsGlowOverTheCarsTailAtNight) {
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_BRAKE;
    const std::string r = race("brake", o);
    const std::vector<std::string> night = {"--drive-time", "night", "--drive-keys", "16-400:brake"};
    const Shot on = shot(r, 24, night, {"VL_HALO_LOG=1"});
    EXPECT_NE(on.err.find(" lamp 0 at "), std::string::npos) << on.err;
    EXPECT_NE(on.err.find(" lamp 1 at "), std::string::npos) << on.err;
    f.game.write("data/effect/common_effect/parameter/TailLampHaloParam.lua", "DISP_RANGE = 1\n");
    const Shot off = shot(r, 24, night, {"VL_HALO_LOG=1"});
    EXPECT_EQ(off.err.find(" lamp 0 at "), std::string::npos) << "out of range\n" << off.err;
    expect_shown("the tail-lamp halos", on, off, kTail, nullptr, 12);
}

TEST_F(RaceLookProgram, PassingAZozivGateFastEnoughFlashesTheScreen) {
    // Time-attack course 18 (stage 132): its first gate 6820 m before the goal, at 233 km/h or more.
    test::StandinRaceOptions o;
    o.mode = 5;
    o.ta_stage = 132;
    o.flags = STANDIN_HUD | STANDIN_FAST;
    o.goal_distance = 68200 + 12 * 20;  // crossed in the 20th frame at 259 km/h
    const std::string fast = race("zoziv", o);
    const Shot on = shot(fast, 26, {}, {"VL_ZOZIV_LOG=1"});
    EXPECT_NE(on.err.find("zoziv: frame 2"), std::string::npos) << on.err;
    EXPECT_NE(on.err.find(": OK"), std::string::npos) << on.err;
    static const int red[3] = {255, 0, 0};
    const Shot off = shot(fast, 26, {}, {"VL_ZOZIV_FLASH=off"});
    expect_shown("the gate's flash", on, off, Box{0, 0, 1, 1}, red, on.w * on.h / 4);

    // Too slow through the gate: no flash.
    o.flags = STANDIN_HUD;
    o.goal_distance = 68205;
    const std::string slow = race("zoziv_slow", o);
    const Shot slow_on = shot(slow, 26, {}, {"VL_ZOZIV_LOG=1"});
    EXPECT_NE(slow_on.err.find(": NG"), std::string::npos) << slow_on.err;
    for (size_t at = slow_on.err.find("zoziv: frame "); at != std::string::npos; at = slow_on.err.find("zoziv: frame ", at + 1))
        EXPECT_EQ(slow_on.err.substr(at, slow_on.err.find('\n', at) - at).find("flash"), std::string::npos)
            << "a flash without a gate passed";
}

TEST_F(RaceLookProgram, ATrafficCarBehindShowsInTheRearMirror) {
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_MIRROR | STANDIN_TRAFFIC;
    const std::string with = race("mirror_traffic", o);
    o.flags = STANDIN_MIRROR;
    const std::string without = race("mirror", o);
    const auto mirror = [&](const std::string& r, Shot& picture) {
        test::TempDir out;
        picture = shot(r, 20, {"--mirror-out", out.file("m")}, {});
        Shot m;
        static_cast<test::PictureFile&>(m) = test::read_picture(out.file("m_mirror.png"));
        m.err = picture.err;
        return m;
    };
    Shot main_with, main_without;
    const Shot truck = mirror(with, main_with), empty = mirror(without, main_without);
    ASSERT_FALSE(truck.empty()) << truck.err;
    ASSERT_EQ(truck.rgba.size(), empty.rgba.size()) << empty.err;
    // The truck stands behind the chase camera: the mirror shows it, the main view does not.
    const Diff d = diff(truck, empty, Box{0, 0, 1, 1}, nullptr, 12);
    EXPECT_GE(d.inside, truck.w * truck.h / 200) << "no traffic in the mirror\n" << truck.err;
    const Diff front = diff(main_with, main_without, Box{0, 0, 0, 0}, nullptr, 12);
    EXPECT_LE(front.outside, d.inside) << "the main view drew the truck behind its camera";
}

// A truck following the player drives into a shade zone: its light eases into the shade over some steps, so
// a few steps in, the mirror shows it brighter than with the easing off (the shade at once); long in the
// shade both agree.
TEST_F(RaceLookProgram, ATrafficCarsLightEasesIntoTheShade) {
    using L = test::GameFolderLayout;
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_MIRROR | STANDIN_TRAFFIC;
    const std::string r = race("truck_shade", o);
    std::vector<int> sections;
    for (int k = 0; k < L::kStartSections; ++k) sections.push_back(L::kFirstSection + k);
    // The truck (200 behind the car) reaches z 117 about 26 steps in at full throttle.
    test::append_zone_file(f.game, L::kStage, L::kArea, "SHADOW",
                           test::env_zone_text(test::env_zone_name("SHADOW_00"), -L::kRoadHalfWidth, 117,
                                               L::kRoadHalfWidth, 4000, sections));
    const auto mirror = [&](int frames, const std::vector<std::string>& env) {
        test::TempDir out;
        const Shot main = shot(r, frames, {"--mirror-out", out.file("m")}, env);
        Shot m;
        static_cast<test::PictureFile&>(m) = test::read_picture(out.file("m_mirror.png"));
        m.err = main.err;
        return m;
    };
    const Shot eased = mirror(29, {}), at_once = mirror(29, {"VL_TRAFFIC_EASE=off"});
    ASSERT_FALSE(eased.empty()) << eased.err;
    ASSERT_EQ(eased.rgba.size(), at_once.rgba.size()) << at_once.err;
    const Diff d = diff(eased, at_once, Box{0, 0, 1, 1}, nullptr, 12);
    EXPECT_GE(d.inside, eased.w * eased.h / 400) << "the truck's light did not ease\n" << eased.err;
    EXPECT_GE(d.toward, d.inside * 8 / 10) << "the eased truck is not the brighter one";

    const Shot settled = mirror(60, {}), settled_at_once = mirror(60, {"VL_TRAFFIC_EASE=off"});
    ASSERT_EQ(settled.rgba.size(), settled_at_once.rgba.size()) << settled.err;
    EXPECT_LT(diff(settled, settled_at_once, Box{0, 0, 1, 1}, nullptr, 12).inside, d.inside / 4)
        << "long in the shade the lights agree";
}

// The main light of the player's car as the race logs it: direction (four values) and colour.
struct CarLight {
    float dir[4] = {}, col[3] = {};
};
std::optional<CarLight> last_car_light(const std::string& log) {
    static const std::regex line(R"(car light: frame \d+ section -?\d+ dir (\S+) (\S+) (\S+) (\S+) col (\S+) (\S+) (\S+) )");
    std::optional<CarLight> last;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        CarLight l;
        for (int k = 0; k < 4; ++k) l.dir[k] = std::stof((*it)[1 + k]);
        for (int k = 0; k < 3; ++k) l.col[k] = std::stof((*it)[5 + k]);
        last = l;
    }
    return last;
}

// The folder's third stretch of road is shade, a tunnel and the tunnel's car light: a race there reads the
// three zone sets with its stage and finds the car in the tunnel; the car-ambient light darkens the car (the
// shot against the same race with it off), and so does the shade (against a zone height that leaves every
// zone below the car): it takes the main light's colour and bends its direction by the shade level.
TEST_F(RaceLookProgram, ShadeTunnelAndCarLightZonesTakeHoldOfTheCar) {
    using Z = test::ZoneLayout;
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = Z::kStartZ;
    const std::string r = race("zones", o);
    const Shot on = shot(r, 24, {}, {"VL_TUNNEL_LOG=1"});
    ASSERT_FALSE(on.empty()) << on.err;
    for (const char* line : {"replay: 8 SHADOW zone triangles\n", "replay: 8 TUNNEL zone triangles\n",
                             "replay: 8 SET_CA zone triangles\n"})
        EXPECT_NE(on.err.find(line), std::string::npos) << line << on.err;
    EXPECT_TRUE(std::regex_search(on.err, std::regex(R"(\ntunnel: \d+ -?[\d.]+ -?[\d.]+ -?[\d.]+ 1\n)"))) << on.err;
    static const int black[3] = {0, 0, 0};
    const Shot no_ambient = shot(r, 24, {}, {"VL_CAR_AMBIENT=off", "VL_CAR_LIGHT_LOG=1"});
    expect_shown("the tunnel's car light", on, no_ambient, kTail, black, 30);
    // The shade takes the sun's direct light off the car (its red paint darkens) and lightens its shadow;
    // without any zone the sun's glare shows too (its zones are gone as well): only the paint is compared.
    const Shot no_zones = shot(r, 24, {}, {"VL_CAR_AMBIENT=off", "VL_ZONE_HEIGHT=-100000", "VL_CAR_LIGHT_LOG=1"});
    ASSERT_EQ(no_zones.rgba.size(), no_ambient.rgba.size()) << no_zones.err;
    // The car has been in the shade since long before the picture: its light is the full shade's, no colour
    // and the sun's direction with the shade level 0.3 x 0.70229 as a fourth component, all of unit length.
    const std::optional<CarLight> shaded = last_car_light(no_ambient.err), sunlit = last_car_light(no_zones.err);
    ASSERT_TRUE(shaded && sunlit) << no_ambient.err;
    EXPECT_GT(sunlit->col[0], 0.1f) << no_zones.err;
    const float* d = sunlit->dir;
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), h = 0.3f * 0.70229f;
    const float bent = std::sqrt(1 + h * h);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(shaded->col[k], 0.0f) << k;
        EXPECT_NEAR(shaded->dir[k], d[k] / len / bent, 2e-5f) << k << "\n" << no_ambient.err;
    }
    EXPECT_NEAR(shaded->dir[3], h / bent, 2e-5f) << no_ambient.err;
    const Diff shade = diff(no_ambient, no_zones, kTail, black);
    EXPECT_GE(shade.inside, 30) << "the shade does not reach the car";
    int darker = 0, car = 0;
    for (int y = int(kTail.y0 * on.h); y < on.h; ++y)
        for (int x = int(kTail.x0 * on.w); x < int(kTail.x1 * on.w); ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += no_ambient.at(x, y, c) - no_zones.at(x, y, c);
            const bool paint = no_zones.at(x, y, 0) > no_zones.at(x, y, 1) + 30 &&
                               no_zones.at(x, y, 0) > no_zones.at(x, y, 2) + 30;
            if (!paint || std::abs(sum) <= 6) continue;
            ++car;
            darker += sum < 0;
        }
    EXPECT_GE(car, 30) << "the shade does not reach the car's paint";
    EXPECT_GE(darker, car * 2 / 3) << "the car in the shade is not the darker one";
}

// The folder's patrol car flashes its strobes: its rear window's pair lights one side, then the other, then
// goes dark, in the rhythm of its car file; a player car carries the shared GT wing on its boot lid.
TEST_F(RaceLookProgram, ThePatrolCarFlashesItsStrobesAndAPlayerCarCarriesAGtWing) {
    using L = test::GameFolderLayout;
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    const std::string r = race("cars", o);
    // 26 steps in, the strobes have run 27 frames: both lists are in their second round, side B lit.
    const Shot lit = shot(r, 26, {"--car", L::kPoliceCar}, {"VL_STROBO_LOG=1"});
    ASSERT_FALSE(lit.empty()) << lit.err;
    for (const char* line : {"strobo aero car PLC_E89P frames 27 lit 2 lamps 4 (list 4, total 24)",
                             "strobo roof car PLC_E89P frames 27 lit 2 lamps 2 (list 2, total 20)",
                             "strobo  lamp 2 at "})  // the rear pair's side B (the roof bar faces forwards)
        EXPECT_NE(lit.err.find(line), std::string::npos) << line << "\n" << lit.err;
    // The same picture with a rhythm that never lights: the halos glow over the car.
    f.game.write("data/car/position/StroboLightOnOffParameter.lua",
                 "StroboAeroList = { 0, 30, }\nStroboRoofList = { 0, 30, }\n");
    const Shot dark = shot(r, 26, {"--car", L::kPoliceCar}, {"VL_STROBO_LOG=1"});
    EXPECT_NE(dark.err.find("strobo aero car PLC_E89P frames 27 lit 0"), std::string::npos) << dark.err;
    expect_shown("the strobes", lit, dark, Box{0.2f, 0.2f, 0.8f, 0.8f}, nullptr, 20);

    const std::string wing_car = L::kPlayerCar;
    const Shot winged = shot(r, 20, {"--car", wing_car, "--gt-wing", L::kGtWing}, {});
    ASSERT_FALSE(winged.empty()) << winged.err;
    EXPECT_EQ(winged.err.find("GT wing flap"), std::string::npos) << winged.err;
    const int green[3] = {L::kGtWingColour[0], L::kGtWingColour[1], L::kGtWingColour[2]};
    expect_shown("the GT wing", winged, shot(r, 20, {"--car", wing_car}, {}), Box{0.3f, 0.3f, 0.7f, 0.8f}, green, 30);
}

// Pixels whose hue is the colour's (its strongest channels stand 60 above its weakest ones, as lit), and
// their mean x.
struct Patch {
    int count = 0;
    double x = 0;
};
Patch patch(const Shot& s, const std::array<uint8_t, 4>& colour) {
    Patch p;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            bool hue = true;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    if (colour[size_t(a)] >= 150 && colour[size_t(b)] <= 70) hue = hue && s.at(x, y, a) > s.at(x, y, b) + 60;
            if (!hue) continue;
            ++p.count;
            p.x += x;
        }
    if (p.count) p.x /= p.count;
    return p;
}

TEST_F(RaceLookProgram, AGimmickGlidesOnItsAnimationAndAPatternRunnerFlipsItsPictures) {
    using G = test::GimmickLayout;
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = G::kStartZ;
    const std::string r = race("gimmicks", o);
    const Shot early = shot(r, 20, {}, {});
    ASSERT_FALSE(early.empty()) << early.err;
    EXPECT_NE(early.err.find("gimmick: gimmick A_TOKYO_DAY: 1 sets, 1 actors (1 with a model; 0 without a ACT, 0 "
                             "without a model), 1 ACT files"),
              std::string::npos)
        << early.err;
    EXPECT_NE(early.err.find("gimmick: pattern_runner pool: 1 entries, 3 frame models"), std::string::npos) << early.err;
    const Shot late = shot(r, 32, {}, {});
    const Shot none = shot(r, 20, {}, {"VL_GIMMICK=off"});
    ASSERT_EQ(none.rgba.size(), early.rgba.size()) << none.err;

    // The gliding board: there with the gimmicks, gone without them, and further along at the later frame
    // (the car's right is the picture's left: the board's x falls, so it moves right in the picture).
    const Patch glide_early = patch(early, G::kSpinColour), glide_late = patch(late, G::kSpinColour);
    EXPECT_GE(glide_early.count, 50) << "the animated gimmick is not drawn";
    EXPECT_GE(glide_late.count, 50);
    EXPECT_EQ(patch(none, G::kSpinColour).count, 0);
    EXPECT_GT(glide_late.x, glide_early.x + 10) << "the gimmick did not move along its animation";

    // The pattern runner shows one frame model's colour at a time, another one twelve steps on.
    const Patch early1 = patch(early, G::kFlipColour1), early2 = patch(early, G::kFlipColour2);
    const Patch late1 = patch(late, G::kFlipColour1), late2 = patch(late, G::kFlipColour2);
    EXPECT_EQ(patch(none, G::kFlipColour1).count + patch(none, G::kFlipColour2).count, 0);
    EXPECT_GE(std::max(early1.count, early2.count), 50) << "the pattern runner is not drawn";
    EXPECT_TRUE((early1.count > 50 && late2.count > 50 && early2.count == 0 && late1.count == 0) ||
                (early2.count > 50 && late1.count > 50 && early1.count == 0 && late2.count == 0))
        << "the pattern runner did not flip: " << early1.count << " " << early2.count << " / " << late1.count << " "
        << late2.count;
}

TEST_F(RaceLookProgram, TyreSmokeFollowsTheSlidingCar) {
    // In frame 30 the car has swung to its left (the picture's right), every wheel smoking.
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_SLIDE | STANDIN_SMOKE;
    const std::string r = race("smoke", o);
    const Shot on = shot(r, 30, {}, {});
    const Shot off = shot(r, 30, {}, {"VL_TIRE_SMOKE=off"});
    static const int grey[3] = {230, 230, 230};
    expect_shown("tyre smoke", on, off, Box{0, 0.35f, 1, 1}, grey, 30);
    // The puffs lie behind the car's wheels: most of them on the car's side of the picture.
    int right = 0, left = 0;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            int sum = 0;
            for (int c = 0; c < 3; ++c) sum += std::abs(on.at(x, y, c) - off.at(x, y, c));
            if (sum > 6) ++(x >= on.w / 2 ? right : left);
        }
    EXPECT_GT(right, 2 * left) << "the smoke did not follow the car across the road";
}

TEST_F(RaceLookProgram, ScrapingTheWallThrowsSparksFromTheContact) {
    // The car runs along the left wall with only the wall's contact active, at its left front corner.
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_WALL;
    const std::string r = race("wall", o);
    const Shot on = shot(r, 24, {}, {});
    // The chase camera follows the car along the wall; the contact lies ahead of the car's middle, on the
    // wall side (the world's -x is the picture's right).
    expect_shown("wall sparks", on, shot(r, 24, {}, {"VL_SPARKS=off"}), Box{0.45f, 0.2f, 0.9f, 0.85f}, nullptr, 20);
}

TEST_F(RaceLookProgram, TheMiniMapShowsTheRoadThePlaceRecordNames) {
    // The logic puts the car on the C1 inbound road: the mini map draws that road's piece in white around the
    // car; without a place record nothing is drawn.
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_PLACE;
    const std::string placed = race("placed", o);
    o.flags = 0;
    const std::string nowhere = race("nowhere", o);
    const auto white_map = [&](const std::string& r, std::string& err) {
        test::TempDir out;
        err = shot(r, 12, {"--mini-map-out", out.file("m")}, {}).err;
        return test::read_picture(out.file("m_white.png"));
    };
    std::string err, err_none;
    const test::PictureFile with = white_map(placed, err), without = white_map(nowhere, err_none);
    ASSERT_FALSE(with.empty()) << err;
    EXPECT_NE(err.find("mini map: white: TkC1_In |"), std::string::npos) << err;
    // The relation rows the program lacks are named once.
    const size_t rows = err.find("navimap: relation rows known for ");
    EXPECT_NE(rows, std::string::npos) << err;
    EXPECT_EQ(err.find("navimap: relation rows known for ", rows + 1), std::string::npos) << err;
    // Drawn pixels (opaque: the target is cleared see-through), and those outside the map's middle fifth.
    const auto drawn = [](const test::PictureFile& p, int* aside) {
        int n = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (p.at(x, y, 3) > 128) {
                    ++n;
                    if (aside && (x < p.w * 2 / 5 || x >= p.w * 3 / 5)) ++*aside;
                }
        return n;
    };
    // The piece is the road's inbound half (60 of the map's 3000 across), along the car's heading through
    // the middle of the map, from its bottom to its top.
    int aside = 0;
    EXPECT_GE(drawn(with, &aside), with.h) << err;
    EXPECT_EQ(aside, 0) << "the road's piece is not under the car";
    ASSERT_FALSE(without.empty()) << err_none;
    EXPECT_EQ(drawn(without, nullptr), 0) << err_none;

    // A folder that gives the TOKYO region no mini map: one line, no pieces loaded or chosen, and the race
    // goes on (shot() expects it to end well).
    f.game.write("data/course/parameter/navimap/NavimapParam.lua",
                 "NAVIMAP_FIELD_OF_VIEW = 1500\nNAVIMAP_CENTER_TO_CAR = 400\n"
                 "NAVIMAP_USE = { 0, 1, 1, 1, 1, 1, 1, 1, 1, 1 }\n");
    std::string err_no_map;
    white_map(placed, err_no_map);
    EXPECT_NE(err_no_map.find("navimap: no mini map for A_TOKYO_DAY_NML\n"), std::string::npos) << err_no_map;
    EXPECT_EQ(err_no_map.find("navimap: A_TOKYO: "), std::string::npos) << err_no_map;
    EXPECT_NE(err_no_map.find("mini map: white: | grey:\n"), std::string::npos) << err_no_map;
}

TEST_F(RaceLookProgram, TheMiniMapGreysTheBranchThatTheJunctionAheadEnters) {
    // The logic puts the car on Ariake's road from the N9 to Oi (piece 0) with the entrance junction to the
    // Rainbow road (piece 1) ahead: the pieces piece 0 leads to are white with it, the branch that the
    // junction enters grey.
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    o.flags = STANDIN_JUNCTION;
    const std::string r = race("junction", o);
    test::TempDir out;
    const std::string err = shot(r, 12, {"--mini-map-out", out.file("m")}, {}).err;
    EXPECT_NE(err.find("mini map: white: TkTokyokou_Down TkN9_Out TkRainbow_Out TkAri_N9ToOoi | grey: "
                       "TkAri_N9ToRainbow\n"),
              std::string::npos)
        << err;
    const test::PictureFile white = test::read_picture(out.file("m_white.png"));
    const test::PictureFile grey = test::read_picture(out.file("m_gray.png"));
    ASSERT_FALSE(white.empty()) << err;
    ASSERT_FALSE(grey.empty()) << err;
    // Opaque pixels (the targets are cleared see-through) by fifths of the map across.
    const auto fifths = [](const test::PictureFile& p) {
        std::array<int, 5> n{};
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (p.at(x, y, 3) > 128) ++n[size_t(std::min(4, x * 5 / p.w))];
        return n;
    };
    // The branch runs beside the car's road, 340 to 400 of the map's 3000 across to its left (the world's
    // +x): in the second fifth only. The white pieces lie in the middle and on both sides of it.
    const std::array<int, 5> g = fifths(grey), w = fifths(white);
    EXPECT_GE(g[1], grey.h) << err;
    EXPECT_EQ(g[0] + g[2] + g[3] + g[4], 0) << err;
    EXPECT_GE(w[2], white.h) << err;
    EXPECT_GT(w[1], 0) << err;
    EXPECT_GT(w[3], 0) << err;
}

TEST_F(RaceLookProgram, TheScreenToneStaysNeutralOutsideItsZones) {
    // The stage's tone set is triggered on its stretch of road (StageEnvLayout), where it brightens the whole
    // picture (the stage environment's program test); a race short of the stretch looks the same without it.
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    const std::string r = race("tone", o);
    const Shot on = shot(r, 20, {}, {"VL_TONE_LOG=1"});
    ASSERT_FALSE(on.empty()) << on.err;
    EXPECT_NE(on.err.find("screen_tone: 1 sets"), std::string::npos) << on.err;
    const Shot off = shot(r, 20, {}, {"VL_SCREEN_TONE=off"});
    ASSERT_EQ(on.rgba.size(), off.rgba.size()) << off.err;
    EXPECT_EQ(on.rgba, off.rgba) << "the tone changed the picture outside its zones";
}

// The quality report of the race's car and course (--qa) on standard output: every texture the synthetic
// car and stage refer to is there, the course holds the loaded sections' road, walls and buildings, and
// without the option nothing is reported.
TEST_F(RaceLookProgram, TheQualityReportTellsTheRacesCarAndCourse) {
    test::StandinRaceOptions o;
    o.goal_distance = 1e9f;
    o.start_z = 300;
    const std::string r = race("qa", o);
    const auto run = [&](bool qa) {
        test::TempDir home, shots;
        std::vector<std::string> a = {"--data", f.game.root(), "--drive", r, "--drive-frames", "4",
                                      "--shot", shots.file("race.png")};
        if (qa) a.push_back("--qa");
        return test::run_vorlyn(a, {}, home.path());
    };
    const test::RaceRun with = run(true);
    ASSERT_EQ(with.status, 0) << with.err;
    const std::string& out = with.out;
    EXPECT_NE(out.find("qa car "), std::string::npos) << out << with.err;
    EXPECT_EQ(out.find("qa car missing-tex"), std::string::npos) << out;
    EXPECT_NE(out.find("qa course A_TOKYO_DAY_NML: items "), std::string::npos) << out << with.err;
    EXPECT_NE(out.find(" missing-tex 0 (items 0)"), std::string::npos) << out;
    for (const char* cls : {"qa course class BGSP 1", "qa course class LONG ", "qa course class NEAR ",
                            "qa course class ROAD "})
        EXPECT_NE(out.find(cls), std::string::npos) << cls << "\n" << out;
    EXPECT_NE(out.find("qa course bounds "), std::string::npos) << out;
    const test::RaceRun without = run(false);
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.out.find("qa "), std::string::npos) << without.out;
}

// The folder with the road also as the toll-road group's course, whose tyre zones throw leaves up.
class TurnpikeLookProgram : public RaceLookRuns {
protected:
    TurnpikeLookProgram() : RaceLookRuns(true) {}
};

TEST_F(TurnpikeLookProgram, FastTyresKickUpLeavesOnTheTollRoadOnly) {
    // A fast time attack on the toll road: its group's course, its tyre-leaf zone under every wheel.
    const std::string turnpike = race("turnpike", test::leaves_race_options());
    const std::vector<std::string> quiet = {"VL_ZOZIV_FLASH=off"};
    std::vector<std::string> logged = quiet;
    logged.push_back("VL_FALLING_LOG=1");
    const Shot on = shot(turnpike, 30, {}, logged);
    ASSERT_FALSE(on.empty()) << on.err;
    EXPECT_NE(on.err.find("replay: course group A_TURNPIKE"), std::string::npos) << on.err;
    EXPECT_NE(on.err.find("tire leaves: on, 8 zone triangles"), std::string::npos) << on.err;
    // The falling effects' log line names the kicked-up leaves too, as they fly.
    EXPECT_TRUE(std::regex_search(on.err, std::regex(R"(falling fx: frame \d+ section \d+ car [-\d.,]+ \| )"
                                                     R"(cherry petals: [^|\n]+\| fallen leaves: [^|\n]+\| )"
                                                     R"(tire leaves: [1-9]\d* leaves \(\d+ spawned\)\n)")))
        << on.err;
    std::vector<std::string> off_env = quiet;
    off_env.push_back("VL_TIRE_LEAVES=off");
    const Shot off = shot(turnpike, 30, {}, off_env);
    // The leaves fly up behind the wheels, between the chase camera and the car: the lower middle.
    static const int orange[3] = {255, 120, 0};
    expect_shown("kicked-up leaves", on, off, Box{0.2f, 0.35f, 0.8f, 1.0f}, orange, 20);

    // The same car on the TOKYO course throws none: the picture is the one without the effect.
    test::StandinRaceOptions tokyo = test::leaves_race_options();
    tokyo.mode = tokyo.ta_stage = -1;
    const std::string city = race("tokyo", tokyo);
    const Shot city_on = shot(city, 30, {}, quiet);
    ASSERT_FALSE(city_on.empty()) << city_on.err;
    EXPECT_NE(city_on.err.find("tire leaves: off (not the Turnpike), 0 zone triangles"), std::string::npos)
        << city_on.err;
    const Shot city_off = shot(city, 30, {}, off_env);
    ASSERT_EQ(city_on.rgba.size(), city_off.rgba.size()) << city_off.err;
    EXPECT_EQ(city_on.rgba, city_off.rgba) << "leaves on a course without tyre-leaf zones";
}

// The falling-effects log lines of a run by logic frame (the last line of each frame).
std::map<int, std::string> falling_lines(const std::string& log) {
    std::map<int, std::string> lines;
    static const std::regex line(R"(falling fx: frame (\d+) [^\n]*)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        lines[std::stoi((*it)[1].str())] = (*it)[0].str();
    return lines;
}

TEST_F(TurnpikeLookProgram, TheLeavesStepAlikeWhetherThePictureIsBlendedOrNot) {
    // The same race drawn last between two logic frames, and on one: every frame both stepped logs the same
    // car and the same leaves, the frame the blended picture shows included.
    const std::string turnpike = race("turnpike", test::leaves_race_options());
    const Shot plain = shot(turnpike, 30, {}, {"VL_ZOZIV_FLASH=off", "VL_FALLING_LOG=1"});
    const Shot blended =
        shot(turnpike, 30, {}, {"VL_ZOZIV_FLASH=off", "VL_FALLING_LOG=1", "VL_VIEW_FORCE=0.5", "VL_VIEW_LOG=1"});
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(blended.err, shown, std::regex(R"(shown (\d+) \+ 0\.500)"))) << blended.err;
    const int frame = std::stoi(shown[1].str());
    const std::map<int, std::string> a = falling_lines(plain.err), b = falling_lines(blended.err);
    ASSERT_TRUE(b.count(frame)) << "the blended picture's frame was not stepped\n" << blended.err;
    ASSERT_TRUE(a.count(frame)) << plain.err;
    EXPECT_NE(a.at(frame).find("| tire leaves: "), std::string::npos) << a.at(frame);
    for (const auto& [f, line] : b) {
        if (a.count(f)) {
            EXPECT_EQ(line, a.at(f)) << "frame " << f << ", the picture shows " << frame;
        }
    }
}

}  // namespace
}  // namespace vl
