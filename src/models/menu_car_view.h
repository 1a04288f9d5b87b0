// The developer menu-car view (--menu-car): menu cars rendered into a target of their own. Only the type so
// far: nothing makes one until car loading exists, so the frame loop's menu-car branch never runs.
#pragma once

namespace vl {

class MenuCarView {
public:
    int motion_frame = 0;  // the current frame of the motion
};

}  // namespace vl
