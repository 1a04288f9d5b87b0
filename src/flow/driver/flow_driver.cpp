// The menu flow's driver: the current screen and its switches, the step with its input mapping and fade,
// the common layers, and the menu picture's draw order.
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/switches.h"
#include "data/lang.h"
#include "data/prof_sinks.h"
#include "flow/card/card_files.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/menu_log.h"
#include "flow/driver/net_wait.h"
#include "flow/driver/preload_lists.h"
#include "flow/results/race_handover.h"
#include "flow/server/server_play.h"
#include "flow/driver/movie_plane.h"
#include "gpu/arena.h"
#include "input/footer_glyphs.h"
#include "input/menu_input.h"
#include "net/client.h"
#include "overlay/overlay.h"
#include "overlay/prompt_draw.h"
#include "ui/movie_player.h"
#include "ui/ui_prefetch.h"
#include "ui/ui_renderer.h"

namespace vl {

namespace {

constexpr const char* kNetIcon = "CMN_ALLNET_ICON00";
constexpr const char* kBackground = "DRIVE/CMN_BG_ALL00";

bool key(const FlowInput& in, FlowKey k) { return in.pressed[static_cast<int>(k)] != 0; }

// Read once.
int allnet_override() {
    static const int value = allnet_icon_override(env_text("VL_ALLNET_ICON"));
    return value;
}

const std::string& only_layer() {
    static const std::string value = env_text("VL_FLOW_ONLY");
    return value;
}

// Layers of equal order keep the sequence in which draw() listed them, so the error and wait
// windows, listed last, win a tie.
void stable_by_order(std::vector<MenuLayer*>& list) {
    std::stable_sort(list.begin(), list.end(), [](const MenuLayer* a, const MenuLayer* b) { return a->order < b->order; });
}

int movie_order(const MoviePlane* m) { return m->order; }
void draw_movie(MoviePlane* m, const RenderTarget& target) { m->draw(target); }

}  // namespace

// The special members are defined here because the header only forward-declares UiRenderer and
// GpuArena, and a unique_ptr needs the full type to destroy its object.
Flow::Flow() = default;

Flow::~Flow() = default;

Flow::Flow(Flow&&) noexcept = default;

Flow& Flow::operator=(Flow&&) noexcept = default;

// Prepares the shared layers and then enters the first screen. Two names are special: versus sets
// up the context and goes to versus_wait, and the race name makes no screen but leaves a pending
// race for step() to hand over.
bool Flow::start(const std::string& name) {
    if (name.empty()) return false;
    std::vector<std::string> first = {lmd_path(kNetIcon), lmd_path(kBackground)};
    for (std::string& path : preload_paths(name, false)) first.push_back(std::move(path));
    prefetch_lmds(first);
    frame = 0;
    menu_write_log().frame = 0;
    if (!renderer) renderer = std::make_unique<UiRenderer>();
    if (!arena) arena = std::make_unique<GpuArena>();
    {
        // The shared layers outlive a screen, while the arena is released at every switch, so they
        // are loaded under a GpuKeep.
        const GpuKeep keep;
        if (!net_icon_layer) net_icon_layer = std::make_unique<MenuLayer>();
        if (net_icon_layer->load(kNetIcon, 90)) {
            // Reset first, or allnet_update() could find the value unchanged and return without
            // setting it on the newly loaded layer.
            net_icon_state = -1;
            allnet_update();
            net_icon_layer->in();
        }
        if (!background_layer) background_layer = std::make_unique<MenuLayer>();
        if (background_layer->load(kBackground, 0))
            for (const char* n : {"sel_select00", "layout_select00", "season_select00", "rental_sel00"})
                background_layer->set(n, 0.0);
    }
    if (name == "versus") {
        context.mode = 4;
        if (net::enabled()) {
            // A touch that failed (the server's refusal too) leaves no card in play.
            context.card_in = !context.touch_failed && context.card_error == 0 && !context.card.cars.empty();
            if (context.car_index < 0 || size_t(context.car_index) >= context.card.cars.size()) context.car_index = 0;
            std::fprintf(stderr, "flow: versus with the server's card: %s, %zu car(s)\n",
                         context.card_in ? "read" : "not read", context.card.cars.size());
        }
        std::fprintf(stderr, "flow: frame 0: versus (start; %d players)\n", int(context.versus_players));
        switch_to("versus_wait");
        return true;
    }
    if (name == kFlowRace) {
        screen_name = kFlowRace;
        // The picture starts fully covered, which is the state step() waits for before a
        // hand-over, so no fade-out has to run first.
        race_pending = true;
        fade_state = 3;
        fade_level = 1;
        std::fputs("flow: frame 0: race (start)\n", stderr);
        return true;
    }
    switch_to(name);
    return true;
}

// The order matters: the old screen leaves and its GPU objects are released, then the arena is
// opened again, and only then is the new screen made and entered. screen_name is already the new
// name when enter() runs.
void Flow::switch_to(const std::string& wanted) {
    const std::string name = wanted == "attract" && event_mode_hook && event_mode_hook() ? "event_attract" : wanted;
    // The attract loop runs between plays: no card file is in play.
    if (wanted == "attract") card_let_go(context);
    const prof::LoadScope scope("flow screen", name.c_str());
    end_screen();
    pointer.screen_switched();
    prefetch_lmds(preload_paths(name, false));
    if (!arena) arena = std::make_unique<GpuArena>();
    arena->open();
    bool found = false;
    screen = make_flow_screen(name, &found);
    screen_name = name;
    std::fprintf(stderr, "flow: frame %d: screen %s%s\n", frame, name.c_str(), found ? "" : " (stub)");
    screen->enter(*this);
    const std::vector<std::string> ahead = preload_paths(name, true);
    keep_prefetched_lmds(ahead);
    prefetch_lmds(ahead);
}

// leave() runs while the screen and its GPU objects still exist, and the arena is released last,
// after the screen is destroyed. screen_name keeps the old name.
void Flow::end_screen() {
    if (screen) {
        screen->leave(*this);
        screen.reset();
    }
    if (arena) arena->release();
}

// Works on a copy and only adds to it: up, down, confirm and back stay set beside the keys they
// are joined to.
FlowInput Flow::menu_mapped(const FlowInput& in) const {
    FlowInput m = in;
    const auto idx = [](FlowKey k) { return static_cast<int>(k); };
    const auto join = [&](FlowKey to, FlowKey from) {
        m.held[idx(to)] |= m.held[idx(from)];
        m.pressed[idx(to)] |= m.pressed[idx(from)];
    };
    join(FlowKey::gas, FlowKey::confirm);
    join(FlowKey::brake, FlowKey::back);
    if (!screen || racing) return m;
    switch (screen->up_down()) {
        case 1:
            join(FlowKey::left, FlowKey::up);
            join(FlowKey::right, FlowKey::down);
            // A steering value already present wins; otherwise a held direction steers fully, and
            // left is taken when both are held.
            if (m.steer == 0) {
                if (m.held[idx(FlowKey::left)])
                    m.steer = -1;
                else if (m.held[idx(FlowKey::right)])
                    m.steer = 1;
            }
            break;
        case 2:
            m.held[idx(FlowKey::view)] |= m.held[idx(FlowKey::down)] | m.held[idx(FlowKey::tab_right)];
            m.pressed[idx(FlowKey::view)] |= m.pressed[idx(FlowKey::down)] | m.pressed[idx(FlowKey::tab_right)];
            break;
        default: break;
    }
    return m;
}

void Flow::step(const FlowInput& input) {
    FlowInput in = input;
    pointer_inject(in);
    const FlowInput mapped = menu_mapped(in);
    menu_write_log().frame = frame;
    context.frame = frame;
    // Sums of 1/(seconds x 60) miss 0 and 1 by rounding: without the slack a fade would take a step more.
    constexpr float kSlack = 1e-4f;
    // The fade advances before the race branch returns, so it also runs during a race. A fade of
    // 0.5 seconds has a step of 1/30 and takes 30 steps.
    if (fade_state == 4) {
        fade_level -= fade_step;
        if (fade_level <= kSlack) fade_level = 0, fade_state = 1;
    } else if (fade_state == 2) {
        fade_level += fade_step;
        if (fade_level >= 1 - kSlack) fade_level = 1, fade_state = 3;
    }
    if (bookkeeping_hook) bookkeeping_hook(racing ? std::string(kFlowRace) : screen_name);
    if (racing) {
        race_rival_step(*this);  // while racing only the challenger overlay advances
        ++frame;
        return;
    }
    allnet_update();
    // The shared layers are ticked either here, before the screen, or after it at the end of the
    // step, depending on quorin_exe_order().
    if (quorin_exe_order()) {
        const GpuKeep keep;
        if (net_icon_layer) net_icon_layer->tick_now();
        if (background_layer) background_layer->tick_now();
        menu_layers_advance();
    }
    // A request for the connecting window lasts one step, so a screen has to repeat it in each
    // tick for as long as it wants the window.
    context.wait_layout = -1;
    // While a race is pending the screen is not ticked. The hand-over needs a covered picture,
    // answered server requests and a finished preload; if one is missing, the next step tries
    // again.
    if (race_pending) {
        if (fade_state == 3 && (!net_answered_hook || net_answered_hook(context))) {
            if (preload_ready_hook && !preload_ready_hook()) {
            } else if (context.crown_lock_failed) {
                race_pending = false;
                fade_in(0.5f);
                switch_to("ghost_crown_locked");
            } else {
                hand_over();
            }
        }
    } else if (!net_error_step(mapped)) {
        // A blocking error window skips this whole chain, and a settings request stays set until
        // it is gone. The test key is looked at first, which likewise leaves a request for a later
        // step.
        if (screen && key(mapped, FlowKey::test) && screen_name != "test_mode") {
            // A running fade is cut off, since the new screen would otherwise start partly or
            // fully covered.
            fade_state = 1;
            fade_level = 0;
            switch_to("test_mode");
        } else if (settings_requested) {
            settings_requested = false;
            fade_state = 1;
            fade_level = 0;
            switch_to("settings");
        } else if (screen) {
            // The name is held in a local because switch_to() destroys the screen that returned
            // it. An empty name stays, the race name fades out and waits as a pending race, and
            // the cut name hands over within this step.
            const std::string next = screen->tick(*this, mapped);
            if (next == kFlowRace || next == kFlowRaceCut) {
                race_from = screen_name;
                net_prepare_play(context);
                if (next == kFlowRace) {
                    race_pending = true;
                    if (fade_state != 3) fade_out(0.5f, false);
                } else {
                    hand_over();
                }
            } else if (!next.empty()) {
                switch_to(next);
            }
        }
    }
    net_wait_step(context.wait_layout >= 0);
    if (!quorin_exe_order()) {
        const GpuKeep keep;
        if (net_icon_layer) net_icon_layer->tick_now();
        if (background_layer) background_layer->tick_now();
    }
    ++frame;
}

void Flow::background_in() {
    background_shown = true;
    if (background_layer) background_layer->in();
}

// background_shown stays set, so draw() goes on listing the layer after out().
void Flow::background_out() {
    if (background_layer) background_layer->out();
}

// Asked during a fade-in, it turns round from the level reached. The step size counts on 60 logic
// steps per second.
void Flow::fade_out(float seconds, bool white) {
    if (fade_state == 3) return;
    fade_white = white;
    fade_state = 2;
    fade_step = 1.0f / (seconds * 60);
}

// Also turns a running fade-out round, and keeps the colour that the last fade_out() chose.
void Flow::fade_in(float seconds) {
    if (fade_state == 1) return;
    fade_state = 4;
    fade_step = 1.0f / (seconds * 60);
}

// Only records the request and the screen to return to; step() makes the switch. Without a current
// name the return goes to attract.
void Flow::open_settings() {
    if (screen_name == "settings" || race_pending || racing) return;
    settings_return = screen_name.empty() ? "attract" : screen_name;
    settings_requested = true;
}

void Flow::allnet_update() {
    // Stands before the early return so that it runs on each update, whether or not the icon value
    // changes.
    net::keepalive();
    const int forced = allnet_override();
    const int value = forced >= 0 ? forced : net::online() ? 0 : 1;
    if (value == net_icon_state) return;
    net_icon_state = value;
    if (net_icon_layer) net_icon_layer->set("allnet_icon", double(value));
}

bool Flow::screen_has_back() const { return screen && !race_pending && !racing && screen->has_back(); }

bool Flow::screen_wants_text() const { return screen && !race_pending && !racing && screen->wants_text(); }

void Flow::text_input(unsigned codepoint) {
    if (screen_wants_text()) screen->text_input(codepoint);
}

void Flow::mouse(int type, float x, float y, float wheel) {
    flow_pointer_mouse(pointer, screen.get(), race_pending || racing, type, x, y, wheel);
}

void Flow::pointer_inject(FlowInput& in) { pointer.inject(in, screen.get(), screen_name, frame, race_pending || racing); }

// During a race only the fade is drawn here. Otherwise the sorted layers and movies come first,
// then the hints, the screen's draw_over(), the cover movie and last the fade, each over what came
// before.
void Flow::draw(const RenderTarget& target) {
    footer_glyphs_frame_begin();
    // The list holds borrowed pointers, and a switch since the last picture may have destroyed
    // their owner, so it is built anew.
    layers.clear();
    const int es = context.ending_state;
    const bool cover = (es >= 2 && es <= 4) || context.event_state == 2;
    const bool opaque = screen && screen->opaque();
    if (!racing) {
        if (screen) screen->offscreen();
        const bool loaded_bg = background_layer && background_layer->loaded();
        // An opaque screen drops the background and the network icon, but the error and wait
        // windows are still listed.
        if (background_shown && !cover && !opaque && loaded_bg) layers.push_back(background_layer.get());
        if (screen) screen->layers(layers);
        if (!opaque && net_icon_layer) layers.push_back(net_icon_layer.get());
        if (error_frames >= 0 && error_layer) layers.push_back(error_layer.get());
        if (wait_state >= 0 && wait_layer) layers.push_back(wait_layer.get());
        stable_by_order(layers);
        movies.clear();
        if (screen) screen->movies(movies);
        std::stable_sort(movies.begin(), movies.end(),
                         [](const MoviePlane* a, const MoviePlane* b) { return movie_order(a) < movie_order(b); });
        draw_layers(target);
        if (screen_name == "attract" && footer_glyphs_on()) {
            menu_hint_chip(overlay(), 1340, 34, MenuAction::test, tr("Settings"));
            menu_hint_chip(overlay(), 1340, 82, MenuAction::confirm, tr("Start"));
            overlay().flush(target);
        }
        if (screen) screen->draw_over(target);
    }
    if (movie_cover && !racing && !cover) {
        const GpuKeep keep;
        renderer->fill(target, {0, 0, 0, 1});
        if (cover_movie) draw_movie(cover_movie, target);
    }
    if (fade_level > 0) {
        const float c = fade_white ? 1.0f : 0.0f;
        renderer->fill(target, {c, c, c, fade_level});
    }
}

// Merges two lists that must already be sorted. A movie is drawn before the first layer of higher
// order, so at equal order it lies over the layer: with layers at 40, 50 and 60, a movie at 50
// comes between the last two.
void Flow::draw_layers(const RenderTarget& target) {
    size_t next_movie = 0;
    const auto own = [&](const MenuLayer* l) {
        return l == net_icon_layer.get() || l == background_layer.get() || l == error_layer.get() ||
               l == wait_layer.get();
    };
    for (MenuLayer* layer : layers) {
        while (next_movie < movies.size() && movie_order(movies[next_movie]) < layer->order)
            draw_movie(movies[next_movie++], target);
        if (!layer->loaded()) continue;
        if (!only_layer().empty() && layer->name.find(only_layer()) == std::string::npos) continue;
        // The length is tested first because size() - 12 would wrap round for a shorter name.
        const bool footer = layer->name.size() >= 12 && layer->name.compare(layer->name.size() - 12, 12, "CMN_FOOTER00") == 0;
        // Every picture, glyphs on or off: turned off, the layer's hook goes and its own key icons come back.
        const bool glyphs = (footer || layer->has_key_icons()) && layer->prepare_footer_glyphs();
        if (own(layer)) {
            const GpuKeep keep;
            layer->draw(target);
        } else {
            layer->draw(target);
        }
        if (!glyphs) continue;
        Overlay& o = overlay();
        footer_glyphs_draw(o, layer);
        if (footer && screen && glyph_device() != InputDevice::wheel) {
            std::vector<FooterExtra> extras;
            screen->footer_extras(extras);
            float alpha = 0;
            // Extras are placed from position n on: with n at 3, two extras take 3 and 4, while an
            // n below 1 draws none.
            const int n = extras.empty() ? 0 : footer_shown(layer, alpha);
            for (size_t j = 0; n >= 1 && j < extras.size(); ++j)
                footer_extra_draw(o, layer, n + int(j), extras[j].action, extras[j].text, alpha);
        }
        // Flushed for each layer, so that layers drawn later cover these glyphs.
        o.flush(target);
    }
    while (next_movie < movies.size()) draw_movie(movies[next_movie++], target);
}

}  // namespace vl
