// The car and weather effects in a live race's picture: the stand-in logic race, shot with an effect and
// again with its switch off. The two pictures differ only where the effect is, in the effect's colour.
// KOVA_RIRE_FILL=1 makes the logic host fill every byte of its effect records with 1: the after-fire and
// engine-blow bytes are set on every frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/race_runs.h"
#include "fixtures/picture_file.h"

namespace vl {
namespace {

struct Shot : test::PictureFile {
    std::string err;
};

Shot race_shot(const test::RaceFolder& f, int frames, const std::vector<std::string>& env) {
    test::TempDir home, out;
    Shot s;
    const std::string file = out.file("race.png");
    std::vector<std::string> e = {"KOVA_RIRE_FILL=1"};
    e.insert(e.end(), env.begin(), env.end());
    const test::RaceRun r =
        test::run_vorlyn({"--data", f.game.root(), "--drive", f.template_path(), "--drive-frames", std::to_string(frames),
                          "--drive-keys", "0-400:gas", "--shot", file},
                         e, home.path());
    s.err = r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    static_cast<test::PictureFile&>(s) = test::read_picture(file);
    return s;
}

struct Diff {
    int inside = 0;   // differing pixels in the box
    int outside = 0;  // differing pixels elsewhere
    int toward = 0;   // differing pixels that the effect made brighter (additive) or nearer its colour
};

// Pixels differing by more than `tol` summed over RGB; the box is in fractions of the picture. An additive
// effect (no colour given) only brightens; a blended one pulls pixels towards its colour.
Diff diff(const Shot& on, const Shot& off, float x0, float y0, float x1, float y1, const int* colour, int tol = 6) {
    Diff d;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            int sum = 0, near_on = 0, near_off = 0;
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(on.at(x, y, c) - off.at(x, y, c));
                near_on += colour ? std::abs(on.at(x, y, c) - colour[c]) : -on.at(x, y, c);
                near_off += colour ? std::abs(off.at(x, y, c) - colour[c]) : -off.at(x, y, c);
            }
            if (sum <= tol) continue;
            const bool in = x >= x0 * on.w && x < x1 * on.w && y >= y0 * on.h && y < y1 * on.h;
            (in ? d.inside : d.outside) += 1;
            if (near_on < near_off) ++d.toward;
        }
    return d;
}

class CarFxProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!f.standin) GTEST_SKIP() << "the stand-in logic module is not built (mingw-w64 missing)";
    }
    test::RaceFolder f{1e9f};
};

TEST_F(CarFxProgram, ExhaustFlamesSmokeAndLeavesShowWhereTheyAre) {
    const Shot on = race_shot(f, 40, {});
    ASSERT_FALSE(on.empty()) << on.err;
    struct Case {
        const char* name;
        const char* off_switch;
        const int* colour;  // null for an additive effect
        float box[4];       // x0, y0, x1, y1
        int least;
    };
    static const int grey[3] = {230, 230, 230}, orange[3] = {255, 120, 0};
    const Case cases[] = {
        // The flames and the smoke come out of the exhaust below the car's rear, in the lower middle.
        {"after-fire", "VL_AFTER_FIRE=off", nullptr, {0.25f, 0.3f, 0.75f, 1}, 20},
        {"engine blow", "VL_ENGINE_BLOW=off", grey, {0.15f, 0.15f, 0.85f, 1}, 100},
        // Leaves drift down within 45 of the car: the middle of the picture, never its bottom rows.
        {"fallen leaves", "VL_FALLEN_LEAVES=off", orange, {0, 0, 1, 0.9f}, 20},
    };
    for (const Case& c : cases) {
        const Shot off = race_shot(f, 40, {c.off_switch});
        ASSERT_EQ(off.rgba.size(), on.rgba.size()) << c.name << "\n" << off.err;
        const Diff d = diff(on, off, c.box[0], c.box[1], c.box[2], c.box[3], c.colour);
        EXPECT_GE(d.inside, c.least) << c.name << " is not drawn";
        EXPECT_LE(d.outside, d.inside / 50) << c.name << " changed the picture away from the effect";
        EXPECT_GE(d.toward, (d.inside + d.outside) * 8 / 10) << c.name << ": the change is not the effect's colour";
    }
}

}  // namespace
}  // namespace vl
