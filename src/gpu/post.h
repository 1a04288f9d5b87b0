// The post-processing chain: after the race scene is drawn into the scene targets (colour, glow and the
// fog-mixed colour) it makes the final race picture: a bloom of the bright parts, a four-way star glare
// with a temporal afterglow, and the final mix; optional screen filters (negative, monochrome, sepia,
// radial blur) on top. Render thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/render_target.h"
#include "platform/gfx.h"

namespace vl {

// One picture's post-processing strengths, p0..p10: p0..p3 the bloom key, p3..p5 the star bright key, p6
// the scene gain, p7 the bloom gain, p8 the star gain, p9 the afterglow gain, p10 the afterglow feedback.
struct PostParams {
    float p[11] = {0.6f, 0.5f, 5.0f, 0.04f, 200.0f, 5.0f, 0.55f, 2.0f, 0.0f, 0.0f, 0.37f};
};

// The values of --night.
constexpr PostParams kNightPost{{1.04f, 0.11f, 40.0f, 0.04f, 200.0f, 40.0f, 0.55f, 1.38f, 0.09f, 0.5f, 0.37f}};

// The fragment blocks of the four star passes, in pass order (direction 0 pass 0 and 1, direction 1 pass
// 0 and 1): per block offset[4], weight1[4], weight2[4], each a vec4.
struct StarPassConsts {
    float offset[4][4][4];
    float weight1[4][4][4];
    float weight2[4][4][4];
};
void star_pass_consts(float dir_x, float dir_y, float half_w, float half_h, StarPassConsts* out);

class Post {
public:
    static constexpr int kTargets = 13;
    RenderTarget targets[kTargets];  // the pass targets; the result is in the last
    RenderTarget filter_target;      // the screen filters' target, made on first use
    float stage_width = 1360;        // the stage's width in the picture's units
    gfx::View overrides[12];         // for passes 7..18; 0: none
    bool every_target = false;       // every target drawn in every picture (a dump of them is asked for)

    // The debug name of target i ("07_bright_bloom" ... "19_final").
    static const char* target_name(int i);

    // (Re)makes the thirteen targets for a w x h picture (the programs on the first call) and clears the
    // afterglow target.
    void init(int w, int h);
    // The chain from the colour, glow and fog-mixed scene pictures; the result is in targets[12].
    // (dir_x, dir_y) is the screen direction of the star glare.
    void run(gfx::View scene, gfx::View glow, gfx::View fog_scene, const PostParams& p, float dir_x, float dir_y);
    // After pass 7..18 its target is overwritten by a copy of `view` (0 removes it); false for other passes.
    bool set_override(int pass, gfx::View view);
    void pass_done(int pass, const RenderTarget& target);
    // A screen filter of the final picture: 1 monochrome, 2 sepia, 5 radial blur (amount: taps, at most
    // 1024), others negative, mixed in by `amount`. Without a pass (amount <= 0, kind not 5) the final
    // picture itself.
    const RenderTarget& filter(int kind, float amount);
    const RenderTarget& nega(float amount);
    // Writes every target as prefix + name + ".png"; false when some target could not be written.
    bool save_targets(const std::string& prefix);

private:
    // Whether a picture with these strengths needs the star chain: for itself, for the afterglow of the
    // pictures after it, or because its targets are asked for.
    bool star_needed(const PostParams& p) const;
    // The bright star, the four star passes, their merge and the afterglow (targets 4..11).
    void run_star(gfx::View scene, gfx::View glow, const PostParams& p, float dir_x, float dir_y);
    void clear_target(int i);
    // Whether the blurs' taps fall on their source's texel centres (read by fetching, not filtering), and
    // whether the scene is the final picture's size (read at the pixel by fetching); both are filtered
    // under a full redraw.
    bool gauss_taps_centred() const;
    bool scene_fits(gfx::View scene) const;
};

}  // namespace vl
