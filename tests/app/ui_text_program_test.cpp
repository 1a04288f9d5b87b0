// The real program's texts in Chinese and Japanese (bin/vorlyn beside this test binary, offscreen, the stage
// drawn one pixel a unit): the program's own tables are found beside it and shown in the launcher and the
// settings panel, the translation folder is read once for the language set at start-up, the
// language's missing pack is named, the pause menu's translated ideographs come from the CJK TrueType font
// and leave no box where it is missing, and a Japanese text is drawn glyph by glyph from the game folder's
// bitmap fonts. Texts are found by comparing shots, not by where the menu puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/font_kit.h"
#include "fixtures/picture_file.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

using vl::test::has;

struct Shot : test::PictureFile {
    int status = -1;
    std::string err;
    int sum(int x, int y) const { return at(x, y, 0) + at(x, y, 1) + at(x, y, 2); }
};

// A box of pixels, inclusive.
struct Box {
    int x0, y0, x1, y1;
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

class UiTextProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        game = new test::FakeGame;
        test::write_folder_fonts(*game);
    }
    static void TearDownTestSuite() {
        delete game;
        game = nullptr;
    }

    // The pause menu, opened with Escape, at 1360 x 768; shots to compare share a home folder, whose path
    // the menu shows.
    static Shot shoot(const std::string& lang, const std::vector<std::string>& env, const test::TempDir& home) {
        test::TempDir out;
        test::ProgramRun run;
        run.program = test::bin_program("vorlyn");
        run.args = {"--no-launcher", "--data", game->root(), "--window-size", "1360x768", "--render-res", "1360x768", "--lang", lang};
        run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS="};
        run.env_set = {"HOME=" + home.path(),        "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                       test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1",         "VL_PACE_HZ=60",
                       "VL_QUIT_AFTER_PICTURES=10",   "VL_KEY_SCRIPT=2:Escape",
                       "VL_WINDOW_SHOT=8:" + out.file("pause.png")};
        run.env_set.insert(run.env_set.end(), env.begin(), env.end());
        const test::ProgramOutcome o = test::run_program(run);
        Shot s;
        if (!o.started) ADD_FAILURE() << "build the vorlyn target";
        if (o.timed_out) ADD_FAILURE() << "the program did not end";
        s.status = o.status;
        s.err = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
        static_cast<test::PictureFile&>(s) = test::read_picture(out.file("pause.png"));
        return s;
    }

    // The boxes of the 8-connected groups of pixels where the two shots differ clearly.
    static std::vector<Box> differences(const Shot& a, const Shot& b) {
        const int w = a.w, h = a.h;
        std::vector<char> mark(size_t(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(a.at(x, y, c) - b.at(x, y, c)) > 48) mark[size_t(y) * w + x] = 1;
        return groups(w, h, mark);
    }

    // The boxes of the 8-connected groups of the marked pixels (1) of a w x h picture.
    static std::vector<Box> groups(int w, int h, std::vector<char>& mark) {
        std::vector<Box> out;
        std::vector<std::pair<int, int>> stack;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (mark[size_t(y) * w + x] != 1) continue;
                Box box{x, y, x, y};
                mark[size_t(y) * w + x] = 2;
                stack.assign(1, {x, y});
                while (!stack.empty()) {
                    const auto [px, py] = stack.back();
                    stack.pop_back();
                    box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = px + dx, ny = py + dy;
                            if (nx < 0 || ny < 0 || nx >= w || ny >= h || mark[size_t(ny) * w + nx] != 1) continue;
                            mark[size_t(ny) * w + nx] = 2;
                            stack.push_back({nx, ny});
                        }
                }
                out.push_back(box);
            }
        return out;
    }

    // The square font's glyphs in a box of a shot: groups of white pixels, square, filled, 10 pixels a side
    // or more (the edges are smoothed).
    static std::vector<Box> glyph_squares(const Shot& s, const Box& in) {
        std::vector<char> mark(size_t(s.w) * s.h, 0);
        for (int y = in.y0; y <= in.y1; ++y)
            for (int x = in.x0; x <= in.x1; ++x)
                if (s.sum(x, y) > 3 * 200) mark[size_t(y) * s.w + x] = 1;
        std::vector<Box> out;
        for (const Box& b : groups(s.w, s.h, mark)) {
            int white = 0;
            for (int y = b.y0 + 1; y < b.y1; ++y)
                for (int x = b.x0 + 1; x < b.x1; ++x) white += s.sum(x, y) > 3 * 200;
            if (b.w() >= 10 && std::abs(b.w() - b.h()) <= 2 && white >= (b.w() - 2) * (b.h() - 2) * 9 / 10)
                out.push_back(b);
        }
        return out;
    }

    static test::FakeGame* game;
};

