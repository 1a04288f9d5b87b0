#include <SDL.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "config/render_res.h"
#include "fixtures/temp_dir.h"
#include "platform/desktop.h"
#include "platform/window.h"

using vl::test::ScopedEnv;
using vl::test::TempDir;

namespace {

// A stand-in for a desktop program: a shell script put first on PATH.
void fake_program(const TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file("bin/" + name);
    vl::test::write_text(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
}

// Polls the chooser until it reports (or about a minute passes: the chooser is a process of its own, which a
// loaded machine can start late).
int poll_until_done(std::string& path) {
    for (int i = 0; i < 6000; ++i) {
        const int r = vl::file_dialog_poll(path);
        if (r != 0) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

TEST(DesktopDeathTest, ScriptedDialogAnswers) {
    // The answer counter is process-wide: each case runs in a process of its own.
    EXPECT_EXIT(
        {
            ScopedEnv s("VL_TEST_DIALOG", "0,1");
            const int a = vl::ask("t", "m", {"A", "B"});
            const int b = vl::ask("t", "m", {"A", "B"});
            const int c = vl::ask("t", "m", {"A", "B"});
            std::exit(a == 0 && b == 1 && c == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "vorlyn: dialog: t: m \\[A / B\\]\nvorlyn: dialog: answer 0\n");
    EXPECT_EXIT(
        {
            ScopedEnv s("VL_TEST_DIALOG", "3");
            std::exit(vl::ask("t", "m", {"A", "B"}, "more") == -1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "vorlyn: dialog: t: m \\[A / B\\]\nmore\nvorlyn: dialog: answer -1\n");
}

TEST(Desktop, ScriptedFolderChoice) {
    std::string path;
    {
        ScopedEnv s("VL_TEST_PICK", "/tmp/g");
        ASSERT_TRUE(vl::pick_folder("t", "m", path));
        EXPECT_EQ(path, "/tmp/g");
    }
    ScopedEnv s("VL_TEST_PICK", "cancel");
    EXPECT_FALSE(vl::pick_folder("t", "m", path));
}

TEST(Desktop, FolderChooserProgramAndItsAbsence) {
    TempDir dir;
    ScopedEnv pick("VL_TEST_PICK", std::nullopt);
    ScopedEnv path_env("PATH", dir.file("bin"));
    std::string chosen;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vl::pick_folder("t", "m", chosen));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--data DIR or [game] data"), std::string::npos);

    fake_program(dir, "zenity", "printf '%s\\n' '/games/K4X20JPA07'");
    ASSERT_TRUE(vl::pick_folder("t", "m", chosen));
    EXPECT_EQ(chosen, "/games/K4X20JPA07");

    fake_program(dir, "zenity", "exit 1");  // the person pressed Cancel
    EXPECT_FALSE(vl::pick_folder("t", "m", chosen));
}

TEST(DesktopDeathTest, ScriptedFileChoices) {
    EXPECT_EXIT(
        {
            ScopedEnv s("VL_TEST_OPEN_FILE", "/a.zip|cancel");
            std::string path;
            const bool first = vl::open_file_dialog("Import", "m", "pack", "zip", nullptr);
            const int r1 = vl::file_dialog_poll(path);
            const std::string p1 = path;
            const bool second = vl::open_file_dialog("Import", "m", "pack", "zip", nullptr);
            const int r2 = vl::file_dialog_poll(path);
            const int r3 = vl::file_dialog_poll(path);
            std::exit(first && second && r1 == 1 && p1 == "/a.zip" && r2 == -1 && r3 == -1 ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "file dialog: Import \\(\\*\\.zip\\), VL_TEST_OPEN_FILE /a.zip\n(.|\n)*file dialog: /a.zip\n"
        "(.|\n)*file dialog: cancelled\n");
}

TEST(Desktop, FileChooserRunsWithoutBlocking) {
    TempDir dir;
    ScopedEnv script("VL_TEST_OPEN_FILE", std::nullopt);
    ScopedEnv path_env("PATH", dir.file("bin") + ":/usr/bin:/bin");
    fake_program(dir, "zenity", "sleep 0.2; printf '%s\\n' '/packs/zh.zip'");
    std::string path;
    ASSERT_TRUE(vl::open_file_dialog("Import", "m", "pack", "zip", nullptr));
    EXPECT_FALSE(vl::open_file_dialog("Import", "m", "pack", "zip", nullptr)) << "one chooser at a time";
    EXPECT_EQ(poll_until_done(path), 1);
    EXPECT_EQ(path, "/packs/zh.zip");
    EXPECT_EQ(vl::file_dialog_poll(path), -1) << "a choice is reported once";
}

// Paths come back through 4,096-byte buffers: one of 4,095 bytes is a choice, one of 4,096 counts as none
// (the folder chooser answers false, the file chooser's poll reports it cancelled), from a script or from
// the chooser program alike.
TEST(Desktop, APathTooLongForTheBufferIsNoChoice) {
    enum Kind { scripted_folder, folder_chooser, file_chooser };
    struct Case {
        Kind kind;
        size_t length;
        bool chosen;
    };
    const Case cases[] = {
        {scripted_folder, 4095, true}, {scripted_folder, 4096, false}, {folder_chooser, 4095, true},
        {folder_chooser, 4096, false}, {file_chooser, 4095, true},     {file_chooser, 4096, false},
    };
    TempDir dir;
    ScopedEnv open_script("VL_TEST_OPEN_FILE", std::nullopt);
    ScopedEnv path_env("PATH", dir.file("bin") + ":/usr/bin:/bin");
    for (const Case& c : cases) {
        std::string long_path(c.length, 'p');
        long_path[0] = '/';
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.length << " bytes");
        ScopedEnv pick("VL_TEST_PICK", c.kind == scripted_folder ? std::optional<std::string>(long_path) : std::nullopt);
        fake_program(dir, "zenity", "printf '%s\\n' '" + long_path + "'");
        std::string path = "unchanged";
        if (c.kind != file_chooser) {
            EXPECT_EQ(vl::pick_folder("t", "m", path), c.chosen);
            EXPECT_EQ(path, c.chosen ? long_path : "unchanged");
            continue;
        }
        ASSERT_TRUE(vl::open_file_dialog("Import", "m", "pack", "zip", nullptr));
        testing::internal::CaptureStderr();
        EXPECT_EQ(poll_until_done(path), c.chosen ? 1 : -1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(path, c.chosen ? long_path : "unchanged");
        EXPECT_EQ(log, "vorlyn: file dialog: " + (c.chosen ? long_path : std::string("cancelled")) + "\n");
        EXPECT_EQ(vl::file_dialog_poll(path), -1) << "reported once; no chooser is open after it";
    }
}

TEST(DesktopDeathTest, PanelCancelClosesTheRealChooser) {
    TempDir dir;
    fake_program(dir, "zenity", "exec sleep 30");
    EXPECT_EXIT(
        {
            ScopedEnv s("VL_TEST_OPEN_FILE", "panel-cancel");
            ScopedEnv path_env("PATH", dir.file("bin") + ":/usr/bin:/bin");
            std::string path;
            const bool started = vl::open_file_dialog("Import", "m", "pack", "zip", nullptr);
            std::exit(started && poll_until_done(path) == -1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "file dialog: cancelled");
}

TEST(Desktop, OpenUrlOpensOnlyHttpsAddresses) {
    TempDir dir;
    const std::string marker = dir.file("opened");
    fake_program(dir, "xdg-open", "printf '%s\\n' \"$1\" >> '" + marker + "'");
    ScopedEnv path_env("PATH", dir.file("bin") + ":/usr/bin:/bin");
    ScopedEnv quiet("VL_QUIET_WINDOW", std::nullopt);
    ScopedEnv test("VL_TEST_OPEN_URL", std::nullopt);

    vl::open_url("http://example.invalid/");
    {
        ScopedEnv t("VL_TEST_OPEN_URL", "1");
        vl::open_url("https://example.invalid/test");
    }
    vl::open_url("https://example.invalid/ok");
    std::optional<std::string> opened;
    for (int i = 0; i < 6000 && !opened; ++i) {  // the opener's process writes it; a minute at most
        opened = vl::test::read_text(marker);
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The refused addresses were asked first: had they been passed on, their lines would stand here too.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(vl::test::read_text(marker).value_or("<not opened>"), "https://example.invalid/ok\n");
}

TEST(Desktop, SmallQueries) {
    EXPECT_EQ(vl::window_state(nullptr), "no window");
    int w = 0, h = 0;
    EXPECT_FALSE(vl::window_locked_aspect(w, h));
    vl::window_lock_aspect(nullptr, 16, 9);
    ASSERT_TRUE(vl::window_locked_aspect(w, h));
    EXPECT_EQ(w * 9, h * 16);
    int dummy = 7;
    EXPECT_EQ(vl::window_icon(&dummy), &dummy);
    EXPECT_EQ(vl::display_hz(), 0) << "no screen is known before the video system starts";
}

}  // namespace

namespace {

TEST(Desktop, LocaleIdentifierFromTheEnvironment) {
    struct Case {
        const char *all, *messages, *lang, *want;
    };
    const Case cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", "en_US"},  {"de_DE@euro", nullptr, "en_US", "de_DE"},
        {"", "ja_JP.eucJP", "en_US", "ja_JP"},       {nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, "C", "C"},
    };
    for (const Case& c : cases) {
        ScopedEnv a("LC_ALL", c.all ? std::optional<std::string>(c.all) : std::nullopt);
        ScopedEnv m("LC_MESSAGES", c.messages ? std::optional<std::string>(c.messages) : std::nullopt);
        ScopedEnv l("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
        EXPECT_EQ(vl::locale_identifier(), c.want) << (c.lang ? c.lang : "(unset)");
    }
    // The machine report's buffers cut the texts; no GPU is named before the GPU layer runs.
    ScopedEnv l("LANG", "pt_BR.UTF-8");
    ScopedEnv a("LC_ALL", std::nullopt);
    ScopedEnv m("LC_MESSAGES", std::nullopt);
    char gpu[8] = "x", screens[16] = "x", locale[3] = "";
    vl_machine_linux(gpu, sizeof gpu, screens, sizeof screens, locale, sizeof locale);
    EXPECT_STREQ(gpu, "");
    EXPECT_STREQ(locale, "pt");
}

// The screens of SDL's offscreen video driver: one display, the main one. The video system is started in a
// child, which ends without the leak check of the driver's own allocations.
int describe_offscreen_screens() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 3;
    std::fprintf(stderr, "[%s]\n", vl::screens_description().c_str());
    return 0;
}

TEST(DesktopDeathTest, ScreensDescription) {
    EXPECT_EQ(vl::screens_description(), "") << "nothing is known before the video system starts";
    EXPECT_EXIT(std::_Exit(describe_offscreen_screens()), testing::ExitedWithCode(0),
                "\\[[^;\\[]* [0-9]+x[0-9]+ @1x [0-9]+Hz \\(main\\)\\]");
}

}  // namespace

namespace {

// Standard input from /dev/null and standard error into the test's pipe: no terminal; then a terminal
// (a pseudo-terminal) on standard input. The exit status says which answer was wrong.
int terminal_answers() {
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0) return 3;
    if (vl::started_from_terminal()) return 4;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 5;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(slave, 0) < 0) return 6;
    return vl::started_from_terminal() ? 0 : 7;
}

TEST(DesktopDeathTest, StartedFromATerminal) {
    EXPECT_EXIT(std::_Exit(terminal_answers()), testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// A quiet run hides every window of the program once it exists.
int quiet_window_hides() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 3;
    SDL_Window* a = SDL_CreateWindow("a", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    SDL_Window* b = SDL_CreateWindow("b", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    if (!a || !b || (SDL_GetWindowFlags(a) & SDL_WINDOW_SHOWN) == 0) return 4;
    vl::quiet_window();
    const Uint32 fa = SDL_GetWindowFlags(a), fb = SDL_GetWindowFlags(b);
    return (fa & SDL_WINDOW_HIDDEN) && (fb & SDL_WINDOW_HIDDEN) ? 0 : 5;
}

TEST(DesktopDeathTest, QuietWindowHidesEveryWindow) {
    EXPECT_EXIT(std::_Exit(quiet_window_hides()), testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

using vl::window::Box;
using vl::window::Decoration;

// A 1366x768 screen whose top panel takes 27 points; windows have a 37-point title bar.
constexpr Box kUsable{0, 27, 1366, 741};
constexpr Decoration kTitled{37, 0, 0, 0};

// The usable area is the content of a titled window that fills it: the automatic window size then leaves room
// for the title bar. Without decoration (a display server that reports none) the content is the whole area.
TEST(WindowFrame, TheUsableAreaLeavesRoomForTheTitleBar) {
    const Box content = vl::window::content_of_frame(kUsable, kTitled);
    EXPECT_EQ(content.x, 0);
    EXPECT_EQ(content.y, 64);
    EXPECT_EQ(content.w, 1366);
    EXPECT_EQ(content.h, 704);
    EXPECT_EQ(vl::auto_window_size(int(content.w), int(content.h)), (vl::WinSize{1251, 704}));
    const Box bare = vl::window::content_of_frame(kUsable, Decoration{});
    EXPECT_EQ(vl::auto_window_size(int(bare.w), int(bare.h)), (vl::WinSize{1280, 720}));
    const Decoration borders{30, 2, 3, 4};
    const Box framed = vl::window::content_of_frame(Box{10, 20, 500, 400}, borders);
    EXPECT_EQ(framed.x, 12);
    EXPECT_EQ(framed.y, 50);
    EXPECT_EQ(framed.w, 494);
    EXPECT_EQ(framed.h, 367);
}

// A new content size: the frame (content and title bar) is centred on the old frame, refused when it overruns
// the usable area by more than 0.01 point, else moved inside it (right and top first, then bottom and left).
TEST(WindowFrame, ANewContentSizeKeepsItsFrameInsideTheUsableArea) {
    struct Case {
        const char* what;
        double w, h;
        Box old_frame;
        Decoration d;
        bool fits;
        double x, y;
    };
    const Box middle{200, 100, 900, 500};
    const Case cases[] = {
        {"the 1280x720 size with its title bar is taller than the area", 1280, 720, middle, kTitled, false, 0, 0},
        {"the smaller 16:9 size fills the area", 1251, 704, middle, kTitled, true, 24.5, 27},
        {"0.005 point over still fits", 1251, 704.005, middle, kTitled, true, 24.5, 27 - 0.005},
        {"0.02 point over is refused", 1251, 704.02, middle, kTitled, false, 0, 0},
        {"without decoration the content is the frame", 1366, 741, middle, Decoration{}, true, 0, 27},
        {"centred on the old frame", 400, 263, middle, kTitled, true, 450, 200},
        {"off the right and above the top", 400, 263, Box{1000, 0, 400, 300}, kTitled, true, 966, 27},
        {"off the left and below the bottom", 400, 263, Box{-50, 600, 400, 300}, kTitled, true, 0, 468},
        {"side borders count in the width", 1360, 600, middle, Decoration{37, 4, 4, 4}, false, 0, 0},
    };
    for (const Case& c : cases) {
        Box placed{-1, -1, -1, -1};
        EXPECT_EQ(vl::window::place_frame(c.w, c.h, c.old_frame, c.d, kUsable, placed), c.fits) << c.what;
        if (!c.fits) {
            EXPECT_EQ(placed.w, -1) << c.what << ": nothing placed";
            continue;
        }
        EXPECT_NEAR(placed.x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(placed.y, c.y, 1e-9) << c.what;
        EXPECT_EQ(placed.w, c.w + c.d.left + c.d.right) << c.what;
        EXPECT_EQ(placed.h, c.h + c.d.top + c.d.bottom) << c.what;
    }
}

}  // namespace
