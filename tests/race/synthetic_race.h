// A small race on the synthetic game folder's road for the picture tests: the player drives down the
// road's middle, a rival 30 ahead and 35 to the side; the recorded camera is the chase camera behind the
// player. Frame 60 places two traffic cars, one of the model that is never drawn (144).
#pragma once

#include "drive/replay_camera.h"
#include "fixtures/game_folder.h"
#include "race/replay_player.h"

namespace vl::test {

inline Mat4 on_road(float x, float z) {
    Mat4 m = Mat4::identity();
    m.m[12] = x;
    m.m[14] = z;
    return m;
}

inline void make_race(ReplayPlayer& rp, int frames = 120) {
    using L = GameFolderLayout;
    Replay& r = rp.replay;
    r.stage = L::kStage;
    r.max_frame = uint32_t(frames - 1);
    r.end_records();
    for (int i = 0; i < frames; ++i) {
        const float z = L::kRoadStart + 200 + 12.0f * i;
        for (int t = 0; t < 2; ++t) {
            ReplayFrame& f = r.tracks[t].frames[i];
            f.pose = t == 0 ? on_road(0, z) : on_road(35, z + 30);
            for (Mat4& w : f.wheels) w = Mat4::identity();
            f.has_car = 1;
        }
        r.cameras[i] = chase_camera(r.tracks[0].frames[i].pose);
        r.camera_ok[i] = 1;
    }
    for (ReplayTrack& t : r.tracks) t.finish();
    ReplayTraffic a;
    a.model = a.type = 144;
    a.pose = on_road(-30, L::kRoadStart + 1000);
    ReplayTraffic b = a;
    b.model = b.type = 142;
    if (frames > 60) r.traffic_frames[60] = {a, b};
    rp.source_path = "test";
}

}  // namespace vl::test
