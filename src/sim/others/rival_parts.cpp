/*
 * Fills the rival entries of a SeqParts table with the init parser, the brain step and the motion
 * functions, so callers holding the table reach them through it.
 */
#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"
#include "sim/others/rival_brain.h"
#include "sim/others/rival_config.h"
#include "sim/others/rival_motion.h"

namespace vl::sim {

void install_rival_parts(SeqParts& p) {
    // Init.
    p.rival_parse_series = rival_parse_series;
    // Exec.
    p.rival_think = rival_think;
    p.rival_car_move = rival_car_move;
    p.rival_pre_collide = rival_pre_collide;
    p.rival_post_collide = rival_post_collide;
    p.rival_shape_walls = rival_shape_walls;
    p.rival_car_finish = rival_car_finish;
}

}  // namespace vl::sim
