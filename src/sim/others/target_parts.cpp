/*
 * Enters the target car's build, move, post-collision, wall and finish functions in the part table
 * the caller passes.
 */
#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"
#include "sim/others/target_car.h"

namespace vl::sim {

void install_target_parts(SeqParts& p) {
    p.target_build = &target_build;
    p.target_move = &target_move;
    p.target_post_collide = &target_post_collide;
    p.target_walls = &target_walls;
    p.target_finish = &target_finish;
}

}  // namespace vl::sim
