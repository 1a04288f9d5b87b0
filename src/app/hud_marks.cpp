#include "app/hud_marks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "base/switches.h"

namespace vl {

namespace {

// The projection of a rival's mark made for the HUD's frame input.
struct KeptMark {
    bool valid = false;
    float x = 0, y = 0, depth = 0;  // 0..1 across and down the stage; depth above 1 behind the camera
    float height = 0;
    int frame = -1;
};
KeptMark g_marks[3];

constexpr float kStageW = 1360, kStageH = 768;
constexpr float kMaxOffset = 200;  // stage units: a larger move is a cut, not interpolation

bool view_log() {
    static const bool on = switch_set("VL_VIEW_LOG");
    return on;
}

// The offset of slot k for the picture: 0, 0 unless the mark's frame is the one the picture interpolates
// from and both points lie on the same side of the camera.
void offset_of(int k, float& dx, float& dy) {
    dx = dy = 0;
    const KeptMark& m = g_marks[k];
    const ReplayPlayer& r = G.replay;
    if (!m.valid || r.source_path.empty() || !r.view_blending) return;
    float view[3];
    if (!r.project_rival_view(k + 1, m.height, view, -1)) return;
    if ((m.depth > 1) != (view[2] > 1)) return;
    const double at = double(r.shown_frame) + double(r.shown_fraction);
    if (at < double(m.frame) - 2 || at > double(m.frame)) return;
    const float x = (view[0] - m.x) * kStageW, y = (view[1] - m.y) * kStageH;
    if (!(std::fabs(x) < kMaxOffset) || !(std::fabs(y) < kMaxOffset)) return;
    dx = x;
    dy = y;
    if (view_log()) {
        float now[3];
        if (!r.project_rival_view(k + 1, m.height, now, 0)) return;
        std::fprintf(stderr,
                     "view mark %d: tick frame %d at %.2f %.2f z %.5f, view %d + %.3f at %.2f %.2f z %.5f, drawn %+.2f "
                     "%+.2f, car %.2f %.2f\n",
                     k, m.frame, double(m.x * kStageW), double(m.y * kStageH), double(m.depth), r.shown_frame,
                     double(r.shown_fraction), double(view[0] * kStageW), double(view[1] * kStageH), double(view[2]),
                     double(dx), double(dy), double(now[0] * kStageW), double(now[1] * kStageH));
    }
}

}  // namespace

void hud_project_marks(HudFrameIn& in, int p) {
    for (int k = 0; k < 3; ++k) {
        HudFrameIn::Mark& mark = in.rival_marks[size_t(k)];
        mark = HudFrameIn::Mark{};
        const float h = G.hud.rival_mark_height(k);
        if (!(h >= 0)) continue;
        float out[3] = {};
        mark.shown = p >= 0 && G.replay.project_rival(p, k + 1, h, out);
        if (mark.shown) {
            mark.x = out[0];
            mark.y = out[1];
            mark.depth = out[2];
        }
        g_marks[k] = {mark.shown, mark.x, mark.y, mark.depth, h, p};
    }
}

void hud_mark_offsets() {
    for (int k = 0; k < 3; ++k) {
        float dx = 0, dy = 0;
        offset_of(k, dx, dy);
        G.hud.set_mark_offset(k, dx, dy);
    }
}

}  // namespace vl
