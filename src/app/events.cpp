#include "app/events.h"

#include <chrono>

#include "app/frame_loop.h"
#include "platform/window.h"

namespace vl {

void app_event(const window::Event& e) {
    using window::EventType;
    switch (e.type) {
        case EventType::key_down:
        case EventType::key_up:
            shell_key(e.key_code, e.type == EventType::key_down);
            break;
        case EventType::mouse_down:
        case EventType::mouse_up:
            shell_mouse_button(e.type == EventType::mouse_down);
            [[fallthrough]];
        case EventType::mouse_move:
        case EventType::mouse_scroll:
            shell_mouse_used(
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
            break;
        case EventType::unfocused:
            shell_unfocused();
            break;
        default:
            break;
    }
}

}  // namespace vl
