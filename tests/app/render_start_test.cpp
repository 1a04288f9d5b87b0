// The renderer's start: the GPU pools, the blit shader and pipeline, the old render size conversion and
// the texts of the start-up tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/renderer.h"
#include "platform/desktop.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Runs the renderer's start-up steps one by one: the GPU pools and blit pipeline, the window's
// aspect lock, and the parsers that turn option texts into values. The pipeline can be made only
// while the GPU layer is up, so that test sets the layer up first and shuts it down last. The
// aspect lock is state kept between calls, while the parsers run over texts with their expected
// fields. The render size conversion also rewrites the setting it is given, so both its result and
// that setting are checked.
TEST(RendererStart, GpuPoolsAndBlitPipeline) {
    ASSERT_TRUE(renderer_setup_gpu(gfx::Backend::dummy));
    const gfx::Counts sizes = gfx::pool_sizes();
    EXPECT_EQ(sizes.buffers, 16384);
    EXPECT_EQ(sizes.images, 4096);
    EXPECT_EQ(sizes.shaders, 64);
    EXPECT_EQ(sizes.pipelines, 1024);
    EXPECT_EQ(sizes.views, 8192);
    // The sampler pool is expected at the layer's own default, unlike the fixed sizes above.
    EXPECT_EQ(sizes.samplers, gfx::Desc{}.sampler_pool_size);
    PresentPipelines pipes;
    EXPECT_TRUE(make_blit(pipes));
    EXPECT_EQ(gfx::query_shader_state(pipes.blit_shader), gfx::State::valid);
    EXPECT_EQ(gfx::error_count(), 0u) << gfx::last_error();
    EXPECT_EQ(blit_shader_desc(gfx::Backend::none), nullptr);
    EXPECT_EQ(blit_shader_desc(gfx::Backend::gl), blit_shader_desc(gfx::Backend::gl));  // made once
    gfx::shutdown();
}

// A play run's 16:9 lock goes through the desktop service, which also brings the window to the front; other
// runs leave the lock as it was.
TEST(RendererStart, APlayRunLocksTheAspectThroughTheDesktopService) {
    // A 4:3 lock is put in first, so that a lock left alone can be told from one set to 16:9.
    window_lock_aspect(nullptr, 4, 3);
    int w = 0, h = 0;
    lock_play_aspect(false);
    ASSERT_TRUE(window_locked_aspect(w, h));
    // Cross-multiplying compares the ratio and not the stored numbers: 4:3 gives 12 on both sides,
    // and 8:6 would pass too.
    EXPECT_EQ(w * 3, h * 4) << "not a play run";
    lock_play_aspect(true);
    ASSERT_TRUE(window_locked_aspect(w, h));
    EXPECT_EQ(w * 9, h * 16);
}

// Page 0 is shared by "settings", "audio" and the empty text, so the page alone does not say what
// opens; the two flags tell them apart.
TEST(RendererStart, MenuOpenPages) {
    struct Case {
        const char* text;
        bool open, settings;
        int page;
    };
    for (const Case& c : std::vector<Case>{{"", false, false, 0},
                                           {"settings", true, true, 0},
                                           {"keys", true, false, 1},
                                           {"pad", true, false, 2},
                                           {"wheel", true, false, 3},
                                           {"audio", true, false, 0}}) {
        const MenuOpen m = parse_menu_open(c.text);
        EXPECT_EQ(m.open, c.open) << c.text;
        EXPECT_EQ(m.settings, c.settings) << c.text;
        EXPECT_EQ(m.page, c.page) << c.text;
    }
}

// Numbers are taken off the end of the text, and what is left is the motion, colons included. In
// "a:b:3" the 3 is the frame and "a:b" the motion, because b is no number. A single number is the
// frame, and a drop of -1 means none was given. A tail that is no number, as in "name:x" or
// "name:", stays part of the motion with frame 0. Negative frames are kept.
TEST(RendererStart, MenuCarSpecSplitsFromTheRight) {
    struct Case {
        const char* text;
        const char* motion;
        int frame;
        double drop;
    };
    for (const Case& c : std::vector<Case>{{"name:12:0.5", "name", 12, 0.5},
                                           {"name:12", "name", 12, -1},
                                           {"name:x", "name:x", 0, -1},
                                           {"name", "name", 0, -1},
                                           {"name:", "name:", 0, -1},
                                           {"a:b:3", "a:b", 3, -1},
                                           {"turn:-2:.25", "turn", -2, 0.25}}) {
        const MenuCarSpec s = parse_menu_car(c.text);
        EXPECT_EQ(s.motion, c.motion) << c.text;
        EXPECT_EQ(s.frame, c.frame) << c.text;
        EXPECT_DOUBLE_EQ(s.drop, c.drop) << c.text;
    }
}

// Without a second field the steps are 120, but a written 0 is kept as 0 and does not fall back to
// 120.
TEST(RendererStart, MenuCarAuraSteps) {
    MenuCarAura a;
    EXPECT_FALSE(parse_menu_car_aura("", a));
    ASSERT_TRUE(parse_menu_car_aura("3", a));
    EXPECT_EQ(a.value, 3);
    EXPECT_EQ(a.steps, 120);
    ASSERT_TRUE(parse_menu_car_aura("3:0", a));
    EXPECT_EQ(a.steps, 0);
    ASSERT_TRUE(parse_menu_car_aura("3:5", a));
    EXPECT_EQ(a.steps, 5);
    // A negative count is raised to 0. The struct is reused, so this 0 must also replace the 5 of
    // the parse before.
    ASSERT_TRUE(parse_menu_car_aura("2:-4", a));
    EXPECT_EQ(a.steps, 0);
}

TEST(RendererStart, OldRenderSizeBecomesARenderScale) {
    RenderResSetting s;
    ASSERT_TRUE(parse_render_res("1920x1080", s));
    // 1920x1080 is half of the 3840x2160 output each way, hence 50. The setting is changed in
    // place from a fixed size to a percentage, which is why its name reads "50%" afterwards.
    OldRenderRes r = convert_old_render_res(s, "1920x1080", 3840, 2160);
    EXPECT_EQ(r.scale, 50);
    EXPECT_EQ(r.width, 1920);
    EXPECT_EQ(r.height, 1080);
    EXPECT_EQ(r.log, "vorlyn: [window] render_res = 1920x1080 is now render_scale = 50 (1920x1080 of the "
                     "3840x2160 output)\n");
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.percent, 50);
    EXPECT_EQ(render_res_name(s), "50%");

    struct Case {
        const char* text;
        int out_w, out_h, scale;
    };
    for (const Case& c : std::vector<Case>{{"native", 1920, 1080, 75},  // 768 / 1080 = 71%: nearest 75
                                           {"150%", 1920, 1080, 150},
                                           {"window", 2560, 1440, 100},
                                           {"1280x720", 1, 1, 200}}) {  // the output is taken as at least 2x2
        RenderResSetting t;
        ASSERT_TRUE(parse_render_res(c.text, t)) << c.text;
        EXPECT_EQ(convert_old_render_res(t, c.text, c.out_w, c.out_h).scale, c.scale) << c.text;
    }
}

}  // namespace
}  // namespace vl
