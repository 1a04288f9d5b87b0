// The settings screen: the program's own settings panel as a menu screen between the game's header and
// footer. It drives a copy of the process-wide panel (same live options and hooks) so that the pause
// menu's panel is never disturbed, and returns to the screen that opened it once the panel closes.
#include <cstdio>
#include <memory>
#include <utility>

#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/screen_registry.h"
#include "input/footer_glyphs.h"
#include "input/menu_input.h"
#include "overlay/overlay.h"
#include "overlay/prompt_draw.h"
#include "overlay/settings_panel.h"
#include "screens/screen_kit.h"

namespace vl {
namespace {

using Nav = SettingsPanel::Nav;

// Ticks between the closing tick and the one that names the next screen, while header and footer
// play out.
constexpr int kLeaveFrames = 20;

class SettingsScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&header_, &footer_}); }
    void draw_over(const RenderTarget& target) override;
    bool has_back() const override { return true; }
    bool mouse(int type, float x, float y, float wheel) override;

private:
    std::pair<int, int> footer_keys() const;
    void show_keys(std::pair<int, int> keys);
    bool step(const FlowInput& in);

    int start_ = 0;
    // -1 while the panel is open, then the count of ticks since it closed. It also bars input,
    // mouse and panel drawing.
    int leave_ = -1;
    // A click can close the panel between ticks; step() reads this flag on the next tick and
    // reports the close from there.
    bool mouse_closed_ = false;
    // The pair the footer shows now, compared in tick() so that the footer is set only on a
    // change.
    std::pair<int, int> keys_{1, 3};
    MenuHeader header_;
    MenuFooter footer_;
    SettingsPanel panel_;
};

void SettingsScreen::enter(Flow& flow) {
    start_ = flow.frame;
    if (!flow.background_shown) flow.background_in();
    header_.load(20);
    footer_.load(20);
    panel_ = settings_panel();
    panel_.open(SettingsPanel::Tab::Display);
    std::fprintf(stderr, "flow: frame %d: settings (from %s)\n", flow.frame, flow.settings_return.c_str());
}

// The keys the footer shows for the focused row: confirm and back while editing or on an action row,
// steering and back on a range row, back alone otherwise.
std::pair<int, int> SettingsScreen::footer_keys() const {
    const int kind = panel_.row_kind();
    if (panel_.mode != SettingsPanel::Mode::Browse || kind == 2) return {2, 3};
    if (kind == 1) return {1, 3};
    return {0, 3};
}

// A first key of 0 means back stands alone: {0, 3} is sent as 3 in the first place and 0 in the
// second, so the footer has no gap before it.
void SettingsScreen::show_keys(std::pair<int, int> keys) {
    keys_ = keys;
    footer_.set("key_select00", static_cast<double>(keys.first == 0 ? 3 : keys.first));
    footer_.set("key_select01", static_cast<double>(keys.first == 0 ? 0 : keys.second));
}

// One navigation step from this frame's presses; false when the panel closed.
bool SettingsScreen::step(const FlowInput& in) {
    const auto p = [&](FlowKey k) { return key_pressed(in, k); };
    int nav = -1;
    // One step per frame, the first match winning, so back beats confirm when both are pressed.
    // Apply counts only while browsing with pending changes; otherwise the press is passed over
    // and the later keys are still looked at.
    if (p(FlowKey::back) || p(FlowKey::brake)) nav = static_cast<int>(Nav::Back);
    else if (p(FlowKey::apply) && panel_.has_pending() && panel_.mode == SettingsPanel::Mode::Browse)
        nav = static_cast<int>(Nav::Apply);
    else if (p(FlowKey::confirm) || p(FlowKey::gas)) nav = static_cast<int>(Nav::Confirm);
    else if (p(FlowKey::up)) nav = static_cast<int>(Nav::Up);
    else if (p(FlowKey::down) || p(FlowKey::view)) nav = static_cast<int>(Nav::Down);
    else if (p(FlowKey::left)) nav = static_cast<int>(Nav::Left);
    else if (p(FlowKey::right)) nav = static_cast<int>(Nav::Right);
    else if (p(FlowKey::tab_left)) nav = static_cast<int>(Nav::TabPrev);
    else if (p(FlowKey::tab_right)) nav = static_cast<int>(Nav::TabNext);
    bool open = true;
    if (nav >= 0) open = panel_.nav(static_cast<Nav>(nav));
    // Runs on frames without a press too, by a fixed sixtieth of a second.
    panel_.tick(1.0 / 60.0);
    // The panel may close through the step just made, by itself, or through an earlier click.
    return open && panel_.is_open && !mouse_closed_;
}

