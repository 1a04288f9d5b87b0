// The menu flow driver: one current screen made by name (screen_registry.h), stepped once per logic step
// with the menu input, switched by the names its ticks return; the common layers (network icon,
// background), the network windows, the fade, and the menu picture drawn in one draw order. Races are
// started and returned from through the host hooks the shell installs (race_handover.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flow/card/flow_card.h"
#include "flow/driver/flow_input.h"
#include "flow/card/menu_session.h"
#include "flow/driver/pointer_targets.h"
#include "flow/driver/screen_registry.h"

namespace vl {

namespace net {
class VersusMatch;
struct TrialNodes;
}  // namespace net

struct RenderTarget;
class GpuArena;
class UiRenderer;

// Whether the menus' countdown timers run ([game] menu_timers "off" stops them).
void set_menu_timers_run(bool run);
bool menu_timers_run();

// Seconds of a monotonic clock. A screen bounds its wait on another cabinet by it: the other steps at its own
// pace, not at this flow's. Tests may set a clock of their own (null: the system's).
double flow_seconds();
void set_flow_clock(double (*clock)());

class Flow {
public:
    Flow();
    ~Flow();
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;
    // A fresh flow replaces a used one (tests reset the program's flow); the old screen goes without leave.
    Flow(Flow&&) noexcept;
    Flow& operator=(Flow&&) noexcept;

    // The host hooks, filled by the race side before the flow starts.
    std::function<bool(FlowContext&)> start_race_hook;
    std::function<void(FlowContext&, const std::string& stage, const std::vector<std::string>& models,
                       const std::string& area)>
        preload_hook;
    std::function<bool()> preload_ready_hook;
    std::function<bool(FlowContext&, bool rear)> race_over_hook;
    std::function<int(FlowContext&)> versus_step_hook;
    std::function<net::VersusMatch*()> versus_match_hook;
    std::function<int()> versus_peek_hook;
    // The same word over the nodes given only (bit n: node n).
    std::function<int(uint32_t nodes)> versus_peek_nodes_hook;
    std::function<std::vector<FlowRivalShow>()> rival_show_hook;
    std::function<bool(net::TrialNodes&)> trial_nodes_hook;
    // What the shell answers for the flow (the operator's settings sit beside the flow, not below it): the
    // operator's event mode (an "attract" switch becomes "event_attract"), and the step counted under a
    // screen name for the operator's bookkeeping. Empty: event mode off, nothing counted.
    std::function<bool()> event_mode_hook;
    std::function<void(const std::string& screen)> bookkeeping_hook;
    // A race handed over from the screen `origin` (the race counted in the operator's bookkeeping).
    std::function<void(const std::string& origin, const FlowContext&)> race_counted_hook;
    // Whether every server request of the menus has answered; empty: there is no request.
    std::function<bool(FlowContext&)> net_answered_hook;

    FlowContext context;
    std::unique_ptr<FlowScreen> screen;  // the current screen (may be null)
    std::string screen_name;       // the current screen's name ("race" while a race runs)
    int32_t frame = 0;             // the flow's step counter
    bool quit = false;             // the flow asks the program to end
    // The common layers every menu shows, and the network windows (made at start: layers register
    // themselves process-wide, which must not happen during static initialisation).
    std::unique_ptr<MenuLayer> net_icon_layer, background_layer;
    int32_t net_icon_state = -1;   // the icon value last set; -1 none
    std::unique_ptr<MenuLayer> rival_layer;
    int32_t rival_frames = -1;
    std::unique_ptr<MenuLayer> error_layer;
    int32_t error_frames = -1;       // steps the error window has been shown; -1 none
    int32_t error_close_frames = -1; // steps since it was taken out; -1 not closing
    std::unique_ptr<MenuLayer> wait_layer;
    int32_t wait_state = -1;         // -1 hidden, 0 shown, 1.. taken out (steps counted)
    bool background_shown = false;
    int32_t fade_state = 1;        // 1 none, 2 fading out, 3 covered, 4 fading in
    float fade_level = 0;          // 0..1
    float fade_step = 0;           // the level change per step
    bool fade_white = false;
    bool movie_cover = false;      // a full-picture movie over black
    MoviePlane* cover_movie = nullptr;
    std::vector<MoviePlane*> movies;  // rebuilt each picture
    bool race_pending = false;     // a race is asked for and waits for the fade and the server
    bool racing = false;           // a race runs
    int32_t races_handed_over = 0; // races handed over in this run (a given result included)
    std::string race_from;         // the screen that asked for the race
    std::string settings_return = "attract";
    bool settings_requested = false;
    std::string title_from;
    std::vector<MenuLayer*> layers;  // rebuilt each picture
    std::unique_ptr<UiRenderer> renderer;  // full-picture fills
    std::unique_ptr<GpuArena> arena;       // the GPU objects the current screen made
    FlowPointer pointer;           // pointer events and the steering towards a clicked item

    // Enters the first screen; false for an empty name.
    bool start(const std::string& screen);
    // Replaces the current screen (its leave, the arena's release, the new screen's enter).
    void switch_to(const std::string& name);
    // Ends the current screen without a new one.
    void end_screen();
    // Leaves for "title_return" from the current screen: no race pending or running, its files dropped.
    void to_title_return();
    // One logic step; also while a race runs.
    void step(const FlowInput& input);
    // The input as the screens see it: confirm also presses gas, back brake, and the screen's up_down().
    FlowInput menu_mapped(const FlowInput& in) const;
    void background_in();
    void background_out();
    // Fade the picture out to black (or white) or back in; asked while already there, ignored.
    void fade_out(float seconds, bool white);
    void fade_in(float seconds);
    // The network icon's value from the server state (or VL_ALLNET_ICON).
    void allnet_update();
    // A typed character for a screen that takes text.
    void text_input(unsigned codepoint);
    // Whether the current screen counts Escape as back / takes typed text (false while a race is asked
    // for or runs).
    bool screen_has_back() const;
    bool screen_wants_text() const;
    // A pointer event from the shell (0 move, 1 left button, 2 wheel, 3 right button), and the keys the
    // pointer map adds to a step's input.
    void mouse(int type, float x, float y, float wheel);
    void pointer_inject(FlowInput& in);
    // Draws the menu picture into the target.
    void draw(const RenderTarget& target);
    // The layers and movie planes of this picture by draw order, with their input glyphs.
    void draw_layers(const RenderTarget& target);
    void draw_race_overlay(const RenderTarget& target);
    // The network windows: the connecting window while a screen asks for it (context wait_layout), and
    // the error window while context net_error is set; true while the error window blocks the screen.
    void net_wait_step(bool show);
    bool net_error_step(const FlowInput& mapped);
    // Hands the asked race over to the race side.
    void hand_over();
    // The race is over with a result: the post-race screen.
    void race_finished();
    // The player ended the race: back to the title without a result.
    void race_abandoned();
    // The race asked for did not start: back to the title without a result, also in a versus.
    void race_not_started();
    // 0 refused now (why in `why`), 1 now, 2 after the results are saved.
    int title_state(std::string* why = nullptr) const;
    void return_to_title();
    // A challenger: during a race (the message over the race), or from the menus.
    void intrude_during_race();
    void intruded();
    void intruded_after_race();

    // Opens the settings screen at the next step (not on it, nor while a race is asked for or runs).
    void open_settings();
};

}  // namespace vl
