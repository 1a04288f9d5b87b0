/*
 * Connects the sequence to the course and race-state functions by storing their addresses in the
 * slots of a SeqParts table.
 */
#include "sim/course/course_areas.h"
#include "sim/course/junction.h"
#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"
#include "sim/rules/race_state.h"

namespace vl::sim {

// Slots not assigned here keep their values, so p can be filled by several installers; run this
// before calling through these slots.
void install_course_parts(SeqParts& p) {
    // Init.
    p.course_area_counts = course_area_counts;
    p.course_link_areas = course_link_areas;
    p.make_area_processor = make_area_processor;
    p.race_state_init = race_state_init;
    // Exec.
    p.race_state_machine = race_state_machine;
    p.exec_frame_tail = exec_frame_tail;
    p.exec_sections = exec_sections;
    p.exec_story = exec_story;
    // Getters.
    p.get_2d_info_jct_select = get_2d_info_jct_select;
    p.get_info_jct_block_disp = get_info_jct_block_disp;
    p.get_info_jct_decide_line = get_info_jct_decide_line;
}

}  // namespace vl::sim
