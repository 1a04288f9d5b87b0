// The story selection shared by the mode select and the story screens: the chapter and episode under the
// cursor, the one countdown of the whole selection (kept while the player goes back from the episode
// select to the story select), the car's progress as the selection reads it, and the story background.
// Main thread only.
#pragma once

#include <cstdint>

namespace vl {

class Flow;
struct FlowContext;
struct FlowStory;

constexpr int kStorySelectFrames = 1200;  // 20 seconds for the whole selection

struct StoryMode {
    int32_t chapter = 0;       // 0..3
    int32_t episode = 0;       // 0..4 within the chapter
    int32_t timer = kStorySelectFrames;
    bool timer_paused = false; // last written to the header (menu_countdown_runs)
    bool keep_timer = false;   // going back from the episode select: the running countdown goes on
};

// The one selection state of the process.
StoryMode& story_mode();

// One car's story progress as the selection screens read it.
struct StoryProgress {
    uint32_t clear_bits = 0;   // 20 bits of the current division
    uint32_t secret_bits = 0;  // the division's episodes not yet open
    int32_t division = 0;      // the division count (d mod 5 is shown, d / 5 + 1 is the lap)

    static StoryProgress of(const FlowStory& story);
    static StoryProgress of(const FlowContext& ctx);  // the selected car's
    // The episode index 0..99 of episode `k` (0..4) of chapter `chapter` (0..3).
    int episode_index(int chapter, int k) const;
    bool cleared(int chapter, int k) const;
    bool secret(int chapter, int k) const;
    // The first episode of the chapter neither cleared nor secret; 0 when there is none.
    int first_playable(int chapter) const;
};

// Brings the flow's common background in unless it is; with `story` its picture becomes the story one.
void ensure_story_background(Flow& flow, bool story);

}  // namespace vl
