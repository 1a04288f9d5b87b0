// The wheel and screen effects in a live race's picture: the stand-in logic race, shot with an effect and
// again with its switch off; the two pictures differ only where the effect is, in the effect's colour.
// KOVA_RIRE_FILL=0x3f makes the logic host fill the bytes of its effect records with 0x3f: every float of the
// car's effect frame reads 0.747, so all three contacts are active at a point near the world's origin and
// every wheel reports smoke. The car starts just before the origin, so the sparks and smoke are in view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/picture_file.h"
#include "fixtures/standin_race.h"
#include "fixtures/wheel_fx_files.h"

namespace vl {
namespace {

struct Shot : test::PictureFile {
    std::string err;
};

Shot race_shot(const test::RaceFolder& f, const std::string& race, int frames, const std::vector<std::string>& env) {
    test::TempDir home, out;
    Shot s;
    const std::string file = out.file("race.png");
    const test::RaceRun r =
        test::run_vorlyn({"--data", f.game.root(), "--drive", race, "--drive-frames", std::to_string(frames),
                          "--drive-keys", "0-400:gas", "--shot", file},
                         env, home.path());
    s.err = r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    static_cast<test::PictureFile&>(s) = test::read_picture(file);
    return s;
}

struct Diff {
    int inside = 0;   // differing pixels in the box
    int outside = 0;  // differing pixels elsewhere
    int toward = 0;   // differing pixels changed the effect's way: nearer its colour, or brighter when added
};

// Pixels differing by more than `tol` summed over RGB; the box is in fractions of the picture.
Diff diff(const Shot& on, const Shot& off, const float box[4], const int colour[3], bool added, int tol = 6) {
    Diff d;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            int sum = 0, near_on = 0, near_off = 0, brighter = 0;
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(on.at(x, y, c) - off.at(x, y, c));
                brighter += on.at(x, y, c) - off.at(x, y, c);
                near_on += std::abs(on.at(x, y, c) - colour[c]);
                near_off += std::abs(off.at(x, y, c) - colour[c]);
            }
            if (sum <= tol) continue;
            const bool in = x >= box[0] * on.w && x < box[2] * on.w && y >= box[1] * on.h && y < box[3] * on.h;
            (in ? d.inside : d.outside) += 1;
            if (added ? brighter > 0 : near_on < near_off) ++d.toward;
        }
    return d;
}

struct Case {
    const char* name;
    const char* off_switch;
    int colour[3];
    float box[4];  // x0, y0, x1, y1
    int least;
    bool added;  // drawn additively: it brightens whatever lies behind
};

void expect_effect(const Shot& on, const Shot& off, const Case& c) {
    ASSERT_FALSE(on.empty()) << on.err;
    ASSERT_EQ(off.rgba.size(), on.rgba.size()) << c.name << "\n" << off.err;
    const Diff d = diff(on, off, c.box, c.colour, c.added);
    EXPECT_GE(d.inside, c.least) << c.name << " is not drawn\n" << on.err;
    EXPECT_LE(d.outside, d.inside / 50) << c.name << " changed the picture away from the effect";
    EXPECT_GE(d.toward, (d.inside + d.outside) * 8 / 10) << c.name << ": the change is not the effect's colour";
}

class WheelFxProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    }
    // A race template of the stand-in starting at z.
    std::string race_from(float z) {
        const std::string path = f.work.file("race_" + std::to_string(int(z)) + ".kova");
        test::write_standin_race_template(path, 1e9f, z);
        return path;
    }
    test::RaceFolder f{1e9f};
};

TEST_F(WheelFxProgram, SparksAndTyreSmokeShowAtTheCarsContacts) {
    const std::string race = race_from(-20);
    const Shot on = race_shot(f, race, 40, {"KOVA_RIRE_FILL=0x3f"});
    const Case cases[] = {
        // The contacts lie ahead of the car's front, low in the picture.
        {"sparks", "VL_SPARKS=off", {255, 210, 60}, {0.35f, 0.55f, 0.65f, 0.95f}, 20, true},
        {"tyre smoke", "VL_TIRE_SMOKE=off", {230, 230, 230}, {0.3f, 0.5f, 0.6f, 0.85f}, 20, false},
    };
    for (const Case& c : cases) expect_effect(on, race_shot(f, race, 40, {"KOVA_RIRE_FILL=0x3f", c.off_switch}), c);
}

