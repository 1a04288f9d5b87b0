#include "app/helper_wait.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/frame_loop.h"
#include "app/key_script.h"
#include "app/pace.h"
#include "app/present.h"
#include "app/race_end.h"
#include "app/window_shots.h"
#include "config/keys.h"
#include "data/lang.h"
#include "drive/kova_client.h"
#include "flow/card/card_files.h"
#include "gpu/arena.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"
#include "input/pad_map.h"
#include "input/pad_poll.h"
#include "net/http.h"
#include "overlay/overlay.h"

namespace vl {

namespace {

// How many pictures of a wait (each at least a slice of it) come before its sign is shown, and the pause key
// may end it: about half a second, so that a step that comes a little late shows no sign, and a key pressed
// then is the race's.
constexpr int kSignPictures = 30;

// How a wait was left in this picture (none while it goes on).
enum class WaitLeft { none, key, close };

// Plain values only: a client stopped as the process ends may still call the hook.
bool g_shows = false;      // this picture's waits show pictures
bool g_waiting = false;    // inside a turn: the events are the wait's
bool g_in_turn = false;
bool g_sign = false;       // the sign is up
WaitLeft g_left = WaitLeft::none;
double g_last_waited = -1;  // of the last turn: a smaller one begins another wait
HelperWait::What g_what = HelperWait::What::step;
int g_wait_pictures = 0;    // pictures of this wait so far
int g_visits[5] = {};       // waits of each kind so far in the run
RenderTarget g_shown;       // the last picture that went to the window (its ids)
uint64_t g_shown_serial = 0, g_base_serial = 0;
RenderTarget g_base;        // the wait's copy of the last picture
RenderTarget g_picture;     // that copy with the sign over it
gfx::Pipeline g_copy;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The screen name a wait has for the key script and the window shots.
const char* wait_screen(HelperWait::What what) {
    switch (what) {
        case HelperWait::What::start: return "wait_start";
        case HelperWait::What::step: return "wait_step";
        case HelperWait::What::catch_up: return "wait_catch_up";
        case HelperWait::What::end: return "wait_end";
        case HelperWait::What::server: return "wait_server";
    }
    return "";
}

int& visits(HelperWait::What what) { return g_visits[static_cast<int>(what)]; }

void leave(WaitLeft how, const char* why) {
    if (g_left != WaitLeft::none) return;
    g_left = how;
    std::fprintf(stderr, "flow: frame %d: %s picture %d: the wait on the %s is left (%s)\n", G.flow.frame,
                 wait_screen(g_what), g_wait_pictures,
                 g_what == HelperWait::What::server ? "game server" : "race logic", why);
}

bool valid(const RenderTarget& t) {
    return t.width > 0 && t.height > 0 && gfx::query_image_state(t.color) == gfx::State::valid &&
           gfx::query_view_state(t.texture_view) == gfx::State::valid;
}

// The copy of one target into another of the same kind (one sample, no depth), or black without a source.
void copy_into(const RenderTarget* from, const RenderTarget& to) {
    if (gfx::query_pipeline_state(g_copy) != gfx::State::valid) {
        gfx::PipelineDesc d;
        d.shader = G.present.blit_shader;
        d.depth.format = gfx::PixelFormat::none;
        d.label = "wait-copy";
        g_copy = gfx::make_pipeline(d);
    }
    gfx::PassAction action;
    action.colors[0].load = from ? gfx::LoadAction::dont_care : gfx::LoadAction::clear;
    action.colors[0].clear_value[3] = 1;
    gfx::Pass pass = render_target_pass(to, action);
    pass.label = "wait-copy";
    gfx::begin_pass(pass);
    if (from) {
        gfx::apply_pipeline(g_copy);
        gfx::Bindings bind;
        bind.textures[0] = from->texture_view;
        bind.samplers[0] = sampler_clamp_linear();
        gfx::apply_bindings(bind);
        gfx::draw(0, 3);
    }
    gfx::end_pass();
}

std::string sign_text(const HelperWait& w) {
    if (w.what == HelperWait::What::catch_up)
        return tr("The race logic takes the race over: $1 of $2",
                  {std::to_string(w.given), std::to_string(w.inputs)});
    if (w.what == HelperWait::What::server)
        return tr("Waiting for the game server: $1 s", {std::to_string(static_cast<int>(w.waited))});
    return tr("Waiting for the race logic: $1 s", {std::to_string(static_cast<int>(w.waited))});
}

void queue_sign(const HelperWait& w) {
    Overlay& o = overlay();
    const std::string line = sign_text(w);
    // A server's wait ends at its own bound: the pause key is the menus' once it is over.
    const bool race = w.what != HelperWait::What::server;
    const std::string hint = G.play && race ? tr("The pause key ends the race") : std::string();
    const float width = std::max(o.text_width(line, 24), o.text_width(hint, 20)) + 48;
    const float height = hint.empty() ? 56 : 88;
    const float x = (kStageWidth - width) / 2, y = (kStageHeight - height) / 2;
    o.rect(x, y, width, height, {0, 0, 0, 0.8f});
    o.text(x + 24, y + 14, line, 24, {1, 1, 1, 1});
    if (!hint.empty()) o.text(x + 24, y + 52, hint, 20, {0.8f, 0.8f, 0.8f, 1});
}


// One picture of the wait: the last picture shown (copied once per wait) with the sign over it.
void wait_picture(const HelperWait& w, bool fresh) {
    if (!gfx::is_valid() || gfx::in_pass()) return;
    const bool have = valid(g_shown);
    const int width = have ? g_shown.width : render_res().width, height = have ? g_shown.height : render_res().height;
    if (width < 1 || height < 1) return;
    const GpuKeep keep;  // the wait's targets outlive any race arena
    const bool remade = refit_render_target(g_base, width, height, gfx::PixelFormat::rgba8, false, 1);
    refit_render_target(g_picture, width, height, gfx::PixelFormat::rgba8, false, 1);
    if (fresh || remade || g_base_serial != g_shown_serial) {
        copy_into(have ? &g_shown : nullptr, g_base);
        g_base_serial = g_shown_serial;
    }
    copy_into(&g_base, g_picture);
    if (g_sign) queue_sign(w);
    PresentFrame frame = present_frame();
    frame.after_commit = [&w](const RenderTarget& shown) {
        wait_window_shots(shown, wait_screen(w.what), visits(w.what), g_wait_pictures);
    };
    present(g_picture, frame, G.present);
    window::show_picture();
}

bool is(KeyAction a, const window::Event& e) {
    return key_bindings().is(a, e.key_code, static_cast<int>(e.modifiers & kModMask));
}

bool helper_wait_turn(const HelperWait& w);

}  // namespace

namespace {

// The network's wait turn: a wait of the frame loop on the game server shows the same pictures.
bool server_wait_turn(double waited) {
    HelperWait w;
    w.what = HelperWait::What::server;
    w.waited = waited;
    return helper_wait_turn(w);
}

}  // namespace

void install_helper_wait() {
    KovaRire::set_wait_hook(helper_wait_turn);
    net::set_wait_turn(server_wait_turn);
}

void remove_helper_wait() {
    KovaRire::set_wait_hook(nullptr);
    net::set_wait_turn(nullptr);
    destroy_render_target(g_base);
    destroy_render_target(g_picture);
    gfx::destroy_pipeline(g_copy);
    g_copy = {};
}

HelperWaitPicture::HelperWaitPicture(bool shows) {
    g_shows = shows;
    g_left = WaitLeft::none;
    g_last_waited = -1;
}

HelperWaitPicture::~HelperWaitPicture() {
    const WaitLeft left = g_left;
    g_shows = false;
    g_left = WaitLeft::none;
    if (left != WaitLeft::close || !G.use_flow) return;
    // The program ends with this picture: the race ends here as one whose logic stopped, and the play so far
    // is saved as the title does at the end of a play.
    if (G.racing && !G.event_scene_on) flow_check_race_end();
    FlowContext& ctx = G.flow.context;
    if (ctx.card_in && !ctx.touch_failed && !ctx.card.cars.empty())
        card_write(ctx, "the window closed while the race logic was awaited");
}

bool helper_wait_event(const window::Event& e) {
    if (!g_waiting) return false;
    using window::EventType;
    if (e.type == EventType::quit_requested) {
        leave(WaitLeft::close, "the window closes");
        return true;
    }
    if (e.type == EventType::key_down && !e.key_repeat) {
        if (!G.play && is(KeyAction::quit, e)) {
            leave(WaitLeft::close, "the quit key");
            window::request_quit();
            return true;
        }
        if (G.play && g_sign && g_what != HelperWait::What::server && is(KeyAction::menu, e)) {
            leave(WaitLeft::key, "the pause key");
            return true;
        }
    }
    window::defer(e);
    return true;
}

void helper_wait_shown(const RenderTarget& picture) {
    g_shown = picture;
    ++g_shown_serial;
}

namespace {

// The logic client's wait hook: one picture of the wait a call.
bool helper_wait_turn(const HelperWait& w) {
    if (g_left != WaitLeft::none) return false;
    if (!g_shows || g_in_turn) return true;
    g_in_turn = true;
    const bool fresh = w.waited <= g_last_waited || g_last_waited < 0 || w.what != g_what;
    g_last_waited = w.waited;
    g_what = w.what;
    if (fresh) ++visits(w.what);
    g_wait_pictures = fresh ? 1 : g_wait_pictures + 1;
    g_sign = g_wait_pictures > kSignPictures;
    // A picture of its own, which the program's picture count does not count (what a run does at its pictures
    // stays where it was): the key script's items of the wait and the run's quit gate go on, and its events
    // are read.
    g_waiting = true;
    key_script_wait(wait_screen(w.what), visits(w.what), g_wait_pictures);
    pace_quit_check(pace_env(), now_seconds(), false);
    if (!window::pump_events()) leave(WaitLeft::close, "the window closes");
    if (G.play && w.what != HelperWait::What::server) {  // the controller's menu button is the pause key of a pad
        PadRaw pad;
        pad_poll_raw(pad);
        const bool down = pad_map(pad).menu;
        if (down && !G.menu_button_down && g_sign) leave(WaitLeft::key, "the menu button");
        G.menu_button_down = down;
    }
    g_waiting = false;
    if (g_left == WaitLeft::none) wait_picture(w, fresh);
    g_in_turn = false;
    return g_left == WaitLeft::none;
}

}  // namespace

}  // namespace vl
