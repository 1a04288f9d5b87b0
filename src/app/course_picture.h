// The course picture tool: with a course named for a developer run (--course) the scene pass draws that
// course stage itself, without a race session: the free or captured camera, the placed car, stage fog,
// street-lamp light, the mini map, the environment map and rear mirror, and the lamp effects. It serves
// picture comparisons and renderer checks through the shot hooks.
#pragma once

namespace vl {

// The course branch of render_scene: the side passes, then the scene pass (begun and ended here).
void course_picture();

}  // namespace vl
