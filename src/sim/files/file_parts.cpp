/*
 * Plain assignments that put the init, frame and race-end operations into the table passed in;
 * none of them runs here and their order does not matter.
 */
#include "sim/frame/part_install.h"

#include "sim/files/habit_block.h"
#include "sim/files/phantom_build.h"
#include "sim/files/story_carry.h"
#include "sim/files/trail_file.h"
#include "sim/frame/seq_parts.h"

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
