// The screens between the car data check and the mode select while other cabinets are on the LAN link:
// waiting for another cabinet's decision ("wait_intruder"), challenging a waiting cabinet
// ("intrusion_check"), accepting or refusing challengers ("intrusion_mode_select"), and the message of a
// cabinet that has been challenged ("rival_msg"). What they decide goes into the flow context: the mode,
// the sync id announced on the link and whether this cabinet accepts challengers.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/msgdb.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/pointer_targets.h"
#include "gpu/texture.h"
#include "screens/post_race/after_race.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/versus/versus.h"

namespace vl {

bool intrusion_refuses(int choice, int locale) { return locale == 0 ? choice != 1 : choice == 1; }

namespace {

constexpr int kLeadIn = 30;        // input is ignored up to this frame
constexpr int kChoiceTimeUp = 929; // 15 s of choosing
constexpr int kOutFrames = 30;

int presence_word(Flow& flow) { return flow.versus_peek_hook ? flow.versus_peek_hook() : -1; }

// Another cabinet decides (sync id 1) or a lower-numbered one is still in its entry, and one is present.
bool another_decides(int p) {
    const uint32_t b = uint32_t(p);
    return p > 0 && (b & ((1u << 20) | (1u << 21))) && (b & 0xF00u);
}

int number_or_zero(const MenuLayer& layer, const char* key) {
    const double v = layer.number(key);
    return v == v ? static_cast<int>(v) : 0;
}

// --- Wait intruder ---

class WaitIntruderScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        if (wait_layer.load("DRIVE/cmn/CMN_PLEASE_WAIT00", 14)) wait_layer.in();
        std::fprintf(stderr, "flow: frame %d: wait intruder (B051_14): another cabinet decides first\n", flow.frame);
    }
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&wait_layer}); }

private:
    int counter = -1;
    MenuLayer wait_layer;
    double since = -1;  // flow_seconds() of the first tick
    bool waited_out = false;
};

std::string WaitIntruderScreen::tick(Flow& flow, const FlowInput&) {
    if (wait_layer.loaded()) wait_layer.tick();
    int p = presence_word(flow);
    if (counter == -1) {
        if (since < 0) since = flow_seconds();
        // No longer than the others' deciding takes with its countdowns: a player who walked away there, or a
        // status left standing, decides nothing more.
        if (another_decides(p) && flow_seconds() - since > kDecideWaitSeconds) {
            waited_out = true;
            std::fprintf(stderr, "flow: frame %d: wait intruder: no decision within %.0f s\n", flow.frame,
                         kDecideWaitSeconds);
        }
    }
    // Waited out, the others' deciding is passed over, or the decision would lead back here.
    if (waited_out && p > 0) p &= ~int((1u << 20) | (1u << 21));
    if (counter == -1) {
        if (another_decides(p)) return {};
        std::fprintf(stderr, "flow: frame %d: wait intruder: the barrier is open\n", flow.frame);
        if (!wait_layer.loaded()) return entry_after_car_data(flow.context, p);
        wait_layer.out();
        counter = 1;
        if (!layer_flag(wait_layer, "get_scene_flag_out")) return {};
        return entry_after_car_data(flow.context, p);
    }
    const int old = counter++;
    if (old <= 38 && !layer_flag(wait_layer, "get_scene_flag_out")) return {};
    return entry_after_car_data(flow.context, p);
}

// --- The two selections: the shared lead-in, choice, time-up and out-animation ---

class SelectionScreen : public FlowScreen {
public:
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&select_layer}); }
    bool pointer(FlowPointerMap& map) override {
        if (counter >= 0 || !select_layer.loaded()) return true;
        map.current = number_or_zero(select_layer, "sel_select00");
        return flow_pointer_find_items(map, select_layer);
    }

protected:
    // Ends the choice: the decision tone and the out-animation.
    void decide(Flow& flow, bool time_up, const char* what) {
        counter = 0;
        if (time_up) std::fprintf(stderr, "flow: frame %d: %s: time up (15 s)\n", flow.frame, what);
        menu_tone(kToneDecide);
        select_layer.out();
    }
    // True on the frame the out-animation is over.
    bool out_over() { return counter++ == kOutFrames; }

    int enter_frame = 0;
    int counter = -1;
    int choice = 0;
    MenuLayer select_layer;
};

// --- Intrusion check: challenge a cabinet that waits for a versus ---

class IntrusionCheckScreen : public SelectionScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
};

void IntrusionCheckScreen::enter(Flow& flow) {
    enter_frame = flow.frame;
    if (select_layer.load("DRIVE/entry/B051_13_01_INTO_SEL00", 10)) {
        const std::vector<FlowRivalShow> rivals = flow.rival_show_hook ? flow.rival_show_hook() : std::vector<FlowRivalShow>{};
        const int n = static_cast<int>(rivals.size());
        if (n > 0) select_layer.set("info_data_select00", double(std::min(n - 1, 2)));
        for (int i = 0; i < std::min(n, 3); ++i) {
            const FlowRivalShow& r = rivals[size_t(i)];
            const std::string s = "0" + std::to_string(i);
            select_layer.set("username_bg_select" + s, 0.0);
            select_layer.set_text("user_name" + s, r.name);
            select_layer.set_text("user_car_status" + s, r.status);
            if (!r.player_car.empty()) {
                const GpuTexture logo = flow_car_logo_small(r.player_car);
                if (logo.width > 0) select_layer.replace_atlas("cmn_car_logo_s00" + std::to_string(i) + ".tga", logo);
            }
            std::fprintf(stderr, "flow: intrusion check: plate %d: %s, %s\n", i, r.name.c_str(),
                         r.player_car.empty() ? "(no car)" : r.player_car.c_str());
        }
        select_layer.in();
    }
    flow.context.vs_presence = 1;
    std::fprintf(stderr, "flow: frame %d: intrusion check (B051_13_1): a cabinet waits for a versus\n", flow.frame);
}

