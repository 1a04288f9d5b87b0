// The end of a ghost or phantom race: the race's run merged with the player's stored run (section by section the
// faster of the two, with a slight preference for the newer race; times and distances made continuous again and
// the lateral line eased where the two runs meet at an angle), and the player's habit block updated.
#pragma once

#include <cstdint>
#include <string>

#include "sim/files/phantom_file.h"
#include "sim/frame/obj.h"
#include "sim/frame/seq_parts.h"
#include "sim/frame/world.h"

namespace vl::sim {

struct MergeStats {
    uint8_t layouts_differ = 0;  // the runs do not pass the same area sections in the same order
    int32_t from_race = 0;       // segments taken from the race's run
    int32_t from_file = 0;       // segments taken from the stored run
    int32_t joins_eased = 0;     // joins whose lateral line was eased
};

// Merges the race's run a with the stored run s into out (which may be a itself); true when they were merged.
// The counts are added to *stats when given.
bool run_merge(PhantomRun& out, const PhantomRun& a, const PhantomRun& s, Obj image, MergeStats* stats);

// The race end of a ghost or phantom race (the frame's phantom_end entry): the run file bytes and the habit
// block. The stored run at `player_run_path` is merged when it reads back, and deleted in either case.
PhantomEndOut phantom_end(World& w, const std::string& player_run_path);

}  // namespace vl::sim
