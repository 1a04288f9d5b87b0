// The least of the post-race screen: on entry it applies the race to the card, judges the race's titles
// and saves the card ("save play result"); after that it waits as an unbuilt screen does (gas: back to
// the title, or the next race of VL_FLOW_STUB_RACE). The result, level-up and title pages come with the
// post-race screens themselves.
#include <cstdio>
#include <memory>

#include "flow/card_files.h"
#include "flow/flow.h"
#include "flow/race_result.h"
#include "flow/screen_registry.h"
#include "flow/server_results.h"
#include "flow/titles.h"

namespace vl {
namespace {

class PostRace : public StubScreen {
public:
    PostRace() : StubScreen(kFlowPostRace) {}
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        apply_race_result(ctx);
        judge_titles(ctx);
        card_write(ctx, "save play result");
        net_save_result(ctx);
        std::fprintf(stderr, "flow: frame %d: race result applied (post-race pages not built: gas goes on)\n",
                     flow.frame);
    }
};

const FlowScreenRegistrar g_post_race(kFlowPostRace, [] { return std::make_unique<PostRace>(); });

}  // namespace
}  // namespace vl
