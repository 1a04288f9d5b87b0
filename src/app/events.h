// The application layer's event callback: keys, the mouse and the window's focus reach the shell's shared
// input state. (Menu keys, text entry and the window keys come with the rest of the event handling.)
#pragma once

namespace vl {

namespace window {
struct Event;
}

void app_event(const window::Event& event);

}  // namespace vl
