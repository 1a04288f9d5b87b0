// The race hand-over and return: the Flow members that give the picture to a race and take it back live in
// race_handover.cpp; this header adds what the flow's step and the tests reach besides.
#pragma once

#include <string>

namespace vl {

class Flow;
struct FlowContext;

// Fills the session's race result from a VL_FLOW_RACE_RESULT text ("1,1200,timeup", "0 ta=C1In night
// log=00ff.. lead=120/40 zoziv=2 rear"); answers whether the text asks for a rear event scene.
bool read_test_race_result(FlowContext& context, const std::string& text);

// One step of the challenger message over a running race (the flow's step calls it while racing).
void race_rival_step(Flow& flow);

}  // namespace vl
