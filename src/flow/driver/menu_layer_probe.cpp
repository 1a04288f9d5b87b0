// A screen for runs of the program in tests, registered only when VL_TEST_SCREENS is set (not empty):
//   layer_probe: the layout "vl_layer_probe" (six items in a row and a caption field) with the header and
//                footer over it; the caption shows "ITEM n" for the cursor n (left/right, none with
//                VL_PROBE_NO_TEXT set), the pointer map comes from the layout's item names, confirm logs
//                the item chosen.
#include <cstdio>
#include <memory>

#include "base/switches.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/pointer_targets.h"
#include "flow/driver/screen_registry.h"

namespace vl {

namespace {

bool pressed(const FlowInput& in, FlowKey k) { return in.pressed[static_cast<int>(k)] != 0; }

class LayerProbe : public FlowScreen {
public:
    void enter(Flow& flow) override {
        layer_.load("vl_layer_probe", 10);
        header_.load(20);
        footer_.load(20);
        layer_.in();
        header_.in(1, 0, 0);
        footer_.in(1, {1, 2});
        header_.start_countdown(30);
        show(flow);
    }
    std::string tick(Flow& flow, const FlowInput& in) override {
        layer_.tick();
        header_.tick();
        footer_.tick();
        header_.tick_countdown();
        const int before = cursor_;
        if (pressed(in, FlowKey::left) && cursor_ > 0) --cursor_;
        if (pressed(in, FlowKey::right) && cursor_ < 5) ++cursor_;
        if (cursor_ != before) show(flow);
        if (pressed(in, FlowKey::confirm) || pressed(in, FlowKey::gas))
            std::fprintf(stderr, "layer_probe: frame %d: chose item %d\n", flow.frame, cursor_);
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override {
        out.push_back(&layer_);
        out.push_back(&header_);
        out.push_back(&footer_);
    }
    bool pointer(FlowPointerMap& map) override { return flow_pointer_script_items(map, layer_); }

private:
    void show(Flow& flow) {
        layer_.set("sel_select00", double(cursor_));
        if (env_text("VL_PROBE_NO_TEXT").empty()) layer_.set_text("probe_caption", "ITEM " + std::to_string(cursor_));
        std::fprintf(stderr, "layer_probe: frame %d: cursor %d\n", flow.frame, cursor_);
    }
    MenuLayer layer_;
    MenuHeader header_;
    MenuFooter footer_;
    int cursor_ = 0;
};

const bool g_registered = [] {
    if (env_text("VL_TEST_SCREENS").empty()) return false;
    static const FlowScreenRegistrar probe("layer_probe", [] { return std::make_unique<LayerProbe>(); });
    return true;
}();

}  // namespace

}  // namespace vl
