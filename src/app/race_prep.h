// The race preparation: while the menus still show the screens before a race, the coming race's files are
// read ahead on the worker pool and its GPU objects are pre-made step by step, so that the scene loads
// quickly when the race starts. The race start table tells the preparation which stage and sections a race
// of a mode and area starts in.
#pragma once

#include <string>
#include <vector>

namespace vl {

struct FlowContext;

// One row of the race start table.
struct RaceStart {
    const char* mode;   // "ta", "ghost" or "story"
    const char* area;   // a time-attack course, a ghost-battle ramp or a story episode
    const char* stage;  // the stage prefix: + "_NGT_NML" at night, "_DAY_NML" by day
    std::vector<int> sections;  // the start sections, in the order they are read ahead
};

// The row for a race mode and area ("vs" and "phantom" look in the ghost rows); an area that names no row
// also tries the area followed by "A" (the story episode "009" is the row "009A"). Null when none.
const RaceStart* race_start_of(const std::string& mode, const std::string& area);
// The whole table, in its order.
const std::vector<RaceStart>& race_start_table();

// Arms the preparation: reads the stage, the cars and the zones of the coming race ahead and begins the
// GPU pre-making. Nothing without worker threads.
void race_preload(FlowContext& ctx, const std::string& stage, const std::vector<std::string>& models,
                  const std::string& area);
// Whether the flow's hand-over may start the race now.
bool race_preload_ready();

}  // namespace vl
