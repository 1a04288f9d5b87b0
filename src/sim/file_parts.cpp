/*
 * Copies six operations into the caller's table, one for init, three for each frame and two for
 * the race end, without calling any of them.
 */
#include "sim/part_install.h"

#include "sim/habit_block.h"
#include "sim/phantom_build.h"
#include "sim/seq_parts.h"
#include "sim/story_carry.h"
#include "sim/trail_file.h"

namespace vl::sim {

void install_file_parts(SeqParts& p) {
    // Init.
    p.phantom_player_run = phantom_player_run;
    // Exec.
    p.sampling_point = sampling_point;
    p.sampling_store = sampling_store;
    p.habit_observe = habit_observe;
    // Race end.
    p.sampling_file = sampling_file;
    p.carryover_text = carryover_text;
}

}  // namespace vl::sim
