// The tuning points a story race earns, shared by the story result screen and the card's race results.
#pragma once

namespace vl {

// Points won in a story race: `episode_index` 0..99, `tune` the car's power + handling, `points` the car's
// tuning points before; a top-tuned car for the episode's stage wins none, and a fully tuned car (33) is
// capped at the 120 that complete its last level.
int story_tune_up_points(int episode_index, int tune, int points, bool won, bool cleared);

}  // namespace vl