test::FakeGame* UiTextProgram::game = nullptr;

// The translated items' ideographs ("继续游戏", "设置") are in no game font: with the CJK font each is its
// square glyph, drawn in the text's white; from a font without them each leaves an empty gap, never a box.
TEST_F(UiTextProgram, ChineseIdeographsComeFromTheGlyphSourceAndLeaveNoBoxWithoutIt) {
    test::TempDir lang, dir;
    test::write_lang_file(lang.path(), "port.json",
                          {{"port:Resume", "Resume", "继续游戏"}, {"port:Settings", "Settings", "设置"}});
    const std::string ttf = dir.file("cjk.ttf");
    const test::Bytes font = test::make_square_ttf({0x7EE7, 0x7EED, 0x6E38, 0x620F, 0x8BBE, 0x7F6E});
    test::write_text(ttf, std::string(font.begin(), font.end()));

    test::TempDir home;
    const Shot with = shoot("zh_CN", {"VL_LANG_DIR=" + lang.path(), "VL_CJK_FONT_FILE=" + ttf}, home);
    ASSERT_EQ(with.status, 0) << with.err;
    const std::string& err = with.err;
    EXPECT_TRUE(has(err, "vorlyn: language zh-CN\n")) << err;
    const std::string read = "lang: zh-CN: 2 translations from 1 files in " + lang.path() + "/zh-CN\n";
    EXPECT_TRUE(has(err, read)) << err;
    EXPECT_EQ(err.find("lang: zh-CN:"), err.rfind("lang: zh-CN:")) << "the folder is read once:\n" << err;
    EXPECT_TRUE(has(err, "lang: no zh-CN pack installed: our translated texts")) << err;
    EXPECT_FALSE(has(err, "ui: font")) << "the game folder's fonts load:\n" << err;

    // Without: a CJK font that lacks the six (a missing file would fall through to the system's CJK font).
    const std::string lacking = dir.file("lacking.ttf");
    const test::Bytes other = test::make_square_ttf({0x4E00});
    test::write_text(lacking, std::string(other.begin(), other.end()));
    const Shot without = shoot("zh_CN", {"VL_LANG_DIR=" + lang.path(), "VL_CJK_FONT_FILE=" + lacking}, home);
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_EQ(with.w, 1360) << err;
    ASSERT_EQ(without.w, 1360) << without.err;

    const std::vector<Box> glyphs = differences(with, without);
    EXPECT_GE(glyphs.size(), 6u) << "at least the items' six ideographs";
    for (const Box& b : glyphs) {
        // The white part of the change (text may carry a shadow): the font's glyph, a solid square 0.7 em a
        // side, at least 10 pixels for the smallest text.
        Box sq{b.x1, b.y1, b.x0, b.y0};
        int lit_without = 0;
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) {
                if (with.sum(x, y) > 3 * 200) sq = {std::min(sq.x0, x), std::min(sq.y0, y), std::max(sq.x1, x), std::max(sq.y1, y)};
                if (without.sum(x, y) > 3 * 200) ++lit_without;
            }
        const std::string at = std::to_string(b.x0) + "," + std::to_string(b.y0) + " " + std::to_string(sq.w()) +
                               "x" + std::to_string(sq.h());
        EXPECT_EQ(lit_without, 0) << at << ": no box stands in for the missing glyph";
        ASSERT_GE(sq.w(), 10) << at;
        EXPECT_LE(std::abs(sq.w() - sq.h()), 2) << at;
        int white = 0;
        for (int y = sq.y0 + 1; y < sq.y1; ++y)  // edges are smoothed
            for (int x = sq.x0 + 1; x < sq.x1; ++x)
                if (with.sum(x, y) > 3 * 200) ++white;
        EXPECT_GE(white, (sq.w() - 2) * (sq.h() - 2) * 9 / 10) << at << ": the square is filled, not a frame";
    }
}

