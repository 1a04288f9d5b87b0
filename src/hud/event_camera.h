// The span of an event scene's camera: the first and last scene frame its run of camera cuts shows, read
// from the scene folder's "CamData.EES" and the last frames of its four car tracks ("CarData<n>.EES").
#pragma once

#include <string>
#include <vector>

namespace vl {

// One camera cut: its start frame (-1: takes no part), its duration in frames and whether it is a single
// frame.
struct CameraCut {
    float start = -1;
    float duration = 0;
    bool single = false;
};

// The cuts of a CamData.EES file's bytes; false when the file is shorter than 512 bytes or its header does
// not hold (size field, record size field, records inside the file).
bool event_camera_cuts(const std::string& bytes, std::vector<CameraCut>& cuts);
// The span of cuts over car tracks whose longest is `longest` frames: `first` (-1 when no cut shows a
// frame before the tracks end) and `last`; true when there is a first frame.
bool event_camera_span(const std::vector<CameraCut>& cuts, int longest, int& first, int& last);

// The span of the scene folder (a game path). True when the camera has a first frame; `first` and `last`
// are written only when the camera header is valid.
bool event_scene_span(const std::string& folder, int& first, int& last);

}  // namespace vl
