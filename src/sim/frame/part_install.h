// Where each area of the native race logic puts its operations into the frame's call table. Every
// function replaces the entries of the operations its area implements natively and leaves the others as
// they are (throwing SeqMissing).
#pragma once

namespace vl::sim {

struct SeqParts;

void install_car_parts(SeqParts& parts);     // the car: parameters, physics, contact, collisions, camera, sound
void install_course_parts(SeqParts& parts);  // the course: areas, tracker, geometry, race rules, junctions
void install_rules_parts(SeqParts& parts);   // the rules: input latch, play log, HUD and car records, pace
void install_rival_parts(SeqParts& parts);   // the story rivals: configuration, start, brain
void install_file_parts(SeqParts& parts);    // the race files: sampling, trail, habit, carry-over text, phantom run
void install_link_parts(SeqParts& parts);    // the in-race link: exchange, peer cars and peer traffic
void install_ghost_parts(SeqParts& parts);   // the phantom battle: ghost cars, ghost drivers, run merge at the end
void install_target_parts(SeqParts& parts);  // the target car and the target rival
void install_traffic_parts(SeqParts& parts); // traffic: set-up, schedule, spawning, motion, records, sound
void install_start_parts(SeqParts& parts);   // the starts of story and target rivals, and the map runner
void install_autopilot_parts(SeqParts& parts);  // the autopilot's road queries

}  // namespace vl::sim