std::string IntrusionCheckScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!select_layer.loaded()) return "mode_select";
    select_layer.tick();
    const int t = flow.frame - enter_frame;
    if (counter < 0) {
        if (t <= kLeadIn) return {};
        const int x = number_or_zero(select_layer, "sel_select00");
        int chosen = x;
        if (key_pressed(in, FlowKey::left)) {
            select_layer.set("sel_select00", 0.0);
            chosen = 0;
        } else if (key_pressed(in, FlowKey::right)) {
            select_layer.set("sel_select00", 1.0);
            chosen = 1;
        }
        if (chosen != x) menu_tone(kToneCursor);
        const bool time_up = t > kChoiceTimeUp;
        if (key_pressed(in, FlowKey::gas) || time_up) {
            choice = chosen;
            decide(flow, !key_pressed(in, FlowKey::gas), "intrusion check");
        }
        return {};
    }
    if (!out_over()) return {};
    if (choice == 1) {
        ctx.mode = 4;
        std::fprintf(stderr, "flow: frame %d: intrusion check: challenge (sync_id 5): versus\n", flow.frame);
        return "versus_wait";
    }
    ctx.vs_presence = 2;
    std::fprintf(stderr, "flow: frame %d: intrusion check: no challenge (sync_id 2): mode select\n", flow.frame);
    return "mode_select";
}

// --- Intrusion mode select: accept challengers or not ---

class IntrusionModeSelectScreen : public SelectionScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
};

void IntrusionModeSelectScreen::enter(Flow& flow) {
    enter_frame = flow.frame;
    if (select_layer.load("DRIVE/entry/B051_13_REFUSE_SEL00", 10)) {
        select_layer.set("ticket_onoff00", 0.0);
        select_layer.set("sel_select00", double(choice));
        select_layer.in();
    }
    flow.context.vs_presence = 1;
    std::fprintf(stderr, "flow: frame %d: intrusion mode select (B051_13): another cabinet on the link\n", flow.frame);
}

std::string IntrusionModeSelectScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!select_layer.loaded()) {
        ctx.vs_presence = 2;
        return "mode_select";
    }
    select_layer.tick();
    const int t = flow.frame - enter_frame;
    if (counter < 0) {
        if (t <= kLeadIn) return {};
        const int before = choice;
        if (key_pressed(in, FlowKey::left)) choice = 0;
        else if (key_pressed(in, FlowKey::right)) choice = 1;
        if (choice != before) {
            select_layer.set("sel_select00", double(choice));
            menu_tone(kToneCursor);
        }
        const bool gas = key_pressed(in, FlowKey::gas);
        if (gas || t > kChoiceTimeUp) decide(flow, !gas, "intrusion mode select");
        return {};
    }
    if (!out_over()) return {};
    const bool refuse = intrusion_refuses(choice, game_locale());
    ctx.vs_presence = refuse ? 2 : 3;
    ctx.accept_challenges = !refuse;
    std::fprintf(stderr, "flow: frame %d: intrusion mode select: %s (sync_id %d): mode select\n", flow.frame,
                 refuse ? "refuse challenges" : "accept challenges", ctx.vs_presence);
    return "mode_select";
}

// --- Rival message: this cabinet has been challenged ---

class RivalMessageScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        enter_frame = flow.frame;
        if (message_layer.load("DRIVE/battle_mode/B091_01_RIVAL_MSG00", 10)) message_layer.in();
        std::fprintf(stderr, "flow: frame %d: rival message (B091_01_RIVAL_MSG00): a challenger\n", flow.frame);
    }
    std::string tick(Flow& flow, const FlowInput&) override {
        if (message_layer.loaded()) message_layer.tick();
        const int t = flow.frame - enter_frame;
        if (t == 150) message_layer.out();
        if (t < 180) return {};
        flow.context.mode = 4;
        std::fprintf(stderr, "flow: frame %d: rival message over: versus (sync_id 5)\n", flow.frame);
        return "versus_wait";
    }
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&message_layer}); }

private:
    int enter_frame = 0;
    MenuLayer message_layer;
};

const FlowScreenRegistrar g_wait_intruder("wait_intruder", [] { return std::make_unique<WaitIntruderScreen>(); });
const FlowScreenRegistrar g_intrusion_check("intrusion_check", [] { return std::make_unique<IntrusionCheckScreen>(); });
const FlowScreenRegistrar g_intrusion_mode("intrusion_mode_select",
                                           [] { return std::make_unique<IntrusionModeSelectScreen>(); });
const FlowScreenRegistrar g_rival_msg("rival_msg", [] { return std::make_unique<RivalMessageScreen>(); });

}  // namespace

}  // namespace vl
