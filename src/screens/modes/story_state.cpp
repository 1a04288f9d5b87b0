/*
 * Holds the one story selection of the process and reads a car's progress as bits, episode k of a
 * chapter at bit 5 * chapter + k.
 */
#include "screens/modes/story_state.h"

#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"

namespace vl {

StoryMode& story_mode() {
    static StoryMode mode;
    return mode;
}

StoryProgress StoryProgress::of(const FlowStory& story) {
    StoryProgress p;
    p.clear_bits = story.st_clear_bits & 0xFFFFFu;
    p.secret_bits = story.secret_bits() & 0xFFFFFu;
    p.division = story.st_clear_div_count;
    return p;
}

StoryProgress StoryProgress::of(const FlowContext& ctx) { return of(ctx.selected_car()->story); }

// Division 6, chapter 3, k 4 gives 120 + 15 + 4 = 139, so index 39. Adding 100 brings a negative
// remainder back into 0..99.
int StoryProgress::episode_index(int chapter, int k) const {
    const int i = (20 * division + 5 * chapter + k) % 100;
    return i < 0 ? i + 100 : i;
}

bool StoryProgress::cleared(int chapter, int k) const { return (clear_bits >> (5 * chapter + k)) & 1u; }
bool StoryProgress::secret(int chapter, int k) const { return (secret_bits >> (5 * chapter + k)) & 1u; }

int StoryProgress::first_playable(int chapter) const {
    for (int k = 0; k < 5; ++k)
        if (!cleared(chapter, k) && !secret(chapter, k)) return k;
    return 0;
}

void ensure_story_background(Flow& flow, bool story) {
    if (flow.background_shown) return;
    // The picture has to be chosen before the background comes in.
    if (story && flow.background_layer) flow.background_layer->set("sel_select00", 1.0);
    flow.background_in();
}

}  // namespace vl
