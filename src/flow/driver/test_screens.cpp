// A small set of screens for runs of the program in tests, registered only when VL_TEST_SCREENS is set
// (not empty) while static objects are constructed, so the real program's registry never holds them.
//   probe_menu: the layout "vl_menu" over the common background, a cursor over three items (left/right,
//               pointer boxes on the layout's shapes), confirm goes to probe_net; the item's text is set
//               into the layout's text table.
//   probe_net:  asks for the connecting window for its first 20 steps and raises a network error of kind 7
//               on entry; gas (after the window has closed) goes back to probe_menu, brake starts a race.
//   probe_text: takes typed text (logs each character); back (Escape) goes to probe_menu.
//   probe_movie: plays menu movie 0 on a movie plane over the stage; gas goes to probe_menu.
#include <cstdio>
#include <memory>

#include "base/switches.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/movie_plane.h"
#include "flow/driver/pointer_targets.h"
#include "flow/driver/screen_registry.h"

namespace vl {

namespace {

bool pressed(const FlowInput& in, FlowKey k) { return in.pressed[static_cast<int>(k)] != 0; }

class ProbeMenu : public FlowScreen {
public:
    void enter(Flow& flow) override {
        layer_.load("vl_menu", 10);
        layer_.in();
        flow.background_in();
        show(flow);
    }
    std::string tick(Flow& flow, const FlowInput& in) override {
        layer_.tick();
        const int before = cursor_;
        if (pressed(in, FlowKey::left) && cursor_ > 0) --cursor_;
        if (pressed(in, FlowKey::right) && cursor_ < 2) ++cursor_;
        if (cursor_ != before) show(flow);
        if (pressed(in, FlowKey::gas)) {
            std::fprintf(stderr, "probe: frame %d: chose item %d\n", flow.frame, cursor_);
            return cursor_ == 2 ? "probe_text" : "probe_net";
        }
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override { out.push_back(&layer_); }
    bool pointer(FlowPointerMap& map) override {
        // The layout's red square, atlas picture and green square.
        map.add(100, 200, 300, 400, 0);
        map.add(600, 200, 800, 400, 1);
        map.add(1000, 500, 1200, 700, 2);
        map.current = cursor_;
        return true;
    }

private:
    void show(Flow& flow) {
        layer_.set("sel_select00", double(cursor_));
        layer_.set_text("probe_item", "item " + std::to_string(cursor_));
        std::fprintf(stderr, "probe: frame %d: cursor %d\n", flow.frame, cursor_);
    }
    MenuLayer layer_;
    int cursor_ = 0;
};

class ProbeNet : public FlowScreen {
public:
    void enter(Flow& flow) override { flow.context.net_error = 7; }
    std::string tick(Flow& flow, const FlowInput& in) override {
        if (steps_++ < 20) flow.context.wait_layout = 3;
        if (pressed(in, FlowKey::brake)) return kFlowRace;
        return pressed(in, FlowKey::gas) ? "probe_menu" : std::string();
    }

private:
    int steps_ = 0;
};

class ProbeText : public FlowScreen {
public:
    std::string tick(Flow&, const FlowInput& in) override {
        return pressed(in, FlowKey::back) ? "probe_menu" : std::string();
    }
    bool wants_text() const override { return true; }
    bool has_back() const override { return true; }
    void text_input(unsigned codepoint) override { std::fprintf(stderr, "probe: typed U+%04X\n", codepoint); }
};

class ProbeMovie : public FlowScreen {
public:
    void enter(Flow&) override {
        if (plane_.open(0)) plane_.play();
    }
    std::string tick(Flow&, const FlowInput& in) override {
        plane_.tick();
        return pressed(in, FlowKey::gas) ? "probe_menu" : std::string();
    }
    void movies(std::vector<MoviePlane*>& out) override { out.push_back(&plane_); }

private:
    MoviePlane plane_;
};

template <typename T>
std::unique_ptr<FlowScreen> make() {
    return std::make_unique<T>();
}

const bool g_registered = [] {
    if (env_text("VL_TEST_SCREENS").empty()) return false;
    static const FlowScreenRegistrar menu("probe_menu", make<ProbeMenu>);
    static const FlowScreenRegistrar net("probe_net", make<ProbeNet>);
    static const FlowScreenRegistrar text("probe_text", make<ProbeText>);
    static const FlowScreenRegistrar movie("probe_movie", make<ProbeMovie>);
    return true;
}();

}  // namespace

}  // namespace vl
