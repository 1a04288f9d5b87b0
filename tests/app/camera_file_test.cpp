// The camera file of a still picture: its key-value lines, the three required keys, the optional keys with
// their counts, and what a file sets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/camera_file.h"
#include "app/dev_options.h"
#include "fixtures/temp_dir.h"
#include "race_runs.h"

namespace vl {
namespace {

// Values count up by one from `first`, joined by ", " and written with six decimals: numbers(3, 7)
// gives "7.000000, 8.000000, 9.000000". Since each value follows from its place in the list, a
// test can tell which element landed where.
std::string numbers(int n, double first = 1) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(first + i);
    return s;
}

// A whole file: view, proj and eye, then the extra lines.
std::string camera_text(const std::string& extra, int view = 16, int proj = 16, int eye = 3) {
    // The three lists start at 1, 100 and 7, so a value read back shows which key it came from.
    // Passing another count spoils just that one key; `extra` begins on a line of its own and
    // needs its own line ends.
    return "view = " + numbers(view) + "\nproj = " + numbers(proj, 100) + "\neye = " + numbers(eye, 7) + "\n" + extra;
}

// The frame starts at 2128, a value no text here sets, so an unchanged frame shows that the file's
// was not taken.
struct Applied {
    bool ok = false;
    CameraValues camera;
    Lighting lighting;
    double frame = 2128;
};

// Starts from a fresh Applied each time, so nothing carries over between texts. `frame_given`
// stands for a frame chosen on the command line, which wins over the file's.
Applied apply_text(const std::string& text, bool frame_given = false) {
    Applied a;
    a.ok = apply_camera_text(text, a.camera, a.lighting, a.frame, frame_given);
    return a;
}

TEST(CameraFile, LinesAreKeysAndNumbersSkippingCommentsAndLinesWithoutEquals) {
    std::map<std::string, std::string> texts;
    // The two fog_near lines also cover both separators, blanks and commas. The env_png value
    // loses its outer blanks and the carriage return but keeps the blank inside its name.
    const CameraLines lines = camera_lines(
        "# view = 1\nno equals here\n\nfog_near  = 1 2 3 4\nfog_near=5,6,7,8\nenv_png =  pics/env a.png \r\n", &texts);
    EXPECT_EQ(lines.count("view"), 0u);
    ASSERT_EQ(lines.count("fog_near"), 1u) << "the key loses its trailing blanks; the later line wins";
    EXPECT_EQ(lines.at("fog_near"), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(texts["env_png"], "pics/env a.png");
}

TEST(CameraFile, ViewProjAndEyeAreRequiredWithTheirCounts) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    // The counts are not all checked alike: view fails with one value too few and proj with one
    // too many, while eye accepts a fourth value.
    const Case cases[] = {
        {"complete", camera_text(""), true},
        {"view of 15", camera_text("", 15), false},
        {"proj of 17", camera_text("", 16, 17), false},
        {"eye of 2", camera_text("", 16, 16, 2), false},
        {"eye of 4", camera_text("", 16, 16, 4), true},
        {"no eye", "view = " + numbers(16) + "\nproj = " + numbers(16), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(apply_text(c.text).ok, c.ok) << c.what;

    // The car line has its full 16 values, so only the short view can keep car_given false.
    const Applied failed = apply_text(camera_text("env_png = sky.png\ncar = " + numbers(16), 15));
    EXPECT_FALSE(failed.camera.read);
    EXPECT_FALSE(failed.camera.car_given) << "a failed file sets nothing but its picture names";
    EXPECT_EQ(failed.camera.env_png, "sky.png");
}

TEST(CameraFile, ACompleteFileSetsTheCameraAndTheViewProjection) {
    // A view that moves the world by (-1, -2, -3) and a projection that doubles x.
    std::string view = "1,0,0,0, 0,1,0,0, 0,0,1,0, -1,-2,-3,1";
    std::string proj = "2,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1";
    // The fourth eye value, 99, is surplus and does not make the file fail.
    const Applied a = apply_text("view = " + view + "\nproj = " + proj + "\neye = 1 2 3 99\n");
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.camera.read);
    EXPECT_EQ(a.camera.eye.x, 1.0f);
    EXPECT_EQ(a.camera.eye.z, 3.0f);
    // This element shows the order of the product: 2 * -1 = -2, where the opposite order would
    // leave the translation at -1. Element 13 is -2 in either order, as y is not scaled.
    EXPECT_EQ(a.camera.view_proj.m[12], -2.0) << "proj x view: the translation's x doubled";
    EXPECT_EQ(a.camera.view_proj.m[13], -2.0);
    EXPECT_EQ(a.camera.view_proj.m[0], 2.0);
    EXPECT_EQ(a.camera.view_10, 1.0);
}

TEST(CameraFile, OptionalKeysTakeEffectOnlyWithTheirCounts) {
    // Keys with the right count stand beside keys one value short (rival, fog_far), so one bad
    // optional key must neither fail the file nor stop the others.
    const Applied a = apply_text(camera_text("car = " + numbers(16) + "\nrival = " + numbers(15) + "\nmirror = " + numbers(16) +
                                        "\nlight_col1 = 0.1 0.2 0.3 0.4\nfog_far = 1 2 3\nframe = 77\n"
                                        "shadow_density = 0.5\nshadow = " + numbers(16) + "\nlight_l = " + numbers(16) +
                                        "\nproj_png = p.png\n"));
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.camera.car_given);
    EXPECT_EQ(a.camera.car.m[15], 16.0f);
    EXPECT_FALSE(a.camera.rival_given) << "15 values";
    EXPECT_TRUE(a.camera.mirror_given);
    EXPECT_TRUE(a.camera.light_given);
    EXPECT_FLOAT_EQ(a.lighting.light_col1[2], 0.3f);
    EXPECT_EQ(a.lighting.fog_far[0], 0.0f) << "three values: the fog stays";
    EXPECT_EQ(a.frame, 77);
    EXPECT_FLOAT_EQ(a.camera.shadow_density, 0.5f);
    EXPECT_TRUE(a.camera.shadow_given);
    EXPECT_FALSE(a.camera.lamps_given) << "light_l without light_r sets neither lamp";
    EXPECT_EQ(a.camera.proj_png, "p.png");

    const Applied kept = apply_text(camera_text("frame = 77\n"), true);
    EXPECT_EQ(kept.frame, 2128) << "--frame given: the file's frame is not taken";
    // light_r counts from 5 and light_l from 1, so a first element of 5 proves that the right lamp
    // did not get the left one's matrix.
    const Applied lamps = apply_text(camera_text("light_l = " + numbers(16) + "\nlight_r = " + numbers(16, 5) + "\n"));
    EXPECT_TRUE(lamps.camera.lamps_given);
    EXPECT_EQ(lamps.camera.lamp_right.m[0], 5.0f);
}

TEST(CameraFile, TheShellsCameraFileLandsInTheApplicationObject) {
    // load_camera writes into the global G, which other tests in this binary share, so both values
    // are saved here and put back at the end. The checks between are EXPECTs: a failing ASSERT
    // would return early and skip the restore.
    const CameraValues camera = G.camera;
    const double frame = G.picture_frame;
    test::TempDir dir;
    EXPECT_FALSE(load_camera(dir.file("missing.txt"))) << "a file that cannot be opened reads as empty";
    test::write_text(dir.file("cam.txt"), camera_text("frame = 300\n"));
    EXPECT_TRUE(load_camera(dir.file("cam.txt")));
    EXPECT_TRUE(G.camera.read);
    EXPECT_EQ(G.camera.eye.x, 7.0f);
    // The expected frame depends on G's own flag: with a frame already given, the file's 300 must
    // leave the old one in place.
    EXPECT_EQ(G.picture_frame, G.picture_frame_given ? frame : 300);
    G.camera = camera;
    G.picture_frame = frame;
}

TEST(CameraFile, TheProgramTakesItsCameraInsteadOfPlacingTheEyeAboveTheRoad) {
    test::FakeGame game;
    test::write_game_folder(game);
    test::TempDir dir;
    test::write_text(dir.file("good.txt"), camera_text("car = " + numbers(16) + "\n"));
    test::write_text(dir.file("bad.txt"), camera_text("", 15));
    struct Case {
        const char* file;
        bool read;
    };
    // An unreadable camera file does not end the run: both cases exit with 0, and the bad one logs
    // the refusal and then falls back to the placed eye. Checking both log lines against `read`
    // also proves that the good file causes neither.
    for (const Case c : {Case{"good.txt", true}, Case{"bad.txt", false}}) {
        SCOPED_TRACE(c.file);
        const test::RaceRun r = test::run_vorlyn({"--data", game.root(), "--course", "C1", "--camera", dir.file(c.file),
                                                  "--shot", dir.file("shot.png")},
                                                 {}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        const bool refused = r.err.find("could not read camera file " + dir.file(c.file)) != std::string::npos;
        const bool placed = r.err.find("(above the road of A_TOKYO_DAY_NML; --eye to choose)") != std::string::npos;
        EXPECT_EQ(refused, !c.read) << r.err;
        EXPECT_EQ(placed, !c.read) << "a camera file read fixes the eye: " << r.err;
    }
}

}  // namespace
}  // namespace vl
