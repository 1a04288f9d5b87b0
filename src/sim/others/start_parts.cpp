#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"
#include "sim/others/map_runner.h"
#include "sim/others/rival_start.h"

namespace vl::sim {

void install_start_parts(SeqParts& p) {
    // Init. (While a map runner exists, the player-car display and car camera getters answer from it.)
    p.story_rival_start = story_rival_start;
    p.target_rival_start = target_rival_start;
    p.map_runner_ctor = map_runner_ctor;
    p.map_runner_start = map_runner_start;
}

}  // namespace vl::sim
