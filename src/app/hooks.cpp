/*
 * Fills the callback sets of the pause menu and the settings panel, and works out the texts and
 * the session snapshot they show. The callbacks keep no state of their own: they look up G and the
 * peers when they run. Sounds, folders, link state, the title answer and the online check pass
 * through one replaceable HookPeers object, while opening the menu and saving go through
 * shell_peers(). A menu choice that changes the game's flow is only left as a number in
 * g_menu_request. install_hooks hands the finished sets over, so nothing here reaches the menus
 * before it has run.
 */
#include "app/hooks.h"

#include <algorithm>
#include <filesystem>

#include "app/app.h"
#include "app/events.h"
#include "app/settings_items_glue.h"
#include "app/settings_panel_glue.h"
#include "audio/sys_sound.h"
#include "data/folders.h"
#include "hud/ghost_hud.h"
#include "input/pause_menu.h"
#include "net/client.h"
#include "overlay/overlay.h"
#include "screens/attract/test_settings.h"
#include "platform/desktop.h"
#include "data/lang.h"
#include "flow/driver/menu_car.h"
#include "flow/server/server_cars.h"
#include "race/replay_player.h"

namespace vl {

// Both requests share this one slot, so a second choice made before the first is read replaces it.
int32_t g_menu_request = 0;

namespace {

// Not owned: whoever sets a replacement keeps it alive until another one, or null, is set.
HookPeers* g_peers = nullptr;

// The comparison is exact, so an empty name, "none" and "off" mean no server and any other
// spelling counts as a name.
bool usable_server(const std::string& server) { return !server.empty() && server != "none" && server != "off"; }

bool flow_race_flags() { return G.flow.context.race_requested || G.flow.context.race_handed_over; }

// The mode text of the session: from the flow's game mode while a race is under way, else from the screen.
std::string mode_text(const std::string& name) {
    const FlowContext& ctx = G.flow.context;
    if (G.racing || G.event_scene_on || flow_race_flags()) {
        // Tested ahead of the mode number, so a store event is named as such whatever mode the
        // flow holds.
        if (ctx.store_event) return tr("Store event");
        switch (ctx.mode) {
            case 1: return tr("Story");
            case 2: return tr("Time Attack");
            case 3: return tr("Ghost Battle");
            case 4: return tr("Versus");
            // An unknown mode returns empty here and does not fall through to the screen names;
            // pause_session then shows the place alone.
            default: return {};
        }
    }
    // Outside a race the screen name decides, mostly by prefix: any name beginning "ta_" gives
    // Time Attack. Names that match nothing give an empty text.
    if (name.starts_with("ghost_") || name.starts_with("expedition") || name == "receive_stamp")
        return tr("Ghost Battle");
    if (name.starts_with("story_") || name == "episode_select" || name == "tune_up") return tr("Story");
    if (name.starts_with("ta_")) return tr("Time Attack");
    if (name.starts_with("versus") || name.starts_with("trial_") || name.starts_with("intrusion"))
        return tr("Versus");
    return {};
}

std::string card_line() {
    const FlowContext& ctx = G.flow.context;
    // On the card screen, or with no card in, the sole text possible is the guest one. It also
    // needs card_in to be false, so the card screen with a card in shows nothing.
    if (G.flow.screen_name == "card" || !ctx.card_in) {
        if (ctx.guest_play && !ctx.card_in) return tr("Guest play (no card)");
        return {};
    }
    // A guest play with a card in, or a card without cars, gets no line.
    if (ctx.guest_play || ctx.card.cars.empty()) return {};
    // The selected car's name comes first; the driver's name stands in when no car is selected or
    // the car has no name.
    std::string name = hook_peers().selected_car_name();
    if (name.empty()) name = ctx.card.driver;
    std::string text = tr("Card: $1", {name});
    if (hook_peers().net_enabled()) text += "  " + tr("(online)");
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The real peers.

void HookPeers::se(int tone, int bank) { audio::sys_sound().se(tone, bank); }
void HookPeers::open_folder(const std::string& path) { open_file(path); }

// Copies the replay session's link state into the shell's own struct. The heard mask becomes
// unsigned because link_text tests it bit by bit.
VersusLinkNow HookPeers::versus_link() {
    const LinkNow now = G.replay.versus_link_now();
    VersusLinkNow link;
    link.machine = now.node;
    link.group = now.group;
    link.port = now.port;
    link.relay = now.relay;
    link.open = now.open;
    link.heard = static_cast<uint32_t>(now.heard);
    link.versus = now.versus;
    return link;
}

// The flow refuses the title where a play must run on: a versus, a store event, a challenger, the end of a play.
int HookPeers::flow_title_state(std::string* reason) { return G.flow.title_state(reason); }

std::string HookPeers::selected_car_name() {
    const FlowCar* car = G.flow.context.selected_car();
    return car ? car->name : std::string();
}
bool HookPeers::net_enabled() { return net::enabled(); }
void HookPeers::apply_options() { pause_menu().apply(); }

void set_hook_peers(HookPeers* peers) { g_peers = peers; }

// The replacement is looked up on every call, so setting one also affects hooks handed out
// earlier. The real object is built at the first call and lives until the program ends.
HookPeers& hook_peers() {
    static HookPeers real;
    return g_peers ? *g_peers : real;
}

// ---------------------------------------------------------------------------------------------------------

void ui_sound(int kind) { hook_peers().se(kSe[std::clamp(kind, 0, 3)], 2); }

void open_bindings(int device) {
    // Read before open_menu(), because menu_show is told whether this call had to open the menu.
    const bool was_shown = shell_peers().menu_shown();
    if (!was_shown) open_menu();
    // Device 0 gives page 1, device 2 gives page 3, and any other number gives page 2.
    const int page = device == 0 ? 1 : device == 2 ? 3 : 2;
    shell_peers().menu_show(page, !was_shown);
}

void save_options() {
    // A flow batch writes only a configuration file named for the test.
    if (G.flow_frames >= 0 && !G.test_config) return;
    shell_peers().menu_save();
}

void open_config_folder() {
    // Without a configuration file the user folder is opened instead.
    const std::string folder =
        G.config.file.empty() ? user_dir() : std::filesystem::path(G.config.file).parent_path().string();
    hook_peers().open_folder(folder);
}

std::string server_text(const AppConfig& config) {
    const std::string server = config.get("network", "server", "");
    if (!usable_server(server)) return tr("none (offline)");
    // The flag defaults to true, so naming a server is enough to be online. With the flag off the
    // name is still shown, marked as offline.
    if (config.flag("network", "enabled", true)) return server;
    return server + "  " + tr("(offline mode)");
}

std::string card_text(const AppConfig& config) {
    const std::string card = config.get("game", "card", "~/.vorlyn/card.json");
    // The server case comes first: while online, the local card setting is not shown, even when it
    // is "none". A missing access code shows as "-".
    if (usable_server(config.get("network", "server", "")) && config.flag("network", "enabled", true))
        return tr("on the server (access code $1)", {config.get("network", "access_code", "-")});
    if (card == "none") return tr("built-in card (not saved)");
    return card;
}

std::string link_text(const VersusLinkNow& link) {
    // The relay is tested before the machine number, so a relayed link is reported even when
    // machine is -1.
    if (!link.relay.empty()) return tr("online (relay $1)", {link.relay});
    if (link.machine < 0) return {};
    std::string text = tr("machine $1, group $2, UDP $3",
                          {std::to_string(link.machine), std::to_string(link.group), std::to_string(link.port)});
    text += ", ";
    // A running versus hides the rest: neither the open flag nor the heard mask is looked at.
    if (link.versus) return text + tr("in a versus");
    if (!link.open) return text + tr("not open");
    std::string heard;
    // Lists the machines whose bit is set: a mask of 10 (binary 1010) gives "1, 3". Bits above 3
    // are ignored, and a list left empty means no other PC was heard.
    for (int n = 0; n < 4; ++n) {
        if (!(link.heard & (1u << n))) continue;
        if (!heard.empty()) heard += ", ";
        heard += std::to_string(n);
    }
    return text + (heard.empty() ? tr("no other PC heard") : tr("hears $1", {heard}));
}

PauseSession pause_session() {
    PauseSession s;
    // Without the menu flow the session keeps its default values.
    if (!G.use_flow) return s;
    const std::string& name = G.flow.screen_name;
    const bool title = name == "attract" || name == "event_attract";
    const std::string mode = mode_text(name);
    // An event scene wins over a race when both flags are set.
    const std::string place = G.event_scene_on ? tr("Event scene") : G.racing ? tr("In a race") : tr("Menus");
    if (title)
        s.where = tr("Title screen");
    else if (name == "test_mode")
        s.where = tr("Test mode");
    else
        s.where = mode.empty() ? place : mode + "  /  " + place;
    if (!title) s.card = card_line();
    // Covers event scenes too, whereas the retire fields below are filled for a race alone.
    s.in_race = G.racing || G.event_scene_on;
    if (!title) {
        std::string reason;
        const int answer = hook_peers().flow_title_state(&reason);
        // The flow's answers are renumbered for the menu: 1 stays 1, 2 becomes 3, and a refusal
        // becomes 2 with its translated reason. A set title_after_results gives 3 whatever the
        // answer was, even a refusal.
        if (answer == 2 || G.title_after_results) {
            s.title_state = 3;
        } else if (answer == 1) {
            s.title_state = 1;
        } else {
            s.title_state = 2;
            s.title_note = tr(reason);
        }
    }
    if (G.racing && !G.event_scene_on) {
        const FlowContext& ctx = G.flow.context;
        // Starts as refused, and the first matching reason below supplies the note. State 1 is set
        // when none of them applies.
        s.retire_state = 2;
        if (ctx.store_event || ctx.mode == 4)
            s.retire_note = tr("Not in a versus: the other cabinets race on.");
        else if (ctx.challenger >= 0)
            s.retire_note = tr("A challenger is coming in.");
        else if (G.replay.replay.play_state(static_cast<int64_t>(G.replay.scene_time)) >= 3)
            s.retire_note = tr("The race is over already.");
        else
            s.retire_state = 1;
    }
    return s;
}

SettingsPanel::Hooks settings_hooks() {
    SettingsPanel::Hooks h;
    h.apply = [] { hook_peers().apply_options(); };
    h.save = [] { save_options(); };
    h.sound = [](int kind) { ui_sound(kind); };
    h.open_bindings = [](int device) { open_bindings(device); };
    h.server_text = [] { return server_text(G.config); };
    h.card_text = [] { return card_text(G.config); };
    h.open_config_folder = [] { open_config_folder(); };
    h.link_text = [] { return link_text(hook_peers().versus_link()); };
    return h;
}

// apply and version hold functions to be called later, while panel is a hook set built here and
// now.
PauseHooks pause_hooks() {
    PauseHooks h;
    h.session = [] { return pause_session(); };
    h.to_title = [] { g_menu_request = 1; };
    h.retire = [] { g_menu_request = 2; };
    h.sound = [](int kind) { ui_sound(kind); };
    h.notice = [](const std::string& text, double seconds) { overlay().notice(text, seconds); };
    h.apply = apply_pause_options;
    h.version = pause_version;
    h.panel = pause_panel_hooks();
    return h;
}

// A linked race's cars as the menus know them (the race layer reaches them through these).
VersusCarLookups versus_car_lookups() {
    VersusCarLookups l;
    l.ids = net_car_ids;
    l.maker = net_car_maker;
    l.player_car = net_player_car;
    l.look = [](const std::string& car_message, const std::string& car) {
        FlowCar c = net_car_of_bytes(car_message);
        // A message that names no player car takes the name passed beside it, filled in before the
        // menu configuration is made.
        if (c.player_car.empty()) c.player_car = car;
        return menu_car_config(c);
    };
    return l;
}

// The panel gets the address of G.options rather than a copy, so G must outlive it. The pause
// menu's earlier hooks are replaced as a whole.
void install_hooks() {
    set_versus_car_lookups(versus_car_lookups());
    settings_panel().setup(&G.options, settings_hooks());
    install_settings_panel_glue();
    install_settings_items_glue();
    pause_menu().hooks = pause_hooks();
    g_hud_test_event_mode = test_event_mode_on;
}

}  // namespace vl