std::string SettingsScreen::tick(Flow& flow, const FlowInput& in) {
    const int f = flow.frame - start_;
    // The layers come in on the third frame, and input starts at frame 5. Storing keys_ here keeps
    // the first comparison below from setting the same keys again.
    if (f == 2) {
        header_.set("time_countdown00", 99.0);
        header_.in(23, 0, 0);
        keys_ = footer_keys();
        footer_.in(1, {keys_.first == 0 ? 3 : keys_.first, keys_.first == 0 ? 0 : keys_.second});
    }
    if (f >= 5 && leave_ < 0) {
        if (!step(in)) {
            menu_tone(kToneDecide);
            leave_ = 0;
            header_.out();
            footer_.out();
            std::fprintf(stderr, "flow: frame %d: settings closed, back to %s\n", flow.frame,
                         flow.settings_return.c_str());
        } else if (const auto keys = footer_keys(); keys != keys_) {
            show_keys(keys);
        }
    }
    std::string next;
    // The closing tick already compares 0 and leaves 1, so the return screen is named when the
    // count reads 20, twenty ticks after the close.
    if (leave_ >= 0 && leave_++ >= kLeaveFrames) next = flow.settings_return;
    header_.tick();
    footer_.tick();
    return next;
}

// True means the event ends here; false leaves it to the flow, as for its back and for clicks on
// the footer's own keys. Once the panel is closing, events are swallowed.
bool SettingsScreen::mouse(int type, float x, float y, float wheel) {
    if (leave_ >= 0 || !panel_.is_open) return true;
    if (type == 3) return false;  // the flow's own back
    if (type == 1) {
        MenuAction action{};
        if (footer_hit(x, y, action)) return false;
        mouse_closed_ = !panel_.mouse_down(x, y);
        return true;
    }
    if (type == 0)
        panel_.mouse_move(x, y);
    else
        panel_.mouse_wheel(wheel);
    return true;
}

void SettingsScreen::draw_over(const RenderTarget& target) {
    // The panel vanishes on the closing tick, while the header and footer are still on their way
    // out.
    if (leave_ >= 0) return;
    Overlay& o = overlay();
    panel_.draw(o, false);
    if (menu_input_settings().hints && footer_.loaded() && layer_flag(footer_, "get_scene_flag_in")) {
        // The hints follow the footer's keys: back alone fills slot 0 and they start at 1, two
        // keys make them start at 2. Slots end at 3, and prompts with other actions are passed
        // over without using one.
        int slot = keys_ == std::pair<int, int>{0, 3} ? 1 : 2;
        for (const SettingsPanel::Prompt& prompt : panel_.prompts()) {
            if (slot >= 4) break;
            const int action = static_cast<int>(prompt.action);
            if (action != 6 && action != 10) continue;
            menu_hint_slot(o, slot++, prompt.action, prompt.text, 1.0f);
        }
    }
    o.flush(target);
}

// Constructing this global enters the screen under the name the flow uses to open it.
const FlowScreenRegistrar g_settings("settings", [] { return std::make_unique<SettingsScreen>(); });

}  // namespace
}  // namespace vl
