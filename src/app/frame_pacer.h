// The frame pacer: turns the length of each shown picture into whole 60 Hz logic steps and a fraction
// carried to the next picture, snapping measured lengths onto the display's grid so that a 60, 120, 90 or
// 30 Hz display gets exactly 1, 1/2, 2/3 or 2 steps per picture without timer jitter.
#pragma once

namespace vl {

class FramePacer {
public:
    static constexpr int kSamples = 31;
    static constexpr int kMaxSteps = 4;

    // One picture: `seconds` is the length of the frame just shown. Returns the steps to run now (0..4).
    int step(double seconds);

    double fraction = 0;       // part of a step carried to the next picture (0 <= fraction < 1)
    double samples[kSamples] = {};  // recent frame lengths in logic steps, clamped to 0..1000
    int count = 0;             // valid samples
    int next = 0;              // ring index written next
    double grid = 0;           // 1, 1/2, 1/3, 1/4, or 0 when none fits
    double snapped = 1.0;      // the last frame length after snapping, in logic steps
};

}  // namespace vl
