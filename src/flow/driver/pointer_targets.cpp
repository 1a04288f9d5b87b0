/*
 * Turns gathered mouse events into presses of the keys that the menus already read. Events reach
 * FlowPointer between steps unless the screen takes them first; once a step, inject asks the
 * screen for a fresh box map, handles wheel, click or hover, and then steers the cursor towards
 * the target by at most one press. The target and its counters live on across steps, while the map
 * does not, so each press is decided from the cursor position the screen reports at that moment.
 * The last two functions fill such a map from a layer's instance names.
 */
#include "flow/driver/pointer_targets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/switches.h"
#include "flow/driver/menu_layer.h"
#include "flow/driver/screen_registry.h"
#include "input/footer_glyphs.h"

namespace vl {

namespace {

constexpr int kWaitSteps = 15;      // steps a press waits for the cursor to move
constexpr int kMaxPresses = 40;     // presses for one target before it is given up
constexpr int kMaxUnanswered = 3;   // repeats of an unanswered press before it is given up
constexpr float kFooterTop = 668;   // clicks below this line are the footer's, never a confirm

bool pointer_log_on() {
    static const bool on = switch_set("VL_POINTER_LOG");
    return on;
}

// Sets both arrays, so the key reads as newly pressed as well as held down in this step.
void press(FlowInput& in, FlowKey k) {
    in.held[static_cast<int>(k)] = 1;
    in.pressed[static_cast<int>(k)] = 1;
}

std::string describe(const FlowPointerMap& map, const std::string& screen) {
    std::string s = screen + ":";
    char buf[96];
    for (const FlowPointerMap::Box& b : map.boxes) {
        std::snprintf(buf, sizeof buf, " %d[%.0f %.0f %.0f %.0f]", b.item, b.x0, b.y0, b.x1, b.y1);
        s += buf;
    }
    return s;
}

// Prints a map only when it differs from the last one printed. Changes on the same screen are held
// back until 30 frames have passed, so an animated menu does not flood the log; a different screen
// prints at once.
void log_map(const FlowPointerMap& map, const std::string& screen, int frame, bool supported) {
    static std::string last_desc;
    static int last_frame = 0;
    const std::string desc = describe(map, screen);
    if (desc == last_desc) return;
    // The colon makes the prefix test exact: without it, a last entry for "story_ending_event"
    // would count as the same screen as "story_ending".
    const std::string part = screen + ":";
    if (frame - last_frame > 29 || !last_desc.starts_with(part)) {
        std::fprintf(stderr, "flow: pointer %s (current %d)%s\n", desc.c_str(), map.current,
                     supported ? "" : " (none: click = gas)");
        last_desc = desc;
        last_frame = frame;
    }
}

// The key a footer prompt's menu action presses; false for actions that press nothing.
bool footer_key(MenuAction action, FlowKey& key) {
    switch (action) {
    case MenuAction::confirm: key = FlowKey::confirm; return true;
    case MenuAction::back: key = FlowKey::back; return true;
    case MenuAction::view: key = FlowKey::view; return true;
    case MenuAction::intrude: key = FlowKey::intrude; return true;
    case MenuAction::erase: key = FlowKey::back; return true;
    default: return false;
    }
}

}  // namespace

bool FlowPointerMap::add(const MenuLayer& layer, const std::string& instance, int item, float scale) {
    if (!layer.movie_player) return false;
    std::array<float, 4> b{};
    if (!layer.movie_player->instance_box(instance, b)) return false;
    // Scaling keeps the centre: a box from 100 to 200 at scale 0.9 becomes 105 to 195.
    const float cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    const float hw = (b[2] - b[0]) / 2 * scale, hh = (b[3] - b[1]) / 2 * scale;
    add(cx - hw, cy - hh, cx + hw, cy + hh, item);
    return true;
}

int FlowPointerMap::add_items(const MenuLayer& layer, int count, int first_item, const char* pattern, float scale) {
    int added = 0;
    char path[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(path, sizeof path, pattern, i);
        // A missing instance leaves a gap instead of shifting the rest: if i = 2 has no box, i = 3
        // still becomes first_item + 3.
        if (add(layer, path, first_item + i, scale)) ++added;
    }
    return added;
}

void FlowPointerMap::fit_row() {
    // The centres are taken before the loop starts to rewrite the boxes, so each gap is measured
    // on the original row.
    std::vector<float> centres;
    for (const Box& b : boxes) centres.push_back((b.x0 + b.x1) / 2);
    for (size_t i = 0; i < boxes.size(); ++i) {
        float gap = 1e9f;
        for (size_t j = 0; j < boxes.size(); ++j) {
            const float d = std::fabs(centres[j] - centres[i]);
            // Boxes whose centres lie within 1 unit count as the same place; their tiny distance
            // would otherwise shrink both to almost nothing.
            if (j != i && d > 1) gap = std::min(gap, d);
        }
        Box& b = boxes[i];
        // Less than half the gap leaves a strip free between neighbours. Centres 100 and 200 with
        // width 160 give u = 48, so the boxes become 52 to 148 and 152 to 248. A single box has no
        // gap to respect and keeps its width.
        const float u = std::min((b.x1 - b.x0) / 2, 0.48f * gap);
        const float v = std::min((b.y1 - b.y0) / 2, u);
        const float cy = (b.y0 + b.y1) / 2;
        b = {centres[i] - u, cy - v, centres[i] + u, cy + v, b.item};
    }
}

const FlowPointerMap::Box* FlowPointerMap::hit(float x, float y) const {
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if (it->x0 <= x && x < it->x1 && it->y0 <= y && y < it->y1) return &*it;
    return nullptr;
}

void FlowPointer::event(int type, float px, float py, float wheel_move) {
    seen = true;
    x = px;
    y = py;
    switch (type) {
    case 0: moved = true; break;
    case 1: clicked = true; break;
    // Wheel movement adds up until a step uses it, while repeated moves or clicks within one step
    // merge into a single flag.
    case 2: wheel += wheel_move; break;
    case 3: back = true; break;
    default: break;
    }
}

void FlowPointer::screen_switched() {
    moved = clicked = back = false;
    wheel = 0;
    target = -1;
}

void flow_pointer_mouse(FlowPointer& pointer, FlowScreen* screen, bool busy, int type, float x, float y, float wheel) {
    if (!screen || busy) return;
    // The screen has first claim; an event it takes never reaches the pointer state and so causes
    // no key press.
    if (screen->mouse(type, x, y, wheel)) return;
    pointer.event(type, x, y, wheel);
}

void FlowPointer::inject(FlowInput& input, FlowScreen* screen, const std::string& screen_name, int frame, bool busy) {
    const bool log = pointer_log_on();
    // With the log on, the step goes on even before the first pointer event, so that the map is
    // still printed.
    if (!seen && !log) return;
    if (!screen || busy) return;

    FlowPointerMap map;
    const bool supported = screen->pointer(map);
    const bool targets = supported && !map.boxes.empty();
    if (log) log_map(map, screen_name, frame, supported);
    const char* name = screen_name.c_str();

    // Starts steering afresh. last = -2 differs from every cursor value that reaches the press
    // code, so the first press goes out without a wait.
    auto aim = [&](int item, bool confirm_on_arrival) {
        target = item;
        confirm = confirm_on_arrival;
        steps = 0;
        wait = 0;
        last = -2;
        stuck = 0;
    };

    if (back) press(input, FlowKey::back);
    // Smaller movements stay in wheel and add up: two of 0.3 give 0.6 and one press. A large
    // movement also gives just one press, because the sum is cleared. Turning the wheel ends any
    // steering.
    if (std::fabs(wheel) >= 0.5f) {
        if (targets)
            press(input, wheel > 0 ? map.prev_key : map.next_key);
        else
            press(input, wheel > 0 ? FlowKey::up : FlowKey::down);
        wheel = 0;
        target = -1;
    }

    if (clicked) {
        if (log) std::fprintf(stderr, "flow: pointer click %.0f %.0f\n", x, y);
        const FlowPointerMap::Box* box = targets ? map.hit(x, y) : nullptr;
        MenuAction action{};
        // The footer is tested before the boxes, so a prompt wins where an item lies beneath it.
        if (footer_hit(x, y, action)) {
            std::fprintf(stderr, "flow: frame %d: pointer: %s footer prompt %d\n", frame, name, static_cast<int>(action));
            FlowKey key{};
            if (footer_key(action, key)) press(input, key);
            target = -1;
        } else if (box && box->item == map.current) {
            if (map.click_confirms) press(input, FlowKey::confirm);
            target = -1;
        } else if (box) {
            // Where hover is off, a click only moves the cursor to the item, and a second click on
            // it is needed to confirm.
            aim(box->item, map.hover && map.click_confirms);
            std::fprintf(stderr, "flow: frame %d: pointer: %s item %d (click, from %d)\n", frame, name, box->item,
                         map.current);
        } else if (!supported && y >= 0 && y < kFooterTop) {
            press(input, FlowKey::confirm);
        }
    } else if (moved && targets && map.hover) {
        const FlowPointerMap::Box* box = map.hit(x, y);
        // Leaving out the present target keeps small moves within one box from resetting the
        // counters, or from dropping the confirm of a click.
        if (box && box->item != map.current && box->item != target) {
            aim(box->item, false);
            std::fprintf(stderr, "flow: frame %d: pointer: %s item %d (hover, from %d)\n", frame, name, box->item,
                         map.current);
        }
    }
    moved = clicked = back = false;

    if (target < 0) return;
    if (!targets) {
        target = -1;
        return;
    }
    // The target is kept while the screen reports no cursor, and no wait or press is counted.
    if (map.current < 0) return;
    if (map.current == target) {
        if (confirm) press(input, FlowKey::confirm);
        std::fprintf(stderr, "flow: frame %d: pointer: %s at item %d%s\n", frame, name, target, confirm ? ", gas" : "");
        target = -1;
        return;
    }
    // The wait applies only while the cursor has not moved; a change ends it at once, so a quick
    // menu is steered quickly.
    if (wait > 0 && map.current == last) {
        --wait;
        return;
    }
    if (steps++ > kMaxPresses) {
        target = -1;
        return;
    }
    if (map.current == last) {
        // The first press may be repeated three times without an answer; after that the target is
        // dropped, as at the end of a row that does not move further.
        if (stuck++ >= kMaxUnanswered) {
            target = -1;
            return;
        }
    } else {
        stuck = 0;
    }
    int d = target - map.current;
    if (map.wrap > 0) {
        // Takes the shorter way round the ring. With wrap 10, from 1 to 9 d is 8, which becomes -2
        // and presses prev_key; from 9 to 1 it is -8, which becomes 2 and presses next_key.
        // Exactly half way goes forward.
        d = ((d % map.wrap) + map.wrap) % map.wrap;
        if (d > map.wrap / 2) d -= map.wrap;
    }
    press(input, d < 0 ? map.prev_key : map.next_key);
    last = map.current;
    wait = kWaitSteps;
}

// Tries the patterns in order and stops at the first that yields a box, so items of two naming
// schemes never mix. A screen that passes on the true result counts as supported even with no
// boxes, and a click on it is then not turned into a confirm.
bool flow_pointer_find_items(FlowPointerMap& map, const MenuLayer& layer) {
    static const char* const kPat[] = {
        "scn00/mc_item%02d/item_bg_pack00",
        "scn00/mc_item%02d",
        "scn00/mc_item%d",
        "scn00/scroll_mc00/mc_item%d",
        "scn00/scroll_mc00/mc_item%02d",
        "scn00/mc_scroll00/mc_item%02d",
        "scn00/mc_scroll00/mc_item%d",
        "scn00/item_pack00/mc_item%02d",
        "scn00/mc_scn_item_sel00/mc_scn_item_asmove00/mc_scn_item_set00/mc_item%02d",
    };
    if (!layer.movie_player) return true;
    for (const char* pattern : kPat) {
        const std::string p = pattern;
        const float scale = p.find("item_bg") != std::string::npos ? 1.0f : 0.9f;
        if (map.add_items(layer, 40, 0, pattern, scale) > 0) {
            map.fit_row();
            // Items found in scrolling or moving containers are not steered to by hover.
            map.hover = p.find("scroll") == std::string::npos && p.find("asmove") == std::string::npos;
            break;
        }
    }
    static const int survey = switch_int("VL_POINTER_LOG").value_or(0);
    static std::string surveyed;
    // Level 2 and up lists the instance paths of a layer in which no items were found, once until
    // another such layer comes up.
    if (survey > 1 && map.boxes.empty() && layer.name != surveyed) {
        surveyed = layer.name;
        std::vector<std::string> paths;
        layer.movie_player->paths_named("*", paths);
        for (const std::string& path : paths)
            if (std::count(path.begin(), path.end(), '/') <= 4)
                std::fprintf(stderr, "flow: pointer: %s: %s\n", layer.name.c_str(), path.c_str());
    }
    return true;
}

bool flow_pointer_script_items(FlowPointerMap& map, MenuLayer& layer) {
    if (!layer.movie_player) return true;
    const as::Value answer = layer.call("isEnableDeviceControl");
    // Layouts whose script gives no answer fall back on the scene's in flag. If the result is not
    // 1, the map stays empty, which also makes inject drop a target under way.
    const double enabled =
        answer.type != as::kUndefined ? as::Vm::to_number(answer) : layer.number("get_scene_flag_in");
    if (enabled == 1) {
        // NaN needs its own case, because clamp would pass it through and the cast to int would be
        // undefined.
        const double sel = layer.number("sel_select00");
        // A script may hold any number there: clamp before the cast.
        map.current = std::isnan(sel) ? 0 : static_cast<int>(std::clamp(sel, -2147483648.0, 2147483647.0));
        flow_pointer_find_items(map, layer);
    }
    return true;
}

}  // namespace vl