// The program's own tables as the build puts them beside the program: a copy of the program's folder reads
// them there, every member, and a run in Chinese shows them where a player looks first: the launcher's Start
// and Quit buttons and the settings panel's title are two ideographs each ("开始", "退出", "设置"), drawn from
// a font that has only those six.
TEST_F(UiTextProgram, TablesBesideACopiedProgramShowInTheLauncherAndTheSettingsPanel) {
    namespace fs = std::filesystem;
    test::TempDir copy, home, out;
    const fs::path bin = fs::path(test::bin_program("vorlyn")).parent_path();
    std::error_code ec;
    fs::create_hard_link(bin / "vorlyn", copy.file("vorlyn"), ec);
    if (ec) fs::copy_file(bin / "vorlyn", copy.file("vorlyn"), ec);  // another file system
    ASSERT_FALSE(ec) << ec.message();
    fs::copy(bin / "lang", copy.file("lang"), fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << (bin / "lang") << ": build the vorlyn target: " << ec.message();
    size_t members = 0, files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(copy.file("lang/zh-CN"))) {
        if (e.path().extension() != ".json") continue;
        ++files;
        const std::string text = test::read_text(e.path().string()).value_or("");
        for (size_t at = text.find("\"port:"); at != std::string::npos; at = text.find("\"port:", at + 1)) ++members;
    }
    ASSERT_GT(members, 0u);

    const std::string font = out.file("cjk.ttf");
    const test::Bytes ttf = test::make_square_ttf({0x5F00, 0x59CB, 0x9000, 0x51FA, 0x8BBE, 0x7F6E});
    test::write_text(font, std::string(ttf.begin(), ttf.end()));
    test::ProgramRun run;
    run.program = copy.file("vorlyn");
    run.args = {"--launcher", "--data", game->root(), "--window-size", "1360x768", "--render-res", "1360x768",
                "--lang", "zh-CN"};
    run.env_drop = {"HOME=", "VL_", "ORVT_ROOT=", "VORLYN_CONFIG=", "ASAN_OPTIONS=", "DISPLAY="};
    // Enter starts from the launcher; at the title Escape opens the pause menu, its second row the settings.
    run.env_set = {"HOME=" + home.path(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                   test::kProgramSanitizerOptions, "VL_QUIET_WINDOW=1", "VL_PACE_HZ=60", "VL_HEARTBEAT=off",
                   "VL_MENU_CAR=0", "VL_CJK_FONT_FILE=" + font, "VL_QUIT_AFTER_PICTURES=60",
                   "VL_KEY_SCRIPT=8:Enter,attract+2:Escape,attract+6:Down,attract+8:Enter",
                   "VL_WINDOW_SHOT=6:" + out.file("launcher.png") + ",attract+16:" + out.file("settings.png")};
    const test::ProgramOutcome o = test::run_program(run);
    ASSERT_TRUE(o.started) << run.program;
    ASSERT_FALSE(o.timed_out) << o.err;
    const std::string log = o.err + test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
    ASSERT_EQ(o.status, 0) << log;
    EXPECT_TRUE(has(log, "lang: zh-CN: " + std::to_string(members) + " translations from " + std::to_string(files) +
                             " files in " + copy.file("lang/zh-CN") + "\n"))
        << log;
    EXPECT_TRUE(has(log, "settings: open (DISPLAY)\n")) << log;

    Shot launcher, settings;
    static_cast<test::PictureFile&>(launcher) = test::read_picture(out.file("launcher.png"));
    static_cast<test::PictureFile&>(settings) = test::read_picture(out.file("settings.png"));
    ASSERT_EQ(launcher.w, 1360) << log;
    ASSERT_EQ(settings.w, 1360) << log;
    const struct {
        const char* what;
        const Shot& shot;
        Box box;
    } places[] = {{"the launcher's Start", launcher, {1060, 640, 1279, 691}},
                  {"the launcher's Quit", launcher, {894, 640, 1043, 691}},
                  {"the settings panel's title", settings, {20, 10, 300, 75}}};
    for (const auto& p : places)
        EXPECT_EQ(glyph_squares(p.shot, p.box).size(), 2u) << p.what;
}

// The code points' low 16 bits read off the font kit's glyph pictures in the band, drawn from a font of
// `font_size` pixels at `size`: each picture is a block of 4 x 4 cells of 3/16 of the font size, a cell
// holed where its bit is set (the hole: the cell's texels after its first row and column).
std::vector<uint32_t> read_kit_glyphs(const Shot& s, int y0, int y1, int font_size, int size) {
    const float k = static_cast<float>(size) / static_cast<float>(font_size);
    const int dot = font_size * 3 / 16, pic = static_cast<int>(static_cast<float>(font_size * 3 / 4) * k);
    auto ink = [&](int x, int y) { return s.sum(x, y) > 3 * 110; };
    auto column_inked = [&](int x) {
        for (int y = y0; y <= y1; ++y)
            if (ink(x, y)) return true;
        return false;
    };
    auto hole_at = [&](int cell) { return static_cast<int>(static_cast<float>(cell * dot + 2) * k); };
    std::vector<uint32_t> out;
    for (int x = 0; x + pic <= s.w;) {
        if (!column_inked(x)) {
            ++x;
            continue;
        }
        uint32_t code = 0;
        for (int by = 0; by < 4; ++by)
            for (int bx = 0; bx < 4; ++bx)
                if (!ink(x + hole_at(bx), y0 + hole_at(by))) code |= 1u << (by * 4 + bx);
        out.push_back(code);
        x += pic;
    }
    return out;
}

// A Japanese text in a Japanese run: the settings file's name, which the menu shows as it is, is drawn with
// every glyph its own picture from the game's font.
TEST_F(UiTextProgram, JapaneseTextIsDrawnFromTheGameFontsGlyphs) {
    // Beside the menu's other texts the path must fit its line: a short folder keeps it whole.
    const std::string jp = test::FontKitLayout::kJapanese;
    const std::string named = "/tmp/" + jp + std::to_string(getpid()) + ".ini";
    const std::string plain = "/tmp/vl-plain-" + std::to_string(getpid()) + ".ini";
    test::write_text(named, "");
    test::write_text(plain, "");
    test::TempDir home;
    const Shot shot = shoot("ja", {"VORLYN_CONFIG=" + named}, home);
    const Shot base = shoot("ja", {"VORLYN_CONFIG=" + plain}, home);
    std::remove(named.c_str());
    std::remove(plain.c_str());
    ASSERT_EQ(shot.status, 0) << shot.err;
    ASSERT_EQ(base.status, 0) << base.err;
    EXPECT_TRUE(has(shot.err, "vorlyn: language ja\n")) << shot.err;
    ASSERT_EQ(shot.w, 1360) << shot.err;

    // The path's line: the rows where the two shots differ.
    const std::vector<Box> d = differences(shot, base);
    ASSERT_FALSE(d.empty());
    int y0 = d[0].y0, y1 = d[0].y1;
    for (const Box& b : d) y0 = std::min(y0, b.y0), y1 = std::max(y1, b.y1);
    EXPECT_LE(y1 - y0, 16) << "one line of 16 pixel text";
    const std::vector<uint32_t> got = read_kit_glyphs(shot, y0, y1, 20, 16);  // 16 pixel text: FONT_20X20
    std::vector<uint32_t> want;
    for (uint32_t c : test::font_kit_codes())
        if (c > 0x7E) want.push_back(c & 0xFFFF);
    EXPECT_NE(std::search(got.begin(), got.end(), want.begin(), want.end()), got.end())
        << "the eight glyphs in order, none missing or boxed: " << ::testing::PrintToString(got);
}

}  // namespace
}  // namespace vl
