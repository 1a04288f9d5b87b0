// Scripted menu keys for unattended runs (--flow-input): keys held at absolute flow steps, or at steps
// counted from the moment a given screen is entered. A screen hold may wait for a gate ("^NAME"): it applies
// only once the file NAME exists in the folder VL_FLOW_GATES names, so that a run driven alongside another
// program presses its key when that program has done its part, not after a guessed number of steps.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "flow/driver/flow_input.h"

namespace vl {

class FlowScript {
public:
    struct Hold {
        int from = 0;
        int to = 0;            // inclusive
        FlowKey key = FlowKey::left;
        std::string screen;    // empty: absolute steps
        int visit = 1;         // which entry of the screen; 0 every entry
        int period = 0;        // 0 continuous; else held every `period` steps from `from`
        std::string text;      // the item before its colon, for the log
        std::string gate;      // empty: none; else the file that opens the hold
    };

    // Appends the holds of a comma-separated script; false at the first malformed item (the holds before
    // it stay).
    bool parse(const std::string& text);
    // Sets the keys of the screen-less holds whose range holds the step.
    void apply(int step, bool (&keys)[kFlowKeyCount]) const;
    bool has_screen_holds() const;
    // Sets the keys of the holds on the screen, counting steps from the screen's entry.
    void apply_screen(int step, const std::string& screen, bool (&keys)[kFlowKeyCount]);

    std::vector<Hold> holds;
    std::string current;
    int visit = 0;
    int start = 0;
    std::vector<std::pair<std::string, int>> visits;
    std::string gates;                // folder of the gate files (VL_FLOW_GATES), read on the first gated hold
    std::vector<std::string> opened;  // gates seen open: a gate stays open

    // True once the file `name` exists in the gates' folder (logged the first time).
    bool gate_open(const std::string& name);
};

}  // namespace vl
