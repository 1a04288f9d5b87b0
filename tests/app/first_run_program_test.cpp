// What a new user meets in the real program (bin/vorlyn beside this test binary) under the offscreen video
// driver: a window planned from SDL's display, the program's own layers in the picture, a pad that can leave
// the pause menu, and installed packs laid over the game files.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "config/render_res.h"
#include "fixtures/fake_game.h"
#include "fixtures/movie_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"


namespace vl {
namespace {

struct Outcome {
    int status = -1;  // exit status; -1 when it did not end normally
    std::string err;  // standard error followed by the log file
};

// Starts the program with a window (offscreen) in a fresh home folder, with only the given VL_* settings,
// and waits (at most two minutes).
Outcome vorlyn(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    test::TempDir home;
    test::ProgramRun run;
    run.program = test::bin_program("vorlyn");
    run.args = args;
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
    run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions};
    run.env_set.insert(run.env_set.end(), env.begin(), env.end());
    const test::ProgramOutcome o = test::run_program(run);
    Outcome r;
    if (!o.started) ADD_FAILURE() << run.program << " could not be started: build the vorlyn target";
    if (o.timed_out) ADD_FAILURE() << "the program did not end";
    if (!o.started || o.timed_out) return r;
    r.status = o.status;
    r.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    return r;
}

using vl::test::has;

// What SDL itself says about display 0 under the offscreen driver.
struct SdlDisplay {
    int usable_w = 0, usable_h = 0, hz = -1;
};
SdlDisplay sdl_display() {
    test::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    SdlDisplay d;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ADD_FAILURE() << "SDL's offscreen video: " << SDL_GetError();
        return d;
    }
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(0, &r) == 0) d.usable_w = r.w, d.usable_h = r.h;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) d.hz = mode.refresh_rate;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return d;
}

