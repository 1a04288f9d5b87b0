/*
 * Fills the sequence's table of link parts with function pointers, grouped by when the sequence
 * uses them: set-up, the frame's steps, then the getters. No link code runs here and no entry
 * depends on another, so the order of the assignments is free.
 */
#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"
#include "sim/link/link_cars.h"
#include "sim/link/link_exchange.h"

namespace vl::sim {

void install_link_parts(SeqParts& p) {
    // Init.
    p.link_init = link_init;
    p.link_cars_init = link_cars_init;
    p.link_extra_init = link_extra_init;
    // Exec.
    p.link_receive = link_receive;
    p.link_handshake = link_handshake;
    p.link_record = link_record;
    p.link_send_fields = link_send_fields;
    p.link_extrapolate = link_extrapolate;
    p.link_car_matrix = link_car_matrix;
    p.link_extra_assign = link_extra_assign;
    p.link_extra_matrices = link_extra_matrices;
    p.link_extra_move = link_extra_move;
    p.link_car_sound = link_car_sound;
    p.link_extra_sound = link_extra_sound;
    // Getters.
    p.link_extra_disp = link_extra_disp;
    p.link_extra_effect = link_extra_effect;
}

}  // namespace vl::sim
