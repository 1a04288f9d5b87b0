// The race session's share of the wheel and screen effects: tyre marks, sparks and tyre smoke of slots 0..3,
// the kicked-up leaves stepped with the falling leaves, the ZOZIV flash and the lens flare.
#pragma once

#include "base/vec.h"
#include "drive/replay_camera.h"

namespace vl {

class ReplayPlayer;
class Course;

// Tyre marks, then sparks, of every slot 0..3 with a track, for picture frame f.
void draw_marks_and_sparks(ReplayPlayer& rp, int f, const DMat4& vp, const ReplayCamera& c);
// Tyre smoke of every slot 0..3 with a track.
void draw_tire_smoke(ReplayPlayer& rp, const Course& course, int f, const DMat4& vp, const ReplayCamera& c);
// The ZOZIV flash and the lens flare; `proj` is the picture's projection.
void draw_screen_fx(ReplayPlayer& rp, const Course& course, int f, const DMat4& vp, const DMat4& proj,
                    const ReplayCamera& c);
// The kicked-up leaves loaded for the replay's stage (when switched on); false when they are off.
bool load_tire_leaves(ReplayPlayer& rp);
// One logic frame n of the kicked-up leaves, with the cars that have a car frame at n.
void step_tire_leaves(ReplayPlayer& rp, int n, const Vec3& eye, int section, bool night);

}  // namespace vl
