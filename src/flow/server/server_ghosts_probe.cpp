// A screen for runs of the program in tests, registered only when VL_TEST_SCREENS is set (not empty):
//   probe_ghosts: touches the card at the server, asks for the attract data, and once the card's answers
//                 are in searches ghosts of the session's ghost_mode (1 when it is 0) for the selected car;
//                 it logs what each brought ("probe: ghosts: ...", "probe: attract: ...").
#include <cstdio>
#include <memory>

#include "base/switches.h"
#include "flow/driver/flow.h"
#include "flow/driver/net_wait.h"
#include "flow/driver/screen_registry.h"
#include "flow/server/server_attract.h"
#include "flow/server/server_ghosts.h"
#include "flow/server/server_session.h"

namespace vl {

namespace {

class ProbeGhosts : public FlowScreen {
public:
    void enter(Flow& flow) override {
        const bool touched = net_card_touch(flow.context);
        net_attract_fetch();
        std::fprintf(stderr, "probe: frame %d: ghosts: card touch %s\n", flow.frame, touched ? "sent" : "offline");
    }
    std::string tick(Flow& flow, const FlowInput&) override {
        const NetAttract& attract = net_attract();
        if (!attract_logged_ && (attract.rankings_loaded || attract.crowns_loaded)) {
            attract_logged_ = true;
            const std::vector<NetRankEntry>* list = attract.list(101);
            std::fprintf(stderr, "probe: frame %d: attract: %zu ranking lists, %zu crowns, first %s\n", flow.frame,
                         attract.rankings.size(), attract.crowns.size(),
                         list && !list->empty() ? list->front().driver.c_str() : "-");
        }
        if (finished_ || !net_wait_window(flow.context, 0)) return {};
        if (!search_) {
            const int kind = flow.context.ghost_mode ? flow.context.ghost_mode : 1;
            search_ = net_ghost_search(flow.context, kind);
            if (!search_) {
                std::fprintf(stderr, "probe: frame %d: ghosts: no search\n", flow.frame);
                finished_ = true;
            }
            return {};
        }
        if (!search_->done) return {};
        finished_ = true;
        size_t files = 0;
        for (const NetGhost& g : search_->ghosts) files += g.run.file.empty() ? 0 : 1;
        const NetGhost* first = search_->ghosts.empty() ? nullptr : &search_->ghosts.front();
        std::fprintf(stderr, "probe: frame %d: ghosts: %s, %zu listed, %zu with drive data, first %s on %s (%s)\n",
                     flow.frame, search_->ok ? "ok" : "failed", search_->ghosts.size(), files,
                     first ? first->driver.c_str() : "-", first ? first->run.ramp.c_str() : "-",
                     first ? first->run.file.c_str() : "-");
        return {};
    }

private:
    std::shared_ptr<NetGhostSearch> search_;
    bool finished_ = false;
    bool attract_logged_ = false;
};

const bool g_registered = [] {
    if (env_text("VL_TEST_SCREENS").empty()) return false;
    static const FlowScreenRegistrar ghosts("probe_ghosts", [] { return std::unique_ptr<FlowScreen>(new ProbeGhosts); });
    return true;
}();

}  // namespace

}  // namespace vl
