/*
 * Parses a comma-separated key script into holds and, step by step, sets the keys whose holds
 * apply. Holds without a screen are matched against the step number alone; screen holds against
 * the steps since the screen was entered, which apply_screen tracks in current, start and visits.
 * Keys are set but never cleared here, so both functions can fill one array, and the caller has to
 * start from a cleared one.
 */
#include "flow/driver/flow_script.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <sys/stat.h>

#include "base/switches.h"
#include "base/text.h"

namespace vl {

namespace {

bool key_of(const std::string& name, FlowKey& key) {
    for (int i = 0; i < kFlowKeyCount; ++i)
        if (name == flow_key_name(static_cast<FlowKey>(i))) {
            key = static_cast<FlowKey>(i);
            return true;
        }
    return false;
}

// Takes one item apart from the outside in. "menu#2+10/5^go:confirm" gives the key confirm, gate
// "go", screen "menu", visit 2, from 10, period 5 and no end: confirm on steps 10, 15, 20 and so
// on of the second visit.
bool parse_item(const std::string& item, FlowScript::Hold& h) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    std::string spec = item.substr(0, colon);
    if (!key_of(item.substr(colon + 1), h.key)) return false;
    h.text = spec;
    // The gate is cut off before the search for '+', so a '+' in its name is not taken for the end
    // of the screen name.
    if (const size_t caret = spec.find('^'); caret != std::string::npos) {
        h.gate = spec.substr(caret + 1);
        spec.resize(caret);
        // A bare file name: the gate is looked for in its folder only.
        if (h.gate.empty() || h.gate.find('/') != std::string::npos || h.gate == "." || h.gate == "..") return false;
    }
    const size_t plus = spec.find('+');
    std::string steps = spec;
    bool open_ended = false;
    if (plus != std::string::npos) {
        std::string screen = spec.substr(0, plus);
        steps = spec.substr(plus + 1);
        const size_t hash = screen.find('#');
        if (hash != std::string::npos) {
            const std::string entry = screen.substr(hash + 1);
            screen.resize(hash);
            if (entry == "*") {
                h.visit = 0;
            } else {
                h.visit = saturated_atoi(entry);
                if (h.visit < 1) return false;
            }
        }
        if (screen.empty()) return false;
        h.screen = screen;
        const size_t slash = steps.find('/');
        if (slash != std::string::npos) {
            h.period = saturated_atoi(steps.substr(slash + 1));
            // A period of 1 would be a continuous hold; from 2 up there is a step without the key
            // between two presses.
            if (h.period < 2) return false;
            steps.resize(slash);
            open_ended = true;
        }
        if (steps.empty() || steps[0] < '0' || steps[0] > '9') return false;
    }
    // Only apply_screen looks at gates, so a gate on an absolute hold would be ignored without
    // notice.
    if (!h.gate.empty() && h.screen.empty()) return false;
    h.from = saturated_atoi(steps);
    const size_t dash = steps.find('-');
    // "5" holds step 5 alone, "5-9" holds 5 to 9, and a screen hold "5/3" repeats from 5 without
    // end.
    h.to = dash != std::string::npos ? saturated_atoi(steps.substr(dash + 1)) : open_ended ? INT_MAX : h.from;
    return h.to >= h.from;
}

}  // namespace

bool FlowScript::parse(const std::string& text) {
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty items are skipped, so a trailing comma or an empty script is valid.
        if (!item.empty()) {
            Hold h;
            if (!parse_item(item, h)) return false;
            holds.push_back(std::move(h));
        }
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

void FlowScript::apply(int step, bool (&keys)[kFlowKeyCount]) const {
    for (const Hold& h : holds)
        if (h.screen.empty() && h.from <= step && step <= h.to) keys[static_cast<int>(h.key)] = true;
}

bool FlowScript::has_screen_holds() const {
    for (const Hold& h : holds)
        if (!h.screen.empty()) return true;
    return false;
}

void FlowScript::apply_screen(int step, const std::string& screen, bool (&keys)[kFlowKeyCount]) {
    // An entry is seen only as a change of name: the first step on the new screen counts as 0, and
    // a screen that follows itself directly is not a new visit.
    if (screen != current) {
        current = screen;
        start = step;
        auto it = visits.begin();
        while (it != visits.end() && it->first != screen) ++it;
        if (it == visits.end()) it = visits.insert(visits.end(), {screen, 0});
        visit = ++it->second;
    }
    const long t = long(step) - start;
    for (const Hold& h : holds) {
        if (h.screen != current) continue;
        if (h.visit != 0 && h.visit != visit) continue;
        if (t < h.from || t > h.to) continue;
        if (h.period > 0 && (t - h.from) % h.period != 0) continue;
        // Tested last, so the file is looked for only on steps where the hold would otherwise
        // apply; one that appears after h.to comes too late.
        if (!h.gate.empty() && !gate_open(h.gate)) continue;
        bool& key = keys[static_cast<int>(h.key)];
        // A continuous hold is logged at its first step only, a periodic one at each press.
        if (!key && (h.period > 0 || t == h.from))
            std::fprintf(stderr, "flow: frame %d: input %s (%s)\n", step, flow_key_name(h.key), h.text.c_str());
        key = true;
    }
}

bool FlowScript::gate_open(const std::string& name) {
    // An opened gate is remembered by name, so its file may be deleted afterwards. With no folder
    // set, all gates stay closed.
    if (std::find(opened.begin(), opened.end(), name) != opened.end()) return true;
    if (gates.empty()) gates = env_text("VL_FLOW_GATES");
    struct stat st {};
    if (gates.empty() || ::stat((gates + "/" + name).c_str(), &st) != 0) return false;
    std::fprintf(stderr, "flow: gate %s open\n", name.c_str());
    opened.push_back(name);
    return true;
}

}  // namespace vl