// The last "lens flare scan: %d frames" count of a log; -1 without one.
int last_scan_count(const std::string& log) {
    const std::string tail = " frames on an EF_Lens zone\n";
    const size_t end = log.rfind(tail);
    if (end == std::string::npos) return -1;
    const size_t start = log.rfind("lens flare scan: ", end);
    return start == std::string::npos ? -1 : std::atoi(log.c_str() + start + 17);
}

TEST_F(WheelFxProgram, LensFlareShowsInItsZoneOnly) {
    // The sun of the stage's light area lies ahead and up, a little to the right of the road.
    const Case c{"lens flare", "VL_LENS_FLARE=off", {255, 250, 235}, {0.15f, 0.1f, 0.85f, 0.9f}, 100, true};
    const std::string in_zone = race_from(4300);  // on the lens-flare section
    const Shot on = race_shot(f, in_zone, 20, {"VL_LENS_FLARE_SCAN=1"});
    expect_effect(on, race_shot(f, in_zone, 20, {c.off_switch}), c);
    const std::string outside = race_from(2300);
    const Shot plain = race_shot(f, outside, 20, {"VL_LENS_FLARE_SCAN=1"});
    const Shot plain_off = race_shot(f, outside, 20, {c.off_switch});
    ASSERT_EQ(plain.rgba.size(), plain_off.rgba.size());
    EXPECT_EQ(plain.rgba, plain_off.rgba) << "a lens flare outside its zone";

    // The scan finds the car on the zone in every frame it drove so far, in one run, and never outside it.
    const int found = last_scan_count(on.err);
    EXPECT_GE(found, 10) << on.err;
    EXPECT_NE(on.err.find("lens flare scan: frames 0.."), std::string::npos) << on.err;
    EXPECT_NE(on.err.find("EF_Lens_00\n"), std::string::npos) << "the zone's name";
    const size_t frame_line = on.err.find("lens flare scan: frame 0 car ");
    EXPECT_NE(frame_line, std::string::npos) << on.err;
    EXPECT_EQ(last_scan_count(plain.err), 0) << plain.err;
    EXPECT_EQ(plain.err.find("lens flare scan: frame "), std::string::npos) << plain.err;
}

// VL_VIEW_LOG on a picture between two logic frames: the effects that placed an anchor for a car (after-fire,
// sparks, the shadow) are measured against the car's own point, and a probe point ahead on the road shows near the middle of the picture in
// render-resolution pixels (340 x 192); a point behind the camera is not reported.
TEST_F(WheelFxProgram, TheViewLogMeasuresEveryAnchorAndProbesInRenderPixels) {
    const std::string race = race_from(-20);
    const Shot s = race_shot(f, race, 40,
                             {"KOVA_RIRE_FILL=0x3f", "VL_VIEW_FORCE=0.5", "VL_VIEW_LOG=1",
                              "VL_VIEW_PROBE=0,0,3000;0,0,-5000"});
    const size_t at = s.err.rfind("view anchors: ");
    ASSERT_NE(at, std::string::npos) << s.err;
    char trail[16] = {}, halo[16] = {}, fire[16] = {}, spark[16] = {}, shadow[16] = {};
    ASSERT_EQ(std::sscanf(s.err.c_str() + at, "view anchors: shown %*d + %*f px trail %15s halo %15s fire %15s spark %15s shadow %15s",
                          trail, halo, fire, spark, shadow),
              5)
        << s.err.substr(at, 200);
    // The filled effect records start after-fire and sparks at once; the straight drive leaves no trail.
    EXPECT_STRNE(fire, "-") << "the after-fire's anchor is not measured";
    EXPECT_STRNE(spark, "-") << "the sparks' anchor is not measured";
    EXPECT_STRNE(shadow, "-") << "the shadow's anchor is not measured";
    const size_t probe = s.err.rfind("view probe: ");
    ASSERT_NE(probe, std::string::npos) << s.err;
    double x = -1, y = -1;
    ASSERT_EQ(std::sscanf(s.err.c_str() + probe, "view probe: shown %*d + %*f point 0.000 0.000 3000.000 at %lf %lf px", &x, &y), 2)
        << s.err.substr(probe, 200);
    EXPECT_NEAR(x, 170, 60);
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 192);
    EXPECT_EQ(s.err.find("point 0.000 0.000 -5000.000"), std::string::npos) << "a point behind the camera";
}

}  // namespace
}  // namespace vl