TEST(FirstRun, TheWindowIsPlannedFromSdlsDisplay) {
    const SdlDisplay sdl = sdl_display();
    ASSERT_GT(sdl.usable_w, 0);
    test::FakeGame game;
    test::TempDir dir;
    const std::string points = dir.file("points.ini");
    test::write_text(points, "[window]\nsize = 800x450\n");  // the older key, in points
    struct Case {
        const char* what;
        std::vector<std::string> config;
    };
    const Case cases[] = {{"the automatic size", {}}, {"a size in points", {"--config", points}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--no-launcher", "--data", game.root(), "--quit-after", "0.5"};
        args.insert(args.end(), c.config.begin(), c.config.end());
        const Outcome r = vorlyn(args, {"VL_QUIET_WINDOW=1"});
        ASSERT_EQ(r.status, 0) << r.err;

        std::smatch plan;
        ASSERT_TRUE(std::regex_search(
            r.err, plan,
            std::regex(R"(vorlyn: window (\d+)x(\d+) pixels \(screen usable (\d+)x(\d+) pixels, ([\d.]+) pixels a )"
                       R"(window unit\)[^\n]*, display (\d+) Hz)")))
            << r.err;
        const int w = std::stoi(plan[1]), h = std::stoi(plan[2]);
        EXPECT_EQ(std::stoi(plan[3]), sdl.usable_w);
        EXPECT_EQ(std::stoi(plan[4]), sdl.usable_h);
        EXPECT_EQ(std::stoi(plan[6]), sdl.hz) << "the display rate planned is SDL's";
        const double scale = std::stod(plan[5]);
        if (c.config.empty()) {
            const WinSize want = auto_window_size(sdl.usable_w, sdl.usable_h);
            EXPECT_EQ(w, want.width);
            EXPECT_EQ(h, want.height);
        } else {
            const int pw = static_cast<int>(std::lround(800 * scale)), ph = static_cast<int>(std::lround(450 * scale));
            EXPECT_TRUE(has(r.err, "vorlyn: [window] size = 800x450 (points) is resolution = " + std::to_string(pw) +
                                       "x" + std::to_string(ph) + " (pixels"))
                << r.err;
            EXPECT_EQ(w, pw);
            EXPECT_EQ(h, ph);
        }

        // The window that opened is the one planned.
        std::smatch first;
        ASSERT_TRUE(std::regex_search(r.err, first, std::regex(R"(vorlyn: picture 1: framebuffer (\d+)x(\d+))")))
            << r.err;
        EXPECT_EQ(std::stoi(first[1]), w);
        EXPECT_EQ(std::stoi(first[2]), h);
    }
}

// Pixels of an RGBA picture file inside the stage rectangle (stage units) that are not black.
int lit_pixels(const std::string& path, float x0, float y0, float x1, float y1) {
    const test::PictureFile pic = test::read_picture(path);
    if (pic.empty()) {
        ADD_FAILURE() << "cannot read " << path;
        return -1;
    }
    const int w = pic.w, h = pic.h;
    int lit = 0;
    for (int y = static_cast<int>(y0 * h / 768); y < static_cast<int>(y1 * h / 768); ++y)
        for (int x = static_cast<int>(x0 * w / 1360); x < static_cast<int>(x1 * w / 1360); ++x)
            if (pic.at(x, y, 0) || pic.at(x, y, 1) || pic.at(x, y, 2)) ++lit;
    return lit;
}

TEST(FirstRun, ThePerformanceOverlayIsInThePictureAndTheProfilerCountsPictures) {
    // The menus have no screens yet: the picture is black but for what the program draws itself. F3 twice
    // gives the detailed overlay, whose frame-time graph is drawn without any font.
    test::FakeGame game;
    test::TempDir dir;
    const std::string png = dir.file("picture6.png");
    const Outcome r = vorlyn({"--no-launcher", "--data", game.root()},
                             {"VL_QUIET_WINDOW=1", "VL_PACE_HZ=60", "VL_QUIT_AFTER_PICTURES=12", "VL_PROFILE=1",
                              "VL_KEY_SCRIPT=2:F3,4:F3",
                              "VL_WINDOW_SHOT=6:" + png + ",attract+2:" + dir.file("attract.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "vorlyn: performance overlay detailed (F3)")) << r.err;
    EXPECT_TRUE(has(r.err, "vorlyn: picture 6: window shot: render ")) << r.err;
    EXPECT_GT(lit_pixels(png, 10, 10, 450, 335), 1000) << "the overlay's box at the top left";
    EXPECT_EQ(lit_pixels(png, 700, 400, 1360, 768), 0) << "nothing else is drawn";
    // The screen shot, two pictures after the title screen was entered.
    std::smatch entered;
    ASSERT_TRUE(std::regex_search(r.err, entered, std::regex(R"(vorlyn: picture (\d+): screen attract)"))) << r.err;
    const std::string want = "picture " + std::to_string(std::stoi(entered[1]) + 2) + "\nscreen attract\nsize ";
    EXPECT_EQ(test::read_text(dir.file("attract.txt")).value_or("").rfind(want, 0), 0u) << want;

    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(profile: (\d+) pictures)"))) << r.err;
    EXPECT_GE(std::stoi(m[1]), 6);
}

TEST(FirstRun, ThePadLeavesThePauseMenu) {
    // Escape opens the menu at picture 2 and B leaves it at 5; Escape opens it at 7 and the pad's menu
    // button closes it at 9. (On the title screen the menu button itself opens the settings instead.)
    test::FakeGame game;
    const Outcome r = vorlyn({"--no-launcher", "--data", game.root()}, {"VL_QUIET_WINDOW=1", "VL_PACE_HZ=60", "VL_QUIT_AFTER_PICTURES=11",
                                                       "VL_KEY_SCRIPT=2:Escape,5:PadB,7:Escape,9:PadStart"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "(5 pictures paused, 5 frames not run)")) << r.err;
}

// A pack folder holding the pack "test-en" (language en) with its own copy of the title movie.
struct EnglishPack {
    explicit EnglishPack(const test::FakeGame& game) {
        game.write("data_jp/flash/title.LMD", "not a movie");  // the game's own copy is unreadable
        test::MovieKit k;
        k.sprite(1, {{}});
        k.root(1);
        const test::Bytes movie = test::lmd_file(k.bytes());
        test::write_text(folder.file("test-en/data_jp/flash/title.LMD"), std::string(movie.begin(), movie.end()));
        test::write_text(folder.file("test-en/pack.json"),
                         "{\"id\": \"test-en\", \"name\": \"Test English\", \"language\": \"en\", \"files\": "
                         "{\"data_jp/flash/title.LMD\": " +
                             std::to_string(movie.size()) + ", \"data/extra.bin\": 3}}");
    }
    test::TempDir folder;
};

TEST(FirstRun, AnInstalledLanguagePackServesTheGameFiles) {
    test::FakeGame game;
    const EnglishPack pack(game);
    const std::string title = game.path("data_jp/flash/title.LMD");
    struct Case {
        std::vector<std::string> args;
        bool used;
    };
    const Case cases[] = {{{}, true}, {{"--pack", "test-en"}, true}, {{"--pack", "none"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "the default setting" : c.args[1]);
        std::vector<std::string> args{"--no-launcher", "--data", game.root()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The script sweep reads the movie through the game-file overlay and ends the run.
        const Outcome r = vorlyn(args, {"VL_PACKS_DIR=" + pack.folder.path(), "VL_AS_SWEEP=" + title});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(has(r.err, "vorlyn: using the pack test-en (" + pack.folder.file("test-en") + ")"), c.used) << r.err;
        EXPECT_EQ(has(r.err, "sweep: 1 files"), c.used) << r.err;
        EXPECT_EQ(has(r.err, "sweep: " + title + ": not an XMD container"), !c.used) << r.err;
    }

    // The start-up pack check looks at the pack in use: one of its listed files is missing.
    const Outcome check = vorlyn({"--no-launcher", "--data", game.root(), "--check-data"}, {"VL_PACKS_DIR=" + pack.folder.path()});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_TRUE(has(check.err, "vorlyn: Pack test-en (Test English): 1 of its 2 files are missing")) << check.err;
    EXPECT_TRUE(has(check.err, "  missing  data/extra.bin (in the pack)\n")) << check.err;
}

}  // namespace
}  // namespace vl
