// The flow's network windows: the connecting window while a screen waits for the server, and the error
// window after a failed request, which holds the screen until it is closed. A window whose layout does not
// load stays invisible but keeps its logic, so a missing layout never traps the player.
#include "flow/driver/net_wait.h"

#include <algorithm>
#include <cstdio>

#include "data/msgdb.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "gpu/arena.h"

namespace vl {

namespace {

constexpr const char* kLines[5][2] = {
    {"B021_6_0", "B021_6_1"}, {"B021_7_0", "B021_7_1"}, {"B021_8_0", "B021_8_1"},
    {"B021_9_0", "B021_9_1"}, {"B021_10_0", "B021_10_1"},
};

bool out_ended(const MenuLayer& layer) { return layer.number("get_scene_flag_out") == 1; }

}  // namespace

// Negative kinds fall into row 0, so the result is always a valid index into kLines: -1 gives 0, 7
// gives 4.
int net_error_row(int kind) { return std::clamp(kind, 0, 4); }

const char* net_error_key(int kind, int line) { return kLines[net_error_row(kind)][line != 0]; }

int allnet_icon_override(const std::string& value) {
    return value.size() == 1 && value[0] >= '0' && value[0] <= '2' ? value[0] - '0' : -1;
}

// wait_state is -1 while the window is hidden, 0 while it is shown, and counts up from 1 while it
// leaves. A show request that comes while it leaves is taken up only once the state is back at -1.
void Flow::net_wait_step(bool show) {
    const GpuKeep keep;
    if (!wait_layer) wait_layer = std::make_unique<MenuLayer>();
    MenuLayer& layer = *wait_layer;
    // Skips the end test in the step that calls out, so the out flag is first read after the layer
    // has ticked once since then.
    bool just_out = false;
    if (show && wait_state < 0) {
        if (!layer.loaded()) layer.load("DRIVE/cmn/B021_17_CNCTWAIT00", 12);
        layer.set("layout_select00", double(context.wait_layout));
        layer.set("msg_select00", 0.0);
        layer.in();
        wait_state = 0;
        std::fprintf(stderr, "flow: frame %d: connecting window (B021_17, layout %d)\n", frame, int(context.wait_layout));
    } else if (!show && wait_state == 0) {
        layer.out();
        wait_state = 1;
        just_out = true;
        std::fprintf(stderr, "flow: frame %d: connecting window out\n", frame);
    }
    if (wait_state >= 1 && !just_out) {
        // The limit ends the leaving phase even if the out flag never becomes 1: counting from 1,
        // the state reaches 40 after 39 steps and the step after that hides the window.
        if (out_ended(layer) || wait_state >= 40)
            wait_state = -1;
        else
            ++wait_state;
    }
    if (wait_state >= 0) layer.tick_now();
}

// Returns true for each step the window is up, including the one that closes it. The texts are set
// once on opening, so a kind that changes meanwhile does not alter them.
bool Flow::net_error_step(const FlowInput& mapped) {
    if (error_frames < 0 && context.net_error < 0) return false;
    const GpuKeep keep;
    if (!error_layer) error_layer = std::make_unique<MenuLayer>();
    MenuLayer& layer = *error_layer;
    if (error_frames < 0) {
        if (!layer.loaded()) layer.load("DRIVE/cmn/CMN_WIN_ERROR00", 95);
        const int k = net_error_row(context.net_error);
        const std::string first = msgdb(net_error_key(k, 0)), second = msgdb(net_error_key(k, 1));
        layer.set_text("cmn_cnctmsg_00", first);
        layer.set_text("cmn_cnctmsg_01", second);
        layer.in();
        error_frames = 0;
        error_close_frames = -1;
        std::fprintf(stderr, "flow: frame %d: network error window (kind %d: %s / %s)\n", frame, k, first.c_str(),
                     second.c_str());
    }
    const int n = error_frames++;
    // n is 0 in the opening step: gas is ignored for the first 30 steps, and the 1800th step
    // closes the window without a key.
    if (error_close_frames < 0 && (n >= 1799 || (n >= 30 && mapped.pressed[static_cast<int>(FlowKey::gas)]))) {
        layer.out();
        error_close_frames = 0;
    }
    if (error_close_frames >= 0) {
        // The count bounds the wait for the out flag here too, so the pending error kind is
        // cleared in the end.
        if (out_ended(layer) || error_close_frames >= 30) {
            std::fprintf(stderr, "flow: frame %d: network error window closed\n", frame);
            context.net_error = -1;
            error_frames = error_close_frames = -1;
        } else {
            ++error_close_frames;
        }
    }
    layer.tick_now();
    return true;
}

}  // namespace vl
