// Where pictures go in the window, where the stage is, and the window-shot hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/present.h"

namespace vl {
namespace {

void expect_rect(const PresentRect& r, float x, float y, float w, float h, bool nearest) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
    EXPECT_EQ(r.nearest, nearest);
}

TEST(Present, PicturesGoWhereTheFilterPutsThem) {
    // A picture of the window's shape fills it under the linear filter; "nearest" places it at scale 1.
    expect_rect(picture_in_window(1920, 1080, 1920, 1080, ScaleFilter::linear), 0, 0, 1920, 1080, false);
    expect_rect(picture_in_window(1920, 1080, 1920, 1080, ScaleFilter::nearest), 0, 0, 1920, 1080, true);
    // Within 1% of the window's aspect the picture still fills it; beyond, it is fitted.
    expect_rect(picture_in_window(1360, 768, 1920, 1080, ScaleFilter::linear), 0, 0, 1920, 1080, false);
    expect_rect(picture_in_window(1000, 1000, 1920, 1080, ScaleFilter::linear), 420, 0, 1080, 1080, false);
    // Integer steps: 1360x768 in 2880x1800 at scale 2; in 1280x720 the scale stays 0.9375, linear.
    expect_rect(picture_in_window(1360, 768, 2880, 1800, ScaleFilter::integer), 80, 132, 2720, 1536, true);
    expect_rect(picture_in_window(1360, 768, 1280, 720, ScaleFilter::integer), 2, 0, 1275, 720, false);
    // A picture of no size is not drawn.
    const PresentRect none = picture_in_window(0, 0, 800, 600, ScaleFilter::linear);
    EXPECT_EQ(none.width, 0);
}

TEST(Present, TheStageIsLetterboxedInsideWidePicturesAndMapsWindowPoints) {
    EXPECT_TRUE(is_stage_aspect(1362, 768));
    EXPECT_FALSE(is_stage_aspect(1366, 768));
    EXPECT_FALSE(is_stage_aspect(0, 0));

    const PresentRect pic = picture_in_window(2560, 1080, 2560, 1080, ScaleFilter::linear);
    const PresentRect stage = stage_in_window(pic, 2560, 1080);
    expect_rect(stage, 323.75f, 0, 1912.5f, 1080, false);
    set_picture_rect(stage);
    float sx = 0, sy = 0;
    EXPECT_FALSE(window_to_stage(0, 540, sx, sy));  // the left margin
    EXPECT_LT(sx, 0);
    EXPECT_TRUE(window_to_stage(1280, 540, sx, sy));
    EXPECT_FLOAT_EQ(sx, 680);
    EXPECT_FLOAT_EQ(sy, 384);
    EXPECT_FALSE(window_to_stage(323.75f + 1912.5f, 10, sx, sy));  // the stage's right edge is outside
    EXPECT_FLOAT_EQ(sx, 1360);

    // A 16:9 picture is the stage; in a window with bars the stage follows the picture's rectangle.
    const PresentRect boxed = picture_in_window(1360, 768, 2880, 1800, ScaleFilter::integer);
    expect_rect(stage_in_window(boxed, 1360, 768), 80, 132, 2720, 1536, true);
    set_picture_rect(stage_in_window(boxed, 1360, 768));
    EXPECT_TRUE(window_to_stage(80, 132, sx, sy));
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);

    set_picture_rect({});
    EXPECT_FALSE(window_to_stage(10, 10, sx, sy));
    EXPECT_EQ(sx, -1);
    EXPECT_EQ(sy, -1);
}

TEST(WindowShots, EntriesParseIntoScreenAndPictureShots) {
    const std::vector<WindowShot> s =
        parse_window_shots("title+30:/tmp/a.png,120:/tmp/b.png,flow#2+5:/x/c:d.png,x#0+1:e,menu:y,:z,bad,9:");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_FALSE(s[0].by_picture);
    EXPECT_EQ(s[0].screen, "title");
    EXPECT_EQ(s[0].occurrence, 1);
    EXPECT_EQ(s[0].delay, 30);
    EXPECT_EQ(s[0].path, "/tmp/a.png");
    EXPECT_TRUE(s[1].by_picture);
    EXPECT_EQ(s[1].picture, 120);
    EXPECT_EQ(s[2].screen, "flow");
    EXPECT_EQ(s[2].occurrence, 2);
    EXPECT_EQ(s[2].path, "/x/c:d.png");  // split at the first ':'
    EXPECT_EQ(s[3].occurrence, 1);       // #0 counts as the first entry
}

TEST(WindowShots, ScreenShotsWaitForTheirEntryAndDropWhenTheScreenWasLeft) {
    std::vector<WindowShot> shots = parse_window_shots("title+30:/a.png,flow#2+0:/b.png,menu+5:/c.png,120:/d.png");
    std::vector<std::string> taken;
    auto take = [&](const WindowShot& s) { taken.push_back(s.path); };
    ScreenEntries entries{{"title", {10}}};
    serve_screen_shots(shots, entries, "title", 39, take);
    EXPECT_TRUE(taken.empty());
    serve_screen_shots(shots, entries, "title", 40, take);
    serve_screen_shots(shots, entries, "title", 41, take);
    EXPECT_EQ(taken, std::vector<std::string>{"/a.png"});

    // "flow" entered once: its second entry has not come yet, so the shot waits.
    entries["flow"] = {50};
    serve_screen_shots(shots, entries, "flow", 60, take);
    EXPECT_EQ(taken.size(), 1u);
    entries["flow"].push_back(70);
    serve_screen_shots(shots, entries, "flow", 70, take);
    EXPECT_EQ(taken.back(), "/b.png");

    // "menu" was entered and left before its delay passed: dropped, once, with the log line.
    entries["menu"] = {80};
    testing::internal::CaptureStderr();
    serve_screen_shots(shots, entries, "title", 90, take);
    serve_screen_shots(shots, entries, "menu", 95, take);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "vorlyn: VL_WINDOW_SHOT /c.png: left menu first\n");
    EXPECT_EQ(taken.size(), 2u);

    serve_picture_shots(shots, 119, take);
    serve_picture_shots(shots, 120, take);
    serve_picture_shots(shots, 120, take);
    EXPECT_EQ(taken.back(), "/d.png");
    EXPECT_EQ(taken.size(), 3u);
}

TEST(WindowShots, PictureShotLineCarriesTheWindowsState) {
    ShotReport r;
    r.picture = 120;
    r.render_w = 1920;
    r.render_h = 1080;
    r.render_name = "window";
    r.msaa = 4;
    r.fb_w = r.window_w = 1920;
    r.fb_h = r.window_h = 1080;
    r.picture_rect = {0, 0, 1920, 1080, false};
    r.stage_rect = {0, 0, 1920, 1080, false};
    r.display_hz = 60;
    r.link_hz = 60;
    const std::string line = window_shot_line(r);
    EXPECT_EQ(line.rfind("vorlyn: picture 120: window shot: render 1920x1080 (window, msaa 4), framebuffer "
                         "1920x1080, window 1920x1080 px, 1.000 px/pt",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find("stage at 0.0,0.0 1920.0x1080.0, swap interval 1, display 60 Hz, link 60.0 Hz\n"),
              std::string::npos)
        << line;
}

}  // namespace
}  // namespace vl
