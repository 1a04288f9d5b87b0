/*
 * Keeps one table from screen names to factories and builds a new screen from it on each request.
 * Registrar objects fill the table, and a name without an entry turns into a StubScreen. The stub
 * waits for gas, then either names the attract screen or takes a race from VL_FLOW_STUB_RACE,
 * writes it into the flow's context and names the race command. One counter shared by the stubs
 * decides which list entry comes next.
 */
#include "flow/driver/screen_registry.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/switches.h"
#include "flow/driver/flow.h"

namespace vl {

const char* const kFlowRace = "race";
const char* const kFlowRaceCut = "race_cut";
const char* const kFlowPostRace = "post_race";

namespace {

// Made on first use so that it exists before any registering object of another file.
std::map<std::string, FlowScreenFactory>& registry() {
    static std::map<std::string, FlowScreenFactory> screens;
    return screens;
}

struct StubRace {
    std::string kind, value;
};

StubRace stub_race_entry(const std::string& list, int counter) {
    std::vector<std::string> entries;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        entries.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The counter is clamped, so the last entry repeats: for "ta:a,story:b" counters 0, 1 and 5
    // give ta/a, story/b and story/b. Even an empty list has pushed one empty entry, so size() - 1
    // cannot wrap.
    const std::string& entry = entries[std::min<size_t>(size_t(std::max(counter, 0)), entries.size() - 1)];
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) return {entry, {}};
    return {entry.substr(0, colon), entry.substr(colon + 1)};
}

}  // namespace

FlowScreenRegistrar::FlowScreenRegistrar(const char* name, FlowScreenFactory make) {
    // An existing entry is left alone here, which lets the duplicate be told apart before its
    // factory replaces the old one.
    auto [it, inserted] = registry().try_emplace(name, make);
    if (inserted) return;
    std::fprintf(stderr, "flow: screen \"%s\" registered twice\n", name);
    it->second = std::move(make);
}

std::unique_ptr<FlowScreen> make_flow_screen(const std::string& name, bool* found) {
    const auto it = registry().find(name);
    if (found) *found = it != registry().end();
    if (it == registry().end()) return std::make_unique<StubScreen>(name);
    return it->second();
}

std::vector<std::string> flow_screen_ids() {
    std::vector<std::string> ids;
    ids.reserve(registry().size());
    for (const auto& entry : registry()) ids.push_back(entry.first);
    return ids;
}

int& stub_race_counter() {
    static int counter = 0;
    return counter;
}

void StubScreen::enter(Flow& flow) {
    std::fprintf(stderr, "flow: frame %d: no screen \"%s\" yet (stub: gas = back to attract)\n", flow.frame,
                 name_.c_str());
}

std::string StubScreen::tick(Flow& flow, const FlowInput& in) {
    if (!in.pressed[static_cast<int>(FlowKey::gas)]) return {};
    const std::string races = env_text("VL_FLOW_STUB_RACE");
    if (races.empty() || races == "0") return "attract";
    // The counter moves only on this path, so going back to attract uses up no entry.
    const StubRace race = stub_race_entry(races, stub_race_counter()++);
    FlowContext& ctx = flow.context;
    if (race.kind == "ta") {
        ctx.mode = 2;
        if (!race.value.empty()) ctx.ta_course = race.value;
    } else if (race.kind == "story") {
        ctx.mode = 1;
        if (!race.value.empty()) ctx.story_episode = race.value;
    }
    // A kind other than "ta" or "story" has changed nothing, so the mode already in the context
    // decides.
    const bool ta = ctx.mode == 2;
    std::fprintf(stderr, "flow: frame %d: stub \"%s\": race %s %s (VL_FLOW_STUB_RACE)\n", flow.frame, name_.c_str(),
                 ta ? "ta" : "story", ta ? ctx.ta_course.c_str() : ctx.story_episode.c_str());
    return kFlowRace;
}

}  // namespace vl
