// The start-up warning: the game's notice layout once, then the attract loop. It gives up on a notice that
// never reports its end after a minute, so a first screen can never hold the program.
#include <cstdio>
#include <memory>

#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/screen_registry.h"
#include "screens/screen_kit.h"

namespace vl {
namespace {

constexpr int kGiveUpFrames = 3600;

class WarningScreen : public FlowScreen {
public:
    void enter(Flow& flow) override { start_ = flow.frame; }
    std::string tick(Flow& flow, const FlowInput&) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&notice_}); }

private:
    int start_ = 0;
    MenuLayer notice_;
};

std::string WarningScreen::tick(Flow& flow, const FlowInput&) {
    const int f = flow.frame - start_;
    if (f == 0) {
        if (flow.net_icon_layer) flow.net_icon_layer->out();
        const bool loaded = notice_.load("DRIVE/warning/CMN_NOTICE00", 52);
        if (loaded) notice_.set("logo_anime_mode", 0.0);
        std::fprintf(stderr, "flow: frame %d: warning (CMN_NOTICE00)%s\n", flow.frame, loaded ? "" : ": not loaded");
    }
    if (f == 2) notice_.in();
    std::string next;
    if (f > 2) {
        const bool ended = notice_.loaded() && layer_flag(notice_, "get_scene_flag_out");
        if (ended || !notice_.loaded() || f >= kGiveUpFrames) {
            std::fprintf(stderr, "flow: frame %d: warning over%s\n", flow.frame, ended ? "" : " (gave up)");
            if (flow.net_icon_layer) flow.net_icon_layer->in();
            next = "attract";
        }
    }
    notice_.tick();
    return next;
}

const FlowScreenRegistrar g_warning("warning", [] { return std::make_unique<WarningScreen>(); });

}  // namespace
}  // namespace vl
